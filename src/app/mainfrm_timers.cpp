// The frame's numbered timers. Each id is one step of a small state machine: the step does
// its work, often stops its own timer and starts the next one. Every step is a method of its
// own; OnTimer only chooses it.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDockWidget>
#include <QPointer>
#include <QLineEdit>
#include <QSlider>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/mainfrm.h"
#include "app/popups.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "core/quillmeredoc.h"
#include "dictionary/detailwordpane.h"
#include "library/playlistpane.h"
#include "net/updatedlg.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "player/vlcplayer.h"
#include "subtitles/ass_writer.h"
#include "subtitles/lesson_open.h"
#include "subtitles/reader_text.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/subtitle_offset.h"

// The frame's backstop and the fetch's own overall limit are one wait.
static_assert(CMainFrame::kPackageWaitTickLimit == kPackageDownloadLimitMinutes * 60,
              "the package wait ticks once a second for the download's whole limit");

void CMainFrame::OnTimer(int id) {
  // A heartbeat of a program at rest changes no command state: the states wait for an event.
  const bool restingBeat = id == 1300 && IsAtRest();
  switch (id) {
    case 66:  // runs for the frame's life without an action
      break;
    case 200: OnOverlayTick(); break;
    case 300: OnProgressTick(); break;
    case 400: OnReapplySubtitlesTick(); break;
    case 500: OnSubtitleDisplayTick(); break;
    case 600: OnFirstFrameTick(); break;
    case 610: OnPendingPauseTick(); break;
    case 700: OnSearchTick(); break;
    case 900: OnStartupFinish(); break;
    case 1300: OnHeartbeat(); break;
    case 1400: OnDownloadMonitorTick(); break;
    case 1500: OnBufferingTick(); break;
    case 1600: OnRestartAllowedTick(); break;
    case 1700: OnDeleteOldTaskTick(); break;
    case 1800: OnManualUpdateTick(); break;
    case 2000: OnClearClipboardTick(); break;
    case 2300: OnOpenMediaTick(); break;
    case 2400: OnAlertTick(); break;
    case 2500:  // one shot: the local media tree
      KillTimer(2500);
      RefreshLocalPlaylist();
      break;
    case 2600: OnPackageWaitTick(); break;
    case 3200: OnReplaceDownloaderTick(); break;
    case 3300: OnBatchStepTick(); break;
    case 3400: OnBatchPackageWaitTick(); break;
    case 3500:  // one shot after mini style
      KillTimer(3500);
      OnShowPlayerPane();
      break;
    case 3600: OnTempBufferTick(); break;
    case 5000: OnPendingMessageTick(); break;
    case 6000: OnOffsetReloadTick(); break;
    default: break;
  }
  if (TimerStepMayChangeCommandState(id) && !(restingBeat && IsAtRest())) RequestCommandUIUpdate();
}

bool CMainFrame::IsAtRest() const {
  CQuillmereApp& a = theApp;
  // A media plays from a download (its stall watch may start buffering) or not at all here.
  return !a.IsDownloadTempFile(a.m_strMediaFile) && a.m_strPlayingDownload.empty() && a.m_strNetPlayMailbox.empty() &&
         a.m_strSubtitleMailbox.empty() && a.m_strWordMailbox.empty() && a.m_strCommandMailbox.empty() &&
         m_arrDownloaderQueue.empty() && m_strRecordFound.empty() && !m_bReplyMayBeThere && !a.m_bFullScreen &&
         !a.m_bMiniMode;
}

// ---- Opening a local media and its subtitles ------------------------------------------------

void CMainFrame::OnOpenMediaTick() {
  CQuillmereApp& a = theApp;
  if (std::exchange(m_bSubtitleFirstLook, false)) {
    // The look at once is not one of the waiting ticks: from here on, once a period.
    if (IsTimerRunning(2300)) SetTimer(2300, kSubtitleWaitPeriod);
  } else {
    ++m_nSubtitleWaitTicks;
  }
  if (!a.m_strDataFile.empty() && platform::FileExists(a.m_strDataFile)) {
    KillTimer(2300);
    // The media starts once its lesson's lines are in the reader.
    LoadCurrentSubtitles([this] { OpenFetchedMedia(); });
    return;
  }
  if (m_nSubtitleWaitTicks <= 10) return;
  // A package still on its way is no failure: the media plays now with the blank lesson, the
  // lines follow when the package comes (OnPackagePlaced), and the fetch's end is the one
  // thing said of it.
  const bool onItsWay = m_dlgUpdate && m_dlgUpdate->FetchUnderWay();
  if (a.m_strDataFile != a.m_strBlankScript) {
    if (!onItsWay) a.PostUserMessageCode(1, "下载字幕文件失败！", 5);
    a.m_strDataFile = a.m_strBlankScript;
    if (platform::FileExists(a.m_strBlankScript)) return;  // the next tick opens the media
  } else if (!onItsWay) {
    a.PostUserMessageCode(1, "下载字幕文件失败！", 5);
  }
  // Not even the blank subtitle file is there: the media plays without subtitles rather than
  // the message coming back every second.
  KillTimer(2300);
  a.m_strDataFile.clear();
  a.m_bSubtitlesLoaded = 0;
  OpenFetchedMedia();
}

void CMainFrame::OpenFetchedMedia() {
  CQuillmereApp& a = theApp;
  a.m_strMediaFile = a.m_strFetchMediaFile;
  a.m_strMediaName = platform::FileNameOf(a.m_strMediaFile);
  if (CQuillmereDoc* doc = a.GetDocument()) doc->SetTitle(a.m_strMediaName);
  OnUpdateFrameTitle();
  if (m_pPlayer) m_pPlayer->OpenFile(a.ToUtf8Path(a.m_strMediaFile));
  // A pause the learner gave while the lesson was on its way (the play order restarting it
  // at its end) stands: the media starts, and its engine is paused as soon as it plays.
  const bool pauseAsked = m_bPauseWhenPlaying;
  OnMediaPlay();
  if (pauseAsked) {
    PauseWhenPlaying();
    a.m_strPlayState = "OnPause";
    ShowPlayStatusText("暂停");
  }
  a.SaveKeyRecord(a.m_strHistoryTable, a.m_strMediaName, a.m_strMediaFile);
  if (a.m_bSubtitlesLoaded && !a.m_strDataFile.empty() && a.m_strDataFile != a.m_strBlankScript) {
    m_nFirstFrameTicks = 0;
    SetTimer(600, 200);
    // The overlay files come from the line table, loaded by now: nothing to wait for. The
    // player gets the overlay once its first picture is there (timer 600).
    SetTimer(200, 0);
  } else {
    // No overlay to write (the step that writes one starts the media at its stored times):
    // the shift the learner gave the media before ends here all the same.
    ResetSubtitleOffset();
    if (a.GetMediaKind(a.m_strMediaFile) == 1) OnShowPlayerPane();
  }
  ActOnTabChangeOnceOpen();
}

void CMainFrame::OnFirstFrameTick() {
  CQuillmereApp& a = theApp;
  // A media the learner paused as it started has begun too, though its time stays near 0.
  if (m_pPlayer && (m_pPlayer->GetTime() > 100 || m_pPlayer->GetState() == kVlcPaused)) {
    KillTimer(600);
    m_nFirstFrameTicks = 0;
    m_pPlayer->SetVolume(a.m_nVolume);
    // The media's own subtitle tracks are off; then the lesson's overlay goes on (timer 500),
    // at the first open as at every reopen.
    m_pPlayer->SetSubtitleTrack(-1);
    if (LessonOverlayDue() && !IsTimerRunning(200)) SetTimer(500, 0);
    a.m_strPlayStarted = "true";
    if (a.m_strPlayState != "OnPause") {
      a.m_strPlayState = "OnPlay";
      ShowPlayStatusText("播放中");
    }
    // The first picture is there: what waits for the lesson to play may act now.
    OnPlayerPositionMayMove();
    ActOnTabChangeOnceOpen();
    // A player pane already in view keeps its width: fitting it anew when the picture comes
    // (late on a busy machine, and again each time the list loops back to the lesson) moved
    // the reader beside an open dictionary pane, under the learner's pointer.
    if (a.GetMediaKind(a.m_strMediaFile) == 1) {
      if (m_wndPlayerPaneDock && m_wndPlayerPaneDock->isHidden())
        OnShowPlayerPane();
      else if (m_pPlayer)
        m_pPlayer->ShowPlayerWindow();
    }
    StartProgressDisplay();
    return;
  }
  // A media that never starts is given up, once, instead of being waited for.
  if (++m_nFirstFrameTicks >= kFirstFrameTickLimit) {
    KillTimer(600);
    m_nFirstFrameTicks = 0;
    // Stopped for real: the play state, the progress timer and the commands no longer
    // claim a playing media.
    OnMediaStop();
    a.PostUserMessageCode(1, "媒体文件无法播放！", 5);
    ActOnTabChangeOnceOpen();
  }
}

void CMainFrame::OnOverlayTick() {
  KillTimer(200);
  m_fRate = 1.0f;
  m_nRateStep = 0;
  // The overlay carries the new media's offset, not the one the learner gave the media before.
  ResetSubtitleOffset();
  // The files are written off the window's thread; the player gets them once they are there.
  subtitles::WriteAssSubtitles([frame = QPointer<CMainFrame>(this)](bool ok) {
    // A media still waiting for its first picture gets the overlay from that step, after the
    // media's own subtitle tracks are switched off there, which would switch it off too.
    if (ok && frame && !frame->IsTimerRunning(600)) frame->SetTimer(500, 500);
  });
}

void CMainFrame::OnReapplySubtitlesTick() {
  KillTimer(400);
  SetTimer(500, 1000);
}

bool CMainFrame::LessonOverlayDue() const {
  const CQuillmereApp& a = theApp;
  // While a lesson opens, the overlay files are still the lesson before's.
  return a.m_strDataFile != a.m_strBlankScript && platform::FileExists(a.m_strDataFile) && a.m_bSubtitlesLoaded &&
         !subtitles::LessonOpening();
}

void CMainFrame::OnSubtitleDisplayTick() {
  CQuillmereApp& a = theApp;
  KillTimer(500);
  if (!m_pPlayer) return;
  // Overlay files on their way replace the ones published: the player gets those.
  if (subtitles::OverlayWriteUnderWay()) {
    subtitles::WhenOverlayWritten([frame = QPointer<CMainFrame>(this)] {
      if (frame) frame->SetTimer(500, 0);
    });
    return;
  }
  if (LessonOverlayDue()) {
    int mode = a.m_nSubtitleMode == 26 || a.m_nSubtitleMode == 27 ? a.m_nSubtitleMode : 25;
    m_pPlayer->ShowSubtitleMode(mode);
  }
  m_pPlayer->SetAudioTrack(a.m_nAudioTrack);
}

void CMainFrame::OnOffsetReloadTick() {
  KillTimer(6000);
  // Only an overlay mode hands a file over, once it is written; an embedded track keeps
  // playing as it is.
  subtitles::RewriteOverlayAfterOffsetChange([frame = QPointer<CMainFrame>(this)](const std::string& overlay) {
    if (!overlay.empty() && frame && frame->Player()) frame->Player()->SetSubtitleFile(theApp.ToUtf8Path(overlay));
  });
}

// ---- Playback progress --------------------------------------------------------------------

void CMainFrame::OnProgressTick() {
  CQuillmereApp& a = theApp;
  if (a.m_strMediaFile.empty()) {
    SetStatusElementText(ID_STATUSBAR_PROGRESS_PANE, "000:00/000:00");
    a.m_strProgressText = "000:00/000:00";
    return;
  }
  // The step watches; it asks for the command states only where it acted (a length the
  // seek slider's state reads, buffering, the next media).
  const long long knownLength = a.m_nMediaLength;
  a.m_nMediaLength = MediaLength();
  if (a.m_nMediaLength != knownLength) RequestCommandUIUpdate();
  if (!a.m_strPlayingDownload.empty()) {
    const long long now = m_pPlayer ? m_pPlayer->GetTime() : 0;
    if (!CanPlayTo(now) && a.m_strPlayState == "OnPlay") {
      StartBufferingAfterStall();
      RequestCommandUIUpdate();
    }
  }
  // Paused, the display still follows the engine: a seek or a pause taken after the last
  // tick shows where the lesson stands.
  const bool paused = a.m_strPlayState == "OnPause" && m_pPlayer && m_pPlayer->GetState() == kVlcPaused;
  if (a.m_strPlayState != "OnPlay" && !paused) return;
  const long long t = m_pPlayer ? m_pPlayer->GetTime() : 0;
  if (paused) {
    ShowPlayPosition(t);
    SleepWhilePaused();
    return;
  }
  m_nProgressWakeTicks = kProgressWakeTicks;
  if (t > 0 && t < 2000 && m_pPlayer) m_pPlayer->SetVolume(a.m_nVolume);
  if (a.m_nMediaLength > 1000 && a.m_nMediaLength - t < 2000 && t > 2000) {
    PlayNextLocalFile();
    RequestCommandUIUpdate();
    // The next media is on its way (its paths and start time are reset): the old media's
    // position must not be written over them.
    if (a.m_strMediaFile.empty()) return;
  }
  a.m_nPausedTime = static_cast<int>(t);
  ShowPlayPosition(t);
}

void CMainFrame::SleepWhilePaused() {
  // A paused media's time moves only when the player is told to seek or play, and every such
  // call wakes this timer again (OnPlayerPositionMayMove): the last ticks after a wake show
  // where the seek landed, then the timer stops.
  if (m_nProgressWakeTicks > 0) {
    --m_nProgressWakeTicks;
    return;
  }
  KillTimer(300);
  m_bProgressAsleep = true;
}

void CMainFrame::StartProgressDisplay() {
  m_bProgressAsleep = false;
  m_nProgressWakeTicks = kProgressWakeTicks;
  SetTimer(300, 1000);
}

void CMainFrame::StopProgressDisplay() {
  m_bProgressAsleep = false;
  KillTimer(300);
}


long long CMainFrame::MediaLength() {
  const std::string& media = theApp.m_strMediaFile;
  const long long length = m_pPlayer ? m_pPlayer->GetLength() : 0;
  if (length > 0) {
    m_strLengthMedia = media;
    m_nKnownLength = length;
    return length;
  }
  // The engine knows no length while it opens the media (again, when the play order restarts
  // the lesson): the one it gave for this same file still holds.
  return !media.empty() && media == m_strLengthMedia ? m_nKnownLength : 999;
}

void CMainFrame::ShowPlayPosition(long long t) {
  CQuillmereApp& a = theApp;
  // A pause or a seek may come before the first progress tick has seen the engine's length.
  a.m_nMediaLength = MediaLength();
  const long long seek = t * 10000 / std::max<long long>(1, a.m_nMediaLength);
  if (m_pProgressSlider && m_pProgressSlider->value() != static_cast<int>(seek)) {
    m_pProgressSlider->setValue(static_cast<int>(seek));
  }
  a.m_nSeekPos = static_cast<int>(seek);
  a.m_strLengthText = FormatPlayTime(a.m_nMediaLength);
  const std::string elapsed = t >= 1000 ? FormatPlayTime(t) : "00:00";
  a.m_strProgressText = elapsed + "/" + a.m_strLengthText;
  SetStatusElementText(ID_STATUSBAR_PROGRESS_PANE, a.m_strProgressText);
  int line = a.m_nCurrentLine;
  if (a.m_strPlayState != "OnPlay") {
    // The reader follows only while playing: paused (or sought while paused), the counter
    // names the line at the time shown.
    const int at = reader::FindLineAt(a.m_aLines, a.m_nLineCount, a.m_nSubtitleOffset, static_cast<int>(t));
    if (at < a.m_nLineCount) line = at;
  }
  std::string counter = "第0句/共0句";
  if (a.m_nLineCount > 0)
    counter = "第" + std::to_string(line + 1) + "句/共" + std::to_string(a.m_nLineCount) + "句";
  SetStatusElementText(ID_STATUS_SENTENCE, counter);
}

void CMainFrame::StartBufferingAfterStall() {
  EnterBuffering();
  if (m_pPlayer && m_pPlayer->GetFullscreen() && theApp.m_bControlsVisible == 0)
    QCursor::setPos(QCursor::pos() + QPoint(0, 30));
  SetTimer(1500, 1000);
  m_nReadyBytesAtStall = m_nReadyBytes;
}

// ---- Start-up -----------------------------------------------------------------------------

void CMainFrame::OnStartupFinish() {
  CQuillmereApp& a = theApp;
  KillTimer(900);
  m_pReaderView = GetActiveView();
  // The empty window opens on the playlist; a lesson opened in the first second keeps its
  // panes instead of the playlist covering them.
  if (a.m_strMediaFile.empty()) {
    ShowPane(m_wndPlayListPane, true);
    SetPlayListPaneSize(a.m_nScreenCx);
  }
  if (m_wndPlayListPane) m_wndPlayListPane->DeleteGeneratedFiles(a.m_strPlaylistDir);
  a.m_strStartupDone = "true";
  if (m_pVolumeSlider) {
    m_pVolumeSlider->setValue(a.m_nVolume);
    m_pVolumeSlider->repaint();
  }
  CheckFirstStart();
  if (platform::FileExists(m_strNewDownloaderExe)) {
    // The old downloader of this program folder ends so that timer 3200 can replace it.
    for (int pid : OwnDownloaderProcesses()) ::kill(pid, SIGTERM);
    SetTimer(3200, 6000);
  }
  // The update server's address is looked up by the automatic check's worker, which puts it
  // into m_strServerIp (only a dotted address).
  a.m_strLocalUpdateSize.clear();
  if (platform::FileExists(a.m_strUpdateData)) a.m_strLocalUpdateSize = std::to_string(a.GetFileSize64(a.m_strUpdateData));
  if (m_dlgUpdate) m_dlgUpdate->StartUpdateCheck(std::string(), std::string());
  platform::RemoveFile(m_strFirstStartFile);
  for (const std::string* f : {&a.m_strDownloaderCommandFile, &a.m_strDownloaderCommandMark,
                               &a.m_strDownloaderReplyFile, &a.m_strDownloaderReplyMark})
    platform::RemoveFile(*f);
}

void CMainFrame::OnReplaceDownloaderTick() {
  CQuillmereApp& a = theApp;
  KillTimer(3200);
  // One rename replaces the old program: there is never a moment without a downloader, and
  // a failed move leaves the old one in place.
  std::error_code ec;
  std::filesystem::rename(m_strNewDownloaderExe, a.m_strDownloaderExe, ec);
}

// ---- Heartbeat ----------------------------------------------------------------------------

void CMainFrame::OnHeartbeat() {
  CQuillmereApp& a = theApp;
  ReadDownloaderCommand();
  PollCommandMailboxes();
  UpdateDownloadProgress();
  ShowPendingMessage();

  const bool wantTop = a.m_bFullScreen || a.m_bMiniMode;
  if (wantTop != (a.m_bTopmost != 0)) {
    // Not as a new widget flag: Qt re-makes the frame's X window at its next show for that,
    // and the video surfaces' X windows inside it with it (after full screen the pane stayed
    // black while the media played on).
    platform::KeepAbove(this, wantTop);
    a.m_bTopmost = wantTop ? 1 : 0;
  }
  if (a.m_bMiniMode && m_wndPlayerPaneDock && m_wndPlayerPaneDock->isHidden()) ShowPane(m_wndPlayerPaneDock, true);

  // The player is asked for its time only by a stall watch that needs it.
  auto playerTime = [this] { return m_pPlayer ? static_cast<long long>(m_pPlayer->GetTime()) : 0LL; };
  const bool playing = a.m_strPlayState == "OnPlay";
  if (platform::Gb18030Length(a.m_strPlayingDownload) > 1) {
    if (playing) {
      const long long now = playerTime();
      // A backward jump counts as movement.
      const auto d = static_cast<std::uint64_t>(now - m_nLastHeartbeatTime);
      m_nStallTicks = d < 100 ? m_nStallTicks + 1 : 0;
      if (m_nStallTicks >= 10) {
        StartBufferingAfterStall();
        m_nStallTicks = 0;
      }
      m_nLastHeartbeatTime = now;
    } else {
      m_nStallTicks = 0;
    }
  } else if (playing && a.IsDownloadTempFile(a.m_strMediaFile)) {
    const long long now = playerTime();
    const auto d = static_cast<std::uint64_t>(now - m_nLastHeartbeatTime);
    m_nStallTicks = d < 100 ? m_nStallTicks + 1 : 0;
    if (m_nStallTicks >= 10 && a.m_strMediaFile == m_strFailedDownloadPath) {
      // Our own download gave up: no byte more comes, so there is nothing to wait for.
      StopAtEndOfFailedDownload();
      m_nStallTicks = 0;
    } else if (m_nStallTicks >= 10) {
      if (m_pPlayer && m_pPlayer->GetFullscreen() && a.m_bControlsVisible == 0)
        QCursor::setPos(QCursor::pos() + QPoint(0, 30));
      m_nTempBufferTicks = 0;
      m_strTempBufferMedia = a.m_strMediaFile;
      SetTimer(3600, 1000);
      m_nStallTicks = 0;
    }
    m_nLastHeartbeatTime = now;
  } else {
    m_nStallTicks = 0;
  }
  WriteDownloaderCommand();
}

// ---- Download-and-play ----------------------------------------------------------------------

void CMainFrame::OnDownloadMonitorTick() {
  CQuillmereApp& a = theApp;
  if (m_nStaleRecordTicks >= 0) return;
  // A task the downloader gave up never gets a size: say so instead of waiting for it.
  if (m_nDlState == kDlTaskFailed && !m_strDlTaskId.empty() && m_strDlTaskId != m_strPlayedTaskId) {
    ReportDownloadFailure();
    return;
  }
  if (a.m_nDownloadFileSize == 0) return;
  a.m_nDownloadKind = a.GetMediaKind(a.MediaPathOfUnfinished(m_strDlFilePath));
  if (m_strDlTaskId == m_strPlayedTaskId) return;
  if (a.m_nDownloadKind != 1 && a.m_nDownloadKind != 2) {
    // Not a media: the downloader goes on fetching it, but there is nothing to play.
    KillTimer(1400);
    a.PostUserMessageCode(2, "下载的文件不是音视频文件，只下载不播放。", 5);
    return;
  }
  if (!m_bTaskSwitched) {
    m_bTaskSwitched = true;
    a.m_bNetBuffering = 0;
    a.m_strPlayingDownload = "true";
    OnMediaStop();
    KillTimer(1500);
    SendCommandToDownloader("Delete0N1DownloaderTask: ");
    SetTimer(1700, 2000);
  }
  a.m_strMediaFile = platform::TrimAscii(m_strDlFilePath);
  a.m_strMediaName = platform::TrimAscii(platform::FileNameOf(m_strDlFilePath));
  m_nBufferMargin = a.m_nDownloadFileSize / 50;
  m_nBufferPercent = 0;
  if (m_nBufferMargin > 0) {
    m_nBufferPercent = static_cast<int>(std::min<std::uint64_t>(100, m_nReadyBytes * 100 / m_nBufferMargin));
    m_strBufferText = "缓冲:" + std::to_string(m_nBufferPercent) + "%";
    ShowPlayStatusText(m_strBufferText);
    // The downloader is asked to start again only a transfer that has stalled: one that
    // moves would lose its pace, and its file nothing.
    if (a.m_nDownloadPercent >= 5 && a.m_bRestartAllowed == 1 && m_nDlActive == 0) {
      a.m_bRestartAllowed = 0;
      SetTimer(1600, 60000);
      SendCommandToDownloader("RestartOrvelSoftDownloader: ");
    }
  }
  if (!a.m_strMediaFile.empty() && m_nBufferPercent == 100) {
    KillTimer(1400);
    KillTimer(1500);
    a.m_strNetPlayMailbox = "OrvelEnglishPlayNetFile:";
    m_strPlayedTaskId = m_strDlTaskId;
    m_strPlayedDownloadPath = a.m_strMediaFile;
    m_strFailedDownloadPath.clear();
    a.m_bNetBuffering = 1;
  }
}

void CMainFrame::OnBufferingTick() {
  CQuillmereApp& a = theApp;
  m_nBufferMargin = GetBufferMargin();
  if (m_nBufferMargin > 0) {
    // Signed: ready bytes below the stall mark (a restarted download) count as none.
    const long long gained = static_cast<long long>(m_nReadyBytes) - static_cast<long long>(m_nReadyBytesAtStall);
    const long long percent = gained <= 0 ? 0 : gained * 100 / static_cast<long long>(m_nBufferMargin);
    m_nBufferPercent = static_cast<int>(std::min<long long>(100, percent));
    m_strBufferText = "缓冲:" + std::to_string(m_nBufferPercent) + "%";
    ShowPlayStatusText(m_strBufferText);
    if (a.m_bRestartAllowed == 1 && m_nDlActive == 0) {
      a.m_bRestartAllowed = 0;
      SetTimer(1600, 120000);
      SendCommandToDownloader("RestartOrvelSoftDownloader: ");
    }
  }
  if (m_nBufferPercent == 100) {
    KillTimer(1500);
    RestartPlayback();
  }
}

void CMainFrame::OnRestartAllowedTick() {
  KillTimer(1600);
  theApp.m_bRestartAllowed = 1;
}

void CMainFrame::OnDeleteOldTaskTick() {
  KillTimer(1700);
  SendCommandToDownloader("Delete0N1DownloaderTask: ");
}

void CMainFrame::OnTempBufferTick() {
  CQuillmereApp& a = theApp;
  // The wait belongs to the unfinished file it was started for: another media opened since
  // plays on, without a buffering state, count or reset of its own.
  if (a.m_strMediaFile != m_strTempBufferMedia) {
    EndTempBufferWait();
    return;
  }
  ++m_nTempBufferTicks;
  if (m_nTempBufferTicks < 60) {
    a.m_strPlayState = "OnBuffering";
    ShowPlayStatusText("缓冲:" + std::to_string(m_nTempBufferTicks * 100 / 60) + "%");
    return;
  }
  EndTempBufferWait();
  OnResetMediaPlayer();
}

void CMainFrame::EndTempBufferWait() {
  KillTimer(3600);
  m_nTempBufferTicks = 0;
}

// ---- Subtitle packages and updates ------------------------------------------------------------

void CMainFrame::OnPackageWaitTick() {
  CQuillmereApp& a = theApp;
  if (platform::Gb18030Length(a.m_strPackageReady) > 1) {
    KillTimer(2600);
    m_nPackageWaitTicks = 0;
    a.m_strPackageReady.clear();
    if (m_wndDetailWordPane && m_dlgUpdate)
      m_wndDetailWordPane->SavePackageFileToStore(m_dlgUpdate->m_readySingle.key, m_dlgUpdate->m_readySingle.packageFile);
    return;
  }
  // A fetch ended without a package has said so itself (or was dropped with its media).
  if (!m_dlgUpdate || !m_dlgUpdate->FetchUnderWay()) {
    KillTimer(2600);
    m_nPackageWaitTicks = 0;
    return;
  }
  // A backstop: a failed download is reported at once by the worker. One still under way
  // is ended here: after this message its package must not turn up.
  if (++m_nPackageWaitTicks >= kPackageWaitTickLimit) {
    KillTimer(2600);
    m_nPackageWaitTicks = 0;
    if (m_dlgUpdate) m_dlgUpdate->CancelFetch(false);
    a.PostUserMessageCode(1, "下载字幕文件失败！", 5);
  }
}

void CMainFrame::OnBatchStepTick() {
  CQuillmereApp& a = theApp;
  KillTimer(3300);
  const int size = static_cast<int>(a.m_arrFetchList.size());
  if (m_nBatchIndex >= size) {
    a.PostUserMessageCode(3, "全部字幕处理完成。", 5);
    return;
  }
  a.PostUserMessageCode(3, "正在处理第" + std::to_string(m_nBatchIndex + 1) + "个视频/共" + std::to_string(size) + "个视频。", 5);
  m_strBatchMedia = a.m_arrFetchList[static_cast<std::size_t>(m_nBatchIndex)];
  m_nBatchWaitTicks = 0;
  FetchNextBatchSubtitles(m_strBatchMedia);
}

void CMainFrame::OnBatchPackageWaitTick() {
  CQuillmereApp& a = theApp;
  if (m_dlgUpdate && platform::Gb18030Length(m_dlgUpdate->m_strBatchPackageReady) > 1) {
    KillTimer(3400);
    m_dlgUpdate->m_strBatchPackageReady.clear();
    m_nBatchWaitTicks = 0;
    // The batch job's own package under its own key.
    if (m_wndDetailWordPane)
      m_wndDetailWordPane->SavePackageFileToStore(m_dlgUpdate->m_readyBatch.key, m_dlgUpdate->m_readyBatch.packageFile);
    ++m_nBatchIndex;
    SetTimer(3300, 1000);
    return;
  }
  // A package that never arrives costs this item, not the rest of the batch.
  if (++m_nBatchWaitTicks >= kPackageWaitTickLimit) {
    KillTimer(3400);
    m_nBatchWaitTicks = 0;
    if (m_dlgUpdate) m_dlgUpdate->CancelFetch(true);
    a.PostUserMessageCode(1, platform::FileNameOf(m_strBatchMedia) + "----没有匹配到字幕！", 5);
    ++m_nBatchIndex;
    SetTimer(3300, 3000);
  }
}

void CMainFrame::OnManualUpdateTick() {
  KillTimer(1800);
  if (!CheckForUpdate()) return;
  OnManualUpdateResult(CUpdateDlg::kUpdate);
}

// ---- Small one-shots -------------------------------------------------------------------------

void CMainFrame::OnClearClipboardTick() {
  KillTimer(2000);
  if (QClipboard* c = QApplication::clipboard()) c->setText(QString());
}

void CMainFrame::OnSearchTick() {
  CQuillmereApp& a = theApp;
  if (!m_dlgSearch) return;
  m_strSearchText = platform::TrimAscii(m_dlgSearch->m_editSearch->text().toStdString());
  if (m_strSearchText != m_strLastSearchText && platform::Gb18030Length(m_strSearchText) >= 3) {
    m_strLastSearchText = m_strSearchText;
    a.m_strPlaylistKeyword = m_strSearchText;
    if (m_wndPlayListPane) m_wndPlayListPane->LoadPlaylist(a.m_strPlaylistCategory, a.m_strPlaylistSortKey);
    if (m_wndPlayListPane) m_wndPlayListPane->setWindowTitle(QString::fromStdString(a.m_strPlaylistCaption));
    m_nSearchIdleTicks = 0;
    return;
  }
  if (++m_nSearchIdleTicks >= 10) {
    m_nSearchIdleTicks = 0;
    KillTimer(700);
    m_dlgSearch->m_editSearch->clear();
    m_dlgSearch->hide();
  }
}
