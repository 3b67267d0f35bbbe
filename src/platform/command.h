// Commands by identifier. The ribbon, menus, the status bar and keys send a command number;
// a CommandRouter offers it to the active view, then the frame, then the application, and
// the first target that has a handler runs it. Before an element is shown its enabled and
// checked state is asked of the same chain (CmdUI).
//
// A target registers handlers the way a message map lists them, so later work adds
// handlers to a view or the frame without touching this layer:
//   AddCommand(ID_OPENDICT, [this] { OnOpenDict(); });
//   AddUpdate(ID_BILINGUAL, [this](CmdUI& ui) { OnUpdateBilingualView(ui); });
// A target may also override OnCommand / OnUpdateCommand directly.
#pragma once

#include <functional>
#include <map>
#include <vector>

class QMenu;
class QAction;

namespace platform {

// The state of one element, asked before it is shown.
struct CmdUI {
  explicit CmdUI(unsigned commandId = 0) : id(commandId) {}
  unsigned id = 0;
  bool enabled = true;
  int check = 0;  // 0 clear, 1 checked, 2 indeterminate
  bool radio = false;
  bool handled = false;  // an update handler answered

  void Enable(bool on = true) { enabled = on; }
  void SetCheck(int state = 1) { check = state; }
  void SetRadio(bool on = true) { radio = on; check = on ? 1 : 0; }
};

class CommandTarget {
 public:
  virtual ~CommandTarget() = default;

  // True when this target handled the command.
  virtual bool OnCommand(unsigned id);
  // True when this target answered the state of the command (ui filled in).
  virtual bool OnUpdateCommand(unsigned id, CmdUI& ui);
  // True when a handler for the command is registered here.
  bool HasCommand(unsigned id) const;

  void AddCommand(unsigned id, std::function<void()> handler);
  void AddCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
  void AddUpdate(unsigned id, std::function<void(CmdUI&)> handler);
  void AddUpdateRange(unsigned first, unsigned last, std::function<void(CmdUI&)> handler);

 private:
  struct Range {
    unsigned first, last;
    std::function<void(unsigned)> command;
    std::function<void(CmdUI&)> update;
  };
  std::map<unsigned, std::function<void()>> commands_;
  std::map<unsigned, std::function<void(CmdUI&)>> updates_;
  std::vector<Range> ranges_;
};

class CommandRouter {
 public:
  // The chain, asked afresh for every command: the active view first, then the frame,
  // then the application. Null entries are skipped.
  using Chain = std::function<std::vector<CommandTarget*>()>;

  CommandRouter() = default;
  explicit CommandRouter(Chain chain) : chain_(std::move(chain)) {}
  void SetChain(Chain chain) { chain_ = std::move(chain); }

  // Runs the command on the first target of the chain that handles it. False when none did
  // or when the element's update state says it is disabled.
  bool Execute(unsigned id);
  // The element's state: the first update handler of the chain answers; without one the
  // element is enabled, even when no target handles the command.
  CmdUI Update(unsigned id);

  // Brings every action of a menu (and its sub-menus) up to date: enabled, checked.
  void UpdateMenu(QMenu* menu);

 private:
  Chain chain_;
};

// The command number an action carries (its data), 0 when none.
unsigned ActionCommandId(const QAction* action);

}  // namespace platform
