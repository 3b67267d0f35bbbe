// The playlist pane's tree: the multi-select rules of CViewTree, plus the local media
// behaviour. A click on a folder lists it one level deep and opens or closes it (timer 100);
// a double-click on a media file makes its group the current playlist and asks the frame to
// play it (timer 200). Both act 300 ms later on the caret item.
//
// Items carry no data but their text and image: a file's path is rebuilt from the texts,
// the top-level ancestor's text being a play-folder key of the store.
// Images: 0 closed folder, 1 open folder, 2 talk, 3 video, 4 audio, 5 spare, 6 playing.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "library/viewtree.h"
#include "platform/window_timers.h"

class CLocalViewTree : public CViewTree, public platform::WindowTimers {
  Q_OBJECT

 public:
  static constexpr const char* kCurrentPlaylist = "当前播放列表";
  static constexpr const char* kPlayHistory = "播放历史";
  static constexpr const char* kPlayCommand = "OrvelSoftPlayerPlayLocalFile:";
  // Folder items nest at most this deep in a full listing.
  static constexpr int kMaxFolderLevels = 10;

  explicit CLocalViewTree(QWidget* parent = nullptr);
  ~CLocalViewTree() override;

  // ---- Selection (the names the pane's commands use) ----
  QTreeWidgetItem* FirstSelectedItem() const { return GetFirstSelectedItem(); }
  QTreeWidgetItem* NextSelectedItem(QTreeWidgetItem* i) const { return GetNextSelectedItem(i); }
  QTreeWidgetItem* PrevSelectedItem(QTreeWidgetItem* i) const { return GetPrevSelectedItem(i); }

  // ---- Clicks: each starts a one-shot 300 ms timer ----
  void OnNMClick(Qt::KeyboardModifiers modifiers);
  void OnNMDblclk();
  void OnOpenFolderTick();  // timer 100
  void OnPlayFileTick();    // timer 200

  // ---- Item operations ----
  // Depth first in display order over start, its descendants and its following siblings
  // with theirs; exact text.
  QTreeWidgetItem* FindItemByText(QTreeWidgetItem* start, const std::string& text) const;
  void DeleteAllChildren(QTreeWidgetItem* item);
  void DeleteItem(QTreeWidgetItem* item);
  void DeleteAllItems();
  // The media files directly in the folder, by name, as children of parent; each full path
  // is appended to theApp.m_arrLocalPlaylist.
  void AddFolderFiles(QTreeWidgetItem* parent, const std::string& folder);
  static bool IsDirectory(const std::string& path);
  // One level of a folder (subfolders and media files, by name) under parent.
  void FillFolder(int level, const std::string& folder, QTreeWidgetItem* parent);
  // The whole folder tree; folder items nest at most ten levels deep, and a folder already
  // on the walk (a link back up) is never entered again.
  void FillFolderLevel(int level, const std::string& folder, QTreeWidgetItem* parent);
  // The path below the top-level ancestor: each text after a '/', top level excluded.
  std::string RelativePath(QTreeWidgetItem* item) const;
  static QTreeWidgetItem* TopLevelOf(QTreeWidgetItem* item);

  // ---- The playing mark ----
  // Gives the item marked before its image back, remembers item and its image, scrolls it
  // to the top and gives it the playing image.
  void MarkPlayingItem(QTreeWidgetItem* item);
  QTreeWidgetItem* PlayingItem() const { return m_hPlayingItem; }

  // Where the play command goes; the main frame when null.
  QObject* m_pCommandTarget = nullptr;
  // Posts counted for tests and the command buffers as the frame would read them.
  std::string m_szCommand;
  std::string m_szArgument;
  bool m_bDoubleClickRelease = false;  // the next left release ends a double click

 protected:
  void OnTimer(int id) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  // Items about to be deleted (root's descendants, root itself too when withRoot; every
  // item when root is null): the anchor, the playing mark and the level items among them
  // are forgotten.
  void ForgetItems(const QTreeWidgetItem* root, bool withRoot);
  void FillLevel(int level, const std::string& folder, QTreeWidgetItem* parent, bool recurse,
                 std::vector<std::string>& walk);
  QTreeWidgetItem* ParentForFolder(int level, QTreeWidgetItem* given) const;
  QTreeWidgetItem* ParentForFile(int level, QTreeWidgetItem* given) const;
  void ToggleItem(QTreeWidgetItem* item);
  void PostPlayCommand();

  QTreeWidgetItem* m_hLevelItems[kMaxFolderLevels + 1] = {};
  QTreeWidgetItem* m_hPlayingItem = nullptr;
  int m_nPlayingImage = 0;
};
