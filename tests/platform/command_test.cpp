/*
 * Checks how a command id finds its handler among a list of targets, how the update state of an
 * element is worked out, and how that state reaches a menu. Test targets write "name:id" into a
 * shared log, so the log shows which target ran and in what order. The router gets its targets
 * from a callback, and their order in that list decides who answers first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <string>
#include <vector>

#include "platform/command.h"

namespace {

struct Target : platform::CommandTarget {
  explicit Target(std::string n, std::vector<std::string>* log) : name(std::move(n)), log(log) {}
  void Handle(unsigned id) {
    // The handler keeps a pointer to this target, so a Target must stay in place, neither moved
    // nor destroyed, while a router can still reach it.
    AddCommand(id, [this, id] { log->push_back(name + ":" + std::to_string(id)); });
  }
  std::string name;
  std::vector<std::string>* log;
};

}  // namespace

TEST(CommandRouting, ViewFirstThenFrameThenApplication) {
  std::vector<std::string> log;
  Target view("view", &log), frame("frame", &log), app("app", &log);
  view.Handle(10);
  frame.Handle(10);
  frame.Handle(20);
  app.Handle(20);
  app.Handle(30);
  platform::CommandTarget* active = &view;
  platform::CommandRouter router([&] { return std::vector<platform::CommandTarget*>{active, &frame, &app}; });

  EXPECT_TRUE(router.Execute(10));
  EXPECT_TRUE(router.Execute(20));
  EXPECT_TRUE(router.Execute(30));
  EXPECT_FALSE(router.Execute(40));  // nobody handles it
  EXPECT_EQ(log, (std::vector<std::string>{"view:10", "frame:20", "app:30"}));

  // Without an active view the frame takes the view's command.
  log.clear();
  // The callback captures active by reference, so the same router now gets a list that starts with
  // null. It has to pass over that entry and go on to the frame.
  active = nullptr;
  EXPECT_TRUE(router.Execute(10));
  EXPECT_EQ(log, (std::vector<std::string>{"frame:10"}));
}

TEST(CommandRouting, UpdateStateComesFromTheFirstAnsweringTargetAndGuardsExecution) {
  std::vector<std::string> log;
  Target view("view", &log), frame("frame", &log);
  frame.Handle(7);
  frame.Handle(9);
  frame.AddUpdate(7, [](platform::CmdUI& ui) { ui.Enable(false); });
  // The view has only an update handler for 9 and the frame has the command. The view still
  // settles the state: check is 1, and the frame's disabling never applies.
  view.AddUpdate(9, [](platform::CmdUI& ui) { ui.SetCheck(1); });
  frame.AddUpdate(9, [](platform::CmdUI& ui) { ui.Enable(false); });  // shadowed by the view
  frame.AddCommandRange(205, 219, [&log](unsigned id) { log.push_back("look:" + std::to_string(id)); });
  frame.AddUpdateRange(205, 219, [](platform::CmdUI& ui) { ui.SetRadio(ui.id == 216); });
  platform::CommandRouter router([&] { return std::vector<platform::CommandTarget*>{&view, &frame}; });

  platform::CmdUI seven = router.Update(7);
  EXPECT_TRUE(seven.handled);
  EXPECT_FALSE(seven.enabled);
  EXPECT_FALSE(router.Execute(7));  // a disabled element runs nothing
  platform::CmdUI nine = router.Update(9);
  EXPECT_TRUE(nine.enabled);
  EXPECT_EQ(nine.check, 1);
  EXPECT_TRUE(router.Update(216).radio);
  EXPECT_FALSE(router.Update(215).radio);
  EXPECT_TRUE(router.Execute(210));
  EXPECT_EQ(log, (std::vector<std::string>{"look:210"}));

  // Elements of commands no target handles stay enabled.
  EXPECT_TRUE(router.Update(555).enabled);
}

TEST(CommandRouting, MenusAreBroughtUpToDateBeforeTheyOpen) {
  platform::CommandTarget frame;
  frame.AddCommand(1, [] {});
  frame.AddUpdate(1, [](platform::CmdUI& ui) { ui.SetCheck(1); });
  frame.AddUpdate(2, [](platform::CmdUI& ui) { ui.Enable(false); });
  platform::CommandRouter router([&] { return std::vector<platform::CommandTarget*>{&frame}; });
  QMenu menu;
  QAction* one = menu.addAction("one");
  one->setData(1u);
  // A QAction that is not checkable never reports itself checked, so without this the check set
  // through command 1 would not show.
  one->setCheckable(true);
  QMenu* sub = menu.addMenu("sub");
  QAction* two = sub->addAction("two");
  two->setData(2u);
  // One call on the outer menu must also reach the submenu, where action two is disabled by an
  // update handler alone, as no target has a command 2.
  router.UpdateMenu(&menu);
  EXPECT_TRUE(one->isChecked());
  EXPECT_FALSE(two->isEnabled());
}
