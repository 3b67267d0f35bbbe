// The dictionary pane (control id 603, docked right).
#pragma once

#include <QDockWidget>
#include <string>

class CDetailWordPane : public QDockWidget {
  Q_OBJECT

 public:
  explicit CDetailWordPane(QWidget* parent = nullptr) : QDockWidget(parent) { setWidget(new QWidget(this)); }
  // Non-zero when the local dictionary has the word.
  int LookupWord(const std::string&) { return 0; }
  // Saves the word in the new-word book of the material's language.
  void AddWord(const std::string&) {}
  // The pane's word box and its browser view.
  void SetWordBoxText(const std::string&) {}
  void NavigateOnline(const std::string&) {}
  void RefreshOnline() {}
};
