// The Chinese strip: one line of bold blue text on an orange band, laid over the bottom
// 30 pixels of the reader view, showing the translation of the line now playing.
#pragma once

#include <QWidget>
#include <string>

class QTextEdit;

class CShowChnDlg : public QWidget {
  Q_OBJECT

 public:
  explicit CShowChnDlg(QWidget* parent = nullptr);

  // The strip format: the application's face, size and character set, bold, blue text on
  // the orange band; read-only.
  void ApplyTextFormat();
  // Replaces the strip's text (as stored; a closing line break is not shown, breaks inside it
  // show as spaces, and no more than the first kLongestStripText UTF-16 units of it: the strip
  // shows one screen line, of far fewer characters).
  void SetStripText(const std::string& text);
  static constexpr int kLongestStripText = 4096;
  std::string StripText() const;
  // Left alignment of the strip's text.
  void AlignLeft();
  // Makes the text rectangle narrower (positive) or wider (negative) on each side.
  void AdjustMargins(int pixels);
  QTextEdit* TextControl() const { return m_ctrlText; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTextEdit* m_ctrlText = nullptr;
  int m_nMargin = 0;
};
