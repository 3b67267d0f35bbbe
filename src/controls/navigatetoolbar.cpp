#include "controls/navigatetoolbar.h"

#include <QAction>
#include <QTimer>

#include "platform/command.h"
#include "platform/icons.h"

CNavigateToolBar::CNavigateToolBar(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
  toggleViewAction()->setVisible(false);
  setStyleSheet("QToolBar{border:none;padding:0;margin:0;}");
  // The states follow the owner's data, as a toolbar's idle update does.
  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, [this] {
    if (isVisible()) UpdateButtons();
  });
  idle->start(250);
}

bool CNavigateToolBar::Create(QWidget* parent, int id) {
  setParent(parent);
  setProperty("controlId", id);
  return true;
}

bool CNavigateToolBar::LoadToolBar(int resourceId, const std::vector<Button>& buttons, int buttonSize) {
  setIconSize(QSize(buttonSize - 7, buttonSize - 7));
  int image = 0;
  for (const Button& b : buttons) {
    if (b.id == 0) {
      addSeparator();
      continue;
    }
    QAction* a = addAction(platform::ResourceIcon(std::to_string(resourceId) + ":" + std::to_string(image++)), "");
    a->setData(b.id);
    const std::string& p = b.prompt;
    const std::size_t nl = p.find('\n');
    if (!p.empty()) {
      a->setStatusTip(QString::fromStdString(p.substr(0, nl)));
      a->setToolTip(QString::fromStdString(nl == std::string::npos ? p : p.substr(nl + 1)));
    }
    const unsigned id = b.id;
    connect(a, &QAction::triggered, this, [this, id] { Press(id); });
    m_actions.push_back(a);
  }
  return true;
}

void CNavigateToolBar::UpdateButtons() {
  if (!m_pOwner) return;
  for (QAction* a : m_actions) {
    platform::CmdUI ui(a->data().toUInt());
    m_pOwner->OnUpdateCommand(ui.id, ui);
    a->setEnabled(ui.enabled);
    a->setCheckable(ui.check != 0 || a->isCheckable());
    a->setChecked(ui.check == 1);
  }
}

bool CNavigateToolBar::Press(unsigned id) {
  if (!m_pOwner) return false;
  platform::CmdUI ui(id);
  if (m_pOwner->OnUpdateCommand(id, ui) && !ui.enabled) return false;
  return m_pOwner->OnCommand(id);
}

QAction* CNavigateToolBar::ActionOf(unsigned id) const {
  for (QAction* a : m_actions)
    if (a->data().toUInt() == id) return a;
  return nullptr;
}
