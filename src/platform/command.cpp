/*
 * Commands and state queries take the same path: the router walks its chain, and each target looks
 * in its exact-id map first, then through its ranges in the order they were added. The first
 * target to answer ends the walk. Execute asks for the state before it runs anything, and
 * UpdateMenu copies the states onto menu actions.
 */
#include "platform/command.h"

#include <QAction>
#include <QMenu>

namespace platform {

bool CommandTarget::OnCommand(unsigned id) {
  if (auto it = commands_.find(id); it != commands_.end()) {
    it->second();
    return true;
  }
  // An update range has an empty command function; testing for it keeps such a range from
  // swallowing the command.
  for (const Range& r : ranges_)
    if (r.command && id >= r.first && id <= r.last) {
      r.command(id);
      return true;
    }
  return false;
}

bool CommandTarget::OnUpdateCommand(unsigned id, CmdUI& ui) {
  if (auto it = updates_.find(id); it != updates_.end()) {
    it->second(ui);
    return true;
  }
  for (const Range& r : ranges_)
    if (r.update && id >= r.first && id <= r.last) {
      r.update(ui);
      return true;
    }
  return false;
}

bool CommandTarget::HasCommand(unsigned id) const {
  if (commands_.count(id)) return true;
  for (const Range& r : ranges_)
    if (r.command && id >= r.first && id <= r.last) return true;
  return false;
}

// A second handler for the same id replaces the first, whereas an overlapping range is appended
// and the earlier one wins.
void CommandTarget::AddCommand(unsigned id, std::function<void()> handler) { commands_[id] = std::move(handler); }

void CommandTarget::AddCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler) {
  ranges_.push_back({first, last, std::move(handler), {}});
}

void CommandTarget::AddUpdate(unsigned id, std::function<void(CmdUI&)> handler) { updates_[id] = std::move(handler); }

void CommandTarget::AddUpdateRange(unsigned first, unsigned last, std::function<void(CmdUI&)> handler) {
  ranges_.push_back({first, last, {}, std::move(handler)});
}

bool CommandRouter::Execute(unsigned id) {
  if (!chain_ || id == 0) return false;
  // A disabled command is refused here whatever sent it. Update fetches the chain for itself, and
  // the loop below fetches it again.
  if (!Update(id).enabled) return false;
  for (CommandTarget* t : chain_())
    if (t && t->OnCommand(id)) return true;
  return false;
}

CmdUI CommandRouter::Update(unsigned id) {
  CmdUI ui(id);
  if (!chain_) return ui;
  for (CommandTarget* t : chain_())
    if (t && t->OnUpdateCommand(id, ui)) {
      ui.handled = true;
      break;
    }
  return ui;
}

void CommandRouter::UpdateMenu(QMenu* menu) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    if (a->menu()) UpdateMenu(a->menu());
    unsigned id = ActionCommandId(a);
    if (id == 0) continue;
    CmdUI ui = Update(id);
    a->setEnabled(ui.enabled);
    // An indeterminate state (2) shows as checked too.
    if (a->isCheckable()) a->setChecked(ui.check != 0);
  }
}

unsigned ActionCommandId(const QAction* action) {
  if (!action) return 0;
  bool ok = false;
  // Data that does not convert to a number gives 0, which UpdateMenu skips and Execute refuses.
  unsigned id = action->data().toUInt(&ok);
  return ok ? id : 0;
}

}  // namespace platform
