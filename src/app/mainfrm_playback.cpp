// The frame's playback commands.
#include <QDockWidget>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "app/frame_hosts.h"
#include "app/mainfrm.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/explorer1.h"
#include "platform/statusbar.h"
#include "platform/text_codec.h"
#include "player/frame_player_adapter.h"
#include "player/playermenu.h"
#include "player/playerpane.h"
#include "player/purewmpdialog.h"
#include "player/vlcplayer.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/quillmereview.h"
#include "subtitles/subtitle_offset.h"

namespace {

struct RateItem {
  unsigned id;
  float rate;
  int step;
};
constexpr RateItem kRates[] = {
    {ID_MEDIA_RATE, 1.0f, 0},  {ID_MEDIA_NORMAL, 1.0f, 0}, {ID_RATE_SLOW1, 0.9f, -1}, {ID_RATE_SLOW2, 0.8f, -2},
    {ID_RATE_SLOW3, 0.7f, -3}, {ID_RATE_SLOW4, 0.6f, -4},  {ID_RATE_SLOW5, 0.5f, -5}, {ID_RATE_FAST1, 1.2f, 1},
    {ID_RATE_FAST2, 1.4f, 2},  {ID_RATE_FAST3, 1.6f, 3},   {ID_RATE_FAST4, 1.8f, 4},  {ID_RATE_FAST5, 2.0f, 5},
};

bool PlayEnabled() {
  const CQuillmereApp& a = theApp;
  return a.m_strClickRead.empty() && a.m_strPlayStarted == "true";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Creation and registration

void CMainFrame::CreatePlayerWindows() {
  auto* pane = new CPlayerPane(this);
  m_wndPlayerPane = pane;
  m_wndPlayerPaneDock = pane;
  pane->m_dlgPlayer.SetCommandTarget(this);
  pane->m_dlgPlayer.SetHost(MakeFramePlayerHost(this));
  AttachPlayerMenu(&pane->m_dlgPlayer);
  m_pMainPlayerAdapter = std::make_shared<CFramePlayerAdapter>(pane->m_dlgPlayer);
  SetPlayer(m_pMainPlayerAdapter.get());
  // Whatever window moves the main player (the frame's commands and keys, the player
  // window's buttons and slider, the reader's clicks and repeats), the engine says so here.
  pane->m_dlgPlayer.m_player.SetPositionListener([this] { OnPlayerPositionMayMove(); });
}

void CMainFrame::DetachPlayerWatch() {
  if (m_wndPlayerPane) m_wndPlayerPane->m_dlgPlayer.m_player.SetPositionListener(nullptr);
}

void CMainFrame::OnPlayerPositionMayMove() {
  if (IsProgressAsleep())
    StartProgressDisplay();
  else
    m_nProgressWakeTicks = kProgressWakeTicks;
  WakeFollowing();
  if (auto* bilingual = qobject_cast<CDoubleLangFormView*>(FindView(IDV_BILINGUAL))) bilingual->WakeHighlight();
}

void CMainFrame::WakeFollowing() {
  if (auto* reader = qobject_cast<CQuillmereView*>(FindView(IDV_READER))) reader->WakeFollowing();
}

void CMainFrame::CreateSecondPlayerWindow() {
  CreatePureWmpDialog();
  m_pSecondPlayerAdapter = std::make_shared<CSecondPlayerAdapter>();
  SetSecondPlayer(m_pSecondPlayerAdapter.get());
  ApplyVolume();
}

void CMainFrame::RegisterPlaybackCommands() {
  AddCommand(ID_MEDIA_PLAY, [this] { OnMediaPlay(); });
  AddUpdate(ID_MEDIA_PLAY, [this](platform::CmdUI& ui) { OnUpdateMediaPlay(ui); });
  AddCommand(ID_MEDIA_PAUSE, [this] { OnMediaPause(); });
  AddUpdate(ID_MEDIA_PAUSE, [this](platform::CmdUI& ui) { OnUpdateMediaPause(ui); });
  AddCommand(ID_MEDIA_STOP, [this] { OnMediaStop(); });
  AddUpdate(ID_MEDIA_STOP, [this](platform::CmdUI& ui) { OnUpdateMediaStop(ui); });
  AddCommand(ID_RESET_PLAYER, [this] { OnResetMediaPlayer(); });
  AddUpdate(ID_RESET_PLAYER, [this](platform::CmdUI& ui) { OnUpdateResetMediaPlayer(ui); });
  AddCommand(ID_STATUS_PROGRESS_SLIDER, [this] { OnSeekSlider(); });
  AddUpdate(ID_STATUS_PROGRESS_SLIDER, [this](platform::CmdUI& ui) { OnUpdateSeekSlider(ui); });
  AddCommand(ID_STATUS_VOLUME, [this] { ApplyVolume(); });
  AddCommand(ID_STATUS_VOLUME_SLIDER, [this] { OnVolumeSlider(); });
  AddUpdate(ID_STATUS_VOLUME_SLIDER, [](platform::CmdUI&) {});
  AddCommand(ID_STATUS_SENTENCE, [] {});
  AddUpdate(ID_STATUS_SENTENCE, [](platform::CmdUI&) {});
  AddCommand(ID_STATUS_DOWNLOAD, [this] { OnDownloadInfo(); });
  AddUpdate(ID_STATUS_DOWNLOAD, [](platform::CmdUI&) {});
  AddCommand(ID_JUMP, [this] { OnSkipBlank(); });
  AddUpdate(ID_JUMP, [this](platform::CmdUI& ui) { OnUpdateSkipBlank(ui); });
  AddCommandRange(ID_RATE_FAST1, ID_RATE_SLOW5, [this](unsigned id) { OnMediaRate(id); });
  AddUpdateRange(ID_RATE_FAST1, ID_RATE_SLOW5, [this](platform::CmdUI& ui) { OnUpdateMediaRate(ui); });
  AddCommand(ID_MEDIA_RATE, [this] { OnMediaRate(ID_MEDIA_RATE); });
  AddUpdate(ID_MEDIA_RATE, [this](platform::CmdUI& ui) { OnUpdateMediaRate(ui); });
  AddCommand(ID_RESTART_AT_CURRENT_TIME, [this] { OnRestartAtCurrentTime(); });
  AddUpdate(ID_RESTART_AT_CURRENT_TIME, [this](platform::CmdUI& ui) { OnUpdateRestartAtCurrentTime(ui); });
  AddCommand(ID_GOTO_LINE, [this] { OnGoToLine(); });
  AddUpdate(ID_GOTO_LINE, [this](platform::CmdUI& ui) { OnUpdateGoToLine(ui); });
  AddCommand(ID_FAST5, [this] { OnSubtitleEarlier(); });
  AddUpdate(ID_FAST5, [this](platform::CmdUI& ui) { OnUpdateSubtitleShift(ui); });
  AddCommand(ID_SLOW5, [this] { OnSubtitleLater(); });
  AddUpdate(ID_SLOW5, [this](platform::CmdUI& ui) { OnUpdateSubtitleShift(ui); });
  AddCommand(ID_SUBTITLE_OFFSET_RESET, [this] { OnSubtitleOffsetReset(); });
  AddUpdate(ID_SUBTITLE_OFFSET_RESET, [this](platform::CmdUI& ui) { OnUpdateSubtitleShift(ui); });
  AddCommand(ID_SAVE_SCRIPTCHANGE, [this] { OnSaveScriptChange(); });
  AddUpdate(ID_SAVE_SCRIPTCHANGE, [this](platform::CmdUI& ui) { OnUpdateSaveScriptChange(ui); });
}

// ---------------------------------------------------------------------------------------
// Subtitle offset

namespace {

// Shows the offset in the ribbon edit and restarts the one-second wait before the overlay
// files are rewritten, so that a run of clicks leads to one rewrite. Without the edit the
// offset changes all the same, but nothing is shown or rewritten.
void ShowOffsetAndScheduleRewrite(CMainFrame& frame) {
  if (!frame.RibbonText(ID_SCRIPT_DIFF_NEW)) return;
  frame.SetRibbonText(ID_SCRIPT_DIFF_NEW, theApp.m_strOffsetText);
  frame.SetTimer(6000, 1000);
}

}  // namespace

void CMainFrame::OnSubtitleEarlier() {
  subtitles::ShiftSubtitleOffset(-subtitles::kOffsetStepMs);
  ShowOffsetAndScheduleRewrite(*this);
}

void CMainFrame::OnSubtitleLater() {
  subtitles::ShiftSubtitleOffset(subtitles::kOffsetStepMs);
  ShowOffsetAndScheduleRewrite(*this);
}

void CMainFrame::OnSubtitleOffsetReset() { theApp.m_nSubtitleOffset = 0; }

void CMainFrame::ResetSubtitleOffset() {
  CQuillmereApp& a = theApp;
  KillTimer(6000);
  a.m_nSubtitleOffset = 0;
  a.m_strOffsetText = std::to_string(a.m_nSubtitleOffset);
  if (RibbonText(ID_SCRIPT_DIFF_NEW)) SetRibbonText(ID_SCRIPT_DIFF_NEW, a.m_strOffsetText);
}

void CMainFrame::OnSaveScriptChange() { subtitles::SaveScriptChange(); }

void CMainFrame::OnUpdateSubtitleShift(platform::CmdUI& ui) { ui.Enable(theApp.m_strPlayState == "OnPlay"); }

void CMainFrame::OnUpdateSaveScriptChange(platform::CmdUI& ui) { ui.Enable(subtitles::CanSaveSubtitleOffset()); }

// ---------------------------------------------------------------------------------------
// Play, pause, stop

void CMainFrame::ShowPlayStatusText(const std::string& text) {
  SetStatusElementText(ID_STATUS_STATE, text);
  theApp.m_strPlayStatusText = text;
}

void CMainFrame::OnMediaPlay() {
  // The learner's play undoes a pause still waiting for the engine.
  DropPendingPause();
  StartProgressDisplay();
  if (m_pPlayer) m_pPlayer->MediaPlay();
  theApp.m_strPlayState = "OnPlay";
  theApp.m_strPlayStarted = "true";
  ShowPlayStatusText("播放中");
  StartWebEngineInBackground();
}

void CMainFrame::StartWebEngineInBackground() {
  if (std::exchange(m_bWebEngineStarting, true)) return;
  // A learner's next act after a lesson starts is a look-up. The web engine (its threads, its
  // GL context and its renderer process) takes up to seconds to start on a busy machine, so it
  // starts now, out of sight, with the page the dictionary pane shows first: the first look-up
  // finds it running. Not at start-up: a program that plays nothing keeps its memory. A moment
  // later than the play, so that the lesson's own opening goes first.
  QTimer::singleShot(kWebEngineStartDelayMs, this, [this] {
    if (m_wndDetailWordPane && m_wndDetailWordPane->m_wndWordOnlineView)
      m_wndDetailWordPane->m_wndWordOnlineView->PreloadWhenShown();
  });
}

void CMainFrame::OnMediaPause() {
  CQuillmereApp& a = theApp;
  // Paused first: the sentence counter then names the line at the pause, not the one the
  // reader last followed to.
  a.m_strPlayState = "OnPause";
  if (m_pPlayer && MediaStarting()) {
    PauseWhenPlaying();
  } else if (m_pPlayer) {
    a.m_nPausedTime = std::max(0, m_pPlayer->GetTime());
    m_pPlayer->MediaPause();
    // Where the lesson stands now, not where the last progress tick saw it.
    if (!a.m_strMediaFile.empty()) ShowPlayPosition(a.m_nPausedTime);
  }
  ShowPlayStatusText("暂停");
}

bool CMainFrame::MediaStarting() {
  const int state = m_pPlayer ? m_pPlayer->GetState() : kVlcNothingSpecial;
  if (state == kVlcOpening || state == kVlcBuffering) return true;
  // Stopped between two media: the play order restarting the lesson at its end (its lines read
  // or its file awaited, then the media opened), or a media opened whose engine has not begun.
  return (state == kVlcNothingSpecial || state == kVlcStopped) && (m_bPauseWhenPlaying || LessonStarting());
}

void CMainFrame::PauseWhenPlaying() {
  m_bPauseWhenPlaying = true;
  m_nPendingPauseTicks = 0;
  SetTimer(610, 50);
}

void CMainFrame::OnPendingPauseTick() {
  CQuillmereApp& a = theApp;
  const int state = m_pPlayer ? m_pPlayer->GetState() : kVlcError;
  // Played or stopped since: the pause no longer stands.
  bool done = !m_bPauseWhenPlaying || a.m_strPlayState != "OnPause";
  if (!done && state == kVlcPlaying) {
    a.m_nPausedTime = std::max(0, m_pPlayer->GetTime());
    m_pPlayer->MediaPause();
    if (!a.m_strMediaFile.empty()) ShowPlayPosition(a.m_nPausedTime);
    done = true;
  }
  if (done || state == kVlcPaused || state == kVlcEnded || state == kVlcError ||
      ++m_nPendingPauseTicks >= kPendingPauseTickLimit)
    DropPendingPause();
}

void CMainFrame::DropPendingPause() {
  m_bPauseWhenPlaying = false;
  KillTimer(610);
}

void CMainFrame::TogglePlayPause() {
  const int state = m_pPlayer ? m_pPlayer->GetState() : kVlcNothingSpecial;
  if (state == kVlcPlaying || (theApp.m_strPlayState == "OnPlay" && MediaStarting()))
    OnMediaPause();
  else if (state == kVlcPaused || m_bPauseWhenPlaying)
    OnMediaPlay();
}

void CMainFrame::OnMediaStop() {
  StopProgressDisplay();
  theApp.m_strPlayState = "OnStop";
  if (m_pPlayer) m_pPlayer->Stop();
  ShowPlayStatusText("停止");
  if (m_wndStatusBar) m_wndStatusBar->SetText(ID_STATUSBAR_PROGRESS_PANE, "00:00/00:00");
}

void CMainFrame::ReopenCurrentMedia() {
  CQuillmereApp& a = theApp;
  if (!m_pPlayer) return;
  // The engine starts every media at normal speed, and so does the rate menu.
  m_fRate = 1.0f;
  m_nRateStep = 0;
  CatchUpWithPlayedDownload();
  if (!m_pPlayer->OpenFile(a.ToUtf8Path(a.m_strMediaFile))) {
    // A file that has gone plays nothing: say so instead of reporting playback.
    a.PostUserMessageCode(1, "播放文件不存在！", 5);
    StopProgressDisplay();
    a.m_strPlayState = "OnStop";
    ShowPlayStatusText("停止");
    return;
  }
  m_pPlayer->Play();
  m_pPlayer->SetTime(std::max(0, a.m_nPausedTime));
  a.m_strPlayState = "OnPlay";
  ShowPlayStatusText("播放中");
  SetTimer(400, 200);
}

void CMainFrame::OnResetMediaPlayer() {
  if (m_pPlayer) m_pPlayer->Stop();
  KillTimer(1400);
  KillTimer(1500);
  if (theApp.m_bRestartAllowed && m_nDlActive == 0) SendCommandToDownloader("RestartOrvelSoftDownloader: ");
  ReopenCurrentMedia();
}

void CMainFrame::OnRestartAtCurrentTime() {
  if (m_pPlayer) theApp.m_nPausedTime = std::max(0, m_pPlayer->GetTime());
  ReopenCurrentMedia();
}

// ---------------------------------------------------------------------------------------
// Seeking, volume, rate, skip blank

bool CMainFrame::SeekTargetTime(long long lengthMs, int position, bool downloading, unsigned long long fileSize,
                                unsigned long long readyBytes, long long* targetMs) {
  using u128 = unsigned __int128;
  const unsigned long long length = static_cast<unsigned long long>(std::max(0LL, lengthMs));
  const unsigned p = static_cast<unsigned>(std::clamp(position, 0, 10000));
  const long long requested = static_cast<long long>(static_cast<u128>(length) * p / 10000);
  if (!downloading) {
    *targetMs = requested;
    return true;
  }
  // Products in 128 bits and no subtraction below zero: no size or count can wrap.
  const u128 target = static_cast<u128>(fileSize) * p / 10000;
  const u128 reserve = fileSize / 30;
  if (readyBytes > target + reserve) {
    *targetMs = requested;
    return true;
  }
  if (fileSize > 0 && readyBytes > reserve) {
    const u128 t = (static_cast<u128>(readyBytes) - reserve) * length / fileSize;
    *targetMs = static_cast<long long>(std::min<u128>(t, length));
    return true;
  }
  return false;
}

void CMainFrame::OnSeekSlider() {
  CQuillmereApp& a = theApp;
  if (a.m_nMediaLength < 1000) {
    ShowAlert(2, "当前状态不支持拖放！", 5);
    return;
  }
  const int p = m_pProgressSlider ? m_pProgressSlider->value() : 0;
  long long ms = 0;
  if (SeekTargetTime(a.m_nMediaLength, p, !a.m_strPlayingDownload.empty(), a.m_nDownloadFileSize, m_nReadyBytes,
                     &ms) &&
      m_pPlayer)
    m_pPlayer->SetTime(static_cast<int>(std::min<long long>(ms, INT32_MAX)));
}

void CMainFrame::ApplyVolume() {
  CQuillmereApp& a = theApp;
  a.m_nVolume = std::clamp(a.m_nVolume, 0, 100);
  if (m_pPlayer && m_pPlayer->Engine()) m_pPlayer->Engine()->SetVolume(a.m_nVolume);
  if (m_pSecondPlayer) m_pSecondPlayer->SetVolume(a.m_nVolume);
  if (m_pVolumeSlider) {
    m_pVolumeSlider->setValue(a.m_nVolume);
    m_pVolumeSlider->update();
  }
}

void CMainFrame::OnVolumeSlider() {
  CQuillmereApp& a = theApp;
  if (m_pVolumeSlider) a.m_nVolume = std::clamp(m_pVolumeSlider->value(), 0, 100);
  if (m_pPlayer && m_pPlayer->Engine()) m_pPlayer->Engine()->SetVolume(a.m_nVolume);
  if (m_pSecondPlayer) m_pSecondPlayer->SetVolume(a.m_nVolume);
}

bool CMainFrame::RateOfCommand(unsigned id, float* rate, int* step) {
  for (const RateItem& r : kRates)
    if (r.id == id) {
      *rate = r.rate;
      *step = r.step;
      return true;
    }
  return false;
}

void CMainFrame::OnMediaRate(unsigned id) {
  float rate = 1.0f;
  int step = 0;
  if (!RateOfCommand(id, &rate, &step)) return;
  m_fRate = rate;
  if (m_pPlayer && m_pPlayer->Engine()) m_pPlayer->Engine()->SetRate(rate);
  m_nRateStep = step;
}

void CMainFrame::OnUpdateMediaRate(platform::CmdUI& ui) {
  if (ui.id == ID_MEDIA_RATE) {
    ui.Enable(theApp.m_strPlayState == "OnPlay");
    return;
  }
  float rate = 1.0f;
  int step = 0;
  ui.Enable(true);
  ui.SetCheck(RateOfCommand(ui.id, &rate, &step) && step == m_nRateStep ? 1 : 0);
}

void CMainFrame::OnSkipBlank() {
  std::string& skip = theApp.m_strSkipBlank;
  skip = skip.size() > 1 ? std::string() : std::string("true");
}

void CMainFrame::OnUpdateSkipBlank(platform::CmdUI& ui) {
  const CQuillmereApp& a = theApp;
  if (!a.m_strPlayingDownload.empty() || a.m_bSubtitlesLoaded == 0) {
    ui.Enable(false);
    return;
  }
  ui.Enable(true);
  ui.SetCheck(a.m_strSkipBlank.size() > 1 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Update handlers and the commands without an interface element

void CMainFrame::OnUpdateMediaPlay(platform::CmdUI& ui) {
  const std::string& s = theApp.m_strPlayState;
  ui.Enable(!s.empty() && s != "OnPlay" && PlayEnabled());
}

void CMainFrame::OnUpdateMediaPause(platform::CmdUI& ui) {
  ui.Enable(theApp.m_strPlayState == "OnPlay" && PlayEnabled());
}

void CMainFrame::OnUpdateMediaStop(platform::CmdUI& ui) {
  ui.Enable(theApp.m_strPlayState == "OnPlay" && PlayEnabled());
}

void CMainFrame::OnUpdateResetMediaPlayer(platform::CmdUI& ui) { ui.Enable(theApp.m_strMediaFile.size() > 1); }

void CMainFrame::OnUpdateSeekSlider(platform::CmdUI& ui) {
  const CQuillmereApp& a = theApp;
  ui.Enable(a.m_strPlayState == "OnPlay" && a.m_strActiveViewClass == "CQuillmereView" && a.m_nMediaLength > 10000);
}

void CMainFrame::OnUpdateRestartAtCurrentTime(platform::CmdUI& ui) {
  ui.Enable(m_wndPlayerPaneDock && m_wndPlayerPaneDock->isVisible());
  ui.SetCheck(0);
}

void CMainFrame::OnGoToLine() {
  CQuillmereApp& a = theApp;
  std::optional<std::string> text = RibbonText(ID_GOTO_LINE);
  const long long line = text ? platform::ParseLeadingInt(*text) : 0;
  if (line < 1 || line > a.m_nLineCount) {
    a.PostUserMessage(platform::ReplaceAll("行数范围[1,maxline]", "maxline", std::to_string(a.m_nLineCount)), "error",
                      5000);
    return;
  }
  const size_t i = static_cast<size_t>(line - 1);
  if (i < a.m_aLines.size() && m_pPlayer) m_pPlayer->SetTime(std::max(0, a.m_aLines[i].starttime + a.m_nSubtitleOffset));
}

void CMainFrame::OnUpdateGoToLine(platform::CmdUI& ui) {
  const CQuillmereApp& a = theApp;
  ui.Enable(a.m_nLineCount > 1 && a.m_strPlayStarted == "true" && a.m_strActiveViewClass == "CQuillmereView");
}

// ---------------------------------------------------------------------------------------
// Downloader window and time text

void CMainFrame::OnDownloadInfo() { ShowDownloaderWindow(); }

// Starts the downloader when it is not running, then asks it to show its window.
void CMainFrame::ShowDownloaderWindow() { SendCommandToDownloader("ShowOrvelSoftDownloader: "); }

std::string CMainFrame::FormatPlayTime(long long milliseconds) {
  return theApp.FormatMinSec(static_cast<std::uint64_t>(std::max(0LL, milliseconds)));
}
