// The dictionary pane on a real X server with the shipped dictionaries: the reader's double
// click shows an entry (in a Japanese lesson too, where it picks the word out of the line),
// online pages come from a local server, links stay in the pane and a double click in the
// pane's page looks that word up.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QQuickWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QWindow>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "app/command_ids.h"
#include "app/mainfrm.h"
#include "app/program_x11.h"
#include "app/quillmere.h"
#include "common/test_support.h"
#include "common/x11_screen.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/minihtmldlg.h"
#include "platform/shared_gl.h"
#include "platform/database.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "player/playerpane.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/quillmereview.h"
#include "subtitles/reader_fixture.h"

namespace {

// The visible text of the view's page once it holds `want` (the last text read after the wait).
std::string WaitForText(CExplorer1* view, const std::string& want, int ms = 15000) {
  return qmtest::WaitForPageText(view->page(), want, ms);
}

class DictionaryX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    qmtest::ResetApp();
    home = qmtest::UseFreshProgramFolder();
    server.Get("/s", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<html><body>online:" + req.get_param_value("wd") + "</body></html>", "text/html");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    qmtest::WriteHosts({{"EnglishDictHost", "http://127.0.0.1:" + std::to_string(port)}});
    ASSERT_TRUE(theApp.InitInstance({}));
    frame = GetMainFrame();
    ASSERT_TRUE(frame);
    // The shipped dictionaries of the build.
    theApp.m_strDictEngDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictEng.script";
    theApp.m_strDictJpDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictJp.script";
    theApp.m_strLatinText = "true";
    pane = frame->m_wndDetailWordPane;
  }
  void TearDown() override {
    theApp.ExitInstance();
    server.stop();
    if (thread.joinable()) thread.join();
  }
  CExplorer1* View() const { return pane->m_wndWordOnlineView; }

  std::string home;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  CMainFrame* frame = nullptr;
  CDetailWordPane* pane = nullptr;
};

TEST_F(DictionaryX11, ReaderDoubleClickShowsTheEntryAndMissesGoOnline) {
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_TRUE(reader);
  readertest::ShowLesson(*reader, {{0, 1000, "She walked home.", ""}});
  qmtest::ProcessEvents(300);
  QTextEdit* edit = reader->findChild<QTextEdit*>();
  ASSERT_TRUE(edit);
  auto doubleClickAt = [&](int position) {
    QTextCursor c(edit->document());
    c.setPosition(position);
    const QPoint p = edit->cursorRect(c).center() + QPoint(2, 0);
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  };
  doubleClickAt(5);  // "walked"
  std::string text = WaitForText(View(), "走");
  EXPECT_TRUE(platform::Contains(text, "walk")) << text;
  EXPECT_TRUE(platform::Contains(text, "走")) << text;
  EXPECT_FALSE(pane->isHidden());
  EXPECT_EQ(theApp.m_strCurrentWord, "walk");

  qmtest::ProcessEvents(500);  // the pane has opened beside the reader
  doubleClickAt(12);  // "home" replaces it
  text = WaitForText(View(), "家");
  EXPECT_TRUE(platform::StartsWith(text, "home")) << text;

  // With the pointer resting on a word, the popup shows its page beside it.
  // The pointer is asked for where "She" is at that moment: the pane's opening moves the text.
  reader->SetCursorProvider([edit] {
    QTextCursor c(edit->document());
    c.setPosition(1);
    return edit->viewport()->mapToGlobal(edit->cursorRect(c).center());
  });
  reader->OnCommand(ID_CLICK_GETWORD);
  ASSERT_TRUE(qmtest::RunUntil([] { return theApp.m_dlgMiniHtml->isVisible(); }, 5000));
  text = WaitForText(theApp.m_dlgMiniHtml->m_wndBrowser, "她");
  EXPECT_TRUE(platform::StartsWith(text, "she")) << text;
  reader->OnCommand(ID_CLICK_GETWORD);
  theApp.m_strLookupHtmlOnly.clear();

  theApp.m_strLatinText.clear();
  pane->LookupWord("書く");
  text = WaitForText(View(), "かく");
  EXPECT_TRUE(platform::Contains(text, "【かく】")) << text;

  theApp.m_strLatinText = "true";
  pane->LookupWord("zqxv wq");
  text = WaitForText(View(), "online:");
  EXPECT_EQ(text, "online:zqxv wq");

  // Without an online dictionary a miss says so, after a word that was found.
  qmtest::WriteHosts({});
  pane->LookupWord("home");
  WaitForText(View(), "家");
  pane->LookupWord("zqxv");
  text = WaitForText(View(), "没有找到");
  EXPECT_TRUE(platform::Contains(text, "没有找到“zqxv”")) << text;
  EXPECT_FALSE(platform::Contains(text, "家")) << text;
}

// The first page the dictionary pane shows. Without a GPU web views draw in software, and the
// frame stays composed in plain memory through the look-up. With one, the frame takes its
// switch to GL composition before a double click's look-up (instead of when the pane's view
// first shows); once, and the pane stays as it was.
// The pane keeps its start page, the word page, for its first showing. The look-up that opens
// it shows its own answer there, not the word page as another look-up has rewritten it in the
// meantime (the pop-up's, the vocabulary manager's): a phrase the dictionary lacks is said to
// be missing, not shown with another word's entry under it.
TEST_F(DictionaryX11, TheLookUpThatFirstOpensThePaneShowsItsOwnAnswer) {
  qmtest::WriteHosts({});  // no online dictionary: a miss says so
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_TRUE(reader);
  readertest::ShowLesson(*reader, {{0, 1000, "She walked home.", ""}, {1000, 2000, "Visitors walk along the wall.", ""}});
  // The word page for "she", written as the pop-up writes it: the pane stays closed.
  theApp.m_strLookupHtmlOnly = "true";
  ASSERT_TRUE(frame->LookupWord("she"));
  theApp.m_strLookupHtmlOnly.clear();
  ASSERT_TRUE(pane->isHidden());

  // "Visitors walk" selected and looked up from the reader's menu.
  const int at = static_cast<int>(reader->TextControl()->toPlainText().indexOf(QStringLiteral("Visitors walk")));
  reader->Select(at, at + 13);
  ASSERT_TRUE(reader->OnCommand(ID_LOCAL_DICTIONARY));
  qmtest::ProcessEvents();
  const std::string text = WaitForText(View(), "Visitors walk");
  EXPECT_TRUE(platform::Contains(text, "没有找到“Visitors walk”")) << text;
  EXPECT_FALSE(pane->isHidden());
  EXPECT_EQ(pane->m_wndWordCombo->currentText(), QStringLiteral("Visitors walk"));
  // Nothing covers the answer once it shows.
  EXPECT_FALSE(qmtest::RunUntil([&] { return View()->LocationURL() == theApp.m_strWordHtmlFile; }, 1000))
      << "the word page covered the answer: " << qmtest::PageText(View()->page(), 5000);
}

TEST_F(DictionaryX11, TheFirstLookUpLeavesTheFrameInPlainMemoryOrSwitchesItBefore) {
  ASSERT_TRUE(pane->isHidden());
  qmtest::ProcessEvents(100);
  ASSERT_NE(frame->windowHandle()->surfaceType(), QSurface::OpenGLSurface);
  const auto expected = platform::IsSoftwareWebRendering() ? QSurface::RasterSurface : QSurface::OpenGLSurface;
  auto probes = [&] { return frame->findChildren<QQuickWidget*>(Qt::FindDirectChildrenOnly).size(); };
  frame->PrepareWordPane();
  EXPECT_EQ(frame->windowHandle()->surfaceType(), expected);
  EXPECT_TRUE(pane->isHidden());
  EXPECT_TRUE(qmtest::RunUntil([&] { return probes() == 0; }, 5000));
  frame->PrepareWordPane();
  EXPECT_EQ(probes(), 0);
  pane->LookupWord("walked");
  const std::string text = WaitForText(View(), "走");
  EXPECT_TRUE(platform::Contains(text, "walk")) << text;
  EXPECT_EQ(frame->windowHandle()->surfaceType(), expected);
}

// The pop-up after a word it found: a word the dictionary lacks shows its online page, or
// says that it was not found when no online dictionary is set; never the last word's entry.
TEST_F(DictionaryX11, HoverPopupOnAMissShowsTheOnlinePageOrSaysNotFound) {
  auto* reader = qobject_cast<CQuillmereView*>(frame->FindView(IDV_READER));
  ASSERT_TRUE(reader);
  frame->SwitchView(IDV_READER);
  readertest::ShowLesson(*reader, {{0, 1000, "She saw zqxv today.", ""}});
  qmtest::ProcessEvents(300);
  QTextEdit* edit = reader->TextControl();
  CExplorer1* popup = theApp.m_dlgMiniHtml->m_wndBrowser;
  auto hoverAt = [&](int position) {
    QTextCursor c(edit->document());
    c.setPosition(position);
    const QPoint global = edit->viewport()->mapToGlobal(edit->cursorRect(c).center() + QPoint(2, 0));
    reader->SetCursorProvider([global] { return global; });
    reader->m_nIdleTicks = 1;
    reader->m_bHoverPopupShown = 0;
    reader->OnTimer(1200);
  };
  reader->OnCommand(ID_CLICK_GETWORD);
  struct Row {
    const char* name;
    bool onlineHost;
    const char* shown;
  } rows[] = {{"no online dictionary", false, "没有找到“zqxv”"}, {"online dictionary", true, "online:zqxv"}};
  for (const Row& row : rows) {
    qmtest::WriteHosts(row.onlineHost ? std::map<std::string, std::string>{
                                            {"EnglishDictHost", "http://127.0.0.1:" + std::to_string(port)}}
                                      : std::map<std::string, std::string>{});
    hoverAt(1);  // "She", in the dictionary
    ASSERT_TRUE(theApp.m_dlgMiniHtml->isVisible()) << row.name;
    std::string text = WaitForText(popup, "她");
    ASSERT_TRUE(platform::Contains(text, "她")) << row.name << ": " << text;
    if (&row == &rows[0]) {
      // The buttons sit on the pop-up's own opaque row, which never takes the reader's
      // colour: the reader does not seem to show through between them. The pointer rests in
      // the pop-up, which keeps it open.
      CMiniHtmlDlg* dlg = theApp.m_dlgMiniHtml;
      const QPoint inside = dlg->mapToGlobal(QPoint(250, 200));
      reader->SetCursorProvider([inside] { return inside; });
      qmtest::ProcessEvents(500);
      ASSERT_TRUE(dlg->isVisible());
      const QImage shot = qmtest::GrabScreenArea(dlg);
      if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) shot.save(QString::fromUtf8(dir) + "/hover-pop-up.png");
      const QRgb readerBack = edit->viewport()->palette().color(edit->viewport()->backgroundRole()).rgb();
      const QRgb own = dlg->m_wndButtonRow->palette().color(QPalette::Button).rgb();
      ASSERT_NE(own, readerBack);
      int others = 0;
      for (int y = 0; y < 25; ++y)
        for (int x = 110; x < 470; ++x) others += shot.pixel(x, y) != own;
      EXPECT_EQ(others, 0) << std::hex << shot.pixel(200, 12) << " " << own << " " << readerBack;
    }
    hoverAt(9);  // "zqxv", missing
    text = WaitForText(popup, row.shown);
    EXPECT_TRUE(platform::Contains(text, row.shown)) << row.name << ": " << text;
    EXPECT_FALSE(platform::Contains(text, "她")) << row.name << ": " << text;
  }
  reader->OnCommand(ID_CLICK_GETWORD);
  theApp.m_strLookupHtmlOnly.clear();
}

TEST_F(DictionaryX11, LinksStayInThePaneAndADoubleClickLooksTheWordUp) {
  frame->ShowWordPane();
  frame->SetWordPaneSize(600);
  const std::string second = home + "second.html";
  qmtest::WriteFile(second, "<html><body>second page</body></html>");
  const std::string first = home + "first.html";
  qmtest::WriteFile(first,
                    "<html><body style='margin:0'><a target='_blank' href='second.html' "
                    "style='display:block;height:200px;font-size:40px'>open</a>"
                    "<p style='font-size:40px;margin:0'>study</p></body></html>");
  View()->Navigate(first);
  WaitForText(View(), "study");
  QWidget* proxy = View()->focusProxy();
  ASSERT_TRUE(proxy);
  // A double click on the word picks it up through the clipboard.
  // Through the window, as the X server delivers a real double click.
  QWindow* window = frame->window()->windowHandle();
  const QPoint at = proxy->mapTo(frame->window(), QPoint(40, 225));
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
  qmtest::RunUntil([] { return !theApp.m_arrLookupHistory.empty(); }, 5000);
  EXPECT_EQ(theApp.m_arrLookupHistory, std::vector<std::string>{"study"});
  EXPECT_TRUE(platform::Contains(WaitForText(View(), "学习"), "学习"));

  View()->Navigate(first);
  WaitForText(View(), "open");
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, View()->focusProxy()->mapTo(frame->window(), QPoint(40, 40)));
  EXPECT_EQ(WaitForText(View(), "second page"), "second page");
  EXPECT_TRUE(View()->url().toLocalFile().endsWith("second.html"));
}

// A Japanese lesson in the whole program: a double click on a word of the reader's text
// selects that word, not the line, and the pane shows its entry from the shipped Japanese
// dictionary.
TEST(JapaneseLookUpOnX11, DoubleClickOnAWordShowsItsEntry) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  theApp.m_strLanguageCode = "0100";  // what ./run.sh --japanese installs
  theApp.m_strLatinText.clear();
  theApp.m_strDictJpDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictJp.script";
  qmtest::ProcessEvents(300);

  const std::string media = home + "media/lesson.mkv";
  qmtest::WriteFile(media, qmtest::ReadFile(qmtest::GetTestMedia().video));
  qmtest::WriteFile(home + "media/lesson.srt",
                    "1\n00:00:00,000 --> 00:01:00,000\n私は学生です。\n我是学生。\n\n"
                    "2\n00:01:00,000 --> 00:02:00,000\n昨日ご飯を食べました。\n昨天吃了饭。\n\n");
  frame->OnDropFiles({media});
  ASSERT_TRUE(qmtest::RunUntil([&] { return !frame->IsTimerRunning(2300) && !frame->IsTimerRunning(600); }, 15000));
  ASSERT_EQ(theApp.m_nLineCount, 2);
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  ASSERT_NE(reader, nullptr);
  QTextEdit* edit = reader->TextControl();
  auto* pane = frame->m_wndDetailWordPane;

  // A double click in the middle of a character, as a learner's pointer lands.
  auto doubleClickOn = [&](const QString& word, int offset) {
    const int at = static_cast<int>(edit->toPlainText().indexOf(word));
    EXPECT_GE(at, 0) << word.toStdString();
    QTextCursor a(edit->document()), b(edit->document());
    a.setPosition(at + offset);
    b.setPosition(at + offset + 1);
    const QPoint p((edit->cursorRect(a).center().x() + edit->cursorRect(b).center().x()) / 2,
                   edit->cursorRect(a).center().y());
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  };

  doubleClickOn(QStringLiteral("学生"), 1);
  EXPECT_EQ(reader->SelectedText(), "学生");
  std::string text = WaitForText(pane->m_wndWordOnlineView, "がくせい");
  EXPECT_TRUE(platform::Contains(text, "【がくせい】")) << text;
  EXPECT_TRUE(platform::Contains(text, "student")) << text;
  EXPECT_FALSE(pane->isHidden());
  EXPECT_EQ(theApp.m_strCurrentWord, "学生");

  // An inflected verb: the text as it stands is selected, its dictionary form is shown.
  qmtest::ProcessEvents(500);
  doubleClickOn(QStringLiteral("食べました"), 2);
  EXPECT_EQ(reader->SelectedText(), "食べました");
  text = WaitForText(pane->m_wndWordOnlineView, "たべる");
  EXPECT_TRUE(platform::Contains(text, "【たべる】")) << text;
  EXPECT_EQ(theApp.m_strCurrentWord, "食べる");
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    qmtest::GrabScreenArea(frame).save(QString::fromUtf8(dir) + "/japanese-look-up.png");

  static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)->m_dlgPlayer.m_player.Stop();
  x11test::StopProgram();
}

}  // namespace

namespace {

// Where the learner sees something of the reader: its place on screen, read each time the
// reader's text area is painted. Counts the paints that show it at a new place and keeps the
// farthest it has been painted from where it was when the watch began.
class PaintedPlaceWatch : public QObject {
 public:
  PaintedPlaceWatch(QWidget* paintedArea, std::function<QRect()> place)
      : place_(std::move(place)), start_(place_()), last_(start_) {
    paintedArea->installEventFilter(this);
  }
  QRect Place() const { return place_(); }
  int changes = 0;
  int farthest = 0;  // pixels, in x or y, of the top-left corner

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      const QRect now = Place();
      if (now != last_) ++changes;
      last_ = now;
      farthest = std::max({farthest, std::abs(now.x() - start_.x()), std::abs(now.y() - start_.y())});
    }
    return false;
  }

 private:
  std::function<QRect()> place_;
  QRect start_, last_;
};

}  // namespace

// An English video lesson playing its first line, its player pane at half the frame: the word
// the learner double-clicks there is the word looked up and the one "+" saves, although the
// follow step keeps the playing line in view. The dictionary pane takes its width from the
// reader's right side, so the word stays where it is painted, under the pointer, as the pane
// opens, and the lines above it that wrap anew do not push it down; so again when the pane
// opens after a visit to another tab.
TEST(LookUpOnX11, AWordOfThePlayingFirstLineIsLookedUpAndStaysUnderThePointer) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  theApp.m_strDictEngDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictEng.script";
  qmtest::ProcessEvents(300);

  const std::string media = home + "media/lesson.mkv";
  qmtest::WriteFile(media, qmtest::ReadFile(qmtest::GetTestMedia().video));
  std::string srt;
  // Two long lines first: each wraps in the reader, at whatever width the reader has.
  const char* lines[] = {
      "She studies the history of this old city where the narrow street goes from the river up to the castle and "
      "every stone can tell a story of the people who lived here long ago in the cold winter and the warm summer.",
      "The river and the old market lie below the great wall where a farmer can sell an apple and some bread and "
      "cheese to every family that may come from a small village in the green valley each morning before the rain.",
      "Children play in the square.", "The bells ring every hour.", "Visitors walk along the wall.",
      "Night falls over the roofs."};
  // More lines than the reader shows at once, as in a real lesson.
  for (int i = 0; i < 40; ++i) {
    char times[64];
    std::snprintf(times, sizeof times, "00:%02d:00,000 --> 00:%02d:00,000", i, i + 1);
    const std::string line = i < 6 ? lines[i] : "The lesson goes on with line " + std::to_string(i + 1) + ".";
    srt += std::to_string(i + 1) + "\n" + times + "\n" + line + "\n一行。\n\n";
  }
  qmtest::WriteFile(home + "media/lesson.srt", srt);
  frame->OnDropFiles({media});
  ASSERT_TRUE(qmtest::RunUntil(
      [&] { return !frame->IsTimerRunning(2300) && !frame->IsTimerRunning(600) && theApp.m_nLineCount == 40; }, 15000));
  ASSERT_EQ(theApp.m_strLatinText, "true");
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  ASSERT_NE(reader, nullptr);
  QTextEdit* edit = reader->TextControl();
  auto* pane = frame->m_wndDetailWordPane;
  QDockWidget* playerPane = frame->m_wndPlayerPaneDock;
  ASSERT_TRUE(pane->isHidden());
  auto readerPlace = [reader] { return QRect(reader->mapToGlobal(QPoint(0, 0)), reader->size()); };

  // Line 0 plays, its picture shows in the player pane at half the frame, and the follow
  // step has selected the line. The word's place on screen, where it is painted.
  auto playingFirstLine = [&] {
    return qmtest::RunUntil(
        [&] {
          return theApp.m_strPlayState == "OnPlay" && theApp.m_strPlayStarted == "true" &&
                 !frame->IsTimerRunning(600) && reader->SelectedText() == lines[0] && playerPane->isVisible() &&
                 std::abs(playerPane->width() - frame->width() / 2) <= 8;
        },
        8000);
  };
  // Where a character of the text is painted on screen, and where the pointer rests on a word
  // the mouse double-clicks.
  auto placeAt = [edit](int at) {
    return [edit, at] {
      QTextCursor c(edit->document());
      c.setPosition(at);
      return QRect(edit->viewport()->mapToGlobal(edit->cursorRect(c).topLeft()), QSize(1, 1));
    };
  };
  auto wordPlace = [&](const char* word) {
    return placeAt(static_cast<int>(edit->toPlainText().indexOf(QString::fromUtf8(word))));
  };
  auto doubleClickOnScreen = [&](QPoint global) {
    QCursor::setPos(global);
    qmtest::ProcessEvents(100);
    const QPoint local = edit->viewport()->mapFromGlobal(global);
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, local);
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, Qt::NoModifier, local);
  };
  auto pointOn = [edit](int at) {
    QTextCursor c(edit->document());
    c.setPosition(at + 2);
    return edit->viewport()->mapToGlobal(edit->cursorRect(c).center());
  };
  auto doubleClick = [&](const char* word) {
    doubleClickOnScreen(pointOn(static_cast<int>(edit->toPlainText().indexOf(QString::fromUtf8(word)))));
  };
  // The last word of the first screen line of a subtitle line: the word farthest right, past
  // where the pane's edge comes, that a line wrapped anew would carry down and to the left.
  auto lastWordOfFirstScreenLine = [edit](const char* line, QString* word) {
    const int start = static_cast<int>(edit->toPlainText().indexOf(QString::fromUtf8(line)));
    const QTextBlock block = edit->document()->findBlock(start);
    const QTextLine first = block.layout()->lineAt(0);
    QString text = block.text().mid(first.textStart(), first.textLength()).trimmed();
    const int space = static_cast<int>(text.lastIndexOf(' '));
    *word = text.mid(space + 1);
    return block.position() + first.textStart() + space + 1;
  };
  // The list plays the short lesson again and again, each time from the top of its text.
  auto nextRound = [&] {
    return qmtest::RunUntil([&] { return frame->IsTimerRunning(2300) || frame->IsTimerRunning(600); }, 15000) &&
           qmtest::RunUntil([&] { return !frame->IsTimerRunning(2300) && !frame->IsTimerRunning(600); }, 15000);
  };
  ASSERT_TRUE(playingFirstLine()) << "player pane " << playerPane->width() << " of " << frame->width();
  qmtest::ProcessEvents(200);
  const int playerWidth = playerPane->width();
  const QRect readerBefore = readerPlace();

  PaintedPlaceWatch watch(edit->viewport(), readerPlace);
  PaintedPlaceWatch word(edit->viewport(), wordPlace("history"));
  doubleClick("history");
  const std::string text = WaitForText(pane->m_wndWordOnlineView, "history");
  EXPECT_TRUE(platform::Contains(text, "history")) << text;
  EXPECT_EQ(theApp.m_arrLookupHistory, std::vector<std::string>{"history"});
  EXPECT_EQ(theApp.m_strCurrentWord, "history");
  EXPECT_FALSE(pane->isHidden());
  // One layout for the pane, done by the time the entry shows; nothing moves after it.
  EXPECT_LE(watch.changes, 1);
  const QRect shown = watch.Place();
  const int changesAtEntry = watch.changes;
  qmtest::ProcessEvents(1500);
  EXPECT_EQ(watch.Place(), shown);
  EXPECT_EQ(watch.changes, changesAtEntry);
  // The reader kept its left edge and gave the pane its right side; the word never moved.
  EXPECT_EQ(shown.left(), readerBefore.left());
  EXPECT_EQ(playerPane->width(), playerWidth);
  EXPECT_LE(word.farthest, 4) << "the word under the pointer moved as the pane opened";
  // The short lesson ends and the list plays it again: the reader stays where it is.
  ASSERT_TRUE(nextRound());
  qmtest::ProcessEvents(500);
  EXPECT_EQ(watch.Place(), shown);
  EXPECT_EQ(watch.changes, changesAtEntry);
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    qmtest::GrabScreenArea(frame).save(QString::fromUtf8(dir) + "/first-line-look-up.png");

  // "+" saves the word looked up, not the playing line.
  pane->AddCurrentWord();
  auto book = platform::Database::Open(theApp.m_strEngWordBook, platform::DbOpen::ReadOnly);
  ASSERT_TRUE(book);
  auto rows = book->Query("select stroriginalword from tablename where stroriginalword like ?", {std::string("%history%")});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->RowCount(), 1u);
  EXPECT_EQ(*rows->Cell(0, 0), "history");

  // The hard case for the words that stay: the pane closed with its close button, the last
  // word of the first screen line of the second long line, right of where the pane's edge
  // comes, below a long line that wraps too. Its place on screen, as painted, stays within a
  // few pixels as the pane closes and as it opens again, and a second double click at the same
  // place on screen takes the same word.
  QString farWord;
  const int farAt = lastWordOfFirstScreenLine(lines[1], &farWord);
  const QRect farBefore = placeAt(farAt)();
  PaintedPlaceWatch closing(edit->viewport(), placeAt(farAt));
  auto* close = pane->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_TRUE(qmtest::RunUntil([&] { return pane->isHidden(); }, 5000));
  qmtest::ProcessEvents(300);
  EXPECT_LE(closing.farthest, 4) << "the words moved as the pane closed";
  EXPECT_LE(std::abs(placeAt(farAt)().x() - farBefore.x()), 4);
  auto lookUpTwiceAtOnePlace = [&](int at, const QString& word, const char* when) {
    PaintedPlaceWatch moved(edit->viewport(), placeAt(at));
    const QPoint where = pointOn(at);
    ASSERT_EQ(QApplication::widgetAt(where), edit->viewport()) << when;
    QTextCursor under = edit->cursorForPosition(edit->viewport()->mapFromGlobal(where));
    under.select(QTextCursor::WordUnderCursor);
    ASSERT_EQ(under.selectedText(), word) << when;
    theApp.m_strCurrentWord.clear();
    doubleClickOnScreen(where);
    // The entry of this word: the page left from the look-up before may hold the word too.
    const std::string w = word.toStdString();
    EXPECT_TRUE(qmtest::RunUntil([&] { return theApp.m_strCurrentWord == w && !pane->isHidden(); }, 5000))
        << when << ": looked up \"" << theApp.m_strCurrentWord << "\"";
    std::string entry;
    qmtest::RunUntil([&] { return (entry = WaitForText(pane->m_wndWordOnlineView, w, 200)).rfind(w, 0) == 0; }, 15000);
    EXPECT_EQ(entry.rfind(w, 0), 0u) << when << ": " << entry;
    qmtest::ProcessEvents(300);
    EXPECT_EQ(playerPane->width(), playerWidth) << when;
    EXPECT_LE(moved.farthest, 4) << when << ": \"" << word.toStdString() << "\" moved as the pane opened";
    // The same place on screen is still the reader's, and the same word.
    EXPECT_EQ(QApplication::widgetAt(where), edit->viewport()) << when;
    theApp.m_strCurrentWord.clear();
    doubleClickOnScreen(where);
    EXPECT_TRUE(qmtest::RunUntil([&] { return theApp.m_strCurrentWord == word.toStdString(); }, 5000))
        << when << ": the second double click took \"" << theApp.m_strCurrentWord << "\"";
  };
  ASSERT_GT(placeAt(farAt)().x(), edit->viewport()->mapToGlobal(QPoint(static_cast<AnchoredTextEdit*>(edit)->WrapWidth() / 2, 0)).x())
      << farWord.toStdString() << " is not on the right of the line";
  lookUpTwiceAtOnePlace(farAt, farWord, "after the close button");
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    qmtest::GrabScreenArea(frame).save(QString::fromUtf8(dir) + "/look-up-at-the-right.png");

  // To the vocabulary manager and back: the dictionary pane is hidden again, the lesson plays
  // on beside the player pane at half the frame, and the next look-up opens the pane anew, on
  // the playing first line's last word of its first screen line.
  ASSERT_TRUE(x11test::ClickTab(frame, CMainFrame::kTabWords));
  ASSERT_TRUE(qmtest::RunUntil([&] { return theApp.m_strActiveViewClass == "CWordManagementView"; }, 5000));
  ASSERT_TRUE(x11test::ClickTab(frame, CMainFrame::kTabHome));
  ASSERT_TRUE(qmtest::RunUntil([&] { return frame->GetActiveView() == reader; }, 5000));
  // The look-up comes at the start of a round, well before the list starts the lesson again.
  ASSERT_TRUE(nextRound());
  ASSERT_TRUE(playingFirstLine()) << "player pane " << playerPane->width() << " of " << frame->width();
  ASSERT_TRUE(pane->isHidden());
  QString firstLineWord;
  const int firstLineAt = lastWordOfFirstScreenLine(lines[0], &firstLineWord);
  lookUpTwiceAtOnePlace(firstLineAt, firstLineWord, "after a tab visit");
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    qmtest::GrabScreenArea(frame).save(QString::fromUtf8(dir) + "/look-up-after-tab-switch.png");

  static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)->m_dlgPlayer.m_player.Stop();
  x11test::StopProgram();
}
