// The toolbar of a docking pane: its buttons take their enabled and checked states from the
// window that owns the toolbar (the pane), not from the main frame, and their clicks go to
// that owner. It keeps itself out of the frame's lists of toolbars. While it is shown it
// brings its states up to date whenever the program does (platform::CommandUIClock).
#pragma once

#include <QToolBar>

#include "platform/command.h"

class CNavigateToolBar : public QToolBar {
  Q_OBJECT

 public:
  explicit CNavigateToolBar(QWidget* parent = nullptr);

  // Builds the buttons of toolbar resource `id` (images "<id>:<n>", tips from the prompts).
  // False when the resource does not exist.
  bool LoadToolBar(unsigned id);
  // The owner: the target of the buttons' commands and of their state updates. Without one,
  // the parent is the owner when it is a command target.
  void SetOwner(platform::CommandTarget* owner) { m_pOwner = owner; }
  platform::CommandTarget* GetOwner() const;

  // Brings every button up to date from the owner, in place of the frame it is given; with
  // disableIfNoHandler, a button whose command the owner does not handle is disabled.
  void OnUpdateCmdUI(platform::CommandTarget* frame, bool disableIfNoHandler);
  // Never offered in the frame's lists of toolbars.
  bool AllowShowOnList() const { return false; }

  QAction* ButtonAction(unsigned id) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  platform::CommandTarget* m_pOwner = nullptr;
  QMetaObject::Connection m_clock;  // to the program's command-state updates while shown
};
