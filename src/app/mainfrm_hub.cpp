// The string-command hub: windows ask the frame to act by a keyword ending in a colon. Every
// keyword the text contains acts, in the table's order; a few end the dispatch early.
// Payloads travel in the shared state, never in the text.
#include <QDockWidget>
#include <QSlider>
#include <QStackedLayout>
#include <QToolButton>

#include "app/mainfrm.h"
#include "app/pane_geometry.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "net/updatedlg.h"
#include "platform/paths.h"
#include "platform/ribbon.h"
#include "platform/statusbar.h"
#include "platform/text_codec.h"

using platform::Contains;

int CMainFrame::OnFrameCommand(const std::string& command, const std::string& argument) {
  // The texts were copied when the message was posted; the sender may reuse its buffers.
  DispatchCommand(command, argument);
  return 1;
}

void CMainFrame::DispatchCommand(const std::string& command, const std::string&) {
  CQuillmereApp& a = theApp;
  const std::string& c = command;
  if (Contains(c, "ManualOrvelSoftNoUpdate:")) ShowAlert(3, "您的软件已经是最新版本，不需要更新。", 5);
  if (Contains(c, "ManualOrvelSoftNotConnected:")) ShowAlert(1, "您的电脑没有联网，不能更新！", 5);
  if (Contains(c, "ManualOrvelSoftNetException:")) ShowAlert(1, "网络有异常，未能与服务器正常连接，不能更新！", 6);
  if (Contains(c, "ManualOrvelSoftNoPrdID:")) ShowAlert(1, "未能获取软件的产品ID，不能更新！", 6);
  if (Contains(c, "OrvelSoftPlayerPlay:")) OnMediaPlay();
  if (Contains(c, "OrvelSoftPlayerPause:")) OnMediaPause();
  if (Contains(c, "OrvelSoftPlayerStop:")) OnMediaStop();
  if (Contains(c, "OrvelSoftPlayerReset:")) OnResetMediaPlayer();
  if (Contains(c, "OrvelSoftPlayerSetVolume:")) ApplyVolume();
  if (Contains(c, "OrvelSoftPlayerPlayProgress:")) {
    if (a.m_strPlayState != "OnPlay") return;
    if (m_pProgressSlider) {
      m_pProgressSlider->setValue(a.m_nSeekPos);
      m_pProgressSlider->repaint();
    }
    OnSeekSlider();
  }
  if (Contains(c, "LocalMediaPlaylistRefresh:")) RefreshLocalPlaylist();
  if (Contains(c, "OpenDownloaderWndFromPlayer:")) ShowDownloaderWindow();
  if (Contains(c, "OrvelSoftPlayerPlayPre:")) {
    a.m_strPlayingDownload.clear();
    PlayPreviousLocalFile();
  }
  if (Contains(c, "OrvelSoftPlayerPlayNext:")) {
    a.m_strPlayingDownload.clear();
    PlayNextLocalFile();
  }
  if (Contains(c, "OrvelSoftPlayerPlayLocalFile:")) {
    // A request that cannot play ends the dispatch.
    m_strLocalFile.clear();
    PlayLocalFileCommand();
    if (m_strLocalFile.empty()) return;
  }
  if (Contains(c, "OrvelSoftDlAndPlay:")) {
    StartDownloadAndPlay();
    if (a.m_strPlayWhileDownload.empty()) return;
  }
  if (Contains(c, "OrvelSoftPlayerSetMiniStytle:")) {
    if (m_wndRibbonBar) {
      m_wndRibbonBar->hide();
      if (m_wndRibbonBar->ApplicationButton()) m_wndRibbonBar->ApplicationButton()->hide();
    }
    if (m_wndStatusBar) m_wndStatusBar->hide();
    ShowPane(m_wndPlayListPane, false);
    showNormal();
    setGeometry(a.m_nScreenCx / 4, a.m_nScreenCy / 4, a.m_nScreenCx / 4, a.m_nScreenCy / 4);
    repaint();
  }
  if (Contains(c, "OrvelSoftPlayerCancelMiniStytle:")) LeaveMiniStyle();
  if (Contains(c, "MainFrameMiniMize:")) hide();
  if (Contains(c, "MainFrameMormalMize:")) {
    if (a.m_strWindowState == "Normal")
      showNormal();
    else
      showMaximized();
    a.m_strWindowState.clear();
  }
  if (Contains(c, "OrvelSoftMaxPanPane:")) {
    ShowPane(m_wndPlayListPane, false);
    ShowPane(m_wndPlayFromPanPane, true);
    m_paneGeometry->SetExact(frame::PaneShares::kPan, a.m_nScreenCx);  // the learner asked for the whole width
  }
}

// Plays entry m_nLocalPlayIndex of the local playlist. Leaves m_strLocalFile set when the
// file is on its way to the player, empty when the request ended.
void CMainFrame::PlayLocalFileCommand() {
  CQuillmereApp& a = theApp;
  // A media whose subtitles are loaded is still starting: a second request now would stop it
  // half-opened, so it is refused before anything is touched.
  if (a.m_strPlayStarted.empty() && a.m_nLineCount > 1 && IsTimerRunning(600)) {
    a.PostUserMessageCode(2, "正在打开媒体文件，请稍候再试！", 3);
    return;
  }
  m_strLocalFile.clear();
  a.m_strDataFile.clear();
  a.m_strPlayingDownload.clear();
  a.m_nPausedTime = 0;

  ShowLocalPlayInTree();
  std::string path;
  const auto& list = a.m_arrLocalPlaylist;
  if (a.m_nLocalPlayIndex < 0) {
    if (!list.empty()) path = list.front();
  } else if (static_cast<std::size_t>(a.m_nLocalPlayIndex) < list.size()) {
    path = list[static_cast<std::size_t>(a.m_nLocalPlayIndex)];
  }
  if (!path.empty()) MarkPlayingFile(path);
  if (path.empty() || !platform::FileExists(path)) {
    a.PostUserMessageCode(1, "播放文件不存在！", 5);
    return;
  }

  a.m_strPlayingDownload.clear();
  if (m_pPlayer) m_pPlayer->Stop();
  a.m_strMediaFile.clear();
  a.m_strMediaName.clear();
  a.m_strDataFile.clear();
  ShowPane(m_wndPlayFromPanPane, false);
  ShowPane(m_wndPlayListPane, false);
  MakeReaderViewActive();

  if (!platform::FileExists(path)) {
    a.PostUserMessage("没有视频文件！", "error", 5000);
    return;
  }
  m_strLocalFile = path;
  a.m_strFetchMediaFile = path;
  LoadMediaSubtitles(path);
  if (a.ClassifyFile(path) == 3) a.m_strPlayingDownload = "true";

  KillTimer(1500);
  ShowPane(m_wndPlayListPane, false);
  a.ForgetPracticeOfOldMedia();
}

void CMainFrame::LeaveMiniStyle() {
  if (m_wndRibbonBar) {
    m_wndRibbonBar->show();
    if (m_wndRibbonBar->ApplicationButton()) m_wndRibbonBar->ApplicationButton()->show();
  }
  if (m_wndStatusBar) m_wndStatusBar->show();
  SetTimer(3500, 500);  // then the player pane comes back
  showMaximized();
}

QWidget* CMainFrame::ClientView() const {
  auto* stack = m_wndClientArea ? qobject_cast<QStackedLayout*>(m_wndClientArea->layout()) : nullptr;
  return stack && stack->currentWidget() ? stack->currentWidget() : m_pActiveView;
}

void CMainFrame::MakeReaderViewActive() {
  if (!m_pActiveView || !m_pReaderView || m_pActiveView == m_pReaderView) return;
  if (m_pActiveView->inherits("CWordOnlineView") || m_pActiveView->inherits("CPanHtmlView")) {
    // The reading view in sight takes the commands again: the reader, or the bilingual view
    // the learner chose in its place.
    QWidget* shown = ClientView();
    QWidget* view = shown && shown->inherits("CDoubleLangFormView") ? shown : m_pReaderView;
    SetActiveView(view);
    view->setFocus();
  }
}

void CMainFrame::StartDownloadAndPlay() {
  CQuillmereApp& a = theApp;
  SetStatusElementText(ID_STATUS_STATE, "正在下载......");
  ShowAlert(3, "成功获取下载地址，正在下载，请稍等......", 2);
  if (a.m_strPlayWhileDownload.size() > 1) SendCommandToDownloader("StopAllDownloadTask: ");
  SendCommandToDownloader(a.m_strDownloadCommand);
  if (a.m_strPlayWhileDownload.empty()) return;
  SetTimer(1400, 1000);
  // What the last record said belongs to the previous download.
  m_strDlTaskId.clear();
  m_strDlFilePath.clear();
  m_nDlState = 0;
  m_strDlCause.clear();
  m_bDlRetrying = false;
  m_nReadyBytes = 0;
  a.m_nDownloadFileSize = 0;
  m_bTaskSwitched = false;
  m_nStaleRecordTicks = 3;
  a.m_strDataFile.clear();
  a.m_nPausedTime = 0;
}

void CMainFrame::PlayPreviousLocalFile() {
  CQuillmereApp& a = theApp;
  const int size = static_cast<int>(a.m_arrLocalPlaylist.size());
  if (a.m_nPlayOrder == 1)
    a.m_nLocalPlayIndex = a.m_nLocalPlayIndex - 1 > 0 ? a.m_nLocalPlayIndex - 1 : 0;
  else if (a.m_nPlayOrder == 2)
    a.m_nLocalPlayIndex = a.RandomBelow(size);
  DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "OrvelSoftPlayerPlayLocalFile:");
}

void CMainFrame::PlayNextLocalFile() {
  CQuillmereApp& a = theApp;
  const int size = static_cast<int>(a.m_arrLocalPlaylist.size());
  if (a.m_nPlayOrder == 1)
    a.m_nLocalPlayIndex = a.m_nLocalPlayIndex + 1 < size ? a.m_nLocalPlayIndex + 1 : 0;
  else if (a.m_nPlayOrder == 2)
    a.m_nLocalPlayIndex = a.RandomBelow(size);
  DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "OrvelSoftPlayerPlayLocalFile:");
}

void CMainFrame::LoadMediaSubtitles(const std::string& mediaPath) {
  CQuillmereApp& a = theApp;
  // The package of the media before would be placed beside a media nobody plays any more.
  if (m_dlgUpdate) m_dlgUpdate->CancelFetch(false);
  a.m_bSubtitlesLoaded = 1;
  std::string found;
  for (const char* ext : {".script", ".srt", ".ass", ".lrc"}) {
    std::string candidate = platform::ReplaceExtension(a.MediaPathOfUnfinished(mediaPath), ext);
    if (platform::FileExists(candidate)) {
      found = candidate;
      break;
    }
  }
  if (!found.empty()) {
    a.m_strDataFile = found;
    a.m_strDataFileCopy = found;
  } else {
    // The package store or the package host; timer 2300 waits for the .script it brings.
    FetchSubtitles();
  }
  m_nSubtitleWaitTicks = 0;
  // A stalled unfinished file's wait for more bytes ends here, the same file opened again
  // too: what opens now starts afresh and would otherwise be reset when the old count ran out.
  EndTempBufferWait();
  StopProgressDisplay();
  // The first look comes as soon as this command is done: a subtitle file already there
  // opens the media at once. Only a file still to come is waited for, once a second.
  m_bSubtitleFirstLook = true;
  SetTimer(2300, 0);
  a.m_nLineCount = 0;
}

void CMainFrame::SetStatusElementText(unsigned id, const std::string& text) {
  // The element repaints with the rest of the event loop's pass, and only when its text
  // changed: the timers set several panes each second, and a forced repaint flushes the
  // whole window (web views and video included) each time.
  if (m_wndStatusBar) m_wndStatusBar->SetText(id, text);
}
