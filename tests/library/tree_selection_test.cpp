// The multi-select rules, once for the plain tree and once for the local media tree, which
// share one selection engine.
#include <gtest/gtest.h>

#include <memory>

#include "common/test_support.h"
#include "library/localviewtree.h"
#include "library/viewtree.h"

namespace {

// A step: a click (with modifiers) or a right press on item n (-1: empty space), or a key.
struct Step {
  enum Kind { Click, RightPress, Key } kind;
  int target;  // item index for Click, Qt key for Key
  Qt::KeyboardModifiers mods = Qt::NoModifier;
};
Step Click(int i, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Step::Click, i, m}; }
Step Key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Step::Key, k, m}; }
Step Right(int i) { return {Step::RightPress, i}; }
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string selected;  // selected items as their numbers, e.g. "124"
  int caret;             // -1 none
};

// Items 0..4 are roots; root 1 holds two children that stay inside a collapsed branch, root
// 3 holds "3a" in an expanded one, so the visible order is 0 1 2 3 3a 4 (indexes 0..5).
template <class Tree>
struct Fixture {
  std::unique_ptr<Tree> tree = std::make_unique<Tree>();
  std::vector<QTreeWidgetItem*> visible;
  Fixture() {
    for (int i = 0; i < 5; ++i) {
      QTreeWidgetItem* root = tree->InsertItem(std::to_string(i), 0);
      visible.push_back(root);
      if (i == 1) {
        tree->InsertItem("hidden-a", 3, root);
        tree->InsertItem("hidden-b", 3, root);
      }
      if (i == 3) {
        visible.push_back(tree->InsertItem("3a", 3, root));
        root->setExpanded(true);
      }
    }
  }
  std::string Selected() {
    std::string s;
    for (std::size_t i = 0; i < visible.size(); ++i)
      if (visible[i]->isSelected()) s += std::to_string(i);
    // Items of a collapsed branch never join a selection.
    for (int c = 0; c < visible[1]->childCount(); ++c)
      if (visible[1]->child(c)->isSelected()) s += "!";
    return s;
  }
  int Caret() {
    for (std::size_t i = 0; i < visible.size(); ++i)
      if (tree->Caret() == visible[i]) return static_cast<int>(i);
    return -1;
  }
  void Run(const Step& s) {
    if (s.kind == Step::Click)
      tree->OnLButtonDown(s.mods, s.target < 0 ? nullptr : visible[s.target]);
    else if (s.kind == Step::RightPress)
      tree->OnRButtonDown(s.target < 0 ? nullptr : visible[s.target]);
    else
      tree->OnKeyDown(s.target, s.mods);
  }
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"plain click selects one", {Click(2)}, "2", 2},
      {"plain click clears every other", {Click(0), Click(2, Ctrl), Click(4)}, "4", 4},
      {"ctrl adds", {Click(0), Click(2, Ctrl), Click(5, Ctrl)}, "025", 5},
      {"ctrl on selected removes only it", {Click(0), Click(2, Ctrl), Click(5, Ctrl), Click(2, Ctrl)}, "05", 2},
      {"ctrl on empty space changes nothing", {Click(0), Click(2, Ctrl), Click(-1, Ctrl)}, "02", 2},
      {"shift range down", {Click(1), Click(3, Shift)}, "123", 3},
      {"shift range back above the anchor", {Click(1), Click(3, Shift), Click(0, Shift)}, "01", 0},
      {"shift on empty space runs to the last", {Click(2), Click(-1, Shift)}, "2345", 5},
      {"range below a selected first root deselects it", {Click(0), Click(2, Ctrl), Click(4, Shift)}, "234", 4},
      {"shift+down three times", {Click(0), Key(Qt::Key_Down, Shift), Key(Qt::Key_Down, Shift), Key(Qt::Key_Down, Shift)},
       "0123", 3},
      {"shift+up shrinks",
       {Click(0), Key(Qt::Key_Down, Shift), Key(Qt::Key_Down, Shift), Key(Qt::Key_Down, Shift), Key(Qt::Key_Up, Shift)},
       "012", 2},
      // Starting a range clears the selection, caret included; with nothing above, it stops there.
      {"shift+up at the top stops", {Click(0), Key(Qt::Key_Up, Shift)}, "", 0},
      {"arrow without shift clears and moves", {Click(0), Key(Qt::Key_Down, Shift), Key(Qt::Key_Down)}, "2", 2},
      {"shift and ctrl alone keep the range",
       {Click(0), Key(Qt::Key_Down, Shift), Key(Qt::Key_Shift, Shift), Key(Qt::Key_Control, Ctrl)}, "01", 1},
      {"tab and escape keep it too", {Click(0), Click(2, Ctrl), Key(Qt::Key_Tab), Key(Qt::Key_Escape)}, "02", 2},
      {"a letter clears", {Click(0), Click(2, Ctrl), Key(Qt::Key_A)}, "", 2},
      // A right press picks the item the menu acts on.
      {"right press selects the item under the pointer", {Click(0), Right(3)}, "3", 3},
      {"right press inside the selection keeps it", {Click(0), Click(2, Ctrl), Click(4, Ctrl), Right(2)}, "024", 2},
      {"right press outside a range starts over", {Click(1), Click(3, Shift), Right(5), Click(4, Shift)}, "45", 4},
      {"range grows from its anchor after a right press inside it", {Click(1), Click(3, Shift), Right(2), Click(4, Shift)},
       "1234", 4},
      {"right press on empty space changes nothing", {Click(0), Click(2, Ctrl), Right(-1)}, "02", 2},
  };
  return cases;
}

template <class Tree>
void RunTable() {
  for (const Case& c : Cases()) {
    Fixture<Tree> f;
    for (const Step& s : c.steps) f.Run(s);
    EXPECT_EQ(f.Selected(), c.selected) << c.name;
    EXPECT_EQ(f.Caret(), c.caret) << c.name;
  }
}

}  // namespace

TEST(TreeSelection, PlainTree) { RunTable<CViewTree>(); }
TEST(TreeSelection, LocalMediaTree) { RunTable<CLocalViewTree>(); }

TEST(TreeSelection, RangeWithNeitherEndVisibleDeselectsAll) {
  Fixture<CViewTree> f;
  f.Run(Click(0));
  f.Run(Click(4, Ctrl));
  QTreeWidgetItem* hiddenA = f.visible[1]->child(0);
  QTreeWidgetItem* hiddenB = f.visible[1]->child(1);
  EXPECT_FALSE(f.tree->SelectItems(hiddenA, hiddenB));
  EXPECT_EQ(f.Selected(), "");
  // The walks of the selection.
  f.Run(Click(1));
  f.Run(Click(3, Ctrl));
  f.Run(Click(5, Ctrl));
  EXPECT_EQ(f.tree->GetFirstSelectedItem(), f.visible[1]);
  EXPECT_EQ(f.tree->GetNextSelectedItem(f.visible[1]), f.visible[3]);
  EXPECT_EQ(f.tree->GetPrevSelectedItem(f.visible[5]), f.visible[3]);
  EXPECT_EQ(f.tree->GetNextSelectedItem(f.visible[5]), nullptr);
}
