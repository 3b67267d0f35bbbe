// The frame at rest does nothing it need not do: command states follow the events that can
// change them, the status bar redraws only what changed, a lesson whose subtitle file is
// there opens at once, and the web engine waits for the first page the learner can see.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStatusBar>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "app/mainfrm.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/explorer1.h"
#include "dictionary/minihtmldlg.h"
#include "hub_support.h"
#include "library/panhtmlview.h"
#include "library/playfrompanpane.h"
#include "net/updatedlg.h"
#include "platform/command_ui_clock.h"
#include "platform/statusbar.h"
#include "platform/window_messages.h"

namespace {

using hubtest::HubTest;

// Counts the program's command-state updates.
struct UpdateCount {
  int n = 0;
  QMetaObject::Connection c;
  UpdateCount() {
    c = QObject::connect(&platform::CommandUIClock::Instance(), &platform::CommandUIClock::tick, [this] { ++n; });
  }
  ~UpdateCount() { QObject::disconnect(c); }
};

bool ResetEnabled(CMainFrame* frame) { return frame->m_wndStatusBar->Element(ID_RESET_PLAYER)->isEnabled(); }

}  // namespace

// Nothing updates on a clock; each event that may change a state updates them once.
TEST_F(HubTest, CommandStatesFollowEventsNotAClock) {
  UpdateCount updates;
  frame->OnHeartbeat();  // the downloader's folders looked into once
  qmtest::ProcessEvents(600);
  EXPECT_EQ(updates.n, 0) << "updates at rest";
  EXPECT_FALSE(ResetEnabled(frame.get()));
  frame->SetTimer(1300, 5);
  qmtest::ProcessEvents(100);
  frame->KillTimer(1300);
  EXPECT_EQ(updates.n, 0) << "heartbeats at rest";

  // A state that changed behind the bars' backs shows after the next event, not before.
  theApp.m_strMediaFile = "talk.mp4";
  qmtest::ProcessEvents(300);
  EXPECT_FALSE(ResetEnabled(frame.get()));

  // A case with a period may update at most `most` times for each step its timer took: how
  // many steps come in the time a busy machine takes is counted from the time that passed.
  struct Case {
    const char* what;
    std::function<void()> event;
    int least, most;
    int periodMs = 0;
  } cases[] = {
      {"window message", [&] { platform::PostWindowMessage(frame.get(), WM_FRAME_COMMAND, "", ""); }, 1, 1},
      {"three messages in a row", [&] {
         for (int i = 0; i < 3; ++i) platform::PostWindowMessage(frame.get(), WM_FRAME_COMMAND, "", "");
       }, 1, 1},
      {"command", [&] { frame->ExecuteCommand(ID_PLAYLIST); }, 1, 1},
      {"key", [&] {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier);
         QApplication::sendEvent(frame.get(), &press);
       }, 1, 1},
      {"timer step", [&] { frame->SetTimer(2000, 0); }, 1, 1},  // one shot: clears the clipboard
      {"view switch", [&] { frame->SwitchView(IDV_BILINGUAL); }, 1, 3},  // focus may move too
      // A local media gives the heartbeat nothing to act on; one playing from a download
      // may stall and start buffering.
      {"heartbeat with a local media open", [&] { frame->SetTimer(1300, 20); }, 0, 0},
      {"heartbeat while a download plays", [&] {
         theApp.m_strPlayingDownload = "true";
         frame->SetTimer(1300, 20);
       }, 1, 1, 20},
      {"the empty timer", [&] { frame->SetTimer(66, 5); }, 0, 0},
      {"the alert count-down", [&] { frame->SetTimer(2400, 5); }, 0, 0},
      // The progress display asks once the seek slider's state may change with the length.
      {"progress with the length newly known", [&] {
         player.length = 60000;
         frame->SetTimer(300, 20);
       }, 1, 1},
      {"progress with nothing new", [&] { frame->SetTimer(300, 20); }, 0, 0},
  };
  for (const Case& c : cases) {
    updates.n = 0;
    QElapsedTimer ran;
    ran.start();
    c.event();
    // What must come comes however late a busy machine runs it; what must not gets 60 ms more.
    qmtest::RunUntil([&] { return updates.n >= c.least; }, 2000);
    qmtest::ProcessEvents(60);
    for (int id : {66, 300, 1300, 2400}) frame->KillTimer(id);
    const qint64 steps = c.periodMs ? ran.elapsed() / c.periodMs + 1 : 1;
    theApp.m_strPlayingDownload.clear();
    qmtest::ProcessEvents();
    EXPECT_GE(updates.n, c.least) << c.what;
    EXPECT_LE(updates.n, c.most * steps) << c.what << " in " << steps << " steps";
  }
  EXPECT_TRUE(ResetEnabled(frame.get()));
}

// The heartbeat writes the download text every second; the status bar is drawn again only
// when a text changes.
TEST_F(HubTest, StatusBarRedrawsOnlyWhatChanged) {
  frame->show();
  qmtest::ProcessEvents(100);
  frame->UpdateDownloadProgress();  // the first write may change the text
  qmtest::ProcessEvents(50);
  qmtest::PaintCount paints(frame->m_wndStatusBar);
  for (int i = 0; i < 3; ++i) {
    frame->UpdateDownloadProgress();
    theApp.m_strMediaFile.clear();
    frame->OnProgressTick();
    qmtest::ProcessEvents(20);
  }
  EXPECT_EQ(paints.n, 0);

  theApp.m_strMediaFile = "talk.mp4";
  theApp.m_strPlayState = "OnPlay";
  player.length = 60000;
  player.time = 5000;
  frame->OnProgressTick();
  EXPECT_TRUE(qmtest::RunUntil([&] { return paints.n > 0; }, 2000));
  EXPECT_EQ(frame->m_wndStatusBar->Text(ID_STATUSBAR_PROGRESS_PANE), "00:05/01:00");
}

// While a lesson plays the time and the sentence counter change every second. Each shows its
// new text whole in a field that keeps its size, nothing in the bar moves, no layout pass
// runs, and of the bar's fields only the one whose text changed is drawn again.
TEST_F(HubTest, StatusFieldsShowTheTimeAndSentenceInPlace) {
  frame->show();
  theApp.m_strMediaFile = "talk.mp4";
  theApp.m_strPlayState = "OnPlay";
  theApp.m_nLineCount = 120;
  player.length = 6000000;  // 100 minutes: three figures of minutes
  player.time = 4000;
  frame->OnProgressTick();
  platform::StatusBar* bar = frame->m_wndStatusBar;
  struct LayoutCount : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::LayoutRequest) ++n;
      return false;
    }
  } layouts;
  frame->installEventFilter(&layouts);
  bar->installEventFilter(&layouts);
  // The frame just shown settles first (on a slow build its own first layouts come late).
  // (up to nine seconds, scaled, in steps of 300 ms).
  for (int step = 0; step < 30 * qmtest::TimeScale(); ++step) {
    layouts.n = 0;
    qmtest::ProcessEvents(300);
    if (layouts.n == 0) break;
  }
  layouts.n = 0;
  std::map<unsigned, QRect> places;
  for (unsigned id : bar->ElementIds()) places[id] = bar->Element(id)->geometry();
  struct Tick {
    int time, line;
    const char* shown;
    const char* counter;
  } ticks[] = {
      {5000, 8, "00:05/100:00", "第9句/共120句"},
      {6000, 9, "00:06/100:00", "第10句/共120句"},  // a wider counter
      {6400, 9, "00:06/100:00", "第10句/共120句"},  // nothing new
      {5999000, 119, "99:59/100:00", "第120句/共120句"},
  };
  std::string lastTime = bar->Text(ID_STATUSBAR_PROGRESS_PANE), lastCounter = bar->Text(ID_STATUS_SENTENCE);
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.shown);
    player.time = t.time;
    theApp.m_nCurrentLine = t.line;
    qmtest::PaintCount timePaints(bar->Element(ID_STATUSBAR_PROGRESS_PANE));
    qmtest::PaintCount counterPaints(bar->Element(ID_STATUS_SENTENCE));
    qmtest::PaintCount otherPaints(bar->Element(ID_STATUS_DOWNLOAD));
    frame->OnProgressTick();
    // A field with a new text repaints however late a busy machine gets to it; the others get
    // 30 ms more to show they do not.
    qmtest::RunUntil([&] {
      return (lastTime == t.shown || timePaints.n > 0) && (lastCounter == t.counter || counterPaints.n > 0);
    }, 2000);
    qmtest::ProcessEvents(30);
    EXPECT_EQ(bar->Text(ID_STATUSBAR_PROGRESS_PANE), t.shown);
    EXPECT_EQ(bar->Text(ID_STATUS_SENTENCE), t.counter);
    for (unsigned id : {ID_STATUSBAR_PROGRESS_PANE, ID_STATUS_SENTENCE}) {
      QWidget* field = bar->Element(id);
      EXPECT_GE(field->width(), field->sizeHint().width()) << "the text is cut in field " << id;
    }
    for (const auto& [id, place] : places) EXPECT_EQ(bar->Element(id)->geometry(), place) << "field " << id << " moved";
    EXPECT_EQ(timePaints.n > 0, lastTime != t.shown);
    EXPECT_EQ(counterPaints.n > 0, lastCounter != t.counter);
    EXPECT_EQ(otherPaints.n, 0);
    lastTime = t.shown;
    lastCounter = t.counter;
  }
  EXPECT_EQ(layouts.n, 0) << "the frame or its status bar was laid out again";
  frame->removeEventFilter(&layouts);
  bar->removeEventFilter(&layouts);
}

// A subtitle file already beside the media opens it as soon as the command is done; one that
// must still arrive is waited for once a second, for as many ticks as before.
TEST_F(HubTest, SubtitleFileThereOpensTheMediaAtOnce) {
  const std::string media = Media("talk.mp4");
  qmtest::WriteFile(platform::ReplaceExtension(media, ".srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
  theApp.m_arrLocalPlaylist = {media};
  theApp.m_nLocalPlayIndex = -1;
  frame->DispatchCommand("OrvelSoftPlayerPlayLocalFile:", "");
  EXPECT_FALSE(player.Called("OpenFile " + media)) << "not inside the command";
  qmtest::ProcessEvents();
  EXPECT_TRUE(player.Called("OpenFile " + media));
  EXPECT_FALSE(frame->IsTimerRunning(2300));
  EXPECT_EQ(theApp.m_strMediaFile, media);
  // The overlay files are written at once too; the hand-over to the engine follows the first
  // picture, where the media's own subtitle tracks are switched off first.
  qmtest::ProcessEvents(20);
  EXPECT_FALSE(frame->IsTimerRunning(200));
  ASSERT_TRUE(qmtest::WaitForOverlay());
  EXPECT_TRUE(platform::FileExists(theApp.m_strAssFileBoth));
  EXPECT_FALSE(frame->IsTimerRunning(500));
  player.time = 200;
  frame->OnFirstFrameTick();
  EXPECT_TRUE(player.Called("SetSubtitleTrack -1"));
  EXPECT_TRUE(frame->IsTimerRunning(500));
  EXPECT_EQ(frame->TimerInterval(500), 0);

  // Nothing there: the look at once finds nothing and the wait goes on once a second.
  qmtest::WriteFile(theApp.m_strBlankScript, "blank");
  player.calls.clear();
  frame->LoadMediaSubtitles(Media("other.mp4"));
  frame->m_dlgUpdate->CancelFetch(false);  // nothing fetches it
  theApp.m_strFetchMediaFile = home + "Media/other.mp4";
  theApp.m_strDataFile = home + "Media/other.script";  // expected, never arrives
  frame->OnOpenMediaTick();
  EXPECT_EQ(frame->TimerInterval(2300), CMainFrame::kSubtitleWaitPeriod);
  for (int i = 0; i < 10; ++i) frame->OnOpenMediaTick();
  EXPECT_TRUE(theApp.m_strMsgText.empty());
  frame->OnOpenMediaTick();
  EXPECT_EQ(theApp.m_strMsgText, "下载字幕文件失败！");
  EXPECT_EQ(theApp.m_strDataFile, theApp.m_strBlankScript);
  frame->KillTimer(2300);
}

// No web view of the frame has started the web engine; the dictionary pane's start page
// loads when the pane is first opened, or gives way to a look-up that comes first.
TEST_F(HubTest, WebEngineWaitsForTheFirstPageShown) {
  QList<CExplorer1*> views = frame->findChildren<CExplorer1*>();
  if (theApp.m_dlgMiniHtml) views.push_back(theApp.m_dlgMiniHtml->m_wndBrowser);
  ASSERT_GE(views.size(), 4u);  // the dictionary pane, the cloud-drive pane's two, the popup
  for (CExplorer1* v : views) EXPECT_FALSE(v->HasPage()) << v->objectName().toStdString();
  CWordOnlineView* view = frame->m_wndDetailWordPane->m_wndWordOnlineView;
  EXPECT_EQ(view->LastAddress(), theApp.m_strWordPaneStartPage);
  EXPECT_TRUE(view->url().isEmpty());

  qmtest::WriteFile(theApp.m_strWordPaneStartPage, "<html><body>start</body></html>");
  frame->show();
  qmtest::ProcessEvents(50);
  for (CExplorer1* v : views) EXPECT_FALSE(v->HasPage()) << "shown frame, " << v->objectName().toStdString();
  frame->ExecuteCommand(ID_OPENDICT);
  EXPECT_TRUE(view->HasPage());
  const QUrl start = QUrl::fromLocalFile(QString::fromStdString(theApp.m_strWordPaneStartPage));
  EXPECT_TRUE(qmtest::RunUntil([&] { return view->url() == start; }, 10000)) << view->url().toString().toStdString();
  EXPECT_FALSE(frame->m_wndPlayFromPanPane->m_wndView->HasPage());

  // A view shown with nothing to show (a practice window's, before any look-up) makes no
  // page until it is given something.
  CExplorer1 blank;
  blank.resize(200, 100);
  blank.show();
  qmtest::ProcessEvents(50);
  EXPECT_FALSE(blank.HasPage());
  bool loaded = false;
  QObject::connect(&blank, &CExplorer1::documentComplete, [&](bool ok) { loaded = ok; });
  blank.setHtml("<html><body>given</body></html>");
  EXPECT_TRUE(blank.HasPage());
  EXPECT_TRUE(qmtest::RunUntil([&] { return loaded; }, 10000));
}

// A look-up that opens the pane shows its word; the start page does not load before it.
TEST_F(HubTest, ALookUpThatOpensThePaneReplacesTheStartPage) {
  CWordOnlineView* view = frame->m_wndDetailWordPane->m_wndWordOnlineView;
  qmtest::WriteFile(theApp.m_strWordHtmlFile, "<html><body>entry</body></html>");
  std::vector<QUrl> loads;
  QObject::connect(view, &CExplorer1::loadStarted, [&] { loads.push_back(view->url()); });
  frame->show();
  frame->ShowWordPane();
  frame->NavigateWordPane(theApp.m_strWordHtmlFile);
  EXPECT_EQ(view->LastAddress(), theApp.m_strWordHtmlFile);
  const QUrl entry = QUrl::fromLocalFile(QString::fromStdString(theApp.m_strWordHtmlFile));
  EXPECT_TRUE(qmtest::RunUntil([&] { return view->url() == entry; }, 10000)) << view->url().toString().toStdString();
  qmtest::ProcessEvents(100);
  for (const QUrl& u : loads) EXPECT_NE(u.toLocalFile().toStdString(), theApp.m_strWordPaneStartPage);
}

// The heartbeat looks into the downloader's folders only after the downloader changed them,
// and sees what it wrote at the very next look.
TEST_F(HubTest, DownloaderFilesAreSeenAtTheNextLookAfterAQuietOne) {
  const std::string records = theApp.m_strDownloaderDataDir;
  EXPECT_EQ(frame->FindDownloaderDataFile(), "");
  EXPECT_EQ(frame->FindDownloaderDataFile(), "");
  qmtest::WriteFile(records + "12.data", "record");
  qmtest::WriteFile(records + "13.data", "record");
  EXPECT_EQ(frame->FindDownloaderDataFile(), records + "12.data");
  platform::RemoveFile(records + "12.data");
  qmtest::WriteFile(records + "14.data", "record");
  EXPECT_EQ(frame->FindDownloaderDataFile(), records + "13.data");

  frame->ReadDownloaderCommand();
  frame->ReadDownloaderCommand();
  qmtest::WriteFile(theApp.m_strDownloaderReplyFile, "OrvelSoftDL: accepted\n");
  frame->ReadDownloaderCommand();
  EXPECT_EQ(frame->m_strDownloaderReply, "OrvelSoftDL: accepted");
  EXPECT_FALSE(platform::FileExists(theApp.m_strDownloaderReplyFile));
}
