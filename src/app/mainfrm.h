// The main frame: the one top-level window. It carries the ribbon, the status bar, the
// caption (alert) bar, four docking panes and the client area whose view is switched by
// identifier. Its creation writes every path and start value of the shared state
// (InitPaths), and it owns the panes, views, timers and hidden windows.
//
// Commands: the ribbon, the status bar, menus and keys send command numbers through
// ExecuteCommand(); the router (Commands()) offers each to the active view, then the frame,
// then the application. The frame's own handlers are registered in RegisterCommands().
#pragma once

#include <QEvent>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_services.h"
#include "net/fingerprint.h"
#include "platform/command.h"
#include "platform/folder_watch.h"
#include "platform/player_presence.h"
#include "platform/window_messages.h"
#include "platform/window_timers.h"
#include "subtitles/reader_host.h"

class QDockWidget;
namespace frame {
class FramePlacement;
class PaneGeometry;
}
class QSlider;
class QToolBar;
class QTimer;
class CPlayListPane;
class CDetailWordPane;
class CUpdateDlg;
struct FetchJob;
class CPlayFromPanPane;
class CMyCaptionBar;
class CSearchDlg;
class IFramePlayer;
class ISecondPlayer;
namespace platform {
class RibbonBar;
class StatusBar;
}  // namespace platform
namespace subtitles {
struct LessonRead;
}  // namespace subtitles

class CMainFrame : public QMainWindow,
                   public platform::WindowTimers,
                   public platform::WindowMessageTarget,
                   public platform::CommandTarget,
                   public FrameServices,
                   public ReaderHost {
  Q_OBJECT

 public:
  // The frame title; the caption shows the document title, a dash and this.
  static constexpr const char* kFrameTitle = "国际Halvren学习软件";
  // Ribbon tab names.
  static constexpr const char* kTabHome = "主页";
  static constexpr const char* kTabPlaylist = "播放列表";
  static constexpr const char* kTabWords = "词汇管理";
  static constexpr const char* kTabSpeech = "口语练习";
  static constexpr const char* kTabConfig = "配置";

  CMainFrame();
  ~CMainFrame() override;

  // ---- Creation ----
  // Frame creation in its fixed order (look, ribbon, status bar, caption bar, panes, the
  // start-up initialiser, UI settings, timers, hidden windows). False when the frame cannot
  // be created.
  bool OnCreate();
  bool CreateStatusBar();
  bool CreateCaptionBar();
  bool CreateDockingWindows();
  // Writes every path and start value of the shared state; runs once, inside OnCreate.
  void InitPaths();
  // Sets m_strAppFolder from the program folder.
  void GetModuleDirectory();
  // Applies the learning-language code the installation supplies in
  // AppData/CommonData/LearningLanguage.data ("0000" or "0100"); without it the code stays
  // "*********".
  void ApplyInstalledLanguage();
  // Shows the document title in the caption.
  void OnUpdateFrameTitle() override;
  // Timer 5000 shows the message at its next tick, then stops once no message waits its turn.
  // While a close waits for the writes, an error or a warning is kept to be shown at its end.
  void OnUserMessagePosted(int kind, const std::string& text) override;
  // Timer 2400 says the write under way at its next tick.
  void OnWriteQueued() override;

  // ---- Commands ----
  platform::CommandRouter& Commands() { return m_router; }
  // Routes a command number (ribbon, status bar, menu, key) through the chain.
  bool ExecuteCommand(unsigned id);
  // Brings the enabled and checked states of the ribbon and the status bar up to date.
  void UpdateCommandUI();
  // Asks for one UpdateCommandUI once the events being handled now are done; many requests
  // in a row make one update. Input, commands, window messages and the frame's timer steps
  // that act ask for it; the watches that run every second (the heartbeat, the progress
  // display) ask only when they changed something a command state reads.
  void RequestCommandUIUpdate() override;
  // The input events after which a command state may have changed.
  static bool InputMayChangeCommandState(QEvent::Type type);
  // The frame timer steps after which a command state may have changed.
  static bool TimerStepMayChangeCommandState(int id);
  // Nothing is downloading or playing from a download, no mailbox or downloader file waits,
  // and the player is neither full screen nor in mini style: a heartbeat then changes no
  // command state, so it asks for no update. (A local media playing gives it nothing to do.)
  bool IsAtRest() const;

  // ---- Players (attached by the player subsystem) ----
  void SetPlayer(IFramePlayer* player) { m_pPlayer = player; }
  void SetSecondPlayer(ISecondPlayer* player) { m_pSecondPlayer = player; }
  IFramePlayer* Player() const { return m_pPlayer; }
  ISecondPlayer* SecondPlayer() const { return m_pSecondPlayer; }
  // The frame's play and pause commands, handed to the attached player.
  void OnMediaPlay();
  void OnMediaPause();
  // The space key's toggle: a pause while the media plays or is on its way to playing.
  void TogglePlayPause();
  // A media is on its way to playing (opening, or stopped while the play order restarts the
  // lesson or the next media opens): a pause given now waits for the engine to play.
  bool MediaStarting();
  // The main player's engine was told to play, pause, stop, seek or open a media (by any
  // window): the watches that sleep while it stands still wake (the reader's follow step, the
  // paused progress display).
  void OnPlayerPositionMayMove();
  // What the reader's following finds may have changed (the player moved, a command changed
  // the offset, the skip or the click mode): it looks again.
  void WakeFollowing();
  // The progress display (timer 300) sleeps while the media stands paused.
  bool IsProgressAsleep() const { return m_bProgressAsleep; }

  // ---- Looks ----
  void OnApplicationLook(unsigned id);
  void OnUpdateApplicationLook(platform::CmdUI& ui);
  void RefreshActiveViewLook(unsigned id);

  // ---- Panes ----
  void OnShowPlayerPane();
  void ShowPlayListPane();
  // ID_PLAYLIST_SEARCH: the search box beside the mouse pointer; timer 700 reads it.
  void OnPlaylistSearch();
  void OnOpenDict();
  void OnPlayFromPan();
  // The pane size setters, in pixels of the screen: a pane gets that share of the frame and
  // keeps it as the frame is resized (app/pane_geometry.h). SetWordPaneSize is also the
  // reader's way to size the dictionary pane, with the width WordPaneOpenWidth gives.
  void SetWordPaneSize(int size) override;
  int WordPaneOpenWidth() override;
  void SetPlayListPaneSize(int size);
  void SetPlayerPaneSize(int size);
  void SetPanPaneSize(int size);
  // Shows (docked) or hides a pane.
  void ShowPane(QDockWidget* pane, bool show);

  // ---- Keys and drops ----
  // The frame's action for a key pressed anywhere in the program (never consumed). Keys
  // typed into a text-entry widget are left to that widget.
  void PreTranslateKey(int qtKey);
  static bool IsTextEntry(const QWidget* w);
  void OnDropFiles(const std::vector<std::string>& paths);
  // The string-command dispatcher.
  virtual void DispatchCommand(const std::string& command, const std::string& argument);

  // ---- Views ----
  void SwitchView(unsigned viewId);
  QWidget* GetActiveView() const { return m_pActiveView; }
  // The view the client area shows. A click into the dictionary pane's page makes that page
  // the active view, while the reader (or the bilingual view) stays in sight beside it.
  QWidget* ClientView() const;
  // Makes a view active without switching (the dictionary pane's web view when clicked).
  void SetActiveView(QWidget* view) { m_pActiveView = view; }
  // The view waiting under an id (the active one answers to its class id too); null when
  // not created yet.
  QWidget* FindView(unsigned viewId) const;
  int ViewCreationCount(unsigned viewId) const;
  // Replaces the factory of a view id (a view class of another window, or a test's stand-in).
  void SetViewFactory(unsigned viewId, std::function<QWidget*(QWidget* parent)> factory);
  // Handler of a change of ribbon tab; returns 1.
  int OnChangeRibbonCategory();
  // ID_BILINGUAL_VIEW: the bilingual view in the reader's place, or the reader back; the
  // learner's choice holds until the command is given again. Its check mark is the view shown.
  void OnBilingualView();
  void OnUpdateBilingualView(platform::CmdUI& ui);
  // Shows the reading view the learner chose (the reader, or the bilingual view while chosen
  // and there are lines for it, filled anew after a subtitle load): a media opened, a lesson
  // restarted by its loop, a return to "主页" or "播放列表".
  void ShowReadingView();
  // ID_BROWSER_VIEW: the in-app browser in place of the help and resources view; given again
  // (or a help command given meanwhile) it brings the help view back.
  void OnBrowserView();
  void OnUpdateBrowserView(platform::CmdUI& ui);
  bool BrowserViewActive() const;
  // The "配置" view (help and resources), prepared once.
  void ShowConfigView();

  // ---- UI settings file ----
  void LoadUISettings();
  void SaveUISettings();
  // The frame's settings kept in the profile beside the look: its restored place and the
  // width the learner dragged the dictionary pane to.
  void LoadFrameSettings();
  void SaveFrameSettings();
  // Shows the frame at start: maximised, restored to the place kept.
  void ShowMaximizedAtStart();

  // ---- Utility commands and first start ----
  void OnOpenProgramFolder();
  void OnPlaylist();
  void OnToggleRibbon();
  void OnOpenHomePage();
  void OnUpdateFileSave(platform::CmdUI& ui);
  // Timer 900's first-start step: the desktop shortcut and the notice, once.
  void CheckFirstStart();
  void CreateDesktopShortcut();
  // Writes a desktop entry at linkPath that starts target; false when it cannot be written.
  bool CreateShellLink(const std::string& target, const std::string& linkPath);

  // ---- Alerts ----
  void ShowAlert(int kind, const std::string& text, int seconds);
  // Timers 1300 and 5000: shows the pending user message.
  void ShowPendingMessage();
  void OnPendingMessageTick();  // 5000
  // Timer 2400: the alert count-down, running while an alert shows or a write is under way.
  // Once a message has had its time, a write still under way (theApp.WriteUnderWay) is said
  // until it reports, and a close waiting for the writes says so.
  void OnAlertTick();
  // ---- The writes at the program's two ends (mainfrm_writes.cpp) ----
  // A close while writes into the learner's files have not reported (from closeEvent; true
  // when the close must wait): the window stays, keeps painting and says what it waits for
  // (ClosingText); the engine pauses instead of stopping. A second close cancels the writes
  // (platform::WriteQueue::Cancel): the one under way rolls back, and the program ends as
  // soon as it has. Once every write has reported, what failed or was cancelled meanwhile is
  // shown in a message box, then the frame closes.
  bool CloseWaitsForWrites();
  // What the frame says while a close waits: the under-way text of the write it waits for
  // with "……" turned into "，请稍候……" ("正在保存字幕文件，请稍候……"), kClosingAfterWrites for
  // a write that shows nothing, kCancellingWrites once a second close cancelled them.
  std::string ClosingText() const;
  static constexpr const char* kClosingAfterWrites = "正在保存数据，请稍候……";
  static constexpr const char* kCancellingWrites = "正在取消保存，请稍候……";
  // Whether a close waits for the writes (the window stays until they have reported).
  bool IsClosingAfterWrites() const { return m_nCloseRequests > 0; }
  // At start-up: a new-word book left with the journal of a write cut off (a kill during an
  // import) is restored on the write worker (platform::RestoreCutWrite) before anything reads
  // it, "正在恢复生词库……" shown meanwhile.
  void RestoreCutBookWrites();
  static constexpr const char* kRestoringBookText = "正在恢复生词库……";
  bool IsCaptionBarVisible() const;
  // WM_PLAYER_CONTROLS: shows or hides the mouse pointer by m_bControlsVisible.
  void OnPlayerControls();
  bool IsCursorHidden() const { return m_bCursorHidden; }

  // ---- What the reader and bilingual views ask of the frame (ReaderHost) ----
  int PlayerTime() override;
  int PlayerState() override;
  void SeekPlayer(int ms) override;
  void PlayPlayer() override;
  void PausePlayer() override;
  void WatchPlayerTime(std::int64_t from, std::int64_t to, std::function<void()> wake) override;
  float PlayerRate() override;
  void FollowedLineChanged() override;
  void FramePause() override { OnMediaPause(); }
  void FramePlay() override { OnMediaPlay(); }
  void SetFrameTimer(int id, int milliseconds) override { SetTimer(id, milliseconds); }
  bool LookupWord(const std::string& word) override;
  std::unordered_set<std::string> DictionaryKeys(const std::vector<std::string>& keys) override;
  void AddWord(const std::string& word) override;
  void SetWordBoxText(const std::string& word) override;
  bool IsWordPaneVisible() override;
  void ShowWordPane() override;
  void DockWordPane() override;
  void OpenDict() override { OnOpenDict(); }
  void NavigateWordPane(const std::string& url) override;
  void PrepareWordPane() override;
  void MoveMiniPopup(int x, int y, int width, int height) override;
  void ShowMiniPopup(bool show) override;
  void NavigateMiniPopup(const std::string& url) override;
  void ShowMiniPopupNotFound(const std::string& word) override;
  void ApplyTreeColors() override;
  std::optional<std::string> RibbonText(unsigned id) override;
  void SetRibbonText(unsigned id, const std::string& text) override;
  std::optional<COLORREF> RibbonColor(unsigned id) override;
  bool RibbonFontListHas(const std::string& face) override;

  // ---- Print commands (the reader prints by itself) ----
  void OnFilePrint();
  void OnFilePrintPreview();
  void OnUpdateFilePrintPreview(platform::CmdUI& ui);

  // ==== Playback commands and opening media with subtitles (mainfrm_playback.cpp) ====
  void OnMediaStop();
  void ReopenCurrentMedia();
  void OnResetMediaPlayer();
  void OnRestartAtCurrentTime();
  void OnSeekSlider();
  void ApplyVolume();
  void OnVolumeSlider();
  void OnSkipBlank();
  void OnDownloadInfo();
  void ShowDownloaderWindow();
  static std::string FormatPlayTime(long long milliseconds);
  // ---- Opening a lesson (mainfrm_lesson_open.cpp) ----
  // Opens a media file with its course database and plays it (the vocabulary manager and the
  // frame's timers call it); the lesson's lines follow once they are read.
  void PlayMediaWithScript(const std::string& mediaPath);
  // Opens the current subtitle file (theApp.m_strDataFile) into the line table and the reader,
  // off the UI thread; `then` runs once its lines are shown (never for an open replaced by
  // another, nor once the data file is another).
  void LoadCurrentSubtitles(std::function<void()> then = {});
  // Starts opening `lesson`, the data file: the reading view shows that it opens, and `shown`
  // runs on the UI thread with what was read, unless another open or another data file
  // replaced it.
  void OpenLessonInReader(const std::string& lesson, std::function<void(subtitles::LessonRead&&)> shown);
  // A lesson is on its way: its lines being read, its file still to come (timer 2300) or its
  // media not yet at its first picture (timer 600).
  bool LessonStarting() const;
  // The tab change's pause (a tab other than "主页" pauses a playing lesson) and its restart
  // of the media on the way back to "主页": while a lesson is on its way they wait, and act on
  // its state once it is open (ActOnTabChangeOnceOpen).
  void PauseForTabChange();
  void RestartForHomeTab();
  void ActOnTabChangeOnceOpen();
  bool m_bTabChangedWhileOpening = false;
  // The speaking practice takes the main player for its sentences: the lesson stands paused,
  // and nothing left of its start acts on the engine any more.
  void LendPlayerToPractice();
  // What the alert says while it waits: the write under way, else the lesson opening.
  std::string UnderWayText() const;
  // Update handlers of the playback commands.
  void OnUpdateMediaPlay(platform::CmdUI& ui);
  void OnUpdateMediaPause(platform::CmdUI& ui);
  void OnUpdateMediaStop(platform::CmdUI& ui);
  void OnUpdateResetMediaPlayer(platform::CmdUI& ui);
  void OnUpdateSeekSlider(platform::CmdUI& ui);
  void OnUpdateSkipBlank(platform::CmdUI& ui);
  void OnUpdateRestartAtCurrentTime(platform::CmdUI& ui);
  // Go to line: the line number comes from the ribbon's edit element 32967 when there is one.
  void OnGoToLine();
  void OnUpdateGoToLine(platform::CmdUI& ui);
  // The rate button (33361, normal speed) and its eleven items 33350..33360.
  void OnMediaRate(unsigned id);
  void OnUpdateMediaRate(platform::CmdUI& ui);
  // Rate and step of a rate command; false for any other id.
  static bool RateOfCommand(unsigned id, float* rate, int* step);
  // Shows a play-state text in element 32816 and keeps it in m_strPlayStatusText, where the
  // player window reads it.
  void ShowPlayStatusText(const std::string& text);
  // The media time (ms) a seek from progress-slider position `position` (0..10000) lands
  // on; false when the seek must not happen (the requested part is not downloaded yet).
  static bool SeekTargetTime(long long lengthMs, int position, bool downloading, unsigned long long fileSize,
                             unsigned long long readyBytes, long long* targetMs);
  // The subtitle offset (ribbon panel "字幕微调"): ID_FAST5 and ID_SLOW5 shift it by 200 ms
  // while playing, show it in the ribbon edit and rewrite the overlay files one second after
  // the last shift (timer 6000); 33153 only sets it to 0; ID_SAVE_SCRIPTCHANGE writes it into
  // the course database.
  void OnSubtitleEarlier();
  void OnSubtitleLater();
  void OnSubtitleOffsetReset();
  // A media opened: its subtitles run at their stored times again, and the ribbon edit shows
  // the offset in force; a rewrite still due for the media before is dropped.
  void ResetSubtitleOffset();
  void OnSaveScriptChange();
  void OnUpdateSubtitleShift(platform::CmdUI& ui);
  void OnUpdateSaveScriptChange(platform::CmdUI& ui);
  // Registers the playback commands and their update handlers (from RegisterCommands).
  void RegisterPlaybackCommands();
  // Creates the player pane (its player window holds the main player) and attaches it as
  // the frame's player.
  void CreatePlayerWindows();
  // The main engine's moves reach OnPlayerPositionMayMove from CreatePlayerWindows on, until
  // the frame goes.
  void DetachPlayerWatch();
  // Creates the hidden second player window once, attaches it and gives both players the
  // saved volume.
  void CreateSecondPlayerWindow();
  // The player pane (the same object as m_wndPlayerPaneDock).
  class CPlayerPane* m_wndPlayerPane = nullptr;
  // Bytes of the download in progress usable from the start of the file.
  unsigned long long m_nReadyBytes = 0;
  std::shared_ptr<IFramePlayer> m_pMainPlayerAdapter;
  std::shared_ptr<ISecondPlayer> m_pSecondPlayerAdapter;
  // ==== End of playback commands ====

  // ==== Playlist and local media (mainfrm_library.cpp) ====
  // Rebuilds the pane's tree: the two group roots, the history newest first, the cache
  // folder and the play folders; records of files and folders that are gone are removed.
  void RefreshLocalPlaylist();
  // True when the path names an existing folder.
  static bool IsDirectory(const std::string& path);
  // The hub's tree steps for the file about to play: rebuilds "当前播放列表" from the list when
  // the index is negative, then marks the file's item as playing.
  void ShowLocalPlayInTree();
  void MarkPlayingFile(const std::string& path);
  // The ribbon commands of the "播放列表" tab and their check rules.
  void RegisterLibraryCommands();
  void ReloadPlaylist();
  void OnPlaylistLanguage(const std::string& lang);
  void OnPlaylistFilter(const std::string& filter, bool show);
  void OnPlaylistCategory(const std::string& category);
  void OnPlaylistSort(const std::string& sortKey);
  void OnPlaylistFamous();
  // 33196: asks first, then starts the word-frequency index of the catalogue.
  void OnRecreateWordIndex();
  void OnShowTalkInfo();

  // ==== Command hub, mailboxes, downloader exchange, frame timers ====
  // (mainfrm_hub.cpp, mainfrm_exchange.cpp, mainfrm_timers.cpp, mainfrm_netplay.cpp)
  // WM_FRAME_COMMAND: the texts arrive copied; runs the dispatcher and returns 1.
  int OnFrameCommand(const std::string& command, const std::string& argument);
  void PlayPreviousLocalFile();
  void PlayNextLocalFile();
  // Picks the subtitle file beside the media (.script, .srt, .ass, .lrc) and starts timer
  // 2300, which opens the media once that file is there.
  void LoadMediaSubtitles(const std::string& mediaPath);

  // Mailboxes and the downloader's command files.
  void PollCommandMailboxes();
  void SendCommandToDownloader(const std::string& line);
  void ReadDownloaderCommand();
  // The writer step of the heartbeat: one queued line when the downloader took the last one.
  void WriteDownloaderCommand();
  // This program folder's downloader is running (a downloader of another program folder
  // does not serve this one).
  bool IsDownloaderRunning() const;
  // The process ids of this program folder's downloader.
  std::vector<int> OwnDownloaderProcesses() const;
  // Starts the downloader hidden when it is not running; stale command files of an earlier
  // run are removed first.
  void StartDownloaderIfNeeded();
  void ShowNetAddressStrip();

  // One method per timer step.
  void OnOverlayTick();            // 200
  void OnProgressTick();           // 300
  // Starts (restarts) and stops timer 300 for good; it sleeps by itself while the media
  // stands paused (SleepWhilePaused) and wakes with the player (OnPlayerPositionMayMove).
  void StartProgressDisplay();
  void StopProgressDisplay();
  void SleepWhilePaused();
  void OnReapplySubtitlesTick();   // 400
  void OnSubtitleDisplayTick();    // 500
  // The lesson's subtitles are real: timer 500 hands the player the overlay of its mode.
  bool LessonOverlayDue() const;
  void OnFirstFrameTick();         // 600
  void OnPendingPauseTick();       // 610
  void OnSearchTick();             // 700
  void OnStartupFinish();          // 900
  void OnHeartbeat();              // 1300
  void OnDownloadMonitorTick();    // 1400
  void OnBufferingTick();          // 1500
  void OnRestartAllowedTick();     // 1600
  void OnDeleteOldTaskTick();      // 1700
  void OnManualUpdateTick();       // 1800
  void OnClearClipboardTick();     // 2000
  void OnOpenMediaTick();          // 2300
  void OnPackageWaitTick();        // 2600
  void OnReplaceDownloaderTick();  // 3200
  void OnBatchStepTick();          // 3300
  void OnBatchPackageWaitTick();   // 3400
  void OnTempBufferTick();         // 3600
  void EndTempBufferWait();
  void OnOffsetReloadTick();       // 6000
  // ==== Subtitle packages and updates (mainfrm_fetch.cpp) ====
  // Fetches the package of m_strFetchMediaFile: the store first, then the package host.
  void FetchSubtitles();
  // Starts the single job's existence test and download of m_strSubtitlePackageUrl; its "no
  // package" answer puts the system into the no-subtitles state. 1 when a request went out.
  int CheckSubtitleUrl();
  // The same for a batch item (no message, no change of state on "no package").
  int CheckSubtitleUrlQuiet(const std::string& url);
  // The package URL of a key on the package host; "" without a host or a key.
  static std::string PackageUrl(const std::string& key);
  virtual void FetchNextBatchSubtitles(const std::string& mediaPath);
  // The manual update check: runs on a worker; the answer comes back to OnManualUpdateResult.
  // Returns 0 (an update found is handled when the answer arrives).
  virtual bool CheckForUpdate();
  void OnManualUpdateResult(int result);
  // The update host's dotted IPv4 address; "" when it can't be resolved (name look-up).
  std::string ResolveServerAddress();
  void OnUpdateSoft();
  // The package store's answer for a media (from a worker): its .script, or on to the host.
  void OnStoreAnswer(const FetchJob& job, bool found);
  void FetchSubtitlesFromHost();
  void FetchBatchSubtitlesFromHost(const std::string& mediaPath);
  void OnNoPackage(const FetchJob& job);
  void OnPackageFailed(const FetchJob& job, bool messageShown = false);
  // Whether the single fetch's media is the one being opened or playing: a package for a
  // media the learner has left is placed nowhere, and its end says nothing.
  bool WantsPackage(const FetchJob& job) const;
  // A package placed after the media's open stopped waiting for it (the media plays with the
  // blank lesson): its lines are loaded now, through the same load as at the open.
  void OnPackagePlaced(const FetchJob& job);
  void LoadLateLesson(const std::string& lesson);
  CFileSha1 m_fileSha1;
  std::unique_ptr<CUpdateDlg> m_dlgUpdate;
  std::string m_strBatchPackageKey;
  // ==== End of subtitle packages ====

  // Network play: progress records, buffering.
  std::string FindDownloaderDataFile();
  std::string ScanDownloaderDataFolder();
  void UpdateDownloadProgress();
  std::uint64_t GetBufferMargin();
  bool CanPlayTo(long long t);
  void EnterBuffering();
  virtual void RestartPlayback();
  void OnDownloaderPlay();
  void OnDownloadDownload();
  void RegisterHubCommands();

  // The period of timer 2300 while it waits for a subtitle file to arrive.
  static constexpr int kSubtitleWaitPeriod = 1000;
  // Waits beyond which a step gives up (ticks of its timer).
  static constexpr int kFirstFrameTickLimit = 900;   // 3 minutes at 200 ms
  static constexpr int kPendingPauseTickLimit = 3600;  // 3 minutes at 50 ms
  static constexpr int kPackageWaitTickLimit = 120;  // 2 minutes at 1 s
  // Task states (line 8 of a download record): a task the downloader gave up, and one whose
  // transfer broke off or stalled and is tried again.
  static constexpr int kDlTaskFailed = 4;
  static constexpr int kDlTaskRetrying = 5;

  std::string m_strLocalFile;
  QWidget* m_pReaderView = nullptr;
  class CInputNetAdressDlg* m_dlgNetAddress = nullptr;
  std::string m_strDownloaderCommand;
  std::string m_strDownloaderReply;
  std::vector<std::string> m_arrDlRecordLines;
  int m_nStallTicks = 0;
  long long m_nLastHeartbeatTime = 0;
  int m_nSubtitleWaitTicks = 0;
  bool m_bSubtitleFirstLook = false;  // timer 2300's next tick is its look at once
  bool m_bWebEngineStarting = false;  // the web engine was asked to start with the first play
  static constexpr int kWebEngineStartDelayMs = 1500;
  // Once, with the first play: starts the web engine out of sight (the dictionary pane's page).
  void StartWebEngineInBackground();
  int m_nTempBufferTicks = 0;
  std::string m_strTempBufferMedia;  // the unfinished file timer 3600 waits on
  int m_nFirstFrameTicks = 0;
  // Timer 300 stopped itself while the media stands paused; a move of the player restarts it
  // and it shows a few ticks more before it sleeps again.
  bool m_bProgressAsleep = false;
  int m_nProgressWakeTicks = 0;
  static constexpr int kProgressWakeTicks = 2;
  // The learner paused while the media was starting: the engine is paused as soon as it
  // plays (timer 610): an engine still opening, or stopped between two media, takes none.
  bool m_bPauseWhenPlaying = false;
  int m_nPendingPauseTicks = 0;
  // The last length the engine gave, and for which media file.
  long long m_nKnownLength = 0;
  std::string m_strLengthMedia;
  int m_nPackageWaitTicks = 0;
  int m_nBatchWaitTicks = 0;
  int m_nBatchIndex = 0;
  std::string m_strBatchMedia;
  std::uint64_t m_nReadyBytesAtStall = 0;
  std::uint64_t m_nBufferMargin = 0;
  int m_nBufferPercent = 0;
  std::string m_strBufferText;
  std::string m_strDlFilePath;
  std::string m_strDlTaskId;
  std::string m_strPlayedTaskId;
  std::string m_strFailedTaskId;  // the failed task already reported
  std::string m_strDlCause;       // line 13 of the record: why the task failed or is tried again
  bool m_bDlRetrying = false;     // the last record said the transfer is being tried again
  // The file of the download handed to the player, as the records name it (it takes the
  // media's own name once whole), and the one whose download failed.
  std::string m_strPlayedDownloadPath;
  std::string m_strFailedDownloadPath;
  std::string m_strDownloadFailureText;
  // The downloader's folders, watched so that the heartbeat looks into them only after the
  // downloader changed something there.
  platform::FolderWatch m_recordFolderWatch;
  platform::FolderWatch m_replyFolderWatch;
  std::string m_strRecordFound;  // the record FindDownloaderDataFile found last
  bool m_bReplyMayBeThere = true;
  int m_nDlActive = 0;
  int m_nDlState = 0;  // line 8 of the record
  int m_nDlIdleTicks = 0;
  int m_nMissingRecordTicks = 0;
  bool m_bTaskSwitched = false;

 private:
  void PlayLocalFileCommand();
  void StartDownloadAndPlay();
  void PlayNetFileFromMailbox();
  void PollWordMailbox();
  void ShowLookedUpWord(const std::string& word);
  void OpenFetchedMedia();
  void MakeReaderViewActive();
  // Shows the ribbon and the status bar again and maximises the frame (Escape, or the
  // player's command).
  void LeaveMiniStyle();
  void StartBufferingAfterStall();
  void ReportDownloadFailure();
  // The played download's file has another path now (it is whole, or a changed body went into
  // a new file): the player's names follow it.
  void FollowPlayedDownload(const std::string& path);
  // The played download's file has gone before its record came: the newest record of its
  // task, read out of turn, says where it is.
  void CatchUpWithPlayedDownload();
  // The failed download's file ran out while it plays: it pauses and says so again.
  void StopAtEndOfFailedDownload();
  void SetStatusElementText(unsigned id, const std::string& text);
  void PauseWhenPlaying();
  // A pause still waiting for the engine to play no longer stands.
  void DropPendingPause();
  // The status bar's slider, time text and sentence counter at media time t.
  void ShowPlayPosition(long long t);
  // The current media's length in ms as far as it is known; 999 when it is not.
  long long MediaLength();

 public:
  // ==== End of command hub ====

  // ==== Dictionary commands and the mini popup (mainfrm_dictionary.cpp) ====
  // The look-up mode commands: the ribbon's 33343/33344 and 32771/32809, which no element sends.
  void RegisterDictionaryCommands();
  // Creates the hidden mini dictionary popup into theApp.m_dlgMiniHtml (once).
  void CreateMiniPopup();
  // Looks up the clipboard's text (a text with a space goes to the translator), once per
  // new text; pauses playing media.
  void LookUpClipboardText();
  std::string m_strClipText;      // the clipboard text read last
  std::string m_strLastClipText;  // the clipboard text looked up last

  // ---- Members written by the start-up initialiser ----
  std::string m_strAppFolder;
  std::string m_strNewDownloaderExe;
  std::string m_strFirstStartFile;
  std::string m_strRibbonExpanded;
  float m_fRate = 1.0f;
  int m_nRateStep = 0;
  std::vector<std::string> m_arrDownloaderQueue;
  std::unique_ptr<platform::PlayerPresence> m_presence;

  // ---- Frame state ----
  std::string m_strActiveCategoryName;
  std::string m_strSearchText;
  std::string m_strLastSearchText;
  int m_nSearchIdleTicks = 0;
  int m_nStaleRecordTicks = 0;

  // ---- Bars, panes and owned windows (children of the frame) ----
  platform::RibbonBar* m_wndRibbonBar = nullptr;
  platform::StatusBar* m_wndStatusBar = nullptr;
  CMyCaptionBar* m_wndCaptionBar = nullptr;
  QToolBar* m_wndCaptionHost = nullptr;  // keeps the caption bar along the bottom
  CPlayListPane* m_wndPlayListPane = nullptr;
  CDetailWordPane* m_wndDetailWordPane = nullptr;
  CPlayFromPanPane* m_wndPlayFromPanPane = nullptr;
  // The player pane's dock; the player subsystem sets its content widget.
  QDockWidget* m_wndPlayerPaneDock = nullptr;
  CSearchDlg* m_dlgSearch = nullptr;
  QSlider* m_pProgressSlider = nullptr;
  QSlider* m_pVolumeSlider = nullptr;

  // The installation's learning-language file, below the program folder.
  static constexpr const char* kLanguageFile = "AppData/CommonData/LearningLanguage.data";

 protected:
  void OnTimer(int id) override;
  void OnWindowMessage(const platform::WindowMessage& message) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void RegisterCommands();
  bool IsTab(const char* name) const;
  void SwitchRibbonBackTo(int index);
  // Tells the learner why a tab that needs loaded subtitles was refused.
  void RefuseTabWithoutSubtitles();

  platform::CommandRouter m_router;
  IFramePlayer* m_pPlayer = nullptr;
  ISecondPlayer* m_pSecondPlayer = nullptr;
  QWidget* m_wndClientArea = nullptr;
  frame::PaneGeometry* m_paneGeometry = nullptr;  // the panes' widths and the reader's band
  frame::FramePlacement* m_framePlacement = nullptr;  // the frame's restored place
  QWidget* m_pActiveView = nullptr;
  std::map<unsigned, std::function<QWidget*(QWidget*)>> m_viewFactories;
  // Command targets of views that route commands by their own methods (the reader).
  std::map<QWidget*, std::unique_ptr<platform::CommandTarget>> m_viewTargets;
  std::map<unsigned, int> m_viewCreations;
  QTimer* m_idleTimer = nullptr;
  int m_nActiveCategory = 0;  // the tab whose view is shown
  bool m_bCursorHidden = false;
  bool m_bCreated = false;
  // Closes asked for while writes were under way (0 none, 1 waiting, 2 cancelled), and what
  // failed meanwhile, to be shown before the window goes.
  int m_nCloseRequests = 0;
  std::vector<std::string> m_closeFailures;
  void FinishCloseAfterWrites();
};

// The program's main frame (theApp.m_pMainWnd); null while there is none. For start-up, the
// frame's own files and tests: a window reaches the frame through its host instead.
CMainFrame* GetMainFrame();
