// The playlist pane's local side: play folders, the play history, the subtitle-fetch queue
// and the path of a tree item.
#include "core/quillmere.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text_codec.h"

using platform::TrimAscii;

namespace {
// "D:/Media/Talks" gives "Talks", while "D:/" gives an empty text, by which OnAddPlayFolder
// recognises a drive root. Only forward slashes separate.
std::string LastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return TrimAscii(slash == std::string::npos ? path : path.substr(slash + 1));
}
}  // namespace

QTreeWidgetItem* CPlayListPane::GetRootAncestor(QTreeWidgetItem* item) { return CLocalViewTree::TopLevelOf(item); }

// Walks from the item up and puts each parent's text in front, for example "Talks/2020/a.mp4". An
// ancestor with empty text ends the walk, and nothing above it enters the path.
std::string CPlayListPane::GetItemPath(QTreeWidgetItem* item) const {
  std::string path;
  for (QTreeWidgetItem* i = item; i && !CViewTree::ItemText(i).empty(); i = i->parent())
    path = path.empty() ? CViewTree::ItemText(i) : CViewTree::ItemText(i) + "/" + path;
  return path;
}

// Swaps the top-level text for the folder stored under it. With "Talks" stored as
// "D:/Media/Talks", the item path "Talks/2020/a.mp4" becomes "D:/Media/Talks/2020/a.mp4"; a
// top-level item gives the folder itself. Empty when the store has no folder for the key. Whether
// the file exists is left to the caller.
std::string CPlayListPane::ItemFilePath(QTreeWidgetItem* item) const {
  const std::string itemPath = GetItemPath(item);
  const auto slash = itemPath.find('/');
  const std::string key = slash == std::string::npos ? itemPath : itemPath.substr(0, slash);
  const std::string folder = TrimAscii(theApp.LoadKeyInfo1(key));
  if (folder.empty()) return {};
  return folder + (slash == std::string::npos ? std::string() : itemPath.substr(slash));
}

void CPlayListPane::FillPlayFolder(int level, const std::string& folder, QTreeWidgetItem* parent) {
  m_wndTree->FillFolderLevel(level, folder, parent);
}

// The folder's last component becomes both its key in the store and its text in the tree, so two
// folders of the same name cannot both be added. The record is saved before the tree is touched: a
// failed save leaves the tree as it was.
void CPlayListPane::OnAddPlayFolder() {
  CQuillmereApp& a = theApp;
  const std::string folder = TrimAscii(a.BrowseForFolder(this, "请选择播放文件所在的文件夹"));
  if (folder.empty()) return;
  const std::string name = LastComponent(folder);
  if (name.empty()) {
    a.PostUserMessageCode(1, "由于文件数过大，不能将磁盘作为播放目录！", 5);
    return;
  }
  if (a.KeyExistsInTable(a.m_strUserDataDb, a.m_strPlaylistTable, name)) {
    a.PostUserMessageCode(1, "有同名文件夹存在，不能重复添加文件夹！", 5);
    return;
  }
  if (!a.SaveKeyRecord(a.m_strPlaylistTable, name, folder)) {
    a.PostUserMessageCode(1, "添加播放目录失败！", 5);
    return;
  }
  // With the catalogue shown, the local tree takes its place; the rebuild lists the new folder.
  if (!ShowsLocalMedia())
    if (m_pHost) m_pHost->RefreshLocalPlaylist();
  // A rebuild may have inserted the item already, so it is looked up before a new one is made.
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < m_wndTree->topLevelItemCount() && !item; ++i)
    if (CViewTree::ItemText(m_wndTree->topLevelItem(i)) == name) item = m_wndTree->topLevelItem(i);
  if (!item) item = m_wndTree->InsertItem(name, 0);
  const std::string path = a.LoadKeyInfo1(name);
  if (IsDirectory(path)) FillPlayFolder(0, path, item);
  item->setExpanded(true);
  m_wndTree->SetItemImage(item, 1);
}

// Removes the store record and the tree item; nothing here touches the files on disk. All refusals
// come before the question, so the user is asked only about a folder that may go.
void CPlayListPane::OnDeletePlayFolder() {
  CQuillmereApp& a = theApp;
  QTreeWidgetItem* item = m_wndTree->Caret();
  if (!item) {
    a.PostUserMessageCode(1, "请选择要删除的目录！", 5);
    return;
  }
  if (item->parent()) {
    a.PostUserMessageCode(1, "由于不是根目录，不能删除！", 5);
    return;
  }
  // The cache folder is recognised by its last component, the form in which top-level items show a
  // folder.
  const std::string text = CViewTree::ItemText(item);
  if (text == CLocalViewTree::kCurrentPlaylist || text == CLocalViewTree::kPlayHistory ||
      text == LastComponent(a.m_strCacheDir)) {
    a.PostUserMessageCode(1, "系统文件夹不能被删除。", 6);
    return;
  }
  if (platform::MessageBox(this, "您确定要删除目录吗？", {}, platform::MB_OKCANCEL) != platform::IDOK) return;
  // The record goes first and the item only if that worked, so the tree keeps showing a folder
  // that is still stored.
  if (a.DeleteKeyRecord(a.m_strPlaylistTable, text)) {
    m_wndTree->DeleteItem(item);
    a.PostUserMessageCode(3, "成功删除目录", 3);
  }
}

// The path comes from one of three places, chosen by the top-level ancestor: the current
// playlist's array, the history table, or the play folder's stored path. The two virtual groups
// themselves have no folder and are refused.
void CPlayListPane::OnOpenInExplorer() {
  CQuillmereApp& a = theApp;
  QTreeWidgetItem* item = m_wndTree->Caret();
  if (!item) {
    a.PostUserMessageCode(1, "请选择播放列表节点", 5);
    return;
  }
  const std::string text = CViewTree::ItemText(item);
  if (text == CLocalViewTree::kCurrentPlaylist || text == CLocalViewTree::kPlayHistory) {
    a.PostUserMessageCode(1, "[" + text + "]是虚拟目录，不能被访问！", 5);
    return;
  }
  const std::string group = TrimAscii(CViewTree::ItemText(GetRootAncestor(item)));
  std::string path;
  if (group == CLocalViewTree::kCurrentPlaylist) {
    if (a.m_arrLocalPlaylist.empty()) {
      a.PostUserMessageCode(1, "当前播放列表中没有文件！", 5);
      return;
    }
    // The entry of exactly this file name.
    for (const auto& entry : a.m_arrLocalPlaylist)
      if (platform::FileNameOf(entry) == text) {
        path = entry;
        break;
      }
    if (path.empty()) {
      a.PostUserMessageCode(1, "目标文件不存在！", 5);
      return;
    }
  } else if (group == CLocalViewTree::kPlayHistory) {
    // Loads the rows for this key. A record has six cells, so fewer than six means none was found;
    // the second cell is the path.
    a.LoadKeyTable(a.m_strHistoryTable, text);
    if (a.m_arrHistoryRows.size() >= 6) path = a.m_arrHistoryRows[1];
    if (path.empty()) {
      a.PostUserMessageCode(1, "目标文件不存在！", 5);
      return;
    }
  } else {
    path = ItemFilePath(item);
    if (path.empty() || !platform::PathExists(path)) {
      a.PostUserMessageCode(1, "目标文件不存在！", 5);
      return;
    }
  }
  platform::ShowInFolder(path);
}

void CPlayListPane::OnRefreshLocalPlaylist() { PostToFrame("LocalMediaPlaylistRefresh:"); }

// Queues the selected files that have no script yet. The list is rebuilt from nothing at each
// call, and the mailbox is set after it is complete, also when it stayed empty.
void CPlayListPane::OnGetNetSubtitles() {
  CQuillmereApp& a = theApp;
  a.m_arrFetchList.clear();
  for (QTreeWidgetItem* i = m_wndTree->FirstVisible(); i; i = m_wndTree->NextVisible(i)) {
    // The walk follows visible items, so those inside closed folders are not reached. An item with
    // children is a folder; a folder without any passes this test and is left to the media kind
    // check.
    if (!i->isSelected() || i->childCount() > 0) continue;
    const std::string path = ItemFilePath(i);
    if (path.empty() || a.GetMediaKind(path) != 1) continue;
    if (!platform::PathExists(a.ScriptPathForMedia(path))) a.m_arrFetchList.push_back(path);
  }
  a.m_strSubtitleMailbox = "OrvelEnglishGetNetSubtitles:";
}

// The tree is not changed during the walk, so the item pointers stay valid; its rebuild is
// requested after the loop. With three items selected, one of them without a record, the count is
// 2.
void CPlayListPane::OnDeleteHistoryItems() {
  CQuillmereApp& a = theApp;
  int count = 0;
  for (QTreeWidgetItem* i = m_wndTree->FirstVisible(); i; i = m_wndTree->NextVisible(i)) {
    if (!i->isSelected()) continue;
    const std::string key = TrimAscii(CViewTree::ItemText(i));
    // Only records that were there and are gone count.
    const bool existed = a.KeyExistsInTable(a.m_strUserDataDb, a.m_strHistoryTable, key) == 1;
    if (a.DeleteKeyRecord(a.m_strHistoryTable, key) && existed &&
        !a.KeyExistsInTable(a.m_strUserDataDb, a.m_strHistoryTable, key))
      ++count;
  }
  // The fixed text takes 31 bytes in UTF-8 and an int at most 11 characters, so 96 is ample.
  char text[96];
  std::snprintf(text, sizeof text, "成功删除了%d个选中项目!", count);
  a.PostUserMessageCode(3, text, 5);
  OnRefreshLocalPlaylist();
}
