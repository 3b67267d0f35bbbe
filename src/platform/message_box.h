// Message boxes go through this one helper so tests can answer them.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

enum MessageBoxButtons { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4 };
enum MessageBoxResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shows a modal message box and returns the button chosen. Caption defaults to the
// application title.
int MessageBox(QWidget* parent, const std::string& text, const std::string& caption = {},
               int buttons = MB_OK);

// Tests install an answerer: it sees every message box instead of the user and returns the
// answer. Passing an empty function restores real message boxes.
using MessageBoxAnswerer = std::function<int(const std::string& text, const std::string& caption, int buttons)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

}  // namespace platform
