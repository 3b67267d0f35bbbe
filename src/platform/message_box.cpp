/*
 * Maps a Win32-style button code to a modal Qt box and the clicked button back to a Win32 id,
 * unless an installed callback answers first.
 */
#include "platform/message_box.h"

#include <QMessageBox>

namespace platform {
namespace {
// Built on first use, so it is ready even for a call made during static initialization.
MessageBoxAnswerer& Answerer() {
  static MessageBoxAnswerer answerer;
  return answerer;
}
}  // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) { Answerer() = std::move(answerer); }

int MessageBox(QWidget* parent, const std::string& text, const std::string& caption, int buttons) {
  std::string title = caption.empty() ? std::string("OrvelSoft") : caption;
  // The callback gets the defaulted title, and its result is returned unchecked.
  if (Answerer()) return Answerer()(text, title, buttons);
  QMessageBox::StandardButtons std;
  switch (buttons) {
    case MB_OKCANCEL: std = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNOCANCEL: std = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MB_YESNO: std = QMessageBox::Yes | QMessageBox::No; break;
    // Codes without a case land here too: 2 gives a lone OK button.
    default: std = QMessageBox::Ok; break;
  }
  QMessageBox box(buttons == MB_OK ? QMessageBox::Information : QMessageBox::Question,
                  QString::fromStdString(title), QString::fromStdString(text), std, parent);
  switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
  }
}

}  // namespace platform
