// The text control of the reader and the bilingual view. A pane opening or closing beside
// the view changes its width and the text wraps anew; the line under the learner's pointer
// (else the first line in view) keeps its place on screen as far as the text can scroll, so
// what the learner is reading stays where it is.
#pragma once

#include <QTextEdit>
#include <functional>
#include <optional>

class AnchoredTextEdit : public QTextEdit {
 public:
  // `pointer`: where the mouse pointer is, in screen coordinates (QCursor::pos when empty).
  explicit AnchoredTextEdit(QWidget* parent, std::function<QPoint()> pointer = {});

  // While it lives, the text at `position` keeps its place instead of the text under the
  // pointer: a look-up of the selected text from a menu, whose pointer rests where the menu
  // item was.
  class KeepInPlace {
   public:
    KeepInPlace(AnchoredTextEdit* edit, int position) : m_edit(edit) { m_edit->m_keep = position; }
    ~KeepInPlace() { m_edit->m_keep.reset(); }
    KeepInPlace(const KeepInPlace&) = delete;
    KeepInPlace& operator=(const KeepInPlace&) = delete;

   private:
    AnchoredTextEdit* m_edit;
  };

 protected:
  // The viewport's resizes come here too: a scroll bar that comes or goes also changes the
  // width the text wraps at.
  void resizeEvent(QResizeEvent* e) override;

 private:
  // Scrolls to `value`, as far as the text can scroll, however far Qt has laid it out.
  void ScrollTo(int value);

  std::function<QPoint()> m_pointer;
  std::optional<int> m_keep;
};
