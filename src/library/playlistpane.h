// The playlist pane (control id 602, docked left): a toolbar over one tree. The tree shows
// either the talk catalogue (LoadPlaylist) or the local media: "当前播放列表", "播放历史",
// the cache folder and the play folders (the frame's RefreshLocalPlaylist). Each filling
// replaces the whole tree.
//
// The pane is a command target: its toolbar and its context menus send their commands here.
#pragma once

#include <QDockWidget>
#include <QPoint>
#include <QRect>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/progressdlg.h"
#include "library/playlist_host.h"
#include "platform/command.h"
#include "platform/database.h"
#include "platform/window_timers.h"

class CNavigateToolBar;
class CLocalViewTree;
class CWordFrequencyJob;
class QTreeWidgetItem;

class CPlayListPane : public QDockWidget, public platform::CommandTarget, public platform::WindowTimers {
  Q_OBJECT

 public:
  static constexpr int kTreeId = 201;
  static constexpr unsigned kToolBarId = 132;
  // Height of the talk-info popup.
  static constexpr int kPopupHeight = 150;

  explicit CPlayListPane(QWidget* parent = nullptr);
  ~CPlayListPane() override;
  // The frame's side (tree rebuild, downloader, mini pop-up); the pane does without it.
  void SetHost(std::unique_ptr<PlaylistHost> host) { m_pHost = std::move(host); }

  // ---- Window ----
  void AdjustLayout();
  void SetTreeFont();
  // Text and line colour m_crText, background m_crBack.
  void ApplyTreeColors();
  // True while the tree shows the local media (not the catalogue).
  bool ShowsLocalMedia() const;
  // The pane's caption while it shows the local media; the catalogue shows its count.
  static constexpr const char* kCaption = "播放列表";
  // The menu resource the right click shows for the selected item: 445, 502, or 0 for none.
  unsigned ContextMenuFor() const;
  void OnContextMenu(const QPoint& screenPoint);
  void OnTimer(int id) override;  // 200 focus, 300 popup watch

  // ---- Talk-info popup ----
  void ShowItemInfoPopup(const std::string& label);
  // The page text the popup shows for a label.
  std::string TalkInfoPage(const std::string& label) const;

  // ---- Utility operations ----
  static std::string ToUtf8(const std::string& ansi);
  // Runs a statement on the open database; null when it fails. Valid until the next query.
  const platform::SqlTable* QueryTable(const std::string& sql, const std::vector<platform::SqlValue>& binds = {});
  static const std::string* GetResultCell(const platform::SqlTable* result, std::size_t row, std::size_t col);
  static bool IsDirectory(const std::string& path);
  static bool CreateFolder(const std::string& path);

  // ---- Catalogue ----
  void LoadPlaylist(const std::string& category, const std::string& sortKey);
  void LoadFamousSpeakerIds();
  int IsFamousTalk(const std::string& label) const;
  // The start-up clean-up of the catalogue's media folder: it may delete only subtitle files
  // the program itself wrote there. This build writes none, so it deletes nothing: a ".srt"
  // in that folder is the learner's own.
  void DeleteGeneratedFiles(const std::string& folder);
  void LoadCatalogueInfo();
  // The label a catalogue item stands for (its text with the closing line feed).
  static std::string ItemLabel(const QTreeWidgetItem* item);

  // ---- Word-frequency index ----
  // Starts the job on its worker; nothing while one runs. The progress window shows meanwhile.
  void ComputeWordFrequency();
  bool IsWordFrequencyRunning() const;
  // Stops a running job before its next file and waits for it; it writes nothing then.
  void StopWordFrequency();

  // ---- Talk downloads and queueing ----
  void OnDownloadNormal();  // 33226
  void OnDownload480p();    // 33227
  void OnDownloadLight();   // 33236
  // Starts this program folder's downloader, detached, unless it runs.
  void StartDownloader();
  // The podcast address of a media name (before the quality rewrite); empty without its host.
  std::string MakePodcastUrl(const std::string& mediaName) const;
  void OnQueueNormal();  // 33231
  void OnQueue480p();    // 33232
  void OnQueueLight();   // 33234

  // ---- Dialogue-text and LRC export ----
  void OnExportLocalText();      // 33254
  void OnExportLocalLrc();       // 33265
  void OnExportCatalogueText();  // 33221
  void OnExportCatalogueLrc();   // 33222
  void ExportDialogueText(const std::string& databasePath, const std::string& textPath);
  void ExportLrc(const std::string& databasePath, const std::string& lrcPath);
  static std::string FormatLrcTime(const std::string& milliseconds);
  void CollectFolderScripts(QTreeWidgetItem* item);

  // ---- Local playlist, history and play folders ----
  void OnAddPlayFolder();          // 33273
  void OnDeletePlayFolder();       // 33274
  void OnOpenInExplorer();         // 33275
  void OnRefreshLocalPlaylist();   // 33276
  void OnGetNetSubtitles();        // 33342
  void OnDeleteHistoryItems();     // 33345
  void OnSearchCommand() {}        // 33067: the frame's binding acts
  void FillPlayFolder(int level, const std::string& folder, QTreeWidgetItem* parent);
  std::string GetItemPath(QTreeWidgetItem* item) const;
  static QTreeWidgetItem* GetRootAncestor(QTreeWidgetItem* item);
  // The file path of an item below a play folder; empty when it has no stored folder.
  std::string ItemFilePath(QTreeWidgetItem* item) const;

  CNavigateToolBar* m_wndToolBar = nullptr;
  CLocalViewTree* m_wndTree = nullptr;
  std::unique_ptr<platform::Database> m_pDb;
  std::vector<std::string> m_arrFamousIds;
  std::vector<std::string> m_arrCatalogueRows;
  std::vector<std::string> m_arrTalkSummaries;
  std::vector<std::string> m_arrSpeakerIntros;
  int m_nItemCount = 0;
  int m_nItemImage = 2;
  std::string m_strDownloadList;
  // The address the last queue command chose; the shared current media is left alone, since
  // nothing plays it.
  std::string m_strQueuedMedia;
  std::vector<std::string> m_arrExportScripts;
  std::unique_ptr<CWordFrequencyJob> m_pWordJob;
  JobProgressWindow m_wordProgress;
  // The progress texts the running job has shown (tests read them).
  std::vector<std::string> m_arrWordProgress;
  // Where posts to the frame go; the main frame when null.
  QObject* m_pCommandTarget = nullptr;
  // Popup geometry: the cursor and client rectangle taken when it opened, its left and top.
  QPoint m_ptCursor;
  QRect m_rcClient;
  int m_nPopupLeft = 0;
  int m_nPopupTop = 0;
  // The menu last shown (tests read it); the pane tracks menus through ShowMenuHook when set.
  std::function<void(unsigned menuId, const QPoint&)> m_showMenuHook;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void RegisterCommands();
  void RegisterPeripheryCommands();
  void DownloadSelected(int quality);
  void QueueSelected(int quality);
  void ExportLocal(bool lrc);
  void ExportCatalogue(bool lrc);
  void PostToFrame(const std::string& command);
  std::optional<platform::SqlTable> m_result;
  QWidget* m_pContent = nullptr;
  std::unique_ptr<PlaylistHost> m_pHost;
};
