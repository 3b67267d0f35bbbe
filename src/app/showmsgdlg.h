// The message strip: a second, dormant way to show a message (nothing in the running
// program shows it). A bold coloured line with a close button at the left.
#pragma once

#include <QDialog>
#include <string>

#include "core/shared_types.h"

class QTextEdit;
class QLineEdit;
class QToolButton;

class CShowMsgDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CShowMsgDlg(QWidget* parent = nullptr);
  void ShowMessage(const std::string& text, COLORREF background, COLORREF textColor);
  std::string Text() const;

  QTextEdit* m_richText;
  QLineEdit* m_editFocus;  // takes the focus so no caret shows in the text
  QToolButton* m_btnClose;

 protected:
  void resizeEvent(QResizeEvent* e) override;
};
