// A tree in which the user selects several items at once: Ctrl+click toggles an item,
// Shift+click and Shift+Up/Down select a range of visible items, and a plain click or key
// starts over. The view's own selection handling is off: these rules set each item's
// selected state. The caret (the current item) is separate; moving it clears the selected
// state of the item it leaves and sets it on the item it reaches.
//
// "Visible" items are those reached from the first root item through expanded branches
// only: items inside collapsed branches never take part in a selection.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <vector>

class CViewTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CViewTree(QWidget* parent = nullptr);

  // ---- Selection ----
  void ClearSelection();
  // Selects exactly the visible items between the two ends (either order) and makes the
  // second end the caret; a null second end runs to the last visible item. False, with every
  // visible item deselected, when neither end is visible.
  bool SelectItems(QTreeWidgetItem* first, QTreeWidgetItem* second);
  QTreeWidgetItem* GetFirstSelectedItem() const;
  QTreeWidgetItem* GetNextSelectedItem(QTreeWidgetItem* item) const;
  QTreeWidgetItem* GetPrevSelectedItem(QTreeWidgetItem* item) const;

  // The selection rules, as a mouse press on `hit` (null: empty space) and a key press do
  // them; the mouse and key events of the widget come here.
  void OnLButtonDown(Qt::KeyboardModifiers modifiers, QTreeWidgetItem* hit);
  // A right press makes the item under the pointer the one the owner's menu acts on: an item
  // of the selection keeps the selection (the caret moves onto it), another item is selected
  // alone. A press on empty space changes nothing.
  void OnRButtonDown(QTreeWidgetItem* hit);
  void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);

  QTreeWidgetItem* Caret() const { return currentItem(); }
  // Moves the caret (null: none); the state moves with it.
  void SetCaret(QTreeWidgetItem* item);

  // ---- Visible walk ----
  QTreeWidgetItem* FirstVisible() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
  QTreeWidgetItem* NextVisible(QTreeWidgetItem* item) const;
  QTreeWidgetItem* PrevVisible(QTreeWidgetItem* item) const;
  QTreeWidgetItem* LastVisible() const;

  // ---- Images: one list, an index per item for both the normal and the selected state ----
  void SetImageList(std::vector<QIcon> images) { m_images = std::move(images); }
  void SetItemImage(QTreeWidgetItem* item, int image);
  static int ItemImage(const QTreeWidgetItem* item);
  QTreeWidgetItem* InsertItem(const std::string& text, int image, QTreeWidgetItem* parent = nullptr);
  static std::string ItemText(const QTreeWidgetItem* item);

  // The colour of the connecting lines.
  void SetLineColor(const QColor& c) { m_lineColor = c; viewport()->update(); }
  QColor LineColor() const { return m_lineColor; }

  // Keys whose Windows code is below the space key: they keep the selection.
  static bool IsKeyBelowSpace(int key);

  QTreeWidgetItem* m_hAnchorItem = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  // The default handling of a key the rules do not take.
  void DefaultKey(int key, Qt::KeyboardModifiers modifiers);
  std::vector<QIcon> m_images;
  QColor m_lineColor = Qt::gray;
};
