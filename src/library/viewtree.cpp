/*
 * Implements multiple selection on a tree widget whose built-in selection is switched off. Mouse
 * and key events are passed to rule methods, which move the caret and set the selected state item
 * by item. Moving the caret itself changes the state of two items through a signal, so the rules
 * read the states they need before the move and restore them after it. Ranges and searches rest on
 * one walk over the visible items, and an anchor item remembers where a Shift range began.
 */
#include "library/viewtree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The image index is kept as item data beside the icon, because an icon cannot be turned back into
// its index.
constexpr int kImageRole = Qt::UserRole + 1;
}

CViewTree::CViewTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::NoSelection);
  setRootIsDecorated(true);
  setItemsExpandable(false);  // no expand buttons: opening belongs to the owner's rules
  setExpandsOnDoubleClick(false);
  setUniformRowHeights(true);
  // The caret carries the selected state with it.
  connect(this, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    // This runs inside the call that moves the caret, so the states have already changed when
    // SetCaret returns. Either item may be null.
    if (before) before->setSelected(false);
    if (now) now->setSelected(true);
  });
}

std::string CViewTree::ItemText(const QTreeWidgetItem* item) {
  return item ? item->text(0).toStdString() : std::string();
}

// Null gives -1. An item whose index was never set gives 0, since an empty QVariant converts to 0.
int CViewTree::ItemImage(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : -1; }

void CViewTree::SetItemImage(QTreeWidgetItem* item, int image) {
  if (!item) return;
  item->setData(0, kImageRole, image);
  // An index outside the list is stored but leaves the icon as it was. The image list has to be
  // set before the items, because setting it later does not refresh their icons.
  if (image >= 0 && static_cast<std::size_t>(image) < m_images.size()) item->setIcon(0, m_images[image]);
}

// The new item belongs to its parent or to the tree, which deletes it; the returned pointer is
// only for use.
QTreeWidgetItem* CViewTree::InsertItem(const std::string& text, int image, QTreeWidgetItem* parent) {
  auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(text)));
  if (parent)
    parent->addChild(item);
  else
    addTopLevelItem(item);
  SetItemImage(item, image);
  return item;
}

// Steps in display order: first into an open branch, otherwise to the next sibling, otherwise to
// the next sibling of the nearest ancestor that has one. Null after the last item.
QTreeWidgetItem* CViewTree::NextVisible(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  if (item->isExpanded() && item->childCount() > 0) return item->child(0);
  for (QTreeWidgetItem* i = item; i; i = i->parent()) {
    QTreeWidgetItem* parent = i->parent();
    int index = parent ? parent->indexOfChild(i) : indexOfTopLevelItem(i);
    int count = parent ? parent->childCount() : topLevelItemCount();
    if (index + 1 < count) return parent ? parent->child(index + 1) : topLevelItem(index + 1);
  }
  return nullptr;
}

// The reverse of NextVisible. A first child leads to its parent, and the first root item, having
// none, gives null.
QTreeWidgetItem* CViewTree::PrevVisible(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  QTreeWidgetItem* parent = item->parent();
  int index = parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
  if (index <= 0) return parent;
  // The item shown just above is the lowest open descendant of the previous sibling, not the
  // sibling itself.
  QTreeWidgetItem* p = parent ? parent->child(index - 1) : topLevelItem(index - 1);
  while (p->isExpanded() && p->childCount() > 0) p = p->child(p->childCount() - 1);
  return p;
}

QTreeWidgetItem* CViewTree::LastVisible() const {
  QTreeWidgetItem* last = nullptr;
  for (QTreeWidgetItem* i = FirstVisible(); i; i = NextVisible(i)) last = i;
  return last;
}

// The caret stays on its item, which merely loses its selected state.
void CViewTree::ClearSelection() {
  for (QTreeWidgetItem* i = FirstVisible(); i; i = NextVisible(i))
    if (i->isSelected()) i->setSelected(false);
}

bool CViewTree::SelectItems(QTreeWidgetItem* first, QTreeWidgetItem* second) {
  if (!second) second = LastVisible();
  QTreeWidgetItem* i = FirstVisible();
  // Deselects everything above the range and stops at whichever end comes first in display order.
  for (; i && i != first && i != second; i = NextVisible(i)) i->setSelected(false);
  if (!i) return false;
  // The caret moves before the range is marked, because the move changes the state of the item it
  // leaves; the loop below then sets the final states.
  SetCaret(second);
  // With items A to E and the ends D and B, the walk stops at B, so the other end is D. B, C and D
  // are selected and E is cleared. Equal ends select one item.
  QTreeWidgetItem* other = i == first ? second : first;
  bool inRange = true;
  for (; i; i = NextVisible(i)) {
    i->setSelected(inRange);
    if (i == other) inRange = false;
  }
  return true;
}

QTreeWidgetItem* CViewTree::GetFirstSelectedItem() const {
  for (QTreeWidgetItem* i = FirstVisible(); i; i = NextVisible(i))
    if (i->isSelected()) return i;
  return nullptr;
}

// The search starts after the given item, so passing each result back in goes through the
// selection; null gives null.
QTreeWidgetItem* CViewTree::GetNextSelectedItem(QTreeWidgetItem* item) const {
  for (QTreeWidgetItem* i = NextVisible(item); i; i = NextVisible(i))
    if (i->isSelected()) return i;
  return nullptr;
}

QTreeWidgetItem* CViewTree::GetPrevSelectedItem(QTreeWidgetItem* item) const {
  for (QTreeWidgetItem* i = PrevVisible(item); i; i = PrevVisible(i))
    if (i->isSelected()) return i;
  return nullptr;
}

void CViewTree::SetCaret(QTreeWidgetItem* item) {
  // Setting the same item again sends no change signal, so the state is set by hand here. A plain
  // click on the caret relies on this after ClearSelection.
  if (item == currentItem()) {
    if (item) item->setSelected(true);
    return;
  }
  setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
}

void CViewTree::OnLButtonDown(Qt::KeyboardModifiers modifiers, QTreeWidgetItem* hit) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  if (ctrl) {
    if (!hit) return;  // the default handling of a press on empty space changes nothing
    // Read before the caret moves, since the move selects the item it reaches.
    const bool newState = !hit->isSelected();
    QTreeWidgetItem* caret = Caret();
    const bool caretState = caret && caret->isSelected();
    if (caret == hit) SetCaret(nullptr);
    SetCaret(hit);
    hit->setSelected(newState);
    // Gives the old caret its state back. With A selected and Ctrl+click on an unselected C, the
    // move takes the selection off A; this line restores it, leaving both selected.
    if (caret && caret != hit) caret->setSelected(caretState);
    // The next Shift action then takes its start from the caret.
    m_hAnchorItem = nullptr;
    return;
  }
  if (shift) {
    // The anchor is taken before the caret moves and stays through further Shift+clicks, so each
    // new range turns on the same item.
    if (!m_hAnchorItem) m_hAnchorItem = Caret();
    if (hit && Caret() == hit) SetCaret(nullptr);
    if (hit) SetCaret(hit);
    // A press on empty space passes null, which extends the range to the last visible item.
    if (m_hAnchorItem) SelectItems(m_hAnchorItem, hit);
    return;
  }
  // Clearing comes first, so that the caret move afterwards can select the pressed item. On empty
  // space nothing stays selected.
  ClearSelection();
  m_hAnchorItem = nullptr;
  if (hit) SetCaret(hit);
}

void CViewTree::OnRButtonDown(QTreeWidgetItem* hit) {
  if (!hit) return;
  if (hit->isSelected()) {
    if (hit == Caret()) return;
    // Moving the caret takes the selected state off the item it leaves: give it back.
    QTreeWidgetItem* caret = Caret();
    const bool caretSelected = caret && caret->isSelected();
    SetCaret(hit);
    if (caret) caret->setSelected(caretSelected);
    return;
  }
  ClearSelection();
  m_hAnchorItem = nullptr;
  SetCaret(hit);
}

// Shift and Control arrive as key presses of their own. If they cleared the selection, it would be
// gone before the combined key came.
bool CViewTree::IsKeyBelowSpace(int key) {
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_CapsLock:
    case Qt::Key_Pause:
      return true;
    default:
      return false;
  }
}

void CViewTree::OnKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && (modifiers & Qt::ShiftModifier)) {
    QTreeWidgetItem* caret = Caret();
    // Only the first step of a Shift range clears the old selection; later steps build on it.
    if (!m_hAnchorItem) {
      m_hAnchorItem = caret;
      ClearSelection();
    }
    QTreeWidgetItem* next = key == Qt::Key_Up ? PrevVisible(caret) : NextVisible(caret);
    if (!next) return;
    // Tells growing from shrinking. From anchor B, Down reaches the unselected C, so B is selected
    // again and both stay. Up from C reaches B, already selected, so C stays deselected and the
    // range shrinks.
    const bool wasSelected = next->isSelected();
    SetCaret(next);
    if (!wasSelected && caret) caret->setSelected(true);
    return;
  }
  if (!IsKeyBelowSpace(key)) {
    m_hAnchorItem = nullptr;
    ClearSelection();
  }
  DefaultKey(key, modifiers);
}

// Up, Down, Home and End go through SetCaret and do nothing beyond the ends of the tree. Without a
// caret, Up and Down begin at the first item.
void CViewTree::DefaultKey(int key, Qt::KeyboardModifiers modifiers) {
  QTreeWidgetItem* caret = Caret();
  switch (key) {
    case Qt::Key_Up:
      if (QTreeWidgetItem* p = caret ? PrevVisible(caret) : FirstVisible()) SetCaret(p);
      return;
    case Qt::Key_Down:
      if (QTreeWidgetItem* n = caret ? NextVisible(caret) : FirstVisible()) SetCaret(n);
      return;
    case Qt::Key_Home:
      if (FirstVisible()) SetCaret(FirstVisible());
      return;
    case Qt::Key_End:
      if (LastVisible()) SetCaret(LastVisible());
      return;
    default: {
      QKeyEvent e(QEvent::KeyPress, key, modifiers);
      // Calls the base class directly; going through this class's own key handler would lead back
      // here without end.
      QTreeWidget::keyPressEvent(&e);
    }
  }
}

// The base class is not called, so the rules alone decide what a press does.
void CViewTree::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (e->button() == Qt::RightButton) {
    setFocus(Qt::MouseFocusReason);
    OnRButtonDown(itemAt(e->position().toPoint()));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  OnLButtonDown(e->modifiers(), itemAt(e->position().toPoint()));
}

void CViewTree::mouseMoveEvent(QMouseEvent*) {}  // no drag selection

void CViewTree::keyPressEvent(QKeyEvent* e) { OnKeyDown(e->key(), e->modifiers()); }

void CViewTree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  // Lines in the line colour, no expand buttons.
  painter->save();
  painter->setPen(QPen(m_lineColor, 1, Qt::DotLine));
  const int step = indentation();
  QModelIndex i = index;
  int level = 0;
  // The depth is the number of ancestors, and each takes one indentation step to the left.
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++level;
  const int midY = rect.center().y();
  // The item's own elbow.
  int x = rect.right() - step / 2;
  bool hasNext = i.sibling(i.row() + 1, 0).isValid();
  // The line runs to the bottom only if a sibling follows; for the last child it ends at the
  // elbow.
  painter->drawLine(x, rect.top(), x, hasNext ? rect.bottom() : midY);
  painter->drawLine(x, midY, rect.right(), midY);
  // The lines of its ancestors that go on below it.
  QModelIndex a = index.parent();
  for (int l = level - 1; l >= 0 && a.isValid(); --l, a = a.parent()) {
    x -= step;
    // An ancestor without a next sibling has no line to continue, so its column stays empty. With
    // a step of 20 and an elbow at 29, the parent's column is at 9.
    if (a.sibling(a.row() + 1, 0).isValid()) painter->drawLine(x, rect.top(), x, rect.bottom());
  }
  painter->restore();
}
