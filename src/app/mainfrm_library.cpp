// The frame's side of the playlist: the rebuild of the local media tree, the playing mark,
// and the catalogue commands of the "播放列表" tab.
#include "app/mainfrm.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

using platform::TrimAscii;

// An empty path answers false without asking the file system.
bool CMainFrame::IsDirectory(const std::string& path) { return !path.empty() && platform::DirectoryExists(path); }

// Rebuilds the tree from nothing: the current playlist's root, the history, the cache folder, then
// the stored folders. The two tables are pruned on the way, so an entry whose path is gone leaves
// the store as well as the tree.
void CMainFrame::RefreshLocalPlaylist() {
  if (!m_wndPlayListPane) return;
  CQuillmereApp& a = theApp;
  CLocalViewTree* tree = m_wndPlayListPane->m_wndTree;
  tree->DeleteAllItems();
  m_wndPlayListPane->setWindowTitle(QString::fromUtf8(CPlayListPane::kCaption));  // no catalogue count
  // ShowLocalPlayInTree acts only when the first visible item bears this text. The root is left
  // empty here; that method fills it.
  tree->InsertItem(CLocalViewTree::kCurrentPlaylist, 0);
  QTreeWidgetItem* history = tree->InsertItem(CLocalViewTree::kPlayHistory, 0);

  a.LoadKeyTable(a.m_strHistoryTable, "");
  // A copy, because key refers into it while DeleteKeyRecord runs inside the loop.
  const std::vector<std::string> records = a.m_arrHistoryRows;
  // The rows are flat, six fields to a record, with the key first and the path second. The walk
  // goes from the last record to the first, and testing before the decrement keeps the unsigned
  // index from wrapping. With 13 fields, 13 / 6 gives two records, visited as 1 and 0, and the odd
  // field is ignored.
  for (std::size_t r = records.size() / 6; r-- > 0;) {
    const std::string& key = records[r * 6];
    const std::string path = TrimAscii(records[r * 6 + 1]);
    if (!path.empty() && platform::PathExists(path))
      tree->InsertItem(key, a.GetMediaKind(path) + 2, history);
    else
      a.DeleteKeyRecord(a.m_strHistoryTable, key);
  }

  const auto slash = a.m_strCacheDir.rfind('/');
  // The last part of the path serves as label and key: "data/cache" gives "cache". A path ending
  // in a slash gives an empty name, and the cache folder is then not listed.
  const std::string cacheName =
      TrimAscii(slash == std::string::npos ? a.m_strCacheDir : a.m_strCacheDir.substr(slash + 1));
  if (!cacheName.empty() && IsDirectory(a.m_strCacheDir)) {
    tree->InsertItem(cacheName, 0);
    // Saved before the table is loaded below, so the rows already hold this record.
    a.SaveKeyRecord(a.m_strPlaylistTable, cacheName, a.m_strCacheDir);
  }

  a.LoadKeyTable(a.m_strPlaylistTable, "");
  const std::vector<std::string> folders = a.m_arrPlaylistRows;
  // Adding 5 to the index, rather than subtracting from the size, keeps an empty table from
  // wrapping and stops before an incomplete record.
  for (std::size_t r = 0; r + 5 < folders.size(); r += 6) {
    const std::string& key = folders[r];
    // The cache folder has its item already. Skipping it also spares its record when the folder
    // does not exist at the moment.
    if (key == cacheName) continue;
    if (IsDirectory(TrimAscii(folders[r + 1])))
      tree->InsertItem(key, 0);
    else
      a.DeleteKeyRecord(a.m_strPlaylistTable, key);
  }
}

// A negative index means the playlist is not yet in the tree. PlayLocalFileCommand calls this
// before it picks a path; after an early return the index stays negative and it takes the list's
// first entry.
void CMainFrame::ShowLocalPlayInTree() {
  CQuillmereApp& a = theApp;
  if (a.m_nLocalPlayIndex >= 0 || !m_wndPlayListPane) return;
  CLocalViewTree* tree = m_wndPlayListPane->m_wndTree;
  QTreeWidgetItem* root = tree->FirstVisible();
  if (!root || CViewTree::ItemText(root) != CLocalViewTree::kCurrentPlaylist) return;
  tree->DeleteAllChildren(root);
  for (const auto& path : a.m_arrLocalPlaylist)
    tree->InsertItem(platform::FileNameOf(path), a.GetMediaKind(path) + 2, root);
  // Set even for an empty list; PlayLocalFileCommand checks the index against the size.
  a.m_nLocalPlayIndex = 0;
  root->setExpanded(true);
  tree->SetItemImage(root, 1);
}

// The search goes by file name without its folder, as the playlist's items are labelled. Without a
// match the marks stay as they are.
void CMainFrame::MarkPlayingFile(const std::string& path) {
  if (!m_wndPlayListPane) return;
  CLocalViewTree* tree = m_wndPlayListPane->m_wndTree;
  if (QTreeWidgetItem* item = tree->FindItemByText(tree->FirstVisible(), platform::FileNameOf(path)))
    tree->MarkPlayingItem(item);
}

// ---- Catalogue commands -------------------------------------------------------------------

void CMainFrame::ReloadPlaylist() {
  // Category and sort key come from the shared state.
  if (m_wndPlayListPane)
    m_wndPlayListPane->LoadPlaylist(theApp.m_strPlaylistCategory, theApp.m_strPlaylistSortKey);
}

namespace {
void SetCaption(CPlayListPane* pane) {
  if (pane) pane->setWindowTitle(QString::fromStdString(theApp.m_strPlaylistCaption));
}
}  // namespace

void CMainFrame::OnPlaylistLanguage(const std::string& lang) {
  theApp.m_strPlaylistLang = lang;
  ReloadPlaylist();
  ShowPlayListPane();
}

// The filter is stored before the reload. With show false the pane is reloaded but not brought up.
void CMainFrame::OnPlaylistFilter(const std::string& filter, bool show) {
  theApp.m_strPlaylistFilter = filter;
  ReloadPlaylist();
  SetCaption(m_wndPlayListPane);
  if (show) ShowPlayListPane();
}

// The category travels as an argument and is not stored here, unlike the language and the filter.
void CMainFrame::OnPlaylistCategory(const std::string& category) {
  if (m_wndPlayListPane) m_wndPlayListPane->LoadPlaylist(category, theApp.m_strPlaylistSortKey);
  SetCaption(m_wndPlayListPane);
  ShowPlayListPane();
}

void CMainFrame::OnPlaylistSort(const std::string& sortKey) {
  if (m_wndPlayListPane) m_wndPlayListPane->LoadPlaylist(theApp.m_strPlaylistCategory, sortKey);
  ShowPlayListPane();
}

void CMainFrame::OnPlaylistFamous() {
  CQuillmereApp& a = theApp;
  // "true" is on and empty is off. The speaker ids are loaded only on switching on, ahead of the
  // reload.
  if (a.m_strFamousOnly.size() > 1) {
    a.m_strFamousOnly.clear();
  } else {
    a.m_strFamousOnly = "true";
    if (m_wndPlayListPane) m_wndPlayListPane->LoadFamousSpeakerIds();
  }
  ReloadPlaylist();
  ShowPlayListPane();
}

void CMainFrame::OnShowTalkInfo() {
  CQuillmereApp& a = theApp;
  a.m_strShowTalkInfo = a.m_strShowTalkInfo.size() > 1 ? "" : "true";
}

void CMainFrame::OnRecreateWordIndex() {
  // A job already running is left to finish; asking again would only start nothing.
  if (!m_wndPlayListPane || m_wndPlayListPane->IsWordFrequencyRunning()) return;
  // The question warns of about four hours' work; any answer but OK leaves the index alone.
  if (platform::MessageBox(this, "大约要耗时4个小时，\n您确定要重新生成吗？", {}, platform::MB_OKCANCEL) != platform::IDOK)
    return;
  m_wndPlayListPane->ComputeWordFrequency();
}

void CMainFrame::RegisterLibraryCommands() {
  CQuillmereApp& a = theApp;
  AddCommand(ID_RECREATE_WORDINDEX, [this] { OnRecreateWordIndex(); });
  AddCommand(ID_PLAYLISTENG, [this] { OnPlaylistLanguage("eng"); });
  AddUpdate(ID_PLAYLISTENG, [&a](platform::CmdUI& ui) { ui.SetCheck(a.m_strPlaylistLang == "eng"); });
  AddCommand(ID_PLAYLISTCHN, [this] { OnPlaylistLanguage("chn"); });
  AddUpdate(ID_PLAYLISTCHN, [&a](platform::CmdUI& ui) { ui.SetCheck(a.m_strPlaylistLang == "chn"); });
  AddCommand(ID_SHOWTALKINFO, [this] { OnShowTalkInfo(); });
  AddUpdate(ID_SHOWTALKINFO, [&a](platform::CmdUI& ui) { ui.SetCheck(a.m_strShowTalkInfo.size() > 1); });

  struct Filter {
    unsigned id;
    const char* value;
    bool show;
  };
  for (Filter f : {Filter{ID_PLAYLISTTH, "Both", true}, Filter{ID_PLAYLIST_SCRIPT, "Script", true},
                   Filter{ID_PLAYLIST_VEDIO, "Vedio", false}}) {
    // Copied for each pass and captured by value, since the handlers run long after the loop
    // variable is gone.
    const std::string value = f.value;
    const bool show = f.show;
    AddCommand(f.id, [this, value, show] { OnPlaylistFilter(value, show); });
    AddUpdate(f.id, [&a, value](platform::CmdUI& ui) { ui.SetCheck(a.m_strPlaylistFilter == value); });
  }

  struct Choice {
    unsigned id;
    const char* value;
  };
  // The empty value stands for the whole catalogue, so its mark shows while no category is set.
  for (Choice c : {Choice{ID_PLAYLIST_ALL, ""}, Choice{ID_PLAYLIST_TECHNOLOGY, "1"}, Choice{ID_PLAYLIST_ENTER, "2"},
                   Choice{ID_PLAYLIST_DESIGN, "3"}, Choice{ID_PALYLIST_SCIENCE, "4"}, Choice{ID_PLAYLIST_BUSINESS, "5"},
                   Choice{ID_PALYLIST_ISSUES, "6"}, Choice{ID_PALYLIST_OTHER, "99"}}) {
    const std::string value = c.value;
    AddCommand(c.id, [this, value] { OnPlaylistCategory(value); });
    AddUpdate(c.id, [&a, value](platform::CmdUI& ui) { ui.SetCheck(a.m_strPlaylistCategory == value); });
  }
  for (Choice c : {Choice{ID_PLAYLIST_SORTID, "id"}, Choice{ID_PLAYLIST_SORTNAME, "speaker"},
                   Choice{ID_PALYLIST_SORTTITLE, "title"}, Choice{ID_PALYLIST_SORTMP4, "vedioname"},
                   Choice{ID_PLAYLIST_SORTDURATION, "duration"}, Choice{ID_PLAYLIST_SORTWORDFRQ, "wordfrq"}}) {
    const std::string value = c.value;
    AddCommand(c.id, [this, value] { OnPlaylistSort(value); });
    // The mark needs the stored key to equal this text exactly.
    AddUpdate(c.id, [&a, value](platform::CmdUI& ui) { ui.SetCheck(a.m_strPlaylistSortKey == value); });
  }
  AddCommand(ID_PLAYLIST_FAMOUS, [this] { OnPlaylistFamous(); });
  AddUpdate(ID_PLAYLIST_FAMOUS, [&a](platform::CmdUI& ui) { ui.SetCheck(a.m_strFamousOnly.size() > 1); });
}
