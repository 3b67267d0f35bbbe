// The pane toolbar: a row of command buttons whose enabled and checked states are asked of
// the owner (the pane that holds it) rather than of the frame, and which sends its commands
// to the owner only. It cannot be customised or moved.
#pragma once

#include <QToolBar>
#include <string>
#include <vector>

namespace platform {
class CommandTarget;
}

class CNavigateToolBar : public QToolBar {
  Q_OBJECT

 public:
  // One button of a toolbar resource; id 0 is a separator.
  struct Button {
    unsigned id;
    std::string prompt;  // "status text\ntooltip", may be empty
  };

  explicit CNavigateToolBar(QWidget* parent = nullptr);

  // Creates the toolbar on the pane with its resource id.
  bool Create(QWidget* parent, int id);
  // Loads the buttons of a toolbar resource: the images are "<resource>:<index>" of the
  // image table, counting buttons only.
  bool LoadToolBar(int resourceId, const std::vector<Button>& buttons, int buttonSize = 23);
  // The owner answers the update states and runs the commands.
  void SetOwner(platform::CommandTarget* owner) { m_pOwner = owner; }
  // Asks the owner for every button's state.
  void UpdateButtons();
  // Runs a button's command on the owner, unless its state says it is disabled.
  bool Press(unsigned id);
  QAction* ActionOf(unsigned id) const;

 private:
  platform::CommandTarget* m_pOwner = nullptr;
  std::vector<QAction*> m_actions;
};
