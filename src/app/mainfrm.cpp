#include "app/mainfrm.h"
#include "app/pane_geometry.h"
#include "net/updatedlg.h"
#include "platform/hosts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QStackedLayout>
#include <QStyleFactory>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <filesystem>

#include "app/frame_hosts.h"
#include "app/mycaptionbar.h"
#include "app/popups.h"
#include "controls/colorref.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "core/quillmeredoc.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/dormantviews.h"
#include "dictionary/wordmanagementview.h"
#include "library/myhtmlview.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "net/updateformview.h"
#include "platform/command_ui_clock.h"
#include "platform/icons.h"
#include "platform/paths.h"
#include "platform/ribbon.h"
#include "platform/shell.h"
#include "platform/statusbar.h"
#include "platform/text_codec.h"
#include "practice/speechformview.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/line_table.h"
#include "subtitles/quillmereview.h"
#include "subtitles/showchndlg.h"

namespace {

constexpr COLORREF kLookText = 0x00F0FBFF;  // cream
constexpr COLORREF kLookBack = 0x00535353;  // dark grey
constexpr int kSmallestFontSize = 12;
constexpr int kLargestFontSize = 50;
constexpr int kDefaultFontSize = 16;
constexpr const char* kDefaultFontName = "Arial";
constexpr int kUiDataLines = 16;  // a shorter UI.data is ignored

// One look of the frame: the application palette, the ribbon's colours and the status bar.
struct Look {
  QColor window, base, text, button, highlight, highlightText;
  platform::RibbonColors ribbon;
  QColor statusBack, statusText;
};

Look MakeLook(unsigned id) {
  Look l;
  l.base = Qt::white;
  l.text = QColor("#1e1e1e");
  l.highlightText = Qt::white;
  platform::RibbonColors& r = l.ribbon;
  auto light = [&](const char* strip, const char* tabText, const char* top, const char* bottom, const char* border,
                   const char* caption, const char* window, const char* highlight, const char* status) {
    r.tabStrip = QColor(strip);
    r.tabText = QColor(tabText);
    r.tabSelectedText = QColor(tabText);
    r.bodyTop = QColor(top);
    r.bodyBottom = QColor(bottom);
    r.border = QColor(border);
    r.panelSeparator = QColor(border).lighter(115);
    r.panelCaption = QColor(caption);
    l.window = QColor(window);
    l.button = QColor(top);
    l.highlight = QColor(highlight);
    l.statusBack = QColor(status);
    l.statusText = QColor("#1e1e1e");
  };
  switch (id) {
    case 205:  // classic grey
      light("#d4d0c8", "#000000", "#d4d0c8", "#d4d0c8", "#808080", "#000000", "#d4d0c8", "#0a246a", "#d4d0c8");
      r.hover = QColor("#e8e6e1"), r.hoverBorder = QColor("#808080"), r.pressed = QColor("#bdb9b0");
      r.appButtonTop = QColor("#0a246a"), r.appButtonBottom = QColor("#0a246a");
      break;
    case 206:  // OfficeXP
      light("#dbd8d1", "#000000", "#f9f8f7", "#ebe9e4", "#a7a6aa", "#444444", "#ebe9e4", "#316ac5", "#ebe9e4");
      r.hover = QColor("#c1d2ee"), r.hoverBorder = QColor("#316ac5"), r.pressed = QColor("#98b5e2");
      r.appButtonTop = QColor("#4a80d6"), r.appButtonBottom = QColor("#2a5bb0");
      break;
    case 207:  // Windows XP
      light("#ece9d8", "#000000", "#fbfaf5", "#ece9d8", "#aca899", "#444444", "#ece9d8", "#316ac5", "#ece9d8");
      r.appButtonTop = QColor("#3d95ff"), r.appButtonBottom = QColor("#0a54d8");
      break;
    case 208:  // Office 2003
      light("#9ebef5", "#0b2f6b", "#e3efff", "#c3daf9", "#6f9ddf", "#15428b", "#c3daf9", "#316ac5", "#c3daf9");
      r.tabSelectedText = QColor("#15428b");
      break;
    case 209:  // VS2005
      light("#f5f4ea", "#000000", "#fcfcfa", "#ece9d8", "#aca899", "#444444", "#ece9d8", "#316ac5", "#ece9d8");
      break;
    case 210:  // Gray
      light("#c9ced6", "#1e1e1e", "#f3f4f6", "#dcdfe4", "#a0a7b1", "#4a525a", "#dcdfe4", "#5a7ba8", "#dcdfe4");
      r.appButtonTop = QColor("#6d7b8d"), r.appButtonBottom = QColor("#495565");
      break;
    case 215:  // Office 2007 blue
      light("#bfdbff", "#15428b", "#eaf3ff", "#c7dcf7", "#8db2e3", "#3e6aaa", "#bfdbff", "#3d7bd9", "#c7dcf7");
      break;
    case 217:  // Office 2007 silver
      light("#d6dbe3", "#2c2c2c", "#f5f6f8", "#dde1e7", "#a8aeb7", "#4c535c", "#dfe2e8", "#5a7ba8", "#dde1e7");
      r.appButtonTop = QColor("#7f8ea3"), r.appButtonBottom = QColor("#55657a");
      break;
    case 218:  // Office 2007 aqua
      light("#c4e2ec", "#1b4f63", "#eef8fb", "#cbe5ee", "#86bccd", "#2c6a80", "#d2e7ee", "#2f8fb0", "#cbe5ee");
      r.appButtonTop = QColor("#3fb0d0"), r.appButtonBottom = QColor("#1f7a99");
      break;
    case 219:  // Windows 7
      light("#dfe9f5", "#1e395b", "#ffffff", "#e9eef6", "#b6c4d8", "#3e5a7c", "#f0f0f0", "#3399ff", "#e9eef6");
      break;
    default:  // 216 and anything unknown: Office 2007 black
      light("#2b2b2b", "#f0f0f0", "#f2f3f5", "#d3d7dc", "#8e959d", "#3c4248", "#535353", "#e8a33d", "#3a3a3a");
      r.tabSelectedText = QColor("#1e1e1e");
      l.statusText = QColor("#f0f0f0");
      l.highlightText = QColor("#1e1e1e");
      r.appButtonTop = QColor("#4f9ae6"), r.appButtonBottom = QColor("#1c5aa6");
      break;
  }
  return l;
}

void ApplyLook(const Look& l, platform::RibbonBar* ribbon, platform::StatusBar* status) {
  static bool styled = false;
  if (!styled) {
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    styled = true;
  }
  QPalette p;
  p.setColor(QPalette::Window, l.window);
  p.setColor(QPalette::WindowText, l.window.lightness() < 128 ? QColor("#f0f0f0") : l.text);
  p.setColor(QPalette::Base, l.base);
  p.setColor(QPalette::AlternateBase, l.base.darker(104));
  p.setColor(QPalette::Text, l.text);
  p.setColor(QPalette::Button, l.button);
  p.setColor(QPalette::ButtonText, l.text);
  p.setColor(QPalette::Highlight, l.highlight);
  p.setColor(QPalette::HighlightedText, l.highlightText);
  p.setColor(QPalette::ToolTipBase, QColor("#fffbe6"));
  p.setColor(QPalette::ToolTipText, QColor("#1e1e1e"));
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
    p.setColor(QPalette::Disabled, role, QColor("#8a8a8a"));
  p.setColor(QPalette::Disabled, QPalette::Base, l.base.darker(106));
  QApplication::setPalette(p);
  if (ribbon) ribbon->SetColors(l.ribbon);
  if (QWidget* frame = ribbon ? ribbon->window() : nullptr) {
    // A new style sheet re-polishes every child of the frame, and widgets with colours of
    // their own (the reader's text on its background) would fall back to the window's
    // palette; they keep theirs.
    std::vector<std::pair<QPointer<QWidget>, QPalette>> own;
    for (QWidget* w : frame->findChildren<QWidget*>())
      if (w->testAttribute(Qt::WA_SetPalette)) own.emplace_back(w, w->palette());
    frame->setStyleSheet(QString("QDockWidget{color:%1;}"
                                 "QDockWidget::title{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %2,stop:1 %3);"
                                 "padding:4px 6px;border:1px solid %4;text-align:left;}"
                                 "QMainWindow::separator{background:%4;width:4px;height:4px;}")
                             .arg(l.ribbon.text.name(), l.ribbon.bodyTop.name(), l.ribbon.bodyBottom.name(),
                                  l.ribbon.border.name()));
    for (auto& [w, palette] : own)
      if (w) w->setPalette(palette);
  }
  if (status)
    status->setStyleSheet(QString("QStatusBar{background:%1;color:%2;border-top:1px solid %3;}"
                                  "QStatusBar QLabel, QStatusBar QToolButton{color:%2;}"
                                  "QStatusBar QToolButton{border:1px solid transparent;border-radius:2px;padding:0 3px;}"
                                  "QStatusBar QToolButton:hover{background:%4;border-color:%5;}"
                                  "QStatusBar::item{border:none;}"
                                  "#StatusSeparator{color:%6;}")
                              .arg(l.statusBack.name(), l.statusText.name(), l.ribbon.border.name(),
                                   l.ribbon.hover.name(), l.ribbon.hoverBorder.name(),
                                   (l.statusBack.lightness() < 128 ? l.statusBack.lighter(170) : l.statusBack.darker(130))
                                       .name()));
}

// A view's own command methods as a target of the command chain.
struct ViewCommands : platform::CommandTarget {
  std::function<bool(unsigned)> command;
  std::function<bool(unsigned, bool&, bool&)> update;
  bool OnCommand(unsigned id) override { return command && command(id); }
  bool OnUpdateCommand(unsigned id, platform::CmdUI& ui) override {
    bool enabled = true, checked = false;
    if (!update || !update(id, enabled, checked)) return false;
    ui.Enable(enabled);
    ui.SetCheck(checked ? 1 : 0);
    return true;
  }
};

// Desktop-entry quoting of one Exec argument.
std::string QuoteExecArgument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

int LeadingInt(const std::string& s) { return static_cast<int>(platform::ParseLeadingInt(s)); }

// A text "longer than n characters" in the ANSI sense counts GB18030 bytes.
bool LongerThan(const std::string& s, size_t n) { return platform::Gb18030Length(s) > n; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Creation

CMainFrame* GetMainFrame() { return qobject_cast<CMainFrame*>(theApp.m_pMainWnd); }

CMainFrame::CMainFrame() {
  theApp.m_pFrameServices = this;
  setWindowTitle(QString::fromUtf8(kFrameTitle));
  setObjectName("CMainFrame");
  setAcceptDrops(true);
  theApp.m_nAppLook = theApp.Profile().value("ApplicationLook", ID_VIEW_APPLOOK_OFF_2007_BLACK).toUInt();
  m_router.SetChain([this] {
    platform::CommandTarget* view = dynamic_cast<platform::CommandTarget*>(m_pActiveView);
    if (!view)
      if (auto it = m_viewTargets.find(m_pActiveView); it != m_viewTargets.end()) view = it->second.get();
    return std::vector<platform::CommandTarget*>{view, this, &theApp};
  });
  RegisterCommands();

  auto add = [this]<typename T>(unsigned id, T*) {
    m_viewFactories[id] = [](QWidget* parent) -> QWidget* { return new T(parent); };
  };
  // The reader routes its commands by its own OnCommand / OnUpdateCommand.
  m_viewFactories[IDV_READER] = [this](QWidget* parent) -> QWidget* {
    auto* reader = new CQuillmereView(parent);
    reader->SetHost(this);
    auto target = std::make_unique<ViewCommands>();
    target->command = [reader](unsigned id) { return reader->OnCommand(id); };
    target->update = [reader](unsigned id, bool& enabled, bool& checked) {
      return reader->OnUpdateCommand(id, enabled, checked);
    };
    m_viewTargets[reader] = std::move(target);
    return reader;
  };
  m_viewFactories[IDV_BILINGUAL] = [this](QWidget* parent) -> QWidget* {
    auto* view = new CDoubleLangFormView(parent);
    view->SetHost(this);
    return view;
  };
  m_viewFactories[IDV_WORD_MANAGEMENT] = [this](QWidget* parent) -> QWidget* {
    auto* view = new CWordManagementView(parent);
    view->SetHost(MakeFrameWordManagerHost(this));
    view->SetPracticeHost(MakeFramePracticeHost(this));
    return view;
  };
  m_viewFactories[IDV_SPEECH] = [this](QWidget* parent) -> QWidget* {
    auto* view = new CSpeechFormView(parent);
    view->SetHost(MakeFramePracticeHost(this));
    return view;
  };
  add(IDV_UPDATE, static_cast<CUpdateFormView*>(nullptr));
  add(IDV_DICTIONARY_FORM, static_cast<CDictionaryFormView*>(nullptr));
  m_viewFactories[IDV_HTML] = [this](QWidget* parent) -> QWidget* {
    auto* view = new CMyHtmlView(parent);
    view->SetHost(MakeFrameBrowserHost(this));
    return view;
  };
  add(IDV_HELP, static_cast<CHelpView*>(nullptr));
  add(IDV_ESCAPE_DUTY, static_cast<CEscapeDutyView*>(nullptr));
}

CMainFrame::~CMainFrame() {
  DetachPlayerWatch();
  qApp->removeEventFilter(this);
  if (m_bCursorHidden) QApplication::restoreOverrideCursor();
  KillAllTimers();
  m_dlgUpdate.reset();
  if (theApp.m_pMainWnd == this) theApp.m_pMainWnd = nullptr;
  if (theApp.m_pFrameServices == this) theApp.m_pFrameServices = nullptr;
}

bool CMainFrame::OnCreate() {
  platform::InitResources();
  // The client area: views wait here, one shown at a time.
  m_wndClientArea = new QWidget(this);
  m_wndClientArea->setObjectName("ClientArea");
  m_wndClientArea->setMinimumSize(160, 120);
  new QStackedLayout(m_wndClientArea);
  setCentralWidget(m_wndClientArea);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    theApp.m_nScreenCx = screen->geometry().width();
    theApp.m_nScreenCy = screen->geometry().height();
  }
  theApp.m_dScaleX = theApp.m_nScreenCx / 1280.0;

  OnApplicationLook(theApp.m_nAppLook);

  m_wndRibbonBar = new platform::RibbonBar(this);
  setMenuWidget(m_wndRibbonBar);
  if (!CreateStatusBar()) return false;
  if (!CreateCaptionBar()) return false;
  m_wndCaptionHost->hide();
  // The look's style sheets before the ribbon's hundreds of widgets: each is polished once, as
  // it is made, instead of once made and again for the look.
  ApplyLook(MakeLook(theApp.m_nAppLook), m_wndRibbonBar, m_wndStatusBar);
  m_wndRibbonBar->LoadFromResource(":/ribbon.xml");
  m_wndRibbonBar->SetCommandRouter(&m_router);
  connect(m_wndRibbonBar, &platform::RibbonBar::commandTriggered, this, [this](unsigned id) { ExecuteCommand(id); });
  connect(m_wndRibbonBar, &platform::RibbonBar::activeCategoryChanged, this, [this] { OnChangeRibbonCategory(); });

  if (!CreateDockingWindows()) {
    qWarning("Failed to create tasks pane");
    return false;
  }

  InitPaths();
  // A downloader running on this program folder stays while this frame lives, idle or not;
  // once the frame is gone it ends after its last download.
  m_presence = platform::PlayerPresence::Hold(theApp.m_strAppDir);
  // Without it the downloader cannot tell when this player has ended, and stays after it.
  if (!m_presence)
    theApp.PostUserMessage("无法锁定播放器运行标记（" + platform::PlayerPresenceFile(theApp.m_strAppDir) +
                               "），播放器关闭后下载程序不会自动退出。",
                           "warning", 5000);
  ApplyInstalledLanguage();
  m_strSearchText.clear();
  m_strLastSearchText.clear();
  m_nSearchIdleTicks = 0;
  m_nStaleRecordTicks = 3;
  LoadUISettings();
  LoadFrameSettings();
  m_wndPlayListPane->ApplyTreeColors();
  // Timer 66 has no step: it is never started.
  SetTimer(900, 1000);
  SetLifeTimer(1300, 1000);
  m_dlgSearch = new CSearchDlg(this);
  m_dlgSearch->hide();
  CreateSecondPlayerWindow();
  CreateMiniPopup();
  // The pane's start page shows when the pane is first opened: the web engine starts with
  // the first page the learner can see, not here.
  m_wndDetailWordPane->m_wndWordOnlineView->NavigateWhenShown(theApp.m_strWordPaneStartPage);
  // Every tab stays shown: "词汇管理" is the learner's way to the vocabulary manager and the
  // word exercise, dictation and score history it opens.
  theApp.CreateMessageStrip();

  // The reader is the first view.
  SwitchView(IDV_READER);
  theApp.m_strActiveViewClass = "CQuillmereView";
  m_nActiveCategory = m_wndRibbonBar->GetActiveCategory();

  // Keys act anywhere in the program; Ctrl+P, Ctrl+N and Ctrl+O go through the command chain.
  qApp->installEventFilter(this);
  for (auto [keys, id] : {std::pair{QKeySequence::Print, ID_FILE_PRINT}, std::pair{QKeySequence::New, ID_FILE_NEW},
                          std::pair{QKeySequence::Open, ID_FILE_OPEN}}) {
    auto* shortcut = new QShortcut(keys, this);
    // A copy: older compilers cannot capture a structured binding.
    const auto command = id;
    connect(shortcut, &QShortcut::activated, this, [this, command] { ExecuteCommand(command); });
  }
  // Command states are brought up to date once after whatever may have changed them (input,
  // a command, a message, a timer step), not on a clock of their own.
  m_idleTimer = new QTimer(this);
  m_idleTimer->setSingleShot(true);
  m_idleTimer->setInterval(0);
  connect(m_idleTimer, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
  RestoreCutBookWrites();
  m_bCreated = true;
  UpdateCommandUI();
  return true;
}

bool CMainFrame::CreateStatusBar() {
  m_wndStatusBar = new platform::StatusBar(this);
  setStatusBar(m_wndStatusBar);
  platform::StatusBar& s = *m_wndStatusBar;
  using platform::ResourceIcon;
  s.AddStaticPane(ID_STATUS_STATE, "", true);
  s.AddPane(ID_OPEN_PROGRAM_FOLDER, ResourceIcon(316), "", true);
  s.AddPane(ID_TOGGLE_RIBBON, ResourceIcon(360), "", true);
  s.AddPane(ID_MEDIA_PLAY, ResourceIcon(368), "Play", false);
  s.AddPane(ID_MEDIA_PAUSE, ResourceIcon(367), "Pause", false);
  s.AddPane(ID_MEDIA_STOP, ResourceIcon(369), "Stop", false);
  s.AddPane(ID_RESET_PLAYER, ResourceIcon(421), "Reset Media Player", false);
  s.AddPane(ID_STATUSBAR_PROGRESS_PANE, ResourceIcon(319), "Play Progress", false);
  s.AddSlider(ID_STATUS_PROGRESS_SLIDER, 100, 0, 10000, 0, true);
  s.AddPane(ID_STATUS_VOLUME, ResourceIcon(377), "Play Progress", false);
  s.AddSlider(ID_STATUS_VOLUME_SLIDER, 50, 0, 100, 75, true);
  s.AddPane(ID_STATUS_SENTENCE, ResourceIcon(359), "", true);
  s.AddPane(ID_STATUS_DOWNLOAD, ResourceIcon(448), "", true);

  s.SetText(ID_STATUS_STATE, "未载入文件");
  // The widest of the play states: a state change moves no element to its right.
  s.ReserveText(ID_STATUS_STATE, "正在下载......");
  s.SetToolTipText(ID_OPEN_PROGRAM_FOLDER, "打开软件所在文件夹\n文件夹");
  s.SetToolTipText(ID_TOGGLE_RIBBON, "显示或隐藏工具栏\n工具栏");
  s.SetToolTipText(ID_MEDIA_PLAY, "开始播放\nPlay");
  s.SetToolTipText(ID_MEDIA_PAUSE, "暂停播放\nPause");
  s.SetToolTipText(ID_MEDIA_STOP, "停止播放\nStop");
  s.SetToolTipText(ID_RESET_PLAYER, "重置播放.当播放器有异常时,请使用此功能.");
  s.SetText(ID_STATUSBAR_PROGRESS_PANE, "000:00/000:00");
  s.SetToolTipText(ID_STATUSBAR_PROGRESS_PANE, "显示播放器\n播放器");
  s.SetToolTipText(ID_STATUS_VOLUME, "调节音量\n音量");
  s.SetText(ID_STATUS_SENTENCE, "第0000句/共0000句");
  s.SetToolTipText(ID_STATUS_SENTENCE, "显示当前句子播放进度\n句子进度");
  s.SetText(ID_STATUS_DOWNLOAD, "速度:0000 KB/s  进度:0000%");
  s.SetToolTipText(ID_STATUS_DOWNLOAD, "播放网络视频时的缓冲速度\n下载信息");
  m_pProgressSlider = s.Slider(ID_STATUS_PROGRESS_SLIDER);
  m_pVolumeSlider = s.Slider(ID_STATUS_VOLUME_SLIDER);
  connect(m_wndStatusBar, &platform::StatusBar::commandTriggered, this, [this](unsigned id) { ExecuteCommand(id); });
  theApp.m_strDownloadText = "速度:0000 KB/s  进度:0000%";
  return true;
}

bool CMainFrame::CreateCaptionBar() {
  m_wndCaptionHost = new QToolBar(this);
  m_wndCaptionHost->setObjectName("CaptionBarHost");
  m_wndCaptionHost->setMovable(false);
  m_wndCaptionHost->setFloatable(false);
  m_wndCaptionHost->setContextMenuPolicy(Qt::PreventContextMenu);
  m_wndCaptionHost->setStyleSheet("QToolBar{border:none;padding:0;margin:0;spacing:0;}");
  m_wndCaptionHost->toggleViewAction()->setVisible(false);
  m_wndCaptionBar = new CMyCaptionBar(m_wndCaptionHost);
  m_wndCaptionBar->setProperty("controlId", IDC_CAPTION_BAR);
  m_wndCaptionHost->addWidget(m_wndCaptionBar);
  addToolBar(Qt::BottomToolBarArea, m_wndCaptionHost);
  m_wndCaptionBar->SetText("这是一个例子！");
  m_wndCaptionBar->SetTextColor(controls::ToQColor(theApp.m_crAlertText));
  m_wndCaptionBar->SetBackgroundColor(controls::ToQColor(theApp.m_crAlertError));
  m_wndCaptionBar->SetIcon(platform::ResourceIcon(112));
  m_wndCaptionBar->SetFontHeight(20);
  m_wndCaptionBar->update();
  return true;
}

void CMainFrame::RegisterCommands() {
  AddCommandRange(ID_VIEW_APPLOOK_FIRST, ID_VIEW_APPLOOK_LAST, [this](unsigned id) { OnApplicationLook(id); });
  AddUpdateRange(ID_VIEW_APPLOOK_FIRST, ID_VIEW_APPLOOK_LAST,
                 [this](platform::CmdUI& ui) { OnUpdateApplicationLook(ui); });
  AddCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
  AddCommand(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(); });
  AddCommand(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
  AddUpdate(ID_FILE_PRINT_PREVIEW, [this](platform::CmdUI& ui) { OnUpdateFilePrintPreview(ui); });
  AddCommand(ID_STATUSBAR_PROGRESS_PANE, [this] { OnShowPlayerPane(); });
  AddCommand(ID_OPENDICT, [this] { OnOpenDict(); });
  AddCommand(ID_PLAYFROMPAN, [this] { OnPlayFromPan(); });
  AddCommand(ID_OPEN_PROGRAM_FOLDER, [this] { OnOpenProgramFolder(); });
  AddCommand(ID_PLAYLIST, [this] { OnPlaylist(); });
  AddCommand(ID_PLAYLIST_SEARCH, [this] { OnPlaylistSearch(); });
  AddUpdate(ID_PLAYLIST, [](platform::CmdUI&) {});
  AddCommand(ID_TOGGLE_RIBBON, [this] { OnToggleRibbon(); });
  AddCommand(ID_OPEN_HOMEPAGE, [this] { OnOpenHomePage(); });
  AddUpdate(ID_FILE_SAVE_DOC, [this](platform::CmdUI& ui) { OnUpdateFileSave(ui); });
  AddCommand(ID_BILINGUAL_VIEW, [this] { OnBilingualView(); });
  AddUpdate(ID_BILINGUAL_VIEW, [this](platform::CmdUI& ui) { OnUpdateBilingualView(ui); });
  AddCommand(ID_BROWSER_VIEW, [this] { OnBrowserView(); });
  AddUpdate(ID_BROWSER_VIEW, [this](platform::CmdUI& ui) { OnUpdateBrowserView(ui); });
  // The help view's own commands, given while the browser stands in its place.
  for (unsigned id : {ID_SHOW_HELP, ID_GET_RESOURCE}) {
    AddCommand(id, [this, id] {
      if (!BrowserViewActive()) return;
      OnBrowserView();
      ExecuteCommand(id);
    });
    AddUpdate(id, [this](platform::CmdUI& ui) { ui.Enable(BrowserViewActive()); });
  }
  AddCommand(ID_UPDATE_SOFT, [this] { OnUpdateSoft(); });
  AddUpdate(ID_UPDATE_SOFT, [](platform::CmdUI& ui) { ui.Enable(true); });
  RegisterPlaybackCommands();
  RegisterHubCommands();
  RegisterLibraryCommands();
  RegisterDictionaryCommands();
}

bool CMainFrame::ExecuteCommand(unsigned id) {
  const bool handled = m_router.Execute(id);
  WakeFollowing();
  RequestCommandUIUpdate();
  return handled;
}

void CMainFrame::RequestCommandUIUpdate() {
  if (m_idleTimer && !m_idleTimer->isActive()) m_idleTimer->start();
}

bool CMainFrame::InputMayChangeCommandState(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Drop:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::Enter:  // the pointer comes onto an element: its state is right before a click
      return true;
    default:
      return false;
  }
}

bool CMainFrame::TimerStepMayChangeCommandState(int id) {
  // 66 does nothing; 2400 and 5000 only show and hide alerts; the progress display asks
  // itself when it acts (OnProgressTick).
  return id != 66 && id != 2400 && id != 5000 && id != 300;
}

void CMainFrame::UpdateCommandUI() {
  if (m_wndRibbonBar) m_wndRibbonBar->UpdateCommandUI(m_router);
  if (m_wndStatusBar) m_wndStatusBar->UpdateCommandUI(m_router);
  platform::CommandUIClock::Instance().Tick();
}

void CMainFrame::OnUpdateFrameTitle() {
  std::string title = kFrameTitle;
  if (CQuillmereDoc* doc = theApp.GetDocument(); doc && !doc->GetTitle().empty())
    title = doc->GetTitle() + " - " + title;
  setWindowTitle(QString::fromStdString(title));
}

// ---------------------------------------------------------------------------------------
// Looks

void CMainFrame::OnApplicationLook(unsigned id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  theApp.m_nAppLook = id;
  bool keepsColours = id >= 211 && id <= 214;  // the Office 2007 look with the style in force
  bool before = id >= 215 && id <= 218;
  if (before) RefreshActiveViewLook(id);
  if (!keepsColours) ApplyLook(MakeLook(id), m_wndRibbonBar, m_wndStatusBar);
  if (!keepsColours && !before) RefreshActiveViewLook(id);
  update();
  theApp.Profile().setValue("ApplicationLook", id);
  QApplication::restoreOverrideCursor();
}

void CMainFrame::OnUpdateApplicationLook(platform::CmdUI& ui) { ui.SetRadio(theApp.m_nAppLook == ui.id); }

void CMainFrame::RefreshActiveViewLook(unsigned) {
  CQuillmereApp& a = theApp;
  a.m_crText = kLookText;
  a.m_crBack = kLookBack;
  if (LongerThan(a.m_strStartupDone, 1) && m_wndPlayListPane) m_wndPlayListPane->ApplyTreeColors();
  if (a.m_strMediaFile.empty()) return;
  ++a.m_nFormatSerial;
  if (a.m_strActiveViewClass == "CQuillmereView") {
    if (auto* v = qobject_cast<CQuillmereView*>(m_pActiveView)) v->ApplyTextFormat();
    a.m_nReaderFormatSerial = a.m_nFormatSerial;
  } else if (a.m_strActiveViewClass == "CWordManagementView") {
    if (auto* v = qobject_cast<CWordManagementView*>(m_pActiveView)) v->ApplyListFont();
    a.m_nWordViewFormatSerial = a.m_nFormatSerial;
  } else if (a.m_strActiveViewClass == "CSpeechFormView") {
    if (auto* v = qobject_cast<CSpeechFormView*>(m_pActiveView)) v->ApplyListFont();
    a.m_nSpeechFormatSerial = a.m_nFormatSerial;
  }
}

// ---------------------------------------------------------------------------------------
// Keys and drops

bool CMainFrame::IsTextEntry(const QWidget* w) {
  if (!w) return false;
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
  if (qobject_cast<const QAbstractSpinBox*>(w)) return true;
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->isEditable();
  return false;
}

void CMainFrame::PreTranslateKey(int key) {
  CQuillmereApp& a = theApp;
  switch (key) {
    case Qt::Key_Space:
      TogglePlayPause();
      break;
    case Qt::Key_Escape:
      if (a.m_bMiniMode && !(m_pPlayer && m_pPlayer->GetFullscreen())) {
        LeaveMiniStyle();
        a.m_bMiniMode = 0;
      }
      break;
    case Qt::Key_Left:
      if (a.m_strPlayState == "OnPlay" && m_pPlayer) m_pPlayer->Backward10s();
      break;
    case Qt::Key_Right:
      if (a.m_strPlayState == "OnPlay" && m_pPlayer) m_pPlayer->Forward10s();
      break;
    case Qt::Key_Up:
      if (a.m_strPlayState == "OnPlay" && m_pPlayer) m_pPlayer->PlayPrevious();
      break;
    case Qt::Key_Down:
      if (a.m_strPlayState == "OnPlay" && m_pPlayer) m_pPlayer->PlayNext();
      break;
    default:
      break;
  }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
  // A click meets the states of now: an update waiting for the loop's next turn runs first.
  const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
  if (press && m_idleTimer && m_idleTimer->isActive()) {
    m_idleTimer->stop();
    UpdateCommandUI();
  }
  if (InputMayChangeCommandState(e->type())) RequestCommandUIUpdate();
  if (e->type() == QEvent::KeyPress && watched->isWidgetType() && !QApplication::activePopupWidget()) {
    // A key event travels from the focus widget up to its window; act once, at its start,
    // and leave keys typed into a text box (or an open menu or list) to that widget.
    QWidget* focus = QApplication::focusWidget();
    auto* w = static_cast<QWidget*>(watched);
    bool first = focus ? w == focus : w->isWindow();
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (first && !IsTextEntry(focus ? focus : w) && !(m_pPlayer && m_pPlayer->TakesKey(focus, key)))
      PreTranslateKey(key);
  }
  return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
  CQuillmereApp& a = theApp;
  a.m_arrLocalPlaylist.clear();
  a.m_nDownloadFileSize = 0;
  a.m_strPlayingDownload.clear();
  bool refused = false;
  for (const std::string& raw : paths) {
    std::string path = platform::TrimAscii(raw);
    if (!platform::FileExists(path)) {  // a folder, or nothing there
      a.PostUserMessageCode(1, "不支持文件夹拖放！", 5);
      refused = true;
      break;
    }
    const int kind = a.GetMediaKind(path);
    if (kind == 1 || kind == 2) a.m_arrLocalPlaylist.push_back(path);
  }
  if (!a.m_arrLocalPlaylist.empty()) {
    a.m_nLocalPlayIndex = -1;
  } else if (refused) {
    // Nothing to play: the empty playlist's "file not found" would replace the message that
    // says why the drop was refused.
    activateWindow();
    return;
  }
  DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "OrvelSoftPlayerPlayLocalFile:");
  activateWindow();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  e->acceptProposedAction();
  OnDropFiles(paths);
}

// ---------------------------------------------------------------------------------------
// UI settings file (AppData/UserData/UI.data)

void CMainFrame::LoadUISettings() {
  CQuillmereApp& a = theApp;
  // CR LF or LF; a last line without line end counts.
  std::vector<std::string> lines;
  if (auto bytes = platform::ReadFileBytes(a.m_strUiSettingsFile))
    for (std::string_view line : subtitles::SplitLines(*bytes)) lines.push_back(platform::Gb18030ToUtf8(line));
  if (static_cast<int>(lines.size()) < kUiDataLines) {
    // First run (or a damaged file): the reader still needs a face and a size.
    if (!LongerThan(a.m_strFontName, 1)) a.m_strFontName = kDefaultFontName;
    if (a.m_nFontSize < kSmallestFontSize || a.m_nFontSize > kLargestFontSize) a.m_nFontSize = kDefaultFontSize;
    return;
  }
  a.m_strFontName = LongerThan(lines[0], 1) ? lines[0] : kDefaultFontName;
  int size = LeadingInt(lines[1]);
  if (size >= kSmallestFontSize) {
    a.m_nFontSize = size;
    a.m_crText = static_cast<COLORREF>(platform::ParseLeadingInt(lines[2]));
    a.m_crBack = static_cast<COLORREF>(platform::ParseLeadingInt(lines[3]));
  } else {
    a.m_nFontSize = kDefaultFontSize;
    a.m_crText = kLookText;
    a.m_crBack = kLookBack;
  }
  a.m_strDictMode = lines[4];
  a.m_strSkipBlank = lines[5];
  a.m_strShowChinese = lines[6];
  a.m_strDisplayMode = lines[7];
  a.m_nVolume = LeadingInt(lines[8]);
  a.m_strAutoPlayExample = lines[9];
  a.m_strAssLineOrder = lines[10];
  a.m_strAssColorName = lines[11];
  a.m_strAssFontSize = lines[12];
  a.m_strClickReadMode = lines[13];

  if (a.m_strFontName.empty()) a.m_strFontName = kDefaultFontName;
  if (a.m_nFontSize < kSmallestFontSize || a.m_nFontSize > kLargestFontSize) {
    a.m_nFontSize = kDefaultFontSize;
    a.m_crText = kLookText;
    a.m_crBack = kLookBack;
  }
  if (a.m_strDictMode != "OnWordHome" && a.m_strDictMode != "OnWordWeb") a.m_strDictMode = "OnWordHome";
  if (a.m_strDisplayMode != "script" && a.m_strDisplayMode != "para" && a.m_strDisplayMode != "engchn")
    a.m_strDisplayMode = "script";
  if (a.m_nVolume < 0 || a.m_nVolume > 100) a.m_nVolume = 75;
  if (a.m_strAssLineOrder != "engchn" && a.m_strAssLineOrder != "chneng") a.m_strAssLineOrder = "engchn";
  int assSize = LeadingInt(a.m_strAssFontSize);
  if (assSize < 12 || assSize > 20) a.m_strAssFontSize = "16";
  if (a.m_strClickReadMode != "Pause" && a.m_strClickReadMode != "Continue") a.m_strClickReadMode = "Pause";
}

void CMainFrame::SaveUISettings() {
  CQuillmereApp& a = theApp;
  std::vector<std::string> lines;
  lines.push_back(LongerThan(a.m_strFontName, 1) ? a.m_strFontName : kDefaultFontName);
  if (a.m_nFontSize < kSmallestFontSize) {
    a.m_crText = kLookText;
    a.m_crBack = kLookBack;
    lines.push_back(std::to_string(kDefaultFontSize));
  } else {
    lines.push_back(std::to_string(a.m_nFontSize));
  }
  lines.push_back(std::to_string(a.m_crText));
  lines.push_back(std::to_string(a.m_crBack));
  for (const std::string* s : {&a.m_strDictMode, &a.m_strSkipBlank, &a.m_strShowChinese, &a.m_strDisplayMode})
    lines.push_back(*s);
  lines.push_back(std::to_string(a.m_nVolume));
  for (const std::string* s : {&a.m_strAutoPlayExample, &a.m_strAssLineOrder, &a.m_strAssColorName,
                               &a.m_strAssFontSize, &a.m_strClickReadMode})
    lines.push_back(*s);
  for (int i = 0; i < 5; ++i) lines.push_back("999");
  std::string text;
  for (const std::string& l : lines) text += platform::Utf8ToGb18030(l) + "\r\n";
  // Written beside the old file and renamed over it: a crash never leaves it half written.
  if (!a.m_strUiSettingsFile.empty()) platform::WriteFileAtomic(a.m_strUiSettingsFile, text);
}

// ---------------------------------------------------------------------------------------
// Utility commands and first start

void CMainFrame::OnOpenProgramFolder() {
  if (!platform::ShellOpen(theApp.m_strAppDir)) theApp.PostUserMessageCode(1, "无法打开软件所在文件夹！", 5);
}

void CMainFrame::OnPlaylist() {
  ShowPane(m_wndPlayListPane, true);
  ShowPane(m_wndDetailWordPane, false);
  ShowPane(m_wndPlayerPaneDock, false);
  SetPlayListPaneSize(theApp.m_strCourseType == "talk" ? theApp.m_nScreenCx : theApp.m_nScreenCx / 2);
}

void CMainFrame::OnToggleRibbon() {
  if (!m_wndRibbonBar) return;
  if (m_strRibbonExpanded == "true") {
    m_strRibbonExpanded = "false";
    m_wndRibbonBar->ShowElements(false);
    theApp.m_nLinesPerPage += 3;
  } else {
    m_strRibbonExpanded = "true";
    m_wndRibbonBar->ShowElements(true);
    theApp.m_nLinesPerPage -= 3;
  }
}

void CMainFrame::OnOpenHomePage() {
  // The home page is an outside address like any other: none unless the host file names one.
  const std::string page = platform::HostValue("HomePage");
  if (page.empty() || !platform::ShellOpen(page)) theApp.PostUserMessageCode(1, "无法打开网页！", 5);
}

void CMainFrame::OnUpdateFileSave(platform::CmdUI& ui) {
  const std::string& opened = theApp.m_strScriptOpened;
  ui.Enable((opened == "txt" || opened == "rtf") && qobject_cast<CQuillmereView*>(m_pActiveView));
}

void CMainFrame::CheckFirstStart() {
  if (!platform::FileExists(m_strFirstStartFile)) return;
  CreateDesktopShortcut();
  theApp.PostUserMessageCode(3, "友情提醒:第一次播放时，由于要配置播放环境，视频会卡住1-2分钟，请耐心等待......", 10);
  platform::RemoveFile(m_strFirstStartFile);
}

void CMainFrame::CreateDesktopShortcut() {
  // The shortcut starts the program that is running now, wherever it was installed.
  std::string target = platform::ExecutablePath();
  std::string desktop = platform::DesktopFolder();
  if (target.empty() || desktop.empty()) return;
  platform::MakeDirectories(desktop);
  CreateShellLink(target, platform::JoinPath(desktop, std::string(kFrameTitle) + ".desktop"));
}

bool CMainFrame::CreateShellLink(const std::string& target, const std::string& linkPath) {
  std::string exec = QuoteExecArgument(target);
  // A program folder chosen by QUILLMERE_HOME goes with the shortcut.
  if (const char* home = std::getenv("QUILLMERE_HOME"); home && *home)
    exec = "env QUILLMERE_HOME=" + QuoteExecArgument(home) + " " + exec;
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=" + std::string(kFrameTitle) + "\n"
      "Exec=" + exec + "\n"
      "Path=" + platform::FolderOf(target) + "\n"
      "Terminal=false\n"
      "X-KDE-Shortcuts=Ctrl+Shift+R\n";
  if (!platform::WriteFileAtomic(linkPath, entry)) return false;
  std::error_code ec;
  std::filesystem::permissions(linkPath,
                               std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add, ec);
  return true;
}

// ---------------------------------------------------------------------------------------
// Alerts

void CMainFrame::ShowAlert(int kind, const std::string& text, int seconds) {
  if (m_pPlayer && m_pPlayer->GetFullscreen()) return;
  CQuillmereApp& a = theApp;
  a.m_nAlertSeconds = seconds;
  if (!m_wndCaptionBar) return;
  m_wndCaptionHost->show();
  // The count-down runs while an alert shows.
  if (!IsTimerRunning(2400)) SetLifeTimer(2400, 1000);
  m_wndCaptionBar->SetText(QString::fromStdString(text));
  int icon = kind == 1 ? 453 : kind == 2 ? 455 : 454;
  COLORREF back = kind == 1 ? a.m_crAlertError : kind == 2 ? a.m_crAlertWarning : a.m_crAlertInfo;
  m_wndCaptionBar->SetTextColor(controls::ToQColor(a.m_crAlertText));
  m_wndCaptionBar->SetBackgroundColor(controls::ToQColor(back));
  m_wndCaptionBar->SetIcon(platform::ResourceIcon(icon));
  m_wndCaptionBar->repaint();
}

void CMainFrame::ShowPendingMessage() {
  if (const auto m = theApp.TakeMessageToShow()) ShowAlert(m->kind, m->text, m->seconds);
}

void CMainFrame::OnWriteQueued() {
  if (!IsTimerRunning(2400)) SetLifeTimer(2400, 1000);
}

void CMainFrame::OnPendingMessageTick() {
  ShowPendingMessage();
  // Messages that wait their turn are shown at the ticks that follow.
  if (!theApp.MessagesWaiting()) KillTimer(5000);
}

void CMainFrame::OnAlertTick() {
  CQuillmereApp& a = theApp;
  if (a.m_nAlertSeconds > 0) {
    --a.m_nAlertSeconds;
    return;
  }
  const std::string underWay = IsClosingAfterWrites() ? ClosingText() : UnderWayText();
  if (!underWay.empty()) {
    if (!IsCaptionBarVisible() || m_wndCaptionBar->Text().toStdString() != underWay) ShowAlert(3, underWay, 0);
    return;
  }
  if (IsCaptionBarVisible()) m_wndCaptionHost->hide();
  KillTimer(2400);
}

bool CMainFrame::IsCaptionBarVisible() const { return m_wndCaptionHost && !m_wndCaptionHost->isHidden(); }

void CMainFrame::OnPlayerControls() {
  // The pointer is shown or hidden only when its state changes, so repeated messages never
  // leave it hidden (or shown) for good.
  bool visible = theApp.m_bControlsVisible != 0;
  if (visible && m_bCursorHidden) {
    QApplication::restoreOverrideCursor();
    m_bCursorHidden = false;
  } else if (!visible && !m_bCursorHidden) {
    QApplication::setOverrideCursor(Qt::BlankCursor);
    m_bCursorHidden = true;
  }
  if (!visible && m_pPlayer) m_pPlayer->HideControls();
}

// ---------------------------------------------------------------------------------------
// Print commands: there is no print preview mode here, so the frame's part does nothing;
// the reader view prints by itself when it is the active view.

void CMainFrame::OnFilePrint() {}
void CMainFrame::OnFilePrintPreview() {}
void CMainFrame::OnUpdateFilePrintPreview(platform::CmdUI& ui) { ui.SetCheck(0); }

// ---------------------------------------------------------------------------------------
// Window events

void CMainFrame::OnWindowMessage(const platform::WindowMessage& message) {
  if (message.id == WM_PLAYER_CONTROLS) OnPlayerControls();
  if (message.id == WM_FRAME_COMMAND) OnFrameCommand(message.text1, message.text2);
  RequestCommandUIUpdate();
}

bool CMainFrame::event(QEvent* e) { return HandleWindowMessageEvent(e) || QMainWindow::event(e); }

void CMainFrame::closeEvent(QCloseEvent* e) {
  if (m_bCreated) {
    // A write into a learner's file ends by its own commit or rollback, never cut off by the
    // program's end: the window stays, keeps painting and says why, and closes once every
    // write queued has reported (or a second close has cancelled them).
    if (CloseWaitsForWrites()) {
      e->ignore();
      return;
    }
    if (m_pPlayer) m_pPlayer->Stop();
    if (m_pSecondPlayer) m_pSecondPlayer->Stop();
    for (QDockWidget* pane : {static_cast<QDockWidget*>(m_wndPlayListPane),
                              static_cast<QDockWidget*>(m_wndDetailWordPane), m_wndPlayerPaneDock})
      frame::DockPane(pane);
    SaveUISettings();
    SaveFrameSettings();
  }
  QMainWindow::closeEvent(e);
  // Closing the frame ends the program, as closing a main frame does: other windows of its
  // own that are shown (the second player window only hides when closed) would otherwise
  // keep it running, and with it the web engine's helper processes. quit() asks the other
  // windows to close first and does nothing while no main loop runs; exit() would leave
  // every later event loop of the process returning at once.
  if (e->isAccepted()) QCoreApplication::quit();
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  CQuillmereApp& a = theApp;
  if (LongerThan(a.m_strMsgStripCreated, 2) && a.m_pMsgStrip) {
    const QRect r = frameGeometry();
    a.m_pMsgStrip->setGeometry(r.left() + 10, r.bottom() - 60, r.width() - 10, 30);
    a.m_pMsgStrip->update();
  }
  if (!m_paneGeometry) return;
  if (a.m_bMiniMode)
    m_paneGeometry->SetExact(frame::PaneShares::kPlayer, width());  // the video alone fills the frame
  else
    m_paneGeometry->FrameResized();
}
