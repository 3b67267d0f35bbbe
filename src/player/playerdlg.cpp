/*
 * Runs the player window: a video surface, a control bar shown in full screen, and the mouse, key
 * and menu commands that drive playback. Most commands are not carried out here but posted as
 * keywords to the main frame, with their data left in theApp; seeking by ten seconds, muting and
 * subtitle files go straight to the engine wrapper m_player. Child widgets pass their events
 * through eventFilter, and event sends the window's own through the same code. One-second timers
 * hide the bar, watch the pointer and refresh labels while full screen lasts, and short one-shot
 * timers separate single from double clicks and tell the frame when to minimize or return.
 */
#include "player/playerdlg.h"

#include <QGuiApplication>
#include <QCursor>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "controls/bititem.h"
#include "core/quillmere.h"
#include "platform/window_messages.h"
#include "player/player_ids.h"
#include "player/player_images.h"

using namespace player_ids;

// ---------------------------------------------------------------------------------------
// CPlayerDlg

std::function<std::vector<std::string>(QWidget*, const std::string&)> CPlayerDlg::s_pickMediaFiles =
    [](QWidget* owner, const std::string& startFolder) {
      // A cancelled dialog gives an empty list, which OnOpenLocalMedia takes as "change nothing".
      // The function is a replaceable member, so another picker can stand in for the dialog.
      std::vector<std::string> files;
      const QStringList chosen = QFileDialog::getOpenFileNames(owner, QString(), QString::fromStdString(startFolder),
                                                               QStringLiteral("(*.*)"));
      for (const QString& f : chosen) files.push_back(f.toStdString());
      return files;
    };

// Builds all child widgets, then calls OnInitDialog, which uses the video surface, slider and
// buttons and so must come last.
CPlayerDlg::CPlayerDlg(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CPlayerDlg"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  // paintEvent fills the window black itself, so Qt's automatic background fill is not needed.
  setAutoFillBackground(false);

  // Must come before the buttons and slider items below ask for images by number.
  player::RegisterPlayerImages();
  m_staticVideo = new CVideoSurface(this);
  m_staticVideo->setObjectName(QStringLiteral("VideoSurface"));
  m_staticVideo->installEventFilter(this);
  m_sliderSeek = new CBitSlider(this);
  m_sliderSeek->setObjectName(QStringLiteral("SeekSlider"));
  m_staticStatus = new QWidget(this);
  m_staticStatus->setObjectName(QStringLiteral("StatusBand"));
  m_staticStatus->setAutoFillBackground(true);
  QPalette band = m_staticStatus->palette();
  band.setColor(QPalette::Window, QColor(24, 24, 28));
  m_staticStatus->setPalette(band);

  // One row per button: where to store the pointer, its control number, the two image numbers for
  // SetIcon, and the tooltip. An image number of 0 means no icon and a null tip means no tooltip.
  struct Spec {
    CButtonST** member;
    int id;
    unsigned in, out;
    const char* tip;
  };
  const Spec buttons[] = {
      {&m_btnPlayPause, IDC_BTN_PLAYPAUSE, 471, 473, "开始/暂停播放"},
      {&m_btnOpen, IDC_BTN_OPEN, 466, 467, "打开播放文件"},
      {&m_btnStop, IDC_BTN_STOP, 479, 480, "停止播放"},
      {&m_btnSpare, IDC_BTN_SPARE, 0, 0, nullptr},
      {&m_btnReset, IDC_BTN_RESET, 477, 478, "重置播放,有播放异常时使用"},
      {&m_btnMute, IDC_BTN_MUTE, 482, 483, "打开/关闭声音"},
      {&m_btnVolumeUp, IDC_BTN_VOLUME_UP, 459, 460, "增加音量"},
      {&m_btnVolumeDown, IDC_BTN_VOLUME_DOWN, 462, 463, "降低音量"},
      {&m_btnStatus, IDC_BTN_STATUS, 468, 468, "显示当前播放状态"},
      {&m_btnDownloadInfo, IDC_BTN_DOWNLOAD_INFO, 464, 464, "显示下载信息"},
      {&m_btnProgress, IDC_BTN_PROGRESS, 481, 481, "显示播放进度信息"},
      {&m_btnPrevious, IDC_BTN_PREVIOUS, 476, 475, "播放前一个媒体"},
      {&m_btnNext, IDC_BTN_NEXT, 470, 469, "播放后一个媒体"},
  };
  for (const Spec& s : buttons) {
    auto* b = new CButtonST(this);
    b->setObjectName(QStringLiteral("Button%1").arg(s.id));
    // Button() finds a button again through this property.
    b->setProperty("controlId", s.id);
    b->installEventFilter(this);
    *s.member = b;
    // The muted flag starts cleared to match the icon pair set here, 482 and 483, which is also
    // the pair OnMute sets when sound comes back.
    if (s.id == IDC_BTN_MUTE) theApp.m_bMuted = 0;
    if (s.in) b->SetIcon(s.in, s.out);
    // Dark buttons on the dark control band.
    b->SetColor(CButtonST::BTNST_COLOR_BK_IN, RGB(56, 58, 66), false);
    b->SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(24, 24, 28), false);
    b->SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, RGB(24, 24, 28), false);
    b->SetColor(CButtonST::BTNST_COLOR_FG_IN, RGB(255, 255, 255), false);
    b->SetColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(230, 230, 230), false);
    // The hover colour follows the background colour's low word when it is a valid offset.
    b->OffsetColor(CButtonST::BTNST_COLOR_BK_IN, static_cast<std::int16_t>(theApp.m_crBack & 0xFFFF), true);
    if (s.tip) b->SetTooltipText(s.tip, true);
    // The handler captures this copy; s refers to a table that is gone once the constructor
    // returns.
    int id = s.id;
    connect(b, &CButtonST::ClickedST, this, [this, id] { OnCommand(id); });
  }
  m_sliderSeek->installEventFilter(this);
  OnInitDialog();
}

CPlayerDlg::~CPlayerDlg() {
  // Timers stop before any widget is deleted, because OnTimer uses the slider and the buttons.
  KillAllTimers();
  // The slider borrows the strips: it goes first.
  delete m_sliderSeek;
  m_sliderSeek = nullptr;
  delete m_pThumbItem;
  delete m_pPlayedItem;
  delete m_pRestItem;
}

void CPlayerDlg::OnInitDialog() {
  m_player.SetHwnd(m_staticVideo);
  m_bDoubleClick = 0;
  SetupSlider();
  // The hide count-down, the pointer watch and the control bar's labels and seek serve the
  // full-screen window only: they start when it enters full screen (StartFullScreenWatch).
  m_nHideCountdown = 5;
  theApp.m_bFullScreen = 0;
  m_ptLastCursor = QPoint(0, 0);
  // The spare button is also left out of ControlBarWidgets, so showing the control bar does not
  // bring it back.
  m_btnSpare->hide();
  for (QWidget* w : ControlBarWidgets()) w->hide();
  m_staticVideo->setGeometry(0, 0, 500, 500);
}

// The slider runs from 0 to 10000, the same scale as theApp.m_nSeekPos, which OnTimer copies in
// both directions. Step sizes of 0 keep Qt's own key and page stepping from moving it. The three
// items stay owned by this window and are freed in the destructor after the slider.
void CPlayerDlg::SetupSlider() {
  m_pPlayedItem = new CBitItem(488);
  m_pRestItem = new CBitItem(489);
  m_pThumbItem = new CBitItem(491, 6, 12);
  m_sliderSeek->SetCursor(Qt::PointingHandCursor);
  m_sliderSeek->SetThumb(m_pThumbItem);
  m_sliderSeek->SetChannelBitmaps(m_pRestItem, m_pPlayedItem);
  m_sliderSeek->SetThumbOffset(0);
  m_sliderSeek->setRange(0, 10000);
  m_sliderSeek->setSingleStep(0);
  m_sliderSeek->setPageStep(0);
  m_sliderSeek->setValue(0);
}

// Returns null for a number that no button carries.
CButtonST* CPlayerDlg::Button(int id) const {
  for (CButtonST* b : {m_btnPlayPause, m_btnOpen, m_btnStop, m_btnSpare, m_btnReset, m_btnMute, m_btnVolumeUp,
                       m_btnVolumeDown, m_btnStatus, m_btnDownloadInfo, m_btnProgress, m_btnPrevious, m_btnNext})
    if (b && b->property("controlId").toInt() == id) return b;
  return nullptr;
}

// The order matters: ShowFullScreenControls raises the widgets in this sequence, so the status
// band must stand before the buttons that lie on it. The video surface is not part of the bar.
std::vector<QWidget*> CPlayerDlg::ControlBarWidgets() const {
  return {m_sliderSeek,   m_staticStatus,  m_btnOpen,    m_btnStop,    m_btnPlayPause, m_btnReset,
          m_btnMute,      m_btnVolumeUp,   m_btnVolumeDown, m_btnStatus, m_btnDownloadInfo, m_btnProgress,
          m_btnPrevious,  m_btnNext};
}

// A height set in theApp wins over the real screen; 768 is the last resort when Qt reports no
// screen. The click and pointer zones near the bottom edge are measured from this value.
int CPlayerDlg::ScreenHeight() const {
  if (theApp.m_nScreenCy > 0) return theApp.m_nScreenCy;
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 768;
}

void CPlayerDlg::Place(QWidget* w, int x, int y, int cx, int cy) {
  w->setGeometry(x, y, cx, cy);
  w->show();
  w->update();
}

// ---- Posting to the frame ----

void CPlayerDlg::PostCommand(const std::string& keyword) {
  // Keeps the last keyword posted; when two commands follow each other, the second replaces the
  // first here. An explicit command target takes precedence over the main window.
  m_strCommand = keyword;
  QObject* target = m_pCommandTarget ? m_pCommandTarget : static_cast<QObject*>(theApp.m_pMainWnd);
  platform::PostWindowMessage(target, WM_FRAME_COMMAND, keyword, keyword);
}

// Serves the space key and the delayed single click, while the play button goes through
// OnPlayPause. States outside those tested, such as an ended or failed medium, post nothing.
void CPlayerDlg::PostPlayPauseToggle() {
  // The engine's own state decides, not the frame's play-state text; only while the engine
  // is on its way to playing (the lesson restarting at its end) does the frame's "playing"
  // make the click a pause, which the frame then keeps until the engine plays.
  const int state = m_player.GetState();
  const bool starting = state == kVlcNothingSpecial || state == kVlcOpening || state == kVlcBuffering ||
                        state == kVlcStopped;
  if (state == kVlcPlaying || (starting && theApp.m_strPlayState == "OnPlay"))
    PostCommand("OrvelSoftPlayerPause:");
  else if (state == kVlcPaused)
    PostCommand("OrvelSoftPlayerPlay:");
}

void CPlayerDlg::PostControlsVisible() {
  QObject* target = m_pCommandTarget ? m_pCommandTarget : static_cast<QObject*>(theApp.m_pMainWnd);
  platform::PostWindowMessage(target, WM_PLAYER_CONTROLS);
}

// ---- Called by the frame ----

bool CPlayerDlg::OpenMedia(const std::string& utf8Path) {
  // Restarts the hide count-down, so the bar is not taken away right after a new medium opens.
  m_nHideCountdown = 5;
  bool opened = m_player.OpenMedia(utf8Path);
  theApp.m_nAssSerial = 0;
  if (!opened) theApp.PostUserMessageCode(1, "播放文件不存在！", 5);
  return opened;
}

// Gives the video the whole window, then hides the bar. It leaves theApp.m_bControlsVisible as it
// is; that flag is changed by the timers.
void CPlayerDlg::HideControls() {
  if (m_bFullScreenMode)
    m_staticVideo->setGeometry(0, 0, width(), height());
  else
    m_staticVideo->setGeometry(0, 0, m_nClientCx, m_nClientCy);
  for (QWidget* w : ControlBarWidgets()) w->hide();
}

// Lays the bar out along the bottom 65 pixels: slider 15, band 50. On a 1920 x 1080 screen the
// video is 1015 high, the slider starts at y 1015 and the band at 1030; the transport buttons
// follow each other in steps of 32 around the centre, from Open at x 832 to Mute at 1024. When
// docked it does nothing.
void CPlayerDlg::ShowFullScreenControls() {
  if (!m_bFullScreenMode) return;
  const int W = width(), H = height(), c = W / 2;
  Place(m_staticVideo, 0, 0, W, H - 65);
  Place(m_sliderSeek, 0, H - 65, W, 15);
  // Player keys still work with the focus here, as the slider's events pass through eventFilter
  // first.
  m_sliderSeek->setFocus();
  Place(m_staticStatus, 0, H - 50, W, 50);
  Place(m_btnStatus, 10, H - 46, 100, 32);
  Place(m_btnOpen, c - 128, H - 46, 32, 32);
  Place(m_btnStop, c - 96, H - 46, 32, 32);
  Place(m_btnPrevious, c - 64, H - 46, 32, 32);
  Place(m_btnPlayPause, c - 32, H - 46, 32, 32);
  Place(m_btnNext, c, H - 46, 32, 32);
  Place(m_btnReset, c + 32, H - 46, 32, 32);
  Place(m_btnMute, c + 64, H - 46, 32, 32);
  Place(m_btnVolumeUp, c + 96, H - 46, 16, 16);
  Place(m_btnVolumeDown, c + 96, H - 30, 16, 16);
  Place(m_btnProgress, W - 135, H - 46, 125, 32);
  Place(m_btnDownloadInfo, W - 375, H - 46, 240, 32);
  // The band and the buttons are siblings that overlap, so stacking order decides what is seen.
  for (QWidget* w : ControlBarWidgets()) w->raise();
}

void CPlayerDlg::OnPlayPrevious() { PostCommand("OrvelSoftPlayerPlayPre:"); }
void CPlayerDlg::OnPlayNext() { PostCommand("OrvelSoftPlayerPlayNext:"); }

// Engine times are in milliseconds; 10000 is ten seconds.
void CPlayerDlg::OnForward10s() { m_player.SetTime(m_player.GetTime() + 10000); }

// The engine wrapper keeps a seek at or after the start.
void CPlayerDlg::OnBackward10s() { m_player.SetTime(m_player.GetTime() - 10000); }

// The path is converted to UTF-8 for the engine, and the mode number records which of the three
// subtitle files was chosen.
void CPlayerDlg::LoadOverlay(const std::string& path, int mode) {
  m_player.SetSubtitleFile(theApp.ToUtf8Path(path));
  theApp.m_nSubtitleMode = mode;
}

void CPlayerDlg::OnSubtitleBilingual() { LoadOverlay(theApp.m_strAssFileBoth, 25); }
void CPlayerDlg::OnSubtitleForeign() { LoadOverlay(theApp.m_strAssFileEng, 26); }
void CPlayerDlg::OnSubtitleChinese() { LoadOverlay(theApp.m_strAssFileChn, 27); }

// ---- Full screen ----

void CPlayerDlg::EnterFullScreen() {
  if (m_bFullScreenMode) return;
  if (theApp.m_bMiniMode) theApp.m_strWindowState = "Normal";
  theApp.m_bTopmost = 0;
  // A leave's step still due would show the frame for a moment, until this step hides it.
  KillTimer(TIMER_LEFT_FULLSCREEN);
  // The frame is minimized by this timer's step half a second later, after the window has left it.
  SetTimer(TIMER_ENTERED_FULLSCREEN, 500);
  // Set before the geometry changes, because resizeEvent looks at this flag to choose between the
  // full-screen and the docked layout.
  m_bFullScreenMode = true;
  theApp.m_bFullScreen = 1;
  // Parent and docked rectangle have to be saved before setParent and setGeometry below overwrite
  // them; LeaveFullScreen restores from them.
  m_pOldParent = parentWidget();
  m_rcDocked = geometry();
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  // The window itself becomes top-level: its native video surface moves along with it, so
  // the engine's output window survives.
  setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
  if (s) setGeometry(s->geometry());
  showFullScreen();
  raise();
  activateWindow();
  setFocus();
  StartFullScreenWatch();
  emit FullScreenChanged(true);
}

// Call it after m_bFullScreenMode is set: the immediate labels tick stops its own timer when the
// window is not in full screen. Timers still running from an earlier visit are left alone rather
// than restarted.
void CPlayerDlg::StartFullScreenWatch() {
  for (int id : {TIMER_HIDE_COUNTDOWN, TIMER_CURSOR_WATCH, TIMER_LABELS_AND_SEEK})
    if (!IsTimerRunning(id)) SetLifeTimer(id, 1000);
  // The bar's labels show what stands now, not at the first tick.
  OnTimer(TIMER_LABELS_AND_SEEK);
}

bool CPlayerDlg::FullScreenWatchIdle() const {
  // Back in the pane with the pointer and the bar shown, nothing is left to count or watch:
  // a pointer hidden in full screen still comes back with the first move.
  return !m_bFullScreenMode && theApp.m_bControlsVisible != 0;
}

void CPlayerDlg::LeaveFullScreen() {
  if (!m_bFullScreenMode) return;
  theApp.m_bFullScreen = 0;
  // Cleared before the window is resized, so that resizeEvent uses the docked layout on the way
  // back.
  m_bFullScreenMode = false;
  showNormal();
  setParent(m_pOldParent, Qt::Widget);
  setGeometry(m_rcDocked);
  // Qt hides a widget when its parent changes, so it must be shown again explicitly.
  show();
  // An enter's step still due would hide the frame, and with it the player back in its pane,
  // until this step shows it again.
  KillTimer(TIMER_ENTERED_FULLSCREEN);
  SetTimer(TIMER_LEFT_FULLSCREEN, 500);
  emit FullScreenChanged(false);
}

void CPlayerDlg::ToggleFullScreen() {
  if (m_bFullScreenMode)
    LeaveFullScreen();
  else
    EnterFullScreen();
}

// ---- Commands ----

bool CPlayerDlg::MediaSet() const { return theApp.m_strMediaFile.size() > 1; }

// Ready when nothing is being played from a download, or when the buffering flag is set.
// QueryCommandState uses it to enable the playback entries.
bool CPlayerDlg::DownloadReady() const {
  return theApp.m_bNetBuffering != 0 || theApp.m_strPlayingDownload.empty();
}

// Buttons and menu entries share handlers. Play and Pause both lead to OnPlayPause, which picks
// the action from the current play state, so neither number forces a direction. Numbers without a
// case are ignored.
void CPlayerDlg::OnCommand(int id) {
  switch (id) {
    case IDC_BTN_OPEN:
    case ID_PLAYER_OPEN:
    case ID_PLAYER_OPEN_LOCAL: OnOpenLocalMedia(); break;
    case ID_PLAYER_OPEN_URL: OnOpenNetMedia(); break;
    case IDC_BTN_PLAYPAUSE:
    case ID_PLAYER_PLAY:
    case ID_PLAYER_PAUSE: OnPlayPause(); break;
    case IDC_BTN_STOP:
    case ID_PLAYER_STOP: OnStop(); break;
    case IDC_BTN_RESET:
    case ID_PLAYER_RESET: OnReset(); break;
    case IDC_BTN_PREVIOUS:
    case ID_PLAYER_PREVIOUS: OnPlayPrevious(); break;
    case IDC_BTN_NEXT:
    case ID_PLAYER_NEXT: OnPlayNext(); break;
    case ID_PLAYER_FORWARD10: OnForward10s(); break;
    case ID_PLAYER_BACKWARD10: OnBackward10s(); break;
    case IDC_BTN_MUTE: OnMute(); break;
    case IDC_BTN_VOLUME_UP: OnVolumeUp(); break;
    case IDC_BTN_VOLUME_DOWN: OnVolumeDown(); break;
    case ID_PLAYER_ORDER_SEQUENTIAL: OnPlayOrder(1); break;
    case ID_PLAYER_ORDER_RANDOM: OnPlayOrder(2); break;
    case ID_PLAYER_ORDER_REPEAT: OnPlayOrder(3); break;
    case ID_PLAYER_MINI_MODE: OnMiniMode(); break;
    case IDC_BTN_DOWNLOAD_INFO:
    case ID_PLAYER_OPEN_DOWNLOADER: OnOpenDownloader(); break;
    case ID_PLAYER_SUBTITLE_BOTH: OnSubtitleBilingual(); break;
    case ID_PLAYER_SUBTITLE_FOREIGN: OnSubtitleForeign(); break;
    case ID_PLAYER_SUBTITLE_CHINESE: OnSubtitleChinese(); break;
    default: break;
  }
}

// Computes the enabled and checked marks for a menu entry from the frame's play-state text. With a
// medium set, ready and in "OnPause", for example, Play is enabled, while Pause is disabled but
// checked. Entries without a case keep the defaults of CommandState.
CPlayerDlg::CommandState CPlayerDlg::QueryCommandState(int id) const {
  const std::string& s = theApp.m_strPlayState;
  bool media = MediaSet(), ready = DownloadReady();
  CommandState st;
  switch (id) {
    case ID_PLAYER_OPEN_URL: st.enabled = !m_bFullScreenMode; break;
    case ID_PLAYER_PLAY:
      st.enabled = s != "OnPlay" && s != "OnBuffering" && media && ready;
      st.checked = s == "OnPlay";
      break;
    case ID_PLAYER_PAUSE:
      st.enabled = s == "OnPlay" && media && ready;
      st.checked = s == "OnPause";
      break;
    case ID_PLAYER_STOP:
      st.enabled = (s == "OnPlay" || s == "OnPause") && media && ready;
      st.checked = s == "OnStop";
      break;
    case ID_PLAYER_RESET:
    case ID_PLAYER_PREVIOUS:
    case ID_PLAYER_NEXT: st.enabled = s != "OnBuffering" && media && ready; break;
    case ID_PLAYER_FORWARD10:
    case ID_PLAYER_BACKWARD10: st.enabled = s == "OnPlay"; break;
    case ID_PLAYER_ORDER_SEQUENTIAL: st.checked = theApp.m_nPlayOrder == 1; break;
    case ID_PLAYER_ORDER_RANDOM: st.checked = theApp.m_nPlayOrder == 2; break;
    case ID_PLAYER_ORDER_REPEAT: st.checked = theApp.m_nPlayOrder == 3; break;
    case ID_PLAYER_MINI_MODE:
      st.enabled = !m_bFullScreenMode;
      st.checked = theApp.m_bMiniMode != 0;
      break;
    default: break;
  }
  return st;
}

// Decides from the frame's state text, unlike PostPlayPauseToggle, and swaps the icon at once
// without waiting for the frame. Other states, such as "OnBuffering", are ignored.
void CPlayerDlg::OnPlayPause() {
  const std::string& s = theApp.m_strPlayState;
  if (s == "OnPlay") {
    PostCommand("OrvelSoftPlayerPause:");
    m_btnPlayPause->SetIcon(473, 471);
  } else if (s == "OnPause" || s == "OnStop") {
    PostCommand("OrvelSoftPlayerPlay:");
    m_btnPlayPause->SetIcon(471, 473);
  }
}

void CPlayerDlg::OnStop() {
  if (theApp.m_strPlayState != "OnStop") PostCommand("OrvelSoftPlayerStop:");
}

void CPlayerDlg::OnReset() {
  if (MediaSet()) PostCommand("OrvelSoftPlayerReset:");
}

// Muting sets the engine to 0 but leaves theApp.m_nVolume untouched, which is how the former level
// can be restored.
void CPlayerDlg::OnMute() {
  theApp.m_bMuted = theApp.m_bMuted ? 0 : 1;
  if (theApp.m_bMuted) {
    m_btnMute->SetIcon(483, 482);
    m_player.SetVolume(0);
  } else {
    m_btnMute->SetIcon(482, 483);
    m_player.SetVolume(theApp.m_nVolume);
  }
}

void CPlayerDlg::OnVolumeUp() {
  // One volume range everywhere: 0..100, as the status-bar slider shows it.
  if (theApp.m_nVolume < 100) {
    // Clamped to the top of the range: 95 becomes 100, not 105. The frame is told to apply the new
    // value; at 100 nothing is posted.
    theApp.m_nVolume = std::min(100, theApp.m_nVolume + 10);
    PostCommand("OrvelSoftPlayerSetVolume:");
  }
}

void CPlayerDlg::OnVolumeDown() {
  if (theApp.m_nVolume > 0) {
    // The same clamp at the lower end: 5 becomes 0.
    theApp.m_nVolume = std::max(0, theApp.m_nVolume - 10);
    PostCommand("OrvelSoftPlayerSetVolume:");
  }
}

void CPlayerDlg::OnOpenLocalMedia() {
  std::vector<std::string> chosen = s_pickMediaFiles ? s_pickMediaFiles(this, theApp.m_strCacheDir)
                                                     : std::vector<std::string>{};
  // A cancelled dialog leaves the current local playlist as it was.
  if (chosen.empty()) return;
  // Kept apart from the shared playlist until it is known to hold something, so a choice without
  // playable files leaves the current list alone.
  StringArray playlist;
  for (const std::string& path : chosen) {
    int kind = theApp.GetMediaKind(path);
    // Kinds 1 and 2 are accepted; every other file is dropped silently and the order of the rest
    // is kept.
    if (kind == 1 || kind == 2) playlist.push_back(path);
  }
  if (playlist.empty()) return;
  theApp.m_arrLocalPlaylist = playlist;
  // List and index are both in place before the commands are posted, since the keywords carry no
  // data of their own.
  theApp.m_nLocalPlayIndex = -1;
  PostCommand("OrvelSoftPlayerPlayLocalFile:");
  PostCommand("SelectFirstPlayLocalPlaylistFile:");
}

void CPlayerDlg::OnOpenNetMedia() { theApp.m_strNetPlayMailbox = "OnOpenNetmedia:"; }

void CPlayerDlg::OnPlayOrder(int order) { theApp.m_nPlayOrder = order; }

// The flag is switched first, and the keyword then tells the frame which way it went. Entering
// mini mode also drops the topmost flag.
void CPlayerDlg::OnMiniMode() {
  theApp.m_bMiniMode = theApp.m_bMiniMode ? 0 : 1;
  if (theApp.m_bMiniMode) {
    theApp.m_bTopmost = 0;
    PostCommand("OrvelSoftPlayerSetMiniStytle:");
  } else {
    PostCommand("OrvelSoftPlayerCancelMiniStytle:");
  }
}

void CPlayerDlg::OnOpenDownloader() { PostCommand("OpenDownloaderWndFromPlayer:"); }

// ---- Mouse and keys ----

bool CPlayerDlg::ClickAllowed(const QPoint& globalPos) const {
  // Clicks in the bottom 110 pixels of the screen are refused, as is any click without a medium.
  // With a height of 1080, y 969 passes (111 left) and y 970 does not (110 left).
  return ScreenHeight() - globalPos.y() > 110 && MediaSet();
}

void CPlayerDlg::OnVideoLeftDown(const QPoint& globalPos) {
  // Play or pause waits half a second, which gives a second click time to turn the pair into a
  // double click.
  if (ClickAllowed(globalPos)) SetTimer(TIMER_SINGLE_CLICK, 500);
}

// Qt delivers the second press as a double-click event, so the first press has already started the
// single-click timer. Stopping that timer keeps the pair from also pausing playback, and the flag
// makes OnTimer ignore a single click that comes due within the next second.
void CPlayerDlg::OnVideoDoubleClick(const QPoint& globalPos) {
  if (theApp.m_nAlertSeconds > 0) theApp.m_nAlertSeconds = 0;
  m_bDoubleClick = 1;
  // The flag always runs out, so a refused double click cannot leave single clicks dead.
  SetTimer(TIMER_DOUBLE_CLICK, 1000);
  if (!ClickAllowed(globalPos)) return;
  KillTimer(TIMER_SINGLE_CLICK);
  ToggleFullScreen();
  HideControls();
}

// Both track lists are rebuilt before the menu callback runs, so a menu filled from them shows the
// tracks of the current medium.
void CPlayerDlg::OnRightButtonUp(const QPoint& globalPos) {
  m_ptCursor = globalPos;
  m_player.BuildSubtitleTrackList();
  m_player.BuildAudioTrackList();
  if (m_onContextMenu) m_onContextMenu(globalPos);
}

void CPlayerDlg::OnMouseMoved(const QPoint& globalPos) {
  m_ptCursor = globalPos;
  // On a screen 1080 high the bar appears from y 981 downwards, where fewer than 100 pixels are
  // left.
  if (ScreenHeight() - globalPos.y() < 100 && m_bFullScreenMode) ShowFullScreenControls();
}

// Returns true for the player's keys even when they have no effect, such as an arrow while paused
// or Escape when docked, so that they are not passed on to another widget.
bool CPlayerDlg::HandleKey(int key) {
  switch (key) {
    case Qt::Key_Space:
      PostPlayPauseToggle();
      return true;
    case Qt::Key_Right:
      if (m_player.GetState() == kVlcPlaying) OnForward10s();
      return true;
    case Qt::Key_Left:
      if (m_player.GetState() == kVlcPlaying) OnBackward10s();
      return true;
    case Qt::Key_Escape:
      if (m_bFullScreenMode) {
        LeaveFullScreen();
        HideControls();
      }
      return true;
    default: return false;
  }
}

// Tells whether a key belongs to the player given the focused widget, which must be this window or
// one inside it; a null focus gives false. Escape is not among these keys.
bool CPlayerDlg::TakesKey(const QWidget* focus, int key) const {
  if (key != Qt::Key_Space && key != Qt::Key_Left && key != Qt::Key_Right) return false;
  return focus && (focus == this || isAncestorOf(focus));
}

static bool IsPlayerKey(int key) {
  return key == Qt::Key_Space || key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Escape;
}

// Handles events of the video surface, the slider and the buttons before they see them; true means
// consumed. Left clicks count on the video surface alone, so buttons and slider keep their own,
// while a right-button release is taken from any watched widget.
bool CPlayerDlg::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::ShortcutOverride: {
      // These keys belong to the player while it has the focus: no shortcut elsewhere
      // acts on them a second time.
      auto* k = static_cast<QKeyEvent*>(e);
      if (IsPlayerKey(k->key()) && k->modifiers() == Qt::NoModifier) {
        e->accept();
        return true;
      }
      break;
    }
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->modifiers() == Qt::NoModifier && HandleKey(k->key())) {
        e->accept();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress:
      if (watched == m_staticVideo) {
        auto* m = static_cast<QMouseEvent*>(e);
        setFocus();
        if (m->button() == Qt::LeftButton) OnVideoLeftDown(m->globalPosition().toPoint());
        return true;
      }
      break;
    case QEvent::MouseButtonDblClick:
      if (watched == m_staticVideo) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton) OnVideoDoubleClick(m->globalPosition().toPoint());
        return true;
      }
      break;
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::RightButton) {
        OnRightButtonUp(m->globalPosition().toPoint());
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      // Not consumed, so the slider can still be dragged and the buttons still get their hover
      // events.
      OnMouseMoved(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, e);
}

// Passes the window's own events through eventFilter with itself as the watched object. The press
// needs separate handling because the filter accepts presses from the video surface alone.
bool CPlayerDlg::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      if (eventFilter(this, e)) return true;
      break;
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) OnVideoLeftDown(m->globalPosition().toPoint());
      break;
    }
    default: break;
  }
  return QWidget::event(e);
}

void CPlayerDlg::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_nClientCx = width();
  m_nClientCy = height();
  // In full screen the control bar decides; docked, the video fills the window (coming back
  // from full screen it kept the screen's size and showed a corner of the picture).
  if (m_bFullScreenMode)
    HideControls();
  else
    m_staticVideo->setGeometry(0, 0, m_nClientCx, m_nClientCy);
}

void CPlayerDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

// ---- Timers ----

void CPlayerDlg::OnTimer(int id) {
  switch (id) {
    case TIMER_SINGLE_CLICK:
      KillTimer(TIMER_SINGLE_CLICK);
      if (!m_bDoubleClick) PostPlayPauseToggle();
      break;
    case TIMER_DOUBLE_CLICK:
      KillTimer(TIMER_DOUBLE_CLICK);
      m_bDoubleClick = 0;
      break;
    case TIMER_HIDE_COUNTDOWN:
      if (FullScreenWatchIdle()) KillTimer(TIMER_HIDE_COUNTDOWN);
      // Starting from 5, the sixth tick reaches -1 and hides the bar, about six seconds without a
      // reset. The counter then goes back to 5 whether or not anything was hidden.
      --m_nHideCountdown;
      if (m_nHideCountdown < 0 && theApp.m_bControlsVisible == 1 && m_bFullScreenMode) {
        theApp.m_bControlsVisible = 0;
        PostControlsVisible();
      }
      if (m_nHideCountdown < 0) m_nHideCountdown = 5;
      break;
    case TIMER_CURSOR_WATCH: {
      // Outside full screen, with the control bar shown, a moving pointer changes nothing
      // here; asking where it is would cost a round trip to the X server every second of
      // the program's life. The watch starts afresh in full screen.
      if (FullScreenWatchIdle()) {
        m_ptLastCursor = QPoint(0, 0);
        KillTimer(TIMER_CURSOR_WATCH);
        break;
      }
      m_ptCursor = QCursor::pos();
      QPoint d = m_ptCursor - m_ptLastCursor;
      bool moved = std::abs(d.x()) >= 10 || std::abs(d.y()) >= 10;
      // A move counts from 10 pixels on either axis, so slight jitter does not bring the bar back.
      // The first tick after a reset finds the last position at 0,0 and just records where the
      // pointer is.
      if (moved && m_ptLastCursor.x() > 0 && (theApp.m_bControlsVisible == 0 || m_nHideCountdown < 0)) {
        theApp.m_bControlsVisible = 1;
        PostControlsVisible();
        m_nHideCountdown = 5;
      }
      m_ptLastCursor = m_ptCursor;
      // A pointer resting on the control bar keeps restarting the count-down, so the bar stays
      // while it is in use.
      if (ScreenHeight() - m_ptCursor.y() < 100 && m_bFullScreenMode) m_nHideCountdown = 5;
      break;
    }
    case TIMER_LABELS_AND_SEEK:
      m_btnProgress->setText(QString::fromStdString(theApp.m_strProgressText));
      m_btnDownloadInfo->setText(QString::fromStdString(theApp.m_strDownloadText));
      // A pending seek is served first; otherwise the branch below would overwrite the user's
      // slider position with the old playing position. Without a request the slider follows
      // playback, except while it is being dragged.
      if (theApp.m_nSeekRequest > 0) {
        theApp.m_nSeekPos = m_sliderSeek->value();
        PostCommand("OrvelSoftPlayerPlayProgress:");
        theApp.m_nSeekRequest = 0;
      } else if (!m_sliderSeek->isSliderDown()) {
        m_sliderSeek->setValue(theApp.m_nSeekPos);
      }
      m_btnStatus->setText(QString::fromStdString(theApp.m_strPlayStatusText));
      for (CButtonST* b : {m_btnOpen, m_btnStop, m_btnPrevious, m_btnPlayPause, m_btnNext, m_btnReset, m_btnMute,
                           m_btnVolumeUp, m_btnVolumeDown})
        b->setText(QString());
      // The bar and its slider show in full screen only; a seek given there was handed on.
      if (!m_bFullScreenMode) KillTimer(TIMER_LABELS_AND_SEEK);
      break;
    case TIMER_ENTERED_FULLSCREEN:
      KillTimer(TIMER_ENTERED_FULLSCREEN);
      PostCommand("MainFrameMiniMize:");
      break;
    case TIMER_LEFT_FULLSCREEN:
      // Runs half a second after leaving full screen: the player is shown again and the frame is
      // told to come back from its minimized state.
      KillTimer(TIMER_LEFT_FULLSCREEN);
      m_nHideCountdown = 5;
      show();
      m_staticVideo->show();
      PostCommand("MainFrameMormalMize:");
      break;
    default: break;
  }
}
