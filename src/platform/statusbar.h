// The frame's status bar: panes, buttons and sliders addressed by command number, left to
// right. Clicking a pane or button sends its command; moving a slider by hand sends the
// slider's command (its position is read with SliderPos).
//
// Every element has a fixed size. A pane showing text is as wide as the widest text it has
// shown or been told to expect (ReserveText), and never narrower again: the time and the
// sentence counter change every second while a lesson plays, and a size that followed the
// text would lay the whole bar (and the frame's layout above it) out anew at every change
// and move every element to its right. A new text repaints only its own pane, and is measured
// only when no text of its shape was (the same text with every digit as the font's widest).
#pragma once

#include <QStatusBar>
#include <QString>
#include <map>
#include <set>
#include <string>

class QSlider;

namespace platform {

class CommandRouter;

class StatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit StatusBar(QWidget* parent = nullptr);

  // A text pane that is not a button (shows text only).
  void AddStaticPane(unsigned id, const std::string& label, bool separatorAfter);
  // A pane that sends its command when clicked: optional icon, optional text.
  void AddPane(unsigned id, const QIcon& icon, const std::string& label, bool separatorAfter);
  void AddSlider(unsigned id, int width, int minimum, int maximum, int position, bool separatorAfter);

  // Shows the text; the pane widens (once) where the text is wider than any before.
  void SetText(unsigned id, const std::string& text);
  // Makes the pane wide enough for `text` without showing it: the widest text it will show.
  void ReserveText(unsigned id, const std::string& text);
  std::string Text(unsigned id) const;
  // "description\ntitle" as the string table holds prompts; text without a line break is
  // shown as it is.
  void SetToolTipText(unsigned id, const std::string& tip);
  std::string ToolTipText(unsigned id) const;
  std::string Label(unsigned id) const;

  QWidget* Element(unsigned id) const;
  QSlider* Slider(unsigned id) const;
  int SliderPos(unsigned id) const;
  void SetSliderPos(unsigned id, int pos);
  // Element ids in their order from the left.
  std::vector<unsigned> ElementIds() const { return order_; }

  void UpdateCommandUI(CommandRouter& router);

  // How long an element's tooltip stays up. It shows once each time the pointer comes to
  // rest on the element, however often the bar changes under a resting pointer.
  static constexpr int kToolTipMs = 5000;

 signals:
  void commandTriggered(unsigned id);

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void AddSeparator();
  void Track(unsigned id, QWidget* w, const std::string& label);
  // Widens the element to the size it asks for now, where that is wider; never narrows it.
  void FitWidth(QWidget* w);
  // Widens the element for `text` where no text of its shape was fitted before.
  void FitShape(QWidget* w, const QString& text);
  // The shapes fitted so far, per element; forgotten when its font or style changes. A pane
  // keeps at most kMaxShapes (then starts afresh): any text is still fitted, the list stays
  // small.
  struct Fitted {
    QChar widestDigit;
    std::set<QString> shapes;
  };
  static constexpr std::size_t kMaxShapes = 64;
  std::map<QWidget*, Fitted> fitted_;
  std::map<unsigned, QWidget*> elements_;
  std::map<unsigned, std::string> labels_;
  std::map<unsigned, std::string> tips_;
  std::vector<unsigned> order_;
  QWidget* tipShownFor_ = nullptr;  // the element whose tooltip showed since the pointer came
};

}  // namespace platform
