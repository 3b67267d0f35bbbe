#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QImage>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

#include "app/mainfrm.h"
#include "app/mycaptionbar.h"
#include "app/pane_layout.h"
#include "app/popups.h"
#include "common/test_support.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/wordmanagementview.h"
#include "hub_support.h"
#include "library/localviewtree.h"
#include "library/playfrompanpane.h"
#include "library/playlistpane.h"
#include "platform/audio_devices.h"
#include "platform/paths.h"
#include "platform/ribbon.h"
#include "platform/shell.h"
#include "platform/statusbar.h"
#include "platform/text_codec.h"
#include "platform/view.h"
#include "player/purewmpdialog.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/quillmereview.h"

namespace {

struct TestFrame : CMainFrame {
  std::vector<std::string> dispatched;
  void DispatchCommand(const std::string& command, const std::string&) override { dispatched.push_back(command); }
};

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    qmtest::ResetApp();
    home = qmtest::UseFreshProgramFolder();
    frame = std::make_unique<TestFrame>();
    ASSERT_TRUE(frame->OnCreate());
    frame->SetPlayer(&player);
  }
  void TearDown() override {
    platform::SetWaveInDeviceHook({});
    platform::SetShellOpenHook({});
  }
  // Selects a ribbon tab as the learner does.
  void SelectTab(const char* name) {
    platform::RibbonBar* r = frame->m_wndRibbonBar;
    for (int i = 0; i < r->GetCategoryCount(); ++i)
      if (r->GetCategoryName(i) == name) {
        r->TabBar()->setCurrentIndex(i);
        return;
      }
    FAIL() << name;
  }
  // Real subtitles loaded for a media file.
  void LoadSubtitles(const std::string& media) {
    theApp.m_strMediaFile = media;
    theApp.m_bSubtitlesLoaded = 1;
    theApp.m_strSubtitlesLoaded = "true";
    theApp.m_strDataFile = platform::ReplaceExtension(media, ".script");
  }
  std::string home;
  hubtest::ScriptedPlayer player;
  std::unique_ptr<TestFrame> frame;
};

}  // namespace

TEST_F(Frame, CreationLaysOutBarsPanesTimersAndTheReader) {
  platform::StatusBar* s = frame->m_wndStatusBar;
  EXPECT_EQ(s->ElementIds(), (std::vector<unsigned>{32816, 32896, 32831, 32804, 32805, 32806, 4041, 32814, 32963,
                                                     32964, 32965, 32966, 40000}));
  struct {
    unsigned id;
    const char* text;
    const char* tip;
    const char* label;
  } panes[] = {
      {32816, "未载入文件", "", ""},
      {32896, "", "打开软件所在文件夹\n文件夹", ""},
      {32831, "", "显示或隐藏工具栏\n工具栏", ""},
      {32806, "", "停止播放\nStop", "Stop"},
      {4041, "", "重置播放.当播放器有异常时,请使用此功能.", "Reset Media Player"},
      {32814, "000:00/000:00", "显示播放器\n播放器", "Play Progress"},
      {32964, "", "调节音量\n音量", "Play Progress"},
      {32966, "第0000句/共0000句", "显示当前句子播放进度\n句子进度", ""},
      {40000, "速度:0000 KB/s  进度:0000%", "播放网络视频时的缓冲速度\n下载信息", ""},
  };
  for (const auto& p : panes) {
    EXPECT_EQ(s->Text(p.id), p.text) << p.id;
    EXPECT_EQ(s->ToolTipText(p.id), p.tip) << p.id;
    EXPECT_EQ(s->Label(p.id), p.label) << p.id;
  }
  ASSERT_NE(frame->m_pProgressSlider, nullptr);
  EXPECT_EQ(frame->m_pProgressSlider->maximum(), 10000);
  EXPECT_EQ(frame->m_pProgressSlider->width(), 100);
  EXPECT_EQ(frame->m_pVolumeSlider->maximum(), 100);
  EXPECT_EQ(frame->m_pVolumeSlider->value(), 75);
  EXPECT_EQ(theApp.m_strDownloadText, "速度:0000 KB/s  进度:0000%");

  struct {
    QDockWidget* pane;
    const char* cls;
    const char* caption;
    unsigned id;
    Qt::DockWidgetArea side;
  } docks[] = {
      {frame->m_wndPlayListPane, "CPlayListPane", "播放列表", 602, Qt::LeftDockWidgetArea},
      {frame->m_wndDetailWordPane, "CDetailWordPane", "词典窗口", 603, Qt::RightDockWidgetArea},
      {frame->m_wndPlayFromPanPane, "CPlayFromPanPane", "网盘浏览器", 605, Qt::RightDockWidgetArea},
      {frame->m_wndPlayerPaneDock, "CPlayerPane", "播放器窗口", 604, Qt::LeftDockWidgetArea},
  };
  for (const auto& d : docks) {
    EXPECT_EQ(d.pane->objectName().toStdString(), d.cls);
    EXPECT_EQ(d.pane->windowTitle().toStdString(), d.caption);
    EXPECT_EQ(d.pane->property("controlId").toUInt(), d.id);
    EXPECT_EQ(frame->dockWidgetArea(d.pane), d.side);
    EXPECT_TRUE(d.pane->isHidden());
  }
  EXPECT_FALSE(frame->IsCaptionBarVisible());
  EXPECT_TRUE(frame->m_wndRibbonBar->IsCategoryVisible(2));  // "词汇管理"
  EXPECT_EQ(frame->m_wndRibbonBar->GetCategoryName(2), "词汇管理");
  for (int t : {900, 1300}) EXPECT_TRUE(frame->IsTimerRunning(t)) << t;
  // The heartbeat runs for the frame's life, with the program's other whole-second timers:
  // one wake-up a second at rest. The empty timer never runs; the message and alert timers
  // wait for a message and an alert.
  EXPECT_TRUE(frame->IsLifeTimer(1300) && frame->TimerInterval(1300) == 1000);
  for (int t : {66, 2400, 5000}) EXPECT_FALSE(frame->IsTimerRunning(t)) << t;
  EXPECT_FALSE(frame->IsLifeTimer(900));
  EXPECT_EQ(theApp.m_strActiveViewClass, "CQuillmereView");
  EXPECT_TRUE(frame->GetActiveView()->inherits("CQuillmereView"));
  ASSERT_NE(frame->m_dlgSearch, nullptr);
  EXPECT_TRUE(frame->m_dlgSearch->isHidden());
  EXPECT_EQ(frame->m_dlgSearch->m_editSearch->size(), QSize(200, 30));
  EXPECT_EQ(theApp.m_strMsgStripCreated, "true");
}

// The timers set the status panes every second: a pane is painted with the event loop's next
// pass, never forced once per call (each forced paint flushes the whole window), and a text
// that does not change paints nothing.
TEST_F(Frame, StatusTextsPaintWithTheNextPassAndOnlyWhenChanged) {
  frame->resize(1200, 800);
  frame->show();
  qmtest::ProcessEvents(100);
  QWidget* pane = frame->m_wndStatusBar->Element(ID_STATUS_STATE);
  ASSERT_NE(pane, nullptr);
  qmtest::PaintCount counter(pane);
  for (int i = 0; i < 3; ++i) frame->ShowPlayStatusText("播放中");
  frame->ShowPlayStatusText("已暂停");
  EXPECT_EQ(counter.n, 0);
  // A loaded machine may paint later than the next pass: wait for that one paint and what
  // may trail it, then the same text again must paint nothing.
  qmtest::RunUntil([&] { return counter.n > 0; }, 3000);
  for (int seen = -1; seen != counter.n;) {
    seen = counter.n;
    qmtest::ProcessEvents(300);
  }
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUS_STATE), "已暂停");
  EXPECT_LE(counter.n, 2) << "a changed text paints once, and once more when its width changed the layout";
  // The same text again, as the timers write it every second: no paint of its own (one
  // unrelated paint of the bar, e.g. a sibling's relayout, may fall into the window).
  counter.n = 0;
  for (int i = 0; i < 20; ++i) {
    frame->ShowPlayStatusText("已暂停");
    qmtest::ProcessEvents(15);
  }
  EXPECT_LE(counter.n, 1);
}

TEST_F(Frame, CommandsReachTheActiveViewBeforeTheFrameAndTheApplication) {
  frame->ExecuteCommand(ID_OPENDICT);
  EXPECT_FALSE(frame->m_wndDetailWordPane->isHidden());
  frame->m_wndDetailWordPane->hide();

  // The reader answers for its own elements.
  theApp.m_strDisplayMode = "script";
  frame->UpdateCommandUI();
  platform::CmdUI script = frame->Commands().Update(ID_SCRIPT_SCRIPT);
  EXPECT_TRUE(script.handled);
  EXPECT_EQ(script.check, 1);
  EXPECT_FALSE(frame->Commands().Update(ID_SCRIPT_PARA).enabled);  // nothing loaded yet
  EXPECT_FALSE(frame->m_wndRibbonBar->ElementWidget(ID_SCRIPT_PARA)->isEnabled());
  EXPECT_FALSE(frame->m_wndRibbonBar->ElementWidget(ID_FONT_FONT)->isEnabled());

  // A view takes a command before the frame does.
  struct Browser : platform::View {
    using platform::View::View;
  };
  int viewCalls = 0;
  frame->SetViewFactory(IDV_HTML, [&](QWidget* parent) {
    auto* v = new Browser(parent);
    v->AddCommand(ID_OPENDICT, [&] { ++viewCalls; });
    return v;
  });
  frame->SwitchView(IDV_HTML);
  static_cast<QToolButton*>(frame->m_wndRibbonBar->ElementWidget(ID_OPENDICT))->click();
  EXPECT_EQ(viewCalls, 1);
  EXPECT_TRUE(frame->m_wndDetailWordPane->isHidden());
  frame->SwitchView(IDV_READER);

  // A command neither the view nor the frame knows goes to the application.
  std::vector<std::string> opened;
  platform::SetShellOpenHook([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  theApp.m_strHelpHtml = home + "AppData/Help/Help.html";
  EXPECT_TRUE(frame->ExecuteCommand(ID_APP_ABOUT));
  // The status-bar button opens the program folder.
  static_cast<QToolButton*>(frame->m_wndStatusBar->Element(ID_OPEN_PROGRAM_FOLDER))->click();
  EXPECT_EQ(opened, (std::vector<std::string>{home + "AppData/Help/Help.html", home}));
  // Without a desktop handler the learner is told, not left waiting.
  platform::SetShellOpenHook([](const std::string&) { return false; });
  struct {
    unsigned id;
    const char* message;
  } failures[] = {{ID_APP_ABOUT, "无法打开帮助文件！"},
                  {ID_OPEN_PROGRAM_FOLDER, "无法打开软件所在文件夹！"},
                  {ID_OPEN_HOMEPAGE, "无法打开网页！"}};
  for (const auto& f : failures) {
    theApp.m_strMsgText.clear();
    EXPECT_TRUE(frame->ExecuteCommand(f.id));
    EXPECT_EQ(theApp.m_strMsgText, f.message) << f.id;
    EXPECT_EQ(theApp.m_nMsgKind, 1);
  }

  // The save command is never enabled; the bilingual command is disabled while its marker is empty.
  EXPECT_FALSE(frame->Commands().Update(ID_FILE_SAVE_DOC).enabled);
  EXPECT_FALSE(frame->Commands().Update(ID_BILINGUAL_VIEW).enabled);
  theApp.m_strBilingualFormat = "LIST";
  EXPECT_TRUE(frame->Commands().Update(ID_BILINGUAL_VIEW).enabled);
}

TEST_F(Frame, TheReaderReachesTheRibbonPlayerAndPanesThroughTheFrame) {
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  ASSERT_NE(reader, nullptr);
  ReaderHost* host = reader->Host();
  ASSERT_EQ(host, static_cast<ReaderHost*>(frame.get()));
  EXPECT_EQ(host->RibbonText(ID_FONT_FONT), std::optional<std::string>("Arial"));
  host->SetRibbonText(ID_FONT_FONTSIZE, "20");
  EXPECT_EQ(host->RibbonText(ID_FONT_FONTSIZE), std::optional<std::string>("20"));
  EXPECT_EQ(host->RibbonText(4242), std::nullopt);
  EXPECT_EQ(host->RibbonColor(ID_FONT_COLOR), std::optional<COLORREF>(0x000000));
  EXPECT_EQ(host->RibbonColor(ID_BUTTON_BACKCOLOR), std::optional<COLORREF>(0xFFFFFF));
  frame->m_wndRibbonBar->SetElementColor(ID_FONT_COLOR, QColor(255, 0, 0));
  EXPECT_EQ(host->RibbonColor(ID_FONT_COLOR), std::optional<COLORREF>(RGB(255, 0, 0)));
  player.state = 4;
  EXPECT_EQ(host->PlayerState(), 4);
  host->SeekPlayer(1500);
  host->FramePause();
  EXPECT_EQ(player.calls, (std::vector<std::string>{"SetTime 1500", "Pause"}));
  host->ShowWordPane();
  EXPECT_TRUE(host->IsWordPaneVisible());
  host->SetFrameTimer(500, 200);
  EXPECT_EQ(frame->TimerInterval(500), 200);
}

TEST_F(Frame, ViewsAreCreatedOnceAndWaitHidden) {
  QWidget* reader = frame->GetActiveView();
  frame->SwitchView(IDV_SPEECH);
  QWidget* speech = frame->GetActiveView();
  ASSERT_TRUE(speech->inherits("CSpeechFormView"));
  EXPECT_TRUE(reader->isHidden());
  EXPECT_EQ(reader->property("controlId").toUInt(), IDV_READER);
  EXPECT_EQ(speech->property("controlId").toUInt(), AFX_IDW_PANE_FIRST);
  frame->SwitchView(IDV_READER);
  frame->SwitchView(IDV_SPEECH);
  frame->SwitchView(IDV_SPEECH);  // asking for the active view changes nothing
  EXPECT_EQ(frame->GetActiveView(), speech);
  EXPECT_EQ(frame->ViewCreationCount(IDV_SPEECH), 1);
  EXPECT_EQ(frame->ViewCreationCount(IDV_READER), 1);
  EXPECT_EQ(frame->FindView(IDV_READER), reader);
  frame->SwitchView(4242);  // not a view of the table
  EXPECT_EQ(frame->GetActiveView(), speech);
  for (unsigned id : {IDV_WORD_MANAGEMENT, IDV_UPDATE, IDV_BILINGUAL, IDV_DICTIONARY_FORM, IDV_HTML, IDV_HELP,
                      IDV_ESCAPE_DUTY}) {
    frame->SwitchView(id);
    EXPECT_EQ(frame->ViewCreationCount(id), 1) << id;
  }
}

TEST_F(Frame, PlaylistTabPausesAndKeepsTheReader) {
  LoadSubtitles(home + "talk.mp4");
  theApp.m_strPlayState = "OnPlay";
  frame->OnOpenDict();
  SelectTab("播放列表");
  EXPECT_EQ(player.calls, std::vector<std::string>{"Pause"});
  EXPECT_TRUE(frame->GetActiveView()->inherits("CQuillmereView"));
  EXPECT_FALSE(frame->m_wndDetailWordPane->isHidden());  // returned before the panes
  EXPECT_EQ(theApp.m_nRibbonCategory, 1);
}

TEST_F(Frame, SpeakingTabIsRefusedWithoutSubtitlesAndTheRibbonGoesBack) {
  // Clicked with the mouse, the pointer resting on it: the refused tab looks like any tab not
  // chosen ("配置"), not highlighted beside the chosen one.
  QTabBar* tabs = frame->m_wndRibbonBar->TabBar();
  frame->show();
  qmtest::ProcessEvents();
  const QPoint on = tabs->tabRect(3).center();
  for (QEvent::Type type : {QEvent::HoverEnter, QEvent::HoverMove}) {
    QHoverEvent hover(type, on, tabs->mapToGlobal(on), QPoint(-1, -1));
    QApplication::sendEvent(tabs, &hover);
  }
  qmtest::SaidWatch said;
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, on);
  qmtest::ProcessEvents();
  const QImage drawn = tabs->grab().toImage();
  auto background = [&](int tab) { return drawn.pixel(tabs->tabRect(tab).topLeft() + QPoint(3, 3)); };
  EXPECT_EQ(background(3), background(4)) << "the refused tab looks lit";
  EXPECT_NE(background(0), background(4)) << "the chosen tab looks like the others";
  EXPECT_TRUE(frame->GetActiveView()->inherits("CQuillmereView"));
  EXPECT_EQ(frame->m_wndRibbonBar->GetActiveCategoryName(), "主页");
  EXPECT_EQ(theApp.m_nRibbonCategory, 1);
  EXPECT_EQ(frame->ViewCreationCount(IDV_SPEECH), 0);
  // The learner is told why the tab did not open.
  EXPECT_EQ(said.Said(), std::vector<std::string>{"请先打开带有字幕的媒体文件，再使用此功能！"});
  EXPECT_EQ(theApp.m_nMsgKind, 2);

  LoadSubtitles(home + "talk.mp4");
  theApp.m_strPlayingDownload = "true";
  theApp.m_strMsgText.clear();
  SelectTab("口语练习");
  EXPECT_EQ(frame->ViewCreationCount(IDV_SPEECH), 0);
  EXPECT_EQ(theApp.m_strMsgText, "正在边下载边播放，请等下载完成后再使用此功能！");
}

TEST_F(Frame, SpeakingTabPreparesItsListOnlyWithAMicrophone) {
  LoadSubtitles(home + "talk.mp4");
  platform::SetWaveInDeviceHook([] { return false; });
  SelectTab("口语练习");
  EXPECT_TRUE(frame->GetActiveView()->inherits("CSpeechFormView"));
  EXPECT_EQ(theApp.m_strSpeechEnabled, "");
  EXPECT_EQ(theApp.m_strSpeechPrepared, "");  // left to be prepared once a microphone is there
  EXPECT_EQ(theApp.m_strMsgText, "请接入话筒！");
  EXPECT_EQ(theApp.m_nRibbonCategory, 3);

  SelectTab("主页");
  platform::SetWaveInDeviceHook([] { return true; });
  SelectTab("口语练习");
  EXPECT_EQ(theApp.m_strSpeechEnabled, "true");
  EXPECT_EQ(theApp.m_strSpeechPrepared, "true");
  EXPECT_EQ(frame->ViewCreationCount(IDV_SPEECH), 1);
}

TEST_F(Frame, ConfigTabLoadsItsPageOnceAndHidesThePanes) {
  frame->OnPlaylist();
  SelectTab("配置");
  EXPECT_TRUE(frame->GetActiveView()->inherits("CUpdateFormView"));
  EXPECT_EQ(theApp.m_strConfigViewPrepared, "true");
  EXPECT_TRUE(frame->m_wndPlayListPane->isHidden());
  SelectTab("主页");
  SelectTab("配置");
  EXPECT_EQ(frame->ViewCreationCount(IDV_UPDATE), 1);
  EXPECT_EQ(theApp.m_nRibbonCategory, 4);
}

TEST_F(Frame, TheBilingualAndBrowserElementsSwitchTheirViews) {
  platform::RibbonBar* r = frame->m_wndRibbonBar;
  auto click = [&](unsigned id) {
    frame->UpdateCommandUI();
    auto* b = qobject_cast<QAbstractButton*>(r->ElementWidget(id));
    if (!b) return false;
    if (b->isEnabled()) b->click();
    return b->isEnabled();
  };
  // The bilingual view waits for subtitles; once lines are loaded the element opens it, filled
  // with the numbered lines, and brings the reader back.
  EXPECT_FALSE(click(ID_BILINGUAL_VIEW));
  theApp.m_strLanguageCode = "0000";
  theApp.m_strDataFile = home + "lesson.srt";
  qmtest::WriteFile(theApp.m_strDataFile, "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n");
  frame->LoadCurrentSubtitles();
  ASSERT_TRUE(qmtest::WaitForLessonOpen());
  ASSERT_EQ(theApp.m_nLineCount, 2);
  // A double click inside the dictionary pane's page makes that page the active view; the
  // element stays usable both ways, the reader and the bilingual view staying in sight.
  QWidget* page = frame->m_wndDetailWordPane->m_wndWordOnlineView;
  auto clickIntoPage = [&] {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
      QMouseEvent e(t, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(page, &e);
    }
    frame->m_wndDetailWordPane->KillAllTimers();
    return frame->GetActiveView() == page;
  };
  ASSERT_TRUE(clickIntoPage());
  ASSERT_TRUE(click(ID_BILINGUAL_VIEW));
  auto* bilingual = qobject_cast<CDoubleLangFormView*>(frame->GetActiveView());
  ASSERT_NE(bilingual, nullptr);
  EXPECT_TRUE(bilingual->TextControl()->toPlainText().startsWith("1.Hello"));
  EXPECT_EQ(frame->Commands().Update(ID_BILINGUAL_VIEW).check, 1);
  ASSERT_TRUE(clickIntoPage());
  EXPECT_EQ(frame->Commands().Update(ID_BILINGUAL_VIEW).check, 1);
  ASSERT_TRUE(click(ID_BILINGUAL_VIEW));
  EXPECT_TRUE(frame->GetActiveView()->inherits("CQuillmereView"));

  // On "配置" the browser takes the help page's place; the element, or a help command, brings
  // the help page back.
  frame->SetViewFactory(IDV_HTML, [](QWidget* parent) { return new QWidget(parent); });
  SelectTab("配置");
  QWidget* help = frame->GetActiveView();
  ASSERT_TRUE(help->inherits("CUpdateFormView"));
  ASSERT_TRUE(click(ID_BROWSER_VIEW));
  EXPECT_EQ(frame->GetActiveView(), frame->FindView(IDV_HTML));
  frame->UpdateCommandUI();
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(r->ElementWidget(ID_BROWSER_VIEW))->isChecked());
  ASSERT_TRUE(click(ID_BROWSER_VIEW));
  EXPECT_EQ(frame->GetActiveView(), help);
  ASSERT_TRUE(click(ID_BROWSER_VIEW));
  ASSERT_TRUE(click(ID_SHOW_HELP));
  EXPECT_EQ(frame->GetActiveView(), help);
  EXPECT_EQ(theApp.m_strActiveViewClass, "CUpdateFormView");
}

namespace {
// Relative luminance and contrast ratio of two colours, as the readability guidelines define them.
double Luminance(QRgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The contrast of the text drawn in an area against the background around it: the area's
// commonest colour is the background, its glyphs' strongest pixel the text.
double DrawnContrast(QAbstractScrollArea* area) {
  const QImage image = area->viewport()->grab().toImage();
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb back = 0;
  int most = 0;
  for (auto [c, n] : counts)
    if (n > most) most = n, back = c;
  double best = 1;
  for (auto [c, n] : counts) best = std::max(best, Contrast(c, back));
  return best;
}
}  // namespace

TEST_F(Frame, EveryTextAreaIsReadableInEveryLook) {
  frame->resize(1200, 800);
  frame->show();
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_NE(reader, nullptr);
  frame->SwitchView(IDV_WORD_MANAGEMENT);
  auto* words = qobject_cast<CWordManagementView*>(frame->GetActiveView());
  ASSERT_NE(words, nullptr);
  frame->SwitchView(IDV_BILINGUAL);
  auto* bilingual = qobject_cast<CDoubleLangFormView*>(frame->GetActiveView());
  ASSERT_NE(bilingual, nullptr);
  frame->ShowPane(frame->m_wndPlayListPane, true);
  // The areas in the look's text and background colours need the guideline's 4.5; the word
  // counter keeps its own bold blue on orange, as the Chinese strip does.
  struct Area {
    const char* name;
    unsigned view;
    QAbstractScrollArea* area;
    std::function<void()> applyColours;
    double least = 4.5;
  } areas[] = {
      {"reader", IDV_READER, reader->TextControl(), [&] { reader->ApplyTextFormat(); }},
      {"word list", IDV_WORD_MANAGEMENT, words->m_wndWordList, [&] { words->ApplyListFont(); }},
      {"word counter", IDV_WORD_MANAGEMENT, words->m_wndCounter, [&] { words->ApplyTextFormats(); }, 4.0},
      {"sentence list", IDV_WORD_MANAGEMENT, words->m_wndSentenceList, [&] { words->ApplyListFont(); }},
      {"sentence line", IDV_WORD_MANAGEMENT, words->m_wndSentenceLine, [&] { words->ApplyTextFormats(); }},
      {"bilingual text", IDV_BILINGUAL, bilingual->TextControl(), [&] { bilingual->ApplyTextFormat(); }},
      {"playlist tree", IDV_READER, frame->m_wndPlayListPane->m_wndTree,
       [&] { frame->m_wndPlayListPane->ApplyTreeColors(); }},
  };
  frame->m_wndPlayListPane->m_wndTree->InsertItem("study home", 0);
  for (unsigned look = ID_VIEW_APPLOOK_FIRST; look <= ID_VIEW_APPLOOK_LAST; ++look) {
    frame->OnApplicationLook(look);
    for (const Area& a : areas) {
      frame->SwitchView(a.view);
      a.applyColours();
      if (auto* edit = qobject_cast<QTextEdit*>(a.area)) edit->setPlainText("study home 学习");
      qmtest::ProcessEvents();
      EXPECT_GE(DrawnContrast(a.area), a.least) << a.name << " in look " << look;
    }
  }
}

TEST_F(Frame, HomeTabReopensTheMediaWhereItPaused) {
  for (const char* media : {"talk.mp4", "talk.mp3"}) {
    LoadSubtitles(home + media);
    SelectTab("配置");  // pauses what plays, storing the player's time
    theApp.m_nPausedTime = 61000;
    player.calls.clear();
    frame->m_wndPlayerPaneDock->hide();
    SelectTab("主页");
    std::vector<std::string> expected = {"Stop", "OpenFile " + home + media, "Play", "SetTime 61000"};
    if (std::string(media) == "talk.mp4") expected.push_back("ShowPlayerWindow");  // video brings the player up
    EXPECT_EQ(player.calls, expected);
    EXPECT_TRUE(frame->IsTimerRunning(400));
    EXPECT_EQ(frame->m_wndPlayerPaneDock->isHidden(), std::string(media) == "talk.mp3") << media;
    EXPECT_TRUE(frame->GetActiveView()->inherits("CQuillmereView"));
  }
}

TEST_F(Frame, TabChangeIsRefusedWhileTheDictionaryWebViewIsActive) {
  frame->SetActiveView(frame->m_wndDetailWordPane->m_wndWordOnlineView);
  SelectTab("配置");
  EXPECT_EQ(theApp.m_strMsgText, "  工具栏没有被激活。请点击中间的主窗口激活。");
  EXPECT_EQ(theApp.m_nMsgKind, 1);
  EXPECT_EQ(frame->m_wndRibbonBar->GetActiveCategoryName(), "主页");
  EXPECT_EQ(frame->ViewCreationCount(IDV_UPDATE), 0);
  frame->SetActiveView(frame->FindView(IDV_READER));
}

TEST_F(Frame, KeysActOnThePlayerButNotInsideTextBoxes) {
  struct {
    int key;
    int state;
    const char* playState;
    std::vector<std::string> calls;
  } cases[] = {
      {Qt::Key_Space, 3, "OnPlay", {"Pause"}},
      {Qt::Key_Space, 4, "OnPause", {"Play"}},
      {Qt::Key_Space, 0, "OnStop", {}},
      {Qt::Key_Left, 3, "OnPlay", {"Backward10s"}},
      {Qt::Key_Right, 3, "OnPlay", {"Forward10s"}},
      {Qt::Key_Up, 3, "OnPlay", {"PlayPrevious"}},
      {Qt::Key_Down, 3, "OnPlay", {"PlayNext"}},
      {Qt::Key_Left, 4, "OnPause", {}},
  };
  for (const auto& c : cases) {
    player.calls.clear();
    player.state = c.state;
    theApp.m_strPlayState = c.playState;
    frame->PreTranslateKey(c.key);
    EXPECT_EQ(player.calls, c.calls) << c.key << " " << c.playState;
  }

  // Real key presses: in the reader's text a space toggles play and only that (the read-only
  // control would also page down, taking the playing line out of view); typed into a text
  // box it does not.
  frame->show();
  QApplication::setActiveWindow(frame.get());
  auto* edit = new QLineEdit(frame->GetActiveView());
  edit->show();
  player.state = 3;
  player.calls.clear();
  auto* text = frame->GetActiveView()->findChild<AnchoredTextEdit*>();
  ASSERT_NE(text, nullptr);
  text->setPlainText(QStringLiteral("a line of the lesson\n").repeated(300));
  ASSERT_TRUE(qmtest::RunUntil([&] { return text->verticalScrollBar()->maximum() > 0; }, 5000));
  text->verticalScrollBar()->setValue(0);
  text->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), text);
  QTest::keyClick(text, Qt::Key_Space);
  EXPECT_EQ(player.calls, std::vector<std::string>{"Pause"});
  EXPECT_EQ(text->verticalScrollBar()->value(), 0);
  player.calls.clear();
  edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(edit, &typed);
  EXPECT_TRUE(player.calls.empty());
  EXPECT_EQ(edit->text(), " ");  // the box still gets its space
}

TEST_F(Frame, EscapeLeavesMiniStyleUnlessFullScreen) {
  theApp.m_bMiniMode = 1;
  player.fullscreen = true;
  frame->PreTranslateKey(Qt::Key_Escape);
  EXPECT_EQ(theApp.m_bMiniMode, 1);
  player.fullscreen = false;
  frame->m_wndRibbonBar->hide();
  frame->m_wndStatusBar->hide();
  frame->PreTranslateKey(Qt::Key_Escape);
  EXPECT_EQ(theApp.m_bMiniMode, 0);
  EXPECT_FALSE(frame->m_wndRibbonBar->isHidden());
  EXPECT_FALSE(frame->m_wndStatusBar->isHidden());
  EXPECT_EQ(frame->TimerInterval(3500), 500);
}

TEST_F(Frame, DroppedFilesBecomeThePlaylist) {
  std::string a = home + "a.mp4", b = home + "b.mp3", t = home + "notes.txt", folder = home + "folder";
  for (const std::string& f : {a, b, t}) qmtest::WriteFile(f, "x");
  platform::MakeDirectories(folder);
  struct {
    std::vector<std::string> drop;
    std::vector<std::string> playlist;
    int index;
    bool message;
    bool plays;
  } cases[] = {
      {{a, t, b}, {a, b}, -1, false, true},
      {{t}, {}, 7, false, true},
      {{a, folder, b}, {a}, -1, true, true},
      // Nothing taken: the refusal stays the message instead of the empty playlist's
      // "file not found".
      {{home + "gone.mp4"}, {}, 7, true, false},
      {{folder}, {}, 7, true, false},
  };
  for (const auto& c : cases) {
    theApp.m_nLocalPlayIndex = 7;
    theApp.m_strMsgText.clear();
    frame->dispatched.clear();
    frame->OnDropFiles(c.drop);
    EXPECT_EQ(theApp.m_arrLocalPlaylist, c.playlist);
    EXPECT_EQ(theApp.m_nLocalPlayIndex, c.index);
    EXPECT_EQ(theApp.m_strMsgText, c.message ? "不支持文件夹拖放！" : "");
    EXPECT_EQ(frame->dispatched,
              c.plays ? std::vector<std::string>{"OrvelSoftPlayerPlayLocalFile:"} : std::vector<std::string>{});
  }
}

TEST_F(Frame, LooksResetTheReaderColoursAndAreRemembered) {
  for (unsigned id = 205; id <= 219; ++id) {
    theApp.m_crText = 0x123456;
    theApp.m_crBack = 0x654321;
    theApp.m_strMediaFile = home + "talk.mp4";
    int serial = theApp.m_nFormatSerial;
    frame->ExecuteCommand(id);
    bool keeps = id >= 211 && id <= 214;
    EXPECT_EQ(theApp.m_crText, keeps ? 0x123456u : 0x00F0FBFFu) << id;
    EXPECT_EQ(theApp.m_crBack, keeps ? 0x654321u : 0x00535353u) << id;
    EXPECT_EQ(theApp.m_nFormatSerial, keeps ? serial : serial + 1) << id;
    EXPECT_EQ(theApp.m_nReaderFormatSerial, theApp.m_nFormatSerial) << id;
    EXPECT_EQ(theApp.Profile().value("ApplicationLook").toUInt(), id);
    EXPECT_TRUE(frame->Commands().Update(id).radio);
    EXPECT_FALSE(frame->Commands().Update(id == 205 ? 206 : 205).radio);
  }
  frame->ExecuteCommand(ID_VIEW_APPLOOK_OFF_2007_BLACK);
  TestFrame next;
  EXPECT_EQ(theApp.m_nAppLook, 216u);
}

TEST_F(Frame, ALookChangeLeavesTheReaderInItsOwnColours) {
  frame->resize(1200, 800);
  frame->show();
  qmtest::ProcessEvents(50);
  auto* text = frame->GetActiveView()->findChild<QTextEdit*>();
  ASSERT_NE(text, nullptr);
  auto shownBack = [&] {
    QImage shot = text->viewport()->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
  };
  ASSERT_EQ(shownBack(), QColor(0x53, 0x53, 0x53));
  for (unsigned look : {ID_VIEW_APPLOOK_OFF_2007_BLUE, ID_VIEW_APPLOOK_WIN_2000}) {
    frame->ExecuteCommand(look);
    qmtest::ProcessEvents(50);
    EXPECT_EQ(shownBack(), QColor(0x53, 0x53, 0x53)) << look;
  }
}

TEST_F(Frame, UiSettingsRoundTripAndSurviveAsWholeFiles) {
  CQuillmereApp& a = theApp;
  a.m_strFontName = "文泉驿微米黑";
  a.m_nFontSize = 22;
  a.m_crText = 255;
  a.m_crBack = 16777215;
  a.m_strDictMode = "OnWordWeb";
  a.m_strSkipBlank = "";
  a.m_strShowChinese = "true";
  a.m_strDisplayMode = "engchn";
  a.m_nVolume = 40;
  a.m_strAutoPlayExample = "true";
  a.m_strAssLineOrder = "chneng";
  a.m_strAssColorName = "Yellow";
  a.m_strAssFontSize = "12";
  a.m_strClickReadMode = "Continue";
  frame->SaveUISettings();
  std::string bytes = qmtest::ReadFile(a.m_strUiSettingsFile);
  EXPECT_EQ(bytes.substr(0, platform::Utf8ToGb18030("文泉驿微米黑").size() + 6),
            platform::Utf8ToGb18030("文泉驿微米黑") + "\r\n22\r\n");
  EXPECT_TRUE(platform::EndsWith(bytes, "999\r\n999\r\n999\r\n999\r\n999\r\n"));
  EXPECT_TRUE(platform::ListDirectory(platform::FolderOf(a.m_strUiSettingsFile)).size() == 1);  // no stray temp file

  AppState saved = a;
  qmtest::ResetApp();
  theApp.m_strUiSettingsFile = saved.m_strUiSettingsFile;
  frame->LoadUISettings();
  EXPECT_EQ(a.m_strFontName, saved.m_strFontName);
  EXPECT_EQ(a.m_nFontSize, 22);
  EXPECT_EQ(a.m_crText, 255u);
  EXPECT_EQ(a.m_crBack, 16777215u);
  EXPECT_EQ(a.m_strDictMode, "OnWordWeb");
  EXPECT_EQ(a.m_strSkipBlank, "");
  EXPECT_EQ(a.m_strShowChinese, "true");
  EXPECT_EQ(a.m_strDisplayMode, "engchn");
  EXPECT_EQ(a.m_nVolume, 40);
  EXPECT_EQ(a.m_strAutoPlayExample, "true");
  EXPECT_EQ(a.m_strAssLineOrder, "chneng");
  EXPECT_EQ(a.m_strAssColorName, "Yellow");
  EXPECT_EQ(a.m_strAssFontSize, "12");
  EXPECT_EQ(a.m_strClickReadMode, "Continue");

  // A size of 60 is saved as it is and becomes 16 at the next start.
  a.m_nFontSize = 60;
  frame->SaveUISettings();
  frame->LoadUISettings();
  EXPECT_EQ(a.m_nFontSize, 16);
  EXPECT_EQ(a.m_crText, 0x00F0FBFFu);
}

TEST_F(Frame, UiSettingsLoadRulesAndFirstRunDefaults) {
  CQuillmereApp& a = theApp;
  auto file = [](std::vector<std::string> lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
  };
  std::vector<std::string> good = {"Tahoma", "20", "100", "200", "OnWordWeb", "true", "true", "para", "30",
                                   "", "engchn", "White", "18", "Continue", "999", "999", "999", "999", "999"};
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> edit;
    std::function<void()> check;
  } cases[] = {
      {"16 lines are read", [](auto& l) { l.resize(16); }, [&] { EXPECT_EQ(a.m_strDisplayMode, "para"); }},
      {"15 lines change nothing", [](auto& l) { l.resize(15); },
       [&] {
         EXPECT_EQ(a.m_strDisplayMode, "script");
         EXPECT_EQ(a.m_strFontName, "Arial");  // first-run face and size
         EXPECT_EQ(a.m_nFontSize, 16);
       }},
      {"size 51", [](auto& l) { l[1] = "51"; },
       [&] {
         EXPECT_EQ(a.m_nFontSize, 16);
         EXPECT_EQ(a.m_crText, 0x00F0FBFFu);
         EXPECT_EQ(a.m_crBack, 0x00535353u);
       }},
      {"size abc", [](auto& l) { l[1] = "abc"; },
       [&] {
         EXPECT_EQ(a.m_nFontSize, 16);
         EXPECT_EQ(a.m_crText, 0x00F0FBFFu);
         EXPECT_EQ(a.m_strDictMode, "OnWordWeb");
       }},
      {"one-character face", [](auto& l) { l[0] = "X"; }, [&] { EXPECT_EQ(a.m_strFontName, "Arial"); }},
      {"volume -1", [](auto& l) { l[8] = "-1"; }, [&] { EXPECT_EQ(a.m_nVolume, 75); }},
      {"volume 101", [](auto& l) { l[8] = "101"; }, [&] { EXPECT_EQ(a.m_nVolume, 75); }},
      {"ass size 21", [](auto& l) { l[12] = "21"; }, [&] { EXPECT_EQ(a.m_strAssFontSize, "16"); }},
      {"unknown modes", [](auto& l) { l[4] = "x", l[7] = "y", l[10] = "z", l[13] = "w"; },
       [&] {
         EXPECT_EQ(a.m_strDictMode, "OnWordHome");
         EXPECT_EQ(a.m_strDisplayMode, "script");
         EXPECT_EQ(a.m_strAssLineOrder, "engchn");
         EXPECT_EQ(a.m_strClickReadMode, "Pause");
       }},
      {"no line end at the end", [](auto& l) { l.resize(16); }, [&] { EXPECT_EQ(a.m_nVolume, 30); }},
  };
  for (auto& c : cases) {
    qmtest::ResetApp();
    a.m_strUiSettingsFile = home + "AppData/UserData/UI.data";
    a.m_strDisplayMode = "script";
    std::vector<std::string> lines = good;
    c.edit(lines);
    std::string text = file(lines);
    if (std::string(c.what) == "no line end at the end") text.resize(text.size() - 2);
    qmtest::WriteFile(a.m_strUiSettingsFile, text);
    frame->LoadUISettings();
    SCOPED_TRACE(c.what);
    c.check();
  }
  // No file at all: the reader still gets a face and a size.
  qmtest::ResetApp();
  a.m_strUiSettingsFile = home + "nothing/UI.data";
  frame->LoadUISettings();
  EXPECT_EQ(a.m_strFontName, "Arial");
  EXPECT_EQ(a.m_nFontSize, 16);
}

TEST_F(Frame, QueuedMessagesShowInTheCaptionBarForTheirTime) {
  CQuillmereApp& a = theApp;
  struct {
    const char* kind;
    COLORREF back;
  } kinds[] = {{"error", 0x0000FF}, {"warning", 0x1299FF}, {"Error", 0x007700}, {"msg", 0x007700}};
  for (const auto& k : kinds) {
    a.PostUserMessage("保存成功！", k.kind, 3000);
    frame->ShowPendingMessage();
    EXPECT_TRUE(frame->IsCaptionBarVisible());
    EXPECT_EQ(frame->m_wndCaptionBar->Text().toStdString(), "保存成功！");
    QColor c = frame->m_wndCaptionBar->BackgroundColor();
    EXPECT_EQ(c, QColor(GetRValue(k.back), GetGValue(k.back), GetBValue(k.back))) << k.kind;
    EXPECT_EQ(frame->m_wndCaptionBar->TextColor(), QColor(Qt::white));
    EXPECT_EQ(a.m_strMsgText, "");
    if (std::string(k.kind) == "warning") {
      // The text is drawn in white on the orange.
      QImage bar = frame->m_wndCaptionBar->grab().toImage();
      int brightest = 0;
      for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x) brightest = std::max(brightest, qGray(bar.pixel(x, y)));
      EXPECT_GT(brightest, 240);
    }
  }
  // Five seconds: hidden at the sixth tick of the count-down. The post starts the message
  // timer, whose one tick shows it; the count-down runs until the bar hides.
  a.PostUserMessage("下载字幕文件失败！", "error", 5999);
  EXPECT_TRUE(frame->IsLifeTimer(5000));
  frame->OnPendingMessageTick();
  EXPECT_FALSE(frame->IsTimerRunning(5000));
  EXPECT_TRUE(frame->IsCaptionBarVisible());
  for (int tick = 1; tick <= 5; ++tick) {
    EXPECT_TRUE(frame->IsLifeTimer(2400)) << tick;
    frame->OnAlertTick();
    EXPECT_TRUE(frame->IsCaptionBarVisible()) << tick;
  }
  frame->OnAlertTick();
  EXPECT_FALSE(frame->IsCaptionBarVisible());
  EXPECT_FALSE(frame->IsTimerRunning(2400));

  // A later post replaces one not yet shown; a one-byte text is never shown; one Chinese
  // character is.
  a.PostUserMessage("first", "error", 5000);
  a.PostUserMessage("x", "error", 5000);
  frame->ShowPendingMessage();
  EXPECT_FALSE(frame->IsCaptionBarVisible());
  EXPECT_EQ(a.m_strMsgText, "x");
  a.PostUserMessage("好", "error", 999);
  frame->ShowPendingMessage();
  EXPECT_TRUE(frame->IsCaptionBarVisible());
  EXPECT_EQ(a.m_nAlertSeconds, 0);
  frame->OnAlertTick();
  EXPECT_FALSE(frame->IsCaptionBarVisible());

  // A worker thread's post reaches the bar through the UI thread.
  std::thread worker([] { theApp.PostUserMessageCode(2, "有3个视频需要获取字幕......", 5); });
  worker.join();
  qmtest::ProcessEvents();
  frame->ShowPendingMessage();
  EXPECT_EQ(frame->m_wndCaptionBar->Text().toStdString(), "有3个视频需要获取字幕......");

  // In full screen the alert is dropped.
  frame->OnAlertTick();
  frame->OnAlertTick();
  frame->OnAlertTick();
  frame->OnAlertTick();
  frame->OnAlertTick();
  frame->OnAlertTick();
  player.fullscreen = true;
  a.PostUserMessage("全屏", "error", 5000);
  frame->ShowPendingMessage();
  EXPECT_FALSE(frame->IsCaptionBarVisible());
  EXPECT_EQ(a.m_strMsgText, "");
}

TEST_F(Frame, PointerFollowsTheControlsWithoutDrifting) {
  theApp.m_bControlsVisible = 0;
  frame->OnPlayerControls();
  frame->OnPlayerControls();  // repeated: still one hide
  EXPECT_TRUE(frame->IsCursorHidden());
  EXPECT_EQ(player.calls, (std::vector<std::string>{"HideControls", "HideControls"}));
  theApp.m_bControlsVisible = 1;
  platform::PostWindowMessage(frame.get(), WM_PLAYER_CONTROLS);
  qmtest::ProcessEvents();
  EXPECT_FALSE(frame->IsCursorHidden());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // one show undid the one hide
}

TEST_F(Frame, PaneCommandsShowAndHideTheirPanes) {
  auto shown = [&] {
    std::string s;
    for (QDockWidget* d : {static_cast<QDockWidget*>(frame->m_wndPlayListPane),
                           static_cast<QDockWidget*>(frame->m_wndDetailWordPane),
                           static_cast<QDockWidget*>(frame->m_wndPlayFromPanPane), frame->m_wndPlayerPaneDock})
      s += d->isHidden() ? '-' : 'x';
    return s;  // playlist, dictionary, cloud drive, player
  };
  frame->OnOpenDict();
  frame->ExecuteCommand(ID_PLAYLIST);
  EXPECT_EQ(shown(), "x---");
  frame->OnOpenDict();
  frame->ExecuteCommand(ID_PLAYFROMPAN);
  EXPECT_EQ(shown(), "--x-");
  frame->OnOpenDict();
  frame->ShowPlayListPane();
  EXPECT_EQ(shown(), "x---");
  struct {
    const char* media;
    const char* panes;
  } cases[] = {{"talk.mp4", "-x-x"}, {"song.mp3", "-x--"}, {"SONG.MP3", "-x-x"}};
  for (const auto& c : cases) {
    theApp.m_strMediaFile = home + c.media;
    frame->OnOpenDict();
    frame->ExecuteCommand(ID_STATUSBAR_PROGRESS_PANE);  // the status-bar time pane and the ribbon button
    EXPECT_EQ(shown(), c.panes) << c.media;
    frame->m_wndPlayerPaneDock->hide();
  }

  // The learner's move of a status-bar slider is a command; the program's own moves are not.
  // (Seeking is offered while a long media plays in the reader.)
  theApp.m_strPlayState = "OnPlay";
  theApp.m_strActiveViewClass = "CQuillmereView";
  theApp.m_nMediaLength = 60000;
  std::vector<int> seeks;
  frame->AddCommand(ID_STATUS_PROGRESS_SLIDER, [&] { seeks.push_back(frame->m_pProgressSlider->value()); });
  frame->m_wndStatusBar->SetSliderPos(ID_STATUS_PROGRESS_SLIDER, 5000);
  frame->m_pProgressSlider->setValue(6000);
  EXPECT_TRUE(seeks.empty());
  frame->m_pProgressSlider->triggerAction(QAbstractSlider::SliderPageStepAdd);
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_GT(seeks[0], 6000);
}

TEST_F(Frame, StatusBarTooltipsShowOnceWhileThePointerRestsAndGo) {
  frame->resize(1200, 800);
  frame->show();
  platform::StatusBar* bar = frame->m_wndStatusBar;
  QWidget* time = bar->Element(ID_STATUSBAR_PROGRESS_PANE);
  // Qt asks for the tooltip again whenever the pointer seems to move: the bar's texts change
  // every second while it rests.
  auto rest = [&] {
    QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), time->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(time, &e);
  };
  rest();
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), time->toolTip());
  int second = 0;
  EXPECT_TRUE(qmtest::RunUntil([&] {
    bar->SetText(ID_STATUSBAR_PROGRESS_PANE, "000:0" + std::to_string(++second % 10) + "/001:00");
    rest();
    return !QToolTip::isVisible();
  }, platform::StatusBar::kToolTipMs + 3000));
  rest();
  qmtest::ProcessEvents(200);
  EXPECT_FALSE(QToolTip::isVisible());
  // The pointer leaves and comes back to rest: the tooltip shows again, and goes with it.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(time, &leave);
  rest();
  EXPECT_TRUE(QToolTip::isVisible());
  QApplication::sendEvent(time, &leave);
  EXPECT_TRUE(qmtest::RunUntil([] { return !QToolTip::isVisible(); }, 1000));
}

TEST_F(Frame, RibbonToggleAndPlaylistCommand) {
  int lines = theApp.m_nLinesPerPage;
  frame->ExecuteCommand(ID_TOGGLE_RIBBON);
  EXPECT_FALSE(frame->m_wndRibbonBar->ElementsShown());
  EXPECT_EQ(theApp.m_nLinesPerPage, lines + 3);
  frame->ExecuteCommand(ID_TOGGLE_RIBBON);
  EXPECT_TRUE(frame->m_wndRibbonBar->ElementsShown());
  EXPECT_EQ(theApp.m_nLinesPerPage, lines);

  frame->resize(1600, 1000);
  frame->show();
  qmtest::ProcessEvents(50);
  theApp.m_nScreenCx = 1200;
  frame->OnOpenDict();
  frame->ExecuteCommand(ID_PLAYLIST);
  // Half the screen is half the frame, whatever the screen's width.
  const auto halfTheFrame = [&] { return std::abs(frame->m_wndPlayListPane->width() - frame->width() / 2) <= 20; };
  qmtest::RunUntil(halfTheFrame, 3000);
  EXPECT_FALSE(frame->m_wndPlayListPane->isHidden());
  EXPECT_TRUE(frame->m_wndDetailWordPane->isHidden());
  const int half = frame->width() / 2;
  EXPECT_NEAR(frame->m_wndPlayListPane->width(), half, 20);
  // Talks ask for the whole width: the pane grows as far as the reader keeps half the frame.
  theApp.m_strCourseType = "talk";
  frame->ExecuteCommand(ID_PLAYLIST);
  qmtest::RunUntilSteady([&] { return std::vector<int>{frame->m_wndPlayListPane->width(), frame->centralWidget()->width()}; });
  EXPECT_NEAR(frame->m_wndPlayListPane->width(), half, 20);
  EXPECT_GE(frame->centralWidget()->width(), frame->width() / 2 - 16);
}

TEST_F(Frame, PlaylistSearchBoxOpensBesideThePointerAndHidesWhenIdle) {
  CSearchDlg* box = frame->m_dlgSearch;
  frame->OnOpenDict();
  frame->ExecuteCommand(ID_PLAYLIST_SEARCH);
  QPoint pointer = QCursor::pos();
  EXPECT_FALSE(box->isHidden());
  EXPECT_EQ(box->geometry(), QRect(pointer.x() + 30, pointer.y() - 20, 200, 30));
  EXPECT_EQ(frame->TimerInterval(700), 1000);
  EXPECT_FALSE(frame->m_wndPlayListPane->isHidden());
  EXPECT_TRUE(frame->m_wndDetailWordPane->isHidden());

  box->m_editSearch->setText("ab");  // two characters search nothing
  frame->OnSearchTick();
  EXPECT_EQ(theApp.m_strPlaylistKeyword, "");
  box->m_editSearch->setText(" love ");
  frame->OnSearchTick();
  EXPECT_EQ(theApp.m_strPlaylistKeyword, "love");
  for (int tick = 0; tick < 9; ++tick) frame->OnSearchTick();
  // A second search command gives ten more seconds.
  frame->ExecuteCommand(ID_PLAYLIST_SEARCH);
  for (int tick = 0; tick < 9; ++tick) frame->OnSearchTick();
  EXPECT_FALSE(box->isHidden());
  frame->OnSearchTick();
  EXPECT_TRUE(box->isHidden());
  EXPECT_EQ(box->m_editSearch->text(), "");
  EXPECT_FALSE(frame->IsTimerRunning(700));
}

TEST_F(Frame, FirstStartMakesAShortcutToTheRunningProgramOnce) {
  std::string desktop = platform::DesktopFolder();
  std::string link = platform::JoinPath(desktop, "国际Halvren学习软件.desktop");
  platform::RemoveFile(link);
  qmtest::WriteFile(frame->m_strFirstStartFile, "");
  frame->CheckFirstStart();
  std::string entry = qmtest::ReadFile(link);
  EXPECT_NE(entry.find("Exec="), std::string::npos);
  EXPECT_NE(entry.find("\"" + platform::ExecutablePath() + "\""), std::string::npos);
  EXPECT_NE(entry.find("QUILLMERE_HOME=\"" + home + "\""), std::string::npos);
  EXPECT_NE(entry.find("Name=国际Halvren学习软件"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(frame->m_strFirstStartFile));
  EXPECT_EQ(theApp.m_nMsgKind, 3);
  EXPECT_EQ(theApp.m_nMsgSeconds, 10);
  EXPECT_TRUE(platform::StartsWith(theApp.m_strMsgText, "友情提醒:第一次播放时"));

  platform::RemoveFile(link);
  frame->CheckFirstStart();  // the marker is gone: nothing more
  EXPECT_FALSE(platform::FileExists(link));
}

TEST_F(Frame, ClosingSavesTheSettings) {
  theApp.m_nVolume = 33;
  frame->close();
  std::string bytes = qmtest::ReadFile(theApp.m_strUiSettingsFile);
  EXPECT_NE(bytes.find("\r\n33\r\n"), std::string::npos);
}

TEST(Popups, ThePopupAlertCountsFiveTicks) {
  CMyPopupDlg popup;
  popup.OnInitDialog();
  EXPECT_EQ(popup.TimerInterval(100), 100);
  EXPECT_TRUE(qmtest::RunUntil([&] { return !popup.IsTimerRunning(100); }, 5000)) << popup.m_nTicks << " ticks";
  EXPECT_EQ(popup.m_nTicks, 5);
  EXPECT_FALSE(popup.IsTimerRunning(100));
}

// Closing the frame ends the program even while another window of it is shown (the second
// player window only hides when it is closed): nothing of it goes on running unseen.
TEST_F(Frame, ClosingTheFrameEndsTheProgramWhileItsOtherWindowsAreShown) {
  frame->show();
  CPureWMPDialog* second = CreatePureWmpDialog();
  second->show();
  qmtest::ProcessEvents(100);
  QTimer::singleShot(100, frame.get(), [this] { frame->close(); });
  QTimer::singleShot(5000 * qmtest::TimeScale(), [] { QCoreApplication::exit(7); });
  EXPECT_EQ(QApplication::exec(), 0) << "the program went on after its frame was closed";
  second->hide();
}

// A pane takes its width from the reader: the pane on the other side keeps its own until the
// reader is down to a fifth of the frame and the opening pane to its least width.
TEST(PaneLayout, PanesTakeTheirWidthFromTheReaderAndTheOtherPaneGivesWayLast) {
  struct Case {
    const char* name;
    int frame, requested, other;
    int opened, otherAfter;
  } cases[] = {
      {"whole width asked, nothing beside", 1600, 1600, 0, 800, 0},
      {"a sliver asked", 1600, 60, 0, 320, 0},
      {"a quarter asked", 1600, 400, 0, 400, 0},
      {"a quarter beside a half: the other stays", 1600, 400, 800, 400, 800},
      {"half beside a quarter", 1600, 800, 400, 800, 400},
      {"a wide width beside a half: as much as the reader spares", 1600, 700, 800, 480, 800},
      {"the reader at its least: the pane opens narrower", 1600, 400, 960, 320, 960},
      {"no room left: the other gives way", 1600, 400, 1120, 320, 960},
      {"a squeezed pane beside grows back", 1600, 400, 65, 400, 320},
      {"no frame yet", 0, 400, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const frame::PaneWidths w = frame::FitPaneWidths(c.frame, c.requested, c.other);
    EXPECT_EQ(w.opened, c.opened) << c.name;
    EXPECT_EQ(w.other, c.otherAfter) << c.name;
  }
  // A pane beside with a least width of its own below a fifth (the dictionary pane at its
  // band's width) keeps its width, and grows back to that least only.
  EXPECT_EQ(frame::FitPaneWidths(1366, 683, 251, -1, -1, 75).other, 251);
  EXPECT_EQ(frame::FitPaneWidths(1366, 683, 50, -1, -1, 75).other, 75);
}

// The dictionary pane opens at a quarter of the frame unless that leaves the reader's text
// less than three fifths of the reader beside its band; it never opens below its own least
// width; a width the learner dragged is its own up to the reader's fifth; and the band is the
// pane and its splitter, or nothing where the pane on the left would have to give way.
TEST(PaneLayout, TheDictionaryPaneLeavesTheTextThreeFifthsOfTheReader) {
  struct Case {
    const char* name;
    frame::WordPaneRoom room;
    int usual, band;
  } cases[] = {
      // frame, separator, left, text chrome, least, most
      {"a wide frame, nothing on the left: a quarter", {1600, 6, 0, 20, 150, -1}, 400, 406},
      {"beside the player pane at half: the text keeps 60 %", {1600, 6, 800, 20, 150, -1}, 291, 297},
      {"1300 beside half", {1300, 6, 650, 20, 150, -1}, 231, 237},
      {"1000 beside half", {1000, 6, 500, 20, 150, -1}, 171, 177},
      {"the pane's controls need more than the text can spare", {1000, 6, 500, 20, 190, -1}, 190, 196},
      {"a narrow frame beside a wide pane: no band, the left pane would give way",
       {1000, 6, 760, 20, 150, -1}, 150, 0},
  };
  for (const Case& c : cases) {
    const int usual = frame::UsualWordPaneWidth(c.room);
    EXPECT_EQ(usual, c.usual) << c.name;
    EXPECT_EQ(frame::ReaderBand(c.room, usual), c.band) << c.name;
    if (c.band > 0 && c.usual > c.room.least) {
      // The text's share of the reader with the pane closed.
      const int reader = frame::ReaderWidth(c.room);
      EXPECT_GE((reader - c.room.textChrome - c.band) * 100, frame::kTextSharePercent * reader) << c.name;
    }
  }
  // A dragged width stays as dragged, wider than half the frame too, but the reader keeps a fifth.
  frame::WordPaneRoom dragged{1600, 6, 0, 20, 150, 1600};
  EXPECT_EQ(frame::FitWordPane(dragged, 900).opened, 900);
  EXPECT_EQ(frame::ReaderBand(dragged, 900), 906);
  EXPECT_EQ(frame::FitWordPane(dragged, 1500).opened, 1600 - 320);
  // A drag that left the text less than three fifths of the reader opens at its width in that
  // reader, narrower in a narrower one, keeping the text's share; one that left more limits
  // nothing below three fifths.
  const frame::WordPaneRoom beside{1600, 6, 800, 20, 150, 1600}, laptop{1366, 6, 683, 20, 150, 1366};
  const double share = frame::TextShare(beside, 438);
  EXPECT_EQ(frame::MostDraggedWordPaneWidth(beside, share), 438);
  const int narrower = frame::MostDraggedWordPaneWidth(laptop, share);
  EXPECT_LT(narrower, 438);
  EXPECT_NEAR(frame::TextShare(laptop, narrower), share, 0.002);
  EXPECT_EQ(frame::MostDraggedWordPaneWidth(laptop, 0.71), frame::MostWordPaneWidth(laptop));
}

// A pane keeps its share of the frame as the frame is resized.
TEST(PaneLayout, APaneKeepsItsShareOfTheFrame) {
  frame::PaneShares shares;
  EXPECT_FALSE(shares.WidthIn(frame::PaneShares::kPlayer, 1000));
  shares.Keep(frame::PaneShares::kPlayer, 800, 1600);
  EXPECT_EQ(shares.WidthIn(frame::PaneShares::kPlayer, 1000), 500);
  EXPECT_EQ(shares.WidthIn(frame::PaneShares::kPlayer, 1300), 650);
  shares.Keep(frame::PaneShares::kPlayer, 0, 1600);  // a pane without a width keeps its share
  EXPECT_EQ(shares.WidthIn(frame::PaneShares::kPlayer, 1600), 800);
  shares.Forget(frame::PaneShares::kPlayer);
  EXPECT_FALSE(shares.WidthIn(frame::PaneShares::kPlayer, 1600));
}
