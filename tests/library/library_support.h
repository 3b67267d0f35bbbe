// A frame on a fresh program folder with its playlist pane, and a receiver that records the
// string commands the pane and its tree post.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "app/hub_support.h"
#include "core/shared_types.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/window_messages.h"

namespace librarytest {

struct CommandReceiver : QObject, platform::WindowMessageTarget {
  std::vector<std::string> commands;
  void OnWindowMessage(const platform::WindowMessage& m) override {
    if (m.id == WM_FRAME_COMMAND) commands.push_back(m.text1);
  }
  bool event(QEvent* e) override { return HandleWindowMessageEvent(e) || QObject::event(e); }
};

class LibraryTest : public hubtest::HubTest {
 protected:
  void SetUp() override {
    hubtest::HubTest::SetUp();
    pane = frame->m_wndPlayListPane;
    tree = pane->m_wndTree;
    tree->m_pCommandTarget = &receiver;
    pane->m_pCommandTarget = &receiver;
  }
  // A file of `bytes` below the program folder.
  std::string File(const std::string& relative, const std::string& bytes = "x") {
    qmtest::WriteFile(home + relative, bytes);
    return home + relative;
  }
  std::vector<std::string> Texts(QTreeWidgetItem* parent) const {
    std::vector<std::string> t;
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) t.push_back(CViewTree::ItemText(parent ? parent->child(i) : tree->topLevelItem(i)));
    return t;
  }
  QTreeWidgetItem* Top(const std::string& text) const { return tree->FindItemByText(tree->FirstVisible(), text); }

  CPlayListPane* pane = nullptr;
  CLocalViewTree* tree = nullptr;
  CommandReceiver receiver;
};

}  // namespace librarytest
