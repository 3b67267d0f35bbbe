// CBitWnd: a small child window showing one frame of a CBitItem: frame 0 normal, 1 under the
// mouse, 2 pressed. It reports clicks with Command(id) and can pass its mouse input on to
// its parent.
#pragma once

#include <QWidget>
#include <memory>

class CBitItem;

class CBitWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CBitWnd(QWidget* parent = nullptr, int controlId = 0);
  ~CBitWnd() override;

  // Creates and owns an item from image `id`; the window becomes one cell large at (0, 0).
  void LoadBitmap(int id, int cellWidth, int cellHeight);
  // Borrows `item` (only when the window has none yet).
  void SetBitmap(CBitItem* item);
  void SetCursor(const QCursor& cursor) { setCursor(cursor); }
  void SetForward(bool forward) { m_bForward = forward; }
  void SetToggle(bool toggle) { m_bToggle = toggle; }
  void SetCommandOnDown(bool onDown) { m_bCommandOnDown = onDown; }
  int Frame() const { return m_nFrame; }
  bool IsDown() const { return m_bDown; }
  CBitItem* Item() const { return m_pItem; }

 signals:
  void Command(int controlId);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void Forward(QMouseEvent* e);
  int FrameCount() const;

  int m_nFrame = 0;
  CBitItem* m_pItem = nullptr;
  std::unique_ptr<CBitItem> m_ownItem;
  bool m_bDown = false;
  bool m_bToggle = false;
  bool m_bForward = false;
  bool m_bCommandOnDown = false;
  int m_nId = 0;
};
