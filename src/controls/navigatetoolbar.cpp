/*
 * Builds a toolbar from a numbered resource and ties its buttons to one command target. Clicks and
 * state updates both look the owner up through GetOwner at the moment they happen, so the owner
 * can be set after the buttons exist. Showing the toolbar connects the state update to the
 * program's clock, and hiding it disconnects.
 */
#include "controls/navigatetoolbar.h"

#include <QAction>

#include "platform/command_ui_clock.h"
#include "platform/icons.h"
#include "platform/menu_resource.h"

CNavigateToolBar::CNavigateToolBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("CNavigateToolBar");
  setMovable(false);
  setFloatable(false);
  // Not a frame toolbar: no entry in the frame's toolbar menus.
  toggleViewAction()->setVisible(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void CNavigateToolBar::showEvent(QShowEvent* e) {
  QToolBar::showEvent(e);
  // The states follow the owner's data while the toolbar can be seen: now, and whenever
  // the program brings command states up to date.
  OnUpdateCmdUI(nullptr, false);
  // A show event that arrives while connected must not add a second connection, or each tick would
  // update the buttons twice.
  if (!m_clock)
    m_clock = connect(&platform::CommandUIClock::Instance(), &platform::CommandUIClock::tick, this,
                      [this] { OnUpdateCmdUI(nullptr, false); });
}

void CNavigateToolBar::hideEvent(QHideEvent* e) {
  QToolBar::hideEvent(e);
  disconnect(m_clock);
  // An empty handle lets the next showEvent connect again.
  m_clock = {};
}

platform::CommandTarget* CNavigateToolBar::GetOwner() const {
  if (m_pOwner) return m_pOwner;
  return dynamic_cast<platform::CommandTarget*>(parentWidget());
}

bool CNavigateToolBar::LoadToolBar(unsigned id) {
  auto tb = platform::LoadToolbarResource(id);
  if (!tb) return false;
  clear();
  setIconSize(QSize(tb->imageWidth, tb->imageHeight));
  int image = 0;
  for (std::size_t i = 0; i < tb->buttons.size(); ++i) {
    const unsigned cmd = tb->buttons[i];
    // Zero marks a separator and uses up no image: commands 5, 0, 6 take images 0 and 1.
    if (cmd == 0) {
      addSeparator();
      continue;
    }
    const std::string& prompt = tb->prompts[i];
    // The text before the newline becomes the status tip and the text after it the button's;
    // without a newline both get the whole prompt.
    const auto nl = prompt.find('\n');
    QAction* a = addAction(platform::ResourceIcon(std::to_string(id) + ":" + std::to_string(image++)),
                           QString::fromStdString(nl == std::string::npos ? prompt : prompt.substr(nl + 1)));
    a->setData(cmd);
    a->setStatusTip(QString::fromStdString(prompt.substr(0, nl)));
    connect(a, &QAction::triggered, this, [this, cmd] {
      platform::CommandTarget* owner = GetOwner();
      if (!owner) return;
      // Asks the owner again at the click, since the state on show may be older than its data.
      platform::CmdUI ui(cmd);
      if (owner->OnUpdateCommand(cmd, ui) && !ui.enabled) return;
      owner->OnCommand(cmd);
    });
  }
  return true;
}

QAction* CNavigateToolBar::ButtonAction(unsigned id) const {
  for (QAction* a : actions())
    if (platform::ActionCommandId(a) == id) return a;
  return nullptr;
}

void CNavigateToolBar::OnUpdateCmdUI(platform::CommandTarget*, bool disableIfNoHandler) {
  platform::CommandTarget* owner = GetOwner();
  for (QAction* a : actions()) {
    const unsigned id = platform::ActionCommandId(a);
    if (id == 0) continue;
    platform::CmdUI ui(id);
    bool answered = owner && owner->OnUpdateCommand(id, ui);
    if (!answered) {
      // Without an update handler, a button is enabled while its owner has a handler.
      ui.enabled = !disableIfNoHandler || (owner && owner->HasCommand(id));
    }
    a->setEnabled(ui.enabled);
    // Once checkable, a button stays so; a later check of 0 then just unchecks it.
    a->setCheckable(ui.check != 0 || a->isCheckable());
    if (a->isCheckable()) a->setChecked(ui.check != 0);
  }
}
