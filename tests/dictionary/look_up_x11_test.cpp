// A look-up from the reader of a playing lesson, in the whole program on a real X server: the
// word double-clicked is the word looked up, and the dictionary pane takes its place beside
// the text without moving a word, whatever the learner did to the window before.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/mainfrm.h"
#include "app/program_x11.h"
#include "common/test_support.h"
#include "common/x11_screen.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "platform/database.h"
#include "platform/text_codec.h"
#include "player/playerpane.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/quillmereview.h"

namespace {

// Where the learner sees something of the reader: its place on screen, read each time the
// reader's text area is painted. Counts the paints that show it at a new place and keeps the
// farthest it has been painted from where it was when the watch began. A paint while the
// thing is not shown at all (a null place) does not count.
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
      if (now.isNull()) return false;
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

// Two long lines first: each wraps in the reader, at whatever width the reader has.
const char* const kLongLines[] = {
    "She studies the history of this old city where the narrow street goes from the river up to the castle and "
    "every stone can tell a story of the people who lived here long ago in the cold winter and the warm summer.",
    "The river and the old market lie below the great wall where a farmer can sell an apple and some bread and "
    "cheese to every family that may come from a small village in the green valley each morning before the rain."};

// An English video lesson of 40 lines, more than the reader shows at once, as in a real
// lesson, the two long lines first; the first line plays for `firstLineMinutes`.
std::string LessonSrt(int firstLineMinutes) {
  const char* shortLines[] = {"Children play in the square.", "The bells ring every hour.",
                              "Visitors walk along the wall.", "Night falls over the roofs."};
  std::string srt;
  for (int i = 0; i < 40; ++i) {
    const int from = i == 0 ? 0 : firstLineMinutes + i - 1, to = firstLineMinutes + i;
    char times[64];
    std::snprintf(times, sizeof times, "%02d:%02d:00,000 --> %02d:%02d:00,000", from / 60, from % 60, to / 60, to % 60);
    const std::string line = i < 2   ? kLongLines[i]
                             : i < 6 ? shortLines[i - 2]
                                     : "The lesson goes on with line " + std::to_string(i + 1) + ".";
    srt += std::to_string(i + 1) + "\n" + times + "\n" + line + "\n一行。\n\n";
  }
  return srt;
}

// The reader's text on screen as the learner points at it and double-clicks it.
class ReaderOnScreen {
 public:
  ReaderOnScreen(CMainFrame* frame, CQuillmereView* reader)
      : frame_(frame), reader_(reader), edit_(reader->TextControl()), pane_(frame->m_wndDetailWordPane) {}

  QTextEdit* Edit() const { return edit_; }
  // Where the word at a character of the text is painted on screen; a null place while the
  // reader shows another text there (the notice that the lesson opens, as the list plays it
  // again: the words come back at their places with its lines).
  std::function<QRect()> PlaceAt(int at) const {
    QTextEdit* edit = edit_;
    auto wordAt = [edit, at] {
      QTextCursor c(edit->document());
      if (at >= edit->document()->characterCount()) return QString();
      c.setPosition(at);
      c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
      return c.selectedText();
    };
    return [edit, at, wordAt, word = wordAt()] {
      if (wordAt() != word) return QRect();
      QTextCursor c(edit->document());
      c.setPosition(at);
      return QRect(edit->viewport()->mapToGlobal(edit->cursorRect(c).topLeft()), QSize(1, 1));
    };
  }
  int PositionOf(const char* text) const {
    return static_cast<int>(edit_->toPlainText().indexOf(QString::fromUtf8(text)));
  }
  // Where the pointer rests on a word the mouse double-clicks.
  QPoint PointOn(int at) const {
    QTextCursor c(edit_->document());
    c.setPosition(at + 2);
    return edit_->viewport()->mapToGlobal(edit_->cursorRect(c).center());
  }
  void DoubleClickOnScreen(QPoint global) const {
    QCursor::setPos(global);
    qmtest::ProcessEvents(100);
    const QPoint local = edit_->viewport()->mapFromGlobal(global);
    QTest::mouseDClick(edit_->viewport(), Qt::LeftButton, Qt::NoModifier, local);
    QTest::mouseRelease(edit_->viewport(), Qt::LeftButton, Qt::NoModifier, local);
  }
  // The last word of the first screen line of a subtitle line: the word farthest right, past
  // where the pane's edge comes, that a line wrapped anew would carry down and to the left.
  int LastWordOfFirstScreenLine(const char* line, QString* word) const {
    const int start = PositionOf(line);
    const QTextBlock block = edit_->document()->findBlock(start);
    const QTextLine first = block.layout()->lineAt(0);
    const QString text = block.text().mid(first.textStart(), first.textLength()).trimmed();
    const int space = static_cast<int>(text.lastIndexOf(' '));
    *word = text.mid(space + 1);
    return block.position() + first.textStart() + space + 1;
  }

  // A double click on the word at `at`: its entry shows, the player pane keeps its width, the
  // word stays where it is painted (within 4 px), and a second double click at the same place
  // on screen is still over the reader and takes the same word.
  void LookUpTwiceAtOnePlace(int at, const QString& word, const std::string& when) const {
    QDockWidget* playerPane = frame_->m_wndPlayerPaneDock;
    const int playerWidth = playerPane->width();
    // `at` was measured on the text as it wraps: not on a text still to wrap anew.
    ASSERT_FALSE(static_cast<AnchoredTextEdit*>(edit_)->RewrapPending()) << when;
    PaintedPlaceWatch moved(edit_->viewport(), PlaceAt(at));
    const QPoint where = PointOn(at);
    ASSERT_EQ(QApplication::widgetAt(where), edit_->viewport()) << when;
    // The word under the pointer. The short lesson loops, and while it opens again the reader
    // shows its notice a moment: each double click waits for the word to be back.
    auto wordUnderThePointer = [&] {
      QTextCursor under = edit_->cursorForPosition(edit_->viewport()->mapFromGlobal(where));
      under.select(QTextCursor::WordUnderCursor);
      return under.selectedText();
    };
    const std::string w = word.toStdString();
    // A double click the reopening lesson took is given again; one on the word must take it.
    // The list opens the short lesson again every few seconds, and the opening forgets a
    // double click's word and stops its look-up's short wait. The text is put anew (the
    // notice, then the lesson's) within one turn of the event loop, so the reopening is seen
    // by the texts the reader took away meanwhile, not by looking at the text.
    std::string tries;  // what each try met, for the failure message
    auto doubleClickTakesTheWord = [&] {
      tries.clear();
      for (int attempt = 0; attempt < 3; ++attempt) {
        if (!qmtest::RunUntil([&] { return wordUnderThePointer() == word; }, 5000)) {
          tries += " [the word never came back under the pointer]";
          return false;
        }
        theApp.m_strCurrentWord.clear();
        int textsPut = 0;  // texts taken away: the lesson's, for its notice, and the notice
        const QMetaObject::Connection put = QObject::connect(
            edit_->document(), &QTextDocument::contentsChange,
            [&](int from, int removed, int added) { textsPut += from == 0 && removed > 0 && added == 0; });
        QCursor::setPos(where);
        qmtest::ProcessEvents(100);
        const bool changedBefore = wordUnderThePointer() != word;
        DoubleClickOnScreen(where);
        const bool picked = reader_->IsTimerRunning(100);
        // The look-up runs when its wait ends, unless the wait was stopped.
        const bool tookIt = qmtest::RunUntil(
                                [&] { return theApp.m_strCurrentWord == w || !reader_->IsTimerRunning(100); }, 5000) &&
                            theApp.m_strCurrentWord == w;
        QObject::disconnect(put);
        if (tookIt) return true;
        tries += " [try " + std::to_string(attempt + 1) + ": " + (picked ? "picked" : "not picked") +
                 (changedBefore ? ", the text changed before the click" : "") + ", the text was put anew " +
                 std::to_string(textsPut) + " times, looked up \"" + theApp.m_strCurrentWord + "\", pane " +
                 (pane_->isHidden() ? "hidden" : "shown") + "]";
        // Given again only when the lesson opened anew meanwhile and no other word was taken.
        if (textsPut == 0 || !theApp.m_strCurrentWord.empty()) return false;
      }
      return false;
    };
    ASSERT_TRUE(qmtest::RunUntil([&] { return wordUnderThePointer() == word; }, 5000))
        << when << ": under the pointer \"" << wordUnderThePointer().toStdString() << "\"";
    EXPECT_TRUE(doubleClickTakesTheWord()) << when << ": looked up \"" << theApp.m_strCurrentWord << "\"" << tries;
    // The entry of this word: the page left from the look-up before may hold the word too.
    EXPECT_TRUE(qmtest::RunUntil([&] { return theApp.m_strCurrentWord == w && !pane_->isHidden(); }, 5000))
        << when << ": looked up \"" << theApp.m_strCurrentWord << "\"";
    // The page of this word: its entry, or the notice that the dictionary has none.
    std::string entry;
    auto ofTheWord = [&] { return entry.rfind(w, 0) == 0 || platform::Contains(entry, "“" + w + "”"); };
    qmtest::RunUntil([&] { return entry = qmtest::WaitForPageText(pane_->m_wndWordOnlineView, w, 200), ofTheWord(); },
                     15000);
    EXPECT_TRUE(ofTheWord()) << when << ": " << entry;
    qmtest::ProcessEvents(300);
    EXPECT_EQ(playerPane->width(), playerWidth) << when;
    EXPECT_LE(moved.farthest, 4) << when << ": \"" << w << "\" moved as the pane opened";
    // The same place on screen is still the reader's, and the same word.
    EXPECT_EQ(QApplication::widgetAt(where), edit_->viewport()) << when;
    ASSERT_TRUE(qmtest::RunUntil([&] { return wordUnderThePointer() == word; }, 5000))
        << when << ": under the pointer \"" << wordUnderThePointer().toStdString() << "\"";
    EXPECT_TRUE(doubleClickTakesTheWord())
        << when << ": the second double click took \"" << theApp.m_strCurrentWord << "\"" << tries;
  }

  // The pane closed with its own close button: no word moves, its room comes back as the band.
  void CloseThePane(int at, const std::string& when) const {
    PaintedPlaceWatch closing(edit_->viewport(), PlaceAt(at));
    auto* close = pane_->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(qmtest::RunUntil([&] { return pane_->isHidden(); }, 5000)) << when << ": the close button did nothing";
    qmtest::ProcessEvents(300);
    EXPECT_LE(closing.farthest, 4) << when << ": the words moved as the pane closed";
  }

 private:
  CMainFrame* frame_;
  CQuillmereView* reader_;
  QTextEdit* edit_;
  CDetailWordPane* pane_;
};

// Starts the program on the lesson and waits until its first line plays beside the player
// pane at half the frame; the reader, or null after a failed assertion.
CQuillmereView* PlayLesson(CMainFrame* frame, const std::string& home, const std::string& video, int firstLineMinutes) {
  theApp.m_strDictEngDb = std::string(QM_PROGRAM_DIR) + "/AppData/BasicDict/theBaseDictEng.script";
  qmtest::ProcessEvents(300);
  const std::string media = home + "media/lesson.mkv";
  qmtest::WriteFile(media, qmtest::ReadFile(video));
  qmtest::WriteFile(home + "media/lesson.srt", LessonSrt(firstLineMinutes));
  frame->OnDropFiles({media});
  EXPECT_TRUE(qmtest::RunUntil(
      [&] { return !frame->LessonStarting() && theApp.m_nLineCount == 40; }, 15000));
  EXPECT_EQ(theApp.m_strLatinText, "true");
  auto* reader = qobject_cast<CQuillmereView*>(frame->GetActiveView());
  EXPECT_NE(reader, nullptr);
  return reader;
}

// Line 0 plays, its picture shows in the player pane at half the frame, the follow step
// has selected the line, and the text is wrapped as it shows.
bool PlayingFirstLine(CMainFrame* frame, CQuillmereView* reader) {
  QDockWidget* playerPane = frame->m_wndPlayerPaneDock;
  auto* edit = static_cast<AnchoredTextEdit*>(reader->TextControl());
  return qmtest::RunUntil(
      [&] {
        return theApp.m_strPlayState == "OnPlay" && theApp.m_strPlayStarted == "true" && !frame->IsTimerRunning(600) &&
               reader->SelectedText() == kLongLines[0] && playerPane->isVisible() &&
               std::abs(playerPane->width() - frame->width() / 2) <= 8 && !edit->RewrapPending();
      },
      8000);
}

// A click on a tab once the lesson is open: the list opens it again every few seconds, and
// the vocabulary tab refuses the click meanwhile, with a word, as it would the learner's.
bool ClickTabOnceOpen(CMainFrame* frame, const char* name) {
  return qmtest::RunUntil([&] { return !frame->LessonStarting() && x11test::ClickTab(frame, name); }, 15000);
}

}  // namespace

// The word the learner double-clicks on the playing first line is the word looked up and the
// one "+" saves, although the follow step keeps the playing line in view. The dictionary pane
// takes its width from the reader's right side, so the word stays where it is painted, under
// the pointer, as the pane opens, and the lines above it that wrap anew do not push it down;
// so again when the pane opens after a visit to another tab.
TEST(LookUpOnX11, AWordOfThePlayingFirstLineIsLookedUpAndStaysUnderThePointer) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  CQuillmereView* reader = PlayLesson(frame, home, qmtest::GetTestMedia().video, 1);
  ASSERT_NE(reader, nullptr);
  ReaderOnScreen text(frame, reader);
  QTextEdit* edit = text.Edit();
  auto* pane = frame->m_wndDetailWordPane;
  QDockWidget* playerPane = frame->m_wndPlayerPaneDock;
  ASSERT_TRUE(pane->isHidden());
  auto readerPlace = [reader] { return QRect(reader->mapToGlobal(QPoint(0, 0)), reader->size()); };
  // The list plays the short lesson again and again, each time from the top of its text.
  auto nextRound = [&] {
    return qmtest::RunUntil([&] { return frame->LessonStarting(); }, 15000) &&
           qmtest::RunUntil([&] { return !frame->LessonStarting(); }, 15000);
  };
  ASSERT_TRUE(PlayingFirstLine(frame, reader)) << "player pane " << playerPane->width() << " of " << frame->width();
  // Under a window manager the frame is maximised after the lesson opened, and the text
  // wrapped anew keeps the line under the pointer in place: the learner scrolls back to the
  // playing line.
  edit->verticalScrollBar()->setValue(0);
  qmtest::ProcessEvents(200);
  const int playerWidth = playerPane->width();
  const QRect readerBefore = readerPlace();

  PaintedPlaceWatch watch(edit->viewport(), readerPlace);
  PaintedPlaceWatch word(edit->viewport(), text.PlaceAt(text.PositionOf("history")));
  text.DoubleClickOnScreen(text.PointOn(text.PositionOf("history")));
  // The entry shows at once, in the pane's plain stand-in while the web engine starts (the
  // lesson plays on and starts again every few seconds meanwhile, and its first line is
  // selected again each time).
  ASSERT_TRUE(qmtest::RunUntil([&] { return pane->m_wndWordOnlineView->StandInText().contains("history"); }, 10000));
  EXPECT_EQ(reader->SelectedText(), "history") << "the first look-up does not show its word selected";
  EXPECT_EQ(theApp.m_arrLookupHistory, std::vector<std::string>{"history"});
  EXPECT_EQ(theApp.m_strCurrentWord, "history");
  const std::string entry = qmtest::WaitForPageText(pane->m_wndWordOnlineView, "history");
  EXPECT_TRUE(platform::Contains(entry, "history")) << entry;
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
  ASSERT_TRUE(qmtest::WaitForWrites());
  auto book = platform::Database::Open(theApp.m_strEngWordBook, platform::DbOpen::ReadOnly);
  ASSERT_TRUE(book);
  auto rows = book->Query("select stroriginalword from tablename where stroriginalword like ?", {std::string("%history%")});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->RowCount(), 1u);
  EXPECT_EQ(*rows->Cell(0, 0), "history");

  // The hard case for the words that stay: the pane closed with its close button, the last
  // word of the first screen line of the second long line, right of where the pane's edge
  // comes, below a long line that wraps too.
  QString farWord;
  const int farAt = text.LastWordOfFirstScreenLine(kLongLines[1], &farWord);
  text.CloseThePane(farAt, "after the first look-up");
  ASSERT_GT(text.PlaceAt(farAt)().x(),
            edit->viewport()->mapToGlobal(QPoint(static_cast<AnchoredTextEdit*>(edit)->WrapWidth() / 2, 0)).x())
      << farWord.toStdString() << " is not on the right of the line";
  text.LookUpTwiceAtOnePlace(farAt, farWord, "after the close button");
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    qmtest::GrabScreenArea(frame).save(QString::fromUtf8(dir) + "/look-up-at-the-right.png");

  // To the vocabulary manager and back: the dictionary pane is hidden again, the lesson plays
  // on beside the player pane at half the frame, and the next look-up opens the pane anew, on
  // the playing first line's last word of its first screen line.
  ASSERT_TRUE(ClickTabOnceOpen(frame, CMainFrame::kTabWords));
  ASSERT_TRUE(qmtest::RunUntil([&] { return theApp.m_strActiveViewClass == "CWordManagementView"; }, 5000));
  ASSERT_TRUE(x11test::ClickTab(frame, CMainFrame::kTabHome));
  ASSERT_TRUE(qmtest::RunUntil([&] { return frame->GetActiveView() == reader; }, 5000));
  // The look-up comes at the start of a round, well before the list starts the lesson again.
  ASSERT_TRUE(nextRound());
  ASSERT_TRUE(PlayingFirstLine(frame, reader)) << "player pane " << playerPane->width() << " of " << frame->width();
  ASSERT_TRUE(pane->isHidden());
  QString firstLineWord;
  const int firstLineAt = text.LastWordOfFirstScreenLine(kLongLines[0], &firstLineWord);
  text.LookUpTwiceAtOnePlace(firstLineAt, firstLineWord, "after a tab visit");
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
    qmtest::GrabScreenArea(frame).save(QString::fromUtf8(dir) + "/look-up-after-tab-switch.png");

  static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)->m_dlgPlayer.m_player.Stop();
  x11test::StopProgram();
}

// Whatever the learner did to the window first (the frame restored and resized, the pane's
// edge dragged, the pane floated over the band, docked and closed), a look-up on the rightmost word of a long
// wrapped line moves no word, and a second double click at the same place takes the same word.
TEST(LookUpOnX11, NoWordMovesWhateverTheLearnerDidToTheWindow) {
  std::string home;
  CMainFrame* frame = x11test::StartProgram(&home);
  ASSERT_NE(frame, nullptr);
  // The long lesson's first line plays for the whole test: the follow step never scrolls.
  CQuillmereView* reader = PlayLesson(frame, home, qmtest::GetLongTestMedia(), 10);
  ASSERT_NE(reader, nullptr);
  ReaderOnScreen text(frame, reader);
  auto* pane = frame->m_wndDetailWordPane;
  QDockWidget* playerPane = frame->m_wndPlayerPaneDock;
  ASSERT_TRUE(PlayingFirstLine(frame, reader)) << "player pane " << playerPane->width() << " of " << frame->width();
  const int fullWidth = frame->width();

  auto resizeFrame = [&](int width) {
    ASSERT_TRUE(qmtest::ResizeWindowTo(frame, width)) << width << ": " << frame->width();
    // The player pane keeps its half of the frame.
    ASSERT_TRUE(qmtest::RunUntil([&] { return std::abs(playerPane->width() - frame->width() / 2) <= 8; }, 5000))
        << "player pane " << playerPane->width() << " of " << frame->width();
  };
  // The learner opens the pane and drags its left edge by `dx` pixels with the mouse.
  int dragged = 0;
  auto dragPaneEdge = [&](int dx) {
    frame->ExecuteCommand(ID_OPENDICT);
    ASSERT_TRUE(qmtest::RunUntil([&] { return pane->isVisible(); }, 5000));
    qmtest::ProcessEvents(300);
    const int before = pane->width();
    ASSERT_TRUE(qmtest::DragPaneEdge(frame, pane, dx)) << "the pointer is not over the pane's edge";
    dragged = pane->width();
    ASSERT_NEAR(dragged, before - dx, 12);
  };
  const struct Row {
    const char* name;
    std::function<void()> did;
  } rows[] = {
      {"the frame restored and resized to 1200 px", [&] { resizeFrame(1200); }},
      {"the frame at its narrowest, asked for 1000 px", [&] { resizeFrame(1000); }},
      {"the frame as wide as the screen again", [&] { resizeFrame(fullWidth); }},
      {"the pane dragged 140 px wider and closed", [&] { dragPaneEdge(-140); }},
      {"the pane dragged 100 px narrower and closed", [&] { dragPaneEdge(100); }},
      // The pane floated with its own button lies over the band and covers no text; docked
      // again with the same button, closed floating, and docked by "词典窗口": the rightmost
      // word of the long line stays where it is painted through all of it.
      {"the pane floated, docked, floated, closed, and opened again with 词典窗口",
       [&] {
         auto button = [&](const char* name) { return pane->findChild<QAbstractButton*>(QString::fromUtf8(name)); };
         frame->ExecuteCommand(ID_OPENDICT);
         ASSERT_TRUE(qmtest::RunUntil([&] { return pane->isVisible(); }, 5000));
         qmtest::ProcessEvents(300);
         QString word;
         const int at = text.LastWordOfFirstScreenLine(kLongLines[1], &word);
         const std::string w = "\"" + word.toStdString() + "\"";
         auto* edit = static_cast<AnchoredTextEdit*>(text.Edit());
         auto step = [&](const char* act, const char* name, const std::function<bool()>& done) {
           PaintedPlaceWatch moved(edit->viewport(), text.PlaceAt(at));
           button(name)->click();
           ASSERT_TRUE(qmtest::RunUntil(done, 5000)) << act;
           qmtest::ProcessEvents(300);
           EXPECT_LE(moved.farthest, 4) << w << " moved as the pane " << act;
         };
         auto coversNoText = [&] {
           // The text ends where the band begins; the pane lies right of it, the scroll bar
           // beside the band stays in view.
           const QRect viewport(edit->viewport()->mapToGlobal(QPoint(0, 0)), edit->viewport()->size());
           const QRect shown = pane->frameGeometry();
           EXPECT_GE(shown.left(), viewport.left() + edit->WrapWidth()) << "the floating pane covers the text";
           EXPECT_LE(shown.right(), viewport.right()) << "the floating pane covers the scroll bar";
           EXPECT_GT(edit->Band(), 0);
         };
         step("floated", "qt_dockwidget_floatbutton", [&] { return pane->isFloating() && pane->isVisible(); });
         coversNoText();
         step("docked again", "qt_dockwidget_floatbutton", [&] { return !pane->isFloating() && pane->isVisible(); });
         step("floated again", "qt_dockwidget_floatbutton", [&] { return pane->isFloating() && pane->isVisible(); });
         coversNoText();
         step("closed floating", "qt_dockwidget_closebutton", [&] { return pane->isHidden(); });
         PaintedPlaceWatch moved(edit->viewport(), text.PlaceAt(at));
         frame->ExecuteCommand(ID_OPENDICT);
         ASSERT_TRUE(qmtest::RunUntil([&] { return pane->isVisible() && !pane->isFloating(); }, 5000));
         qmtest::ProcessEvents(300);
         EXPECT_LE(moved.farthest, 4) << w << " moved as 词典窗口 docked the pane";
       }},
  };
  for (const Row& row : rows) {
    row.did();
    if (::testing::Test::HasFatalFailure()) break;
    QString word;
    int at = text.LastWordOfFirstScreenLine(kLongLines[1], &word);
    if (!pane->isHidden()) text.CloseThePane(at, row.name);
    // The text wrapped anew keeps the line under the pointer in place: the learner scrolls
    // back to the long line.
    text.Edit()->verticalScrollBar()->setValue(0);
    auto* edit = static_cast<AnchoredTextEdit*>(text.Edit());
    // The band the frame gave last wraps the text on the event loop's next turn: the learner
    // points at the text as it wraps then.
    qmtest::RunUntil([&] { return edit->Band() > 0 && !edit->RewrapPending(); }, 3000);
    EXPECT_GT(edit->Band(), 0) << row.name;
    // The rightmost word of the long line's first screen line, where the text wraps now.
    at = text.LastWordOfFirstScreenLine(kLongLines[1], &word);
    text.LookUpTwiceAtOnePlace(at, word, row.name);
    if (dragged > 0) EXPECT_EQ(pane->width(), dragged) << row.name << ": the pane did not open at its dragged width";
    dragged = 0;
    if (const char* dir = std::getenv("QM_SCREENSHOT_DIR"))
      qmtest::GrabScreenArea(frame).save(QString::fromUtf8(dir) + "/look-up-" + QString::fromUtf8(row.name).left(24).replace(' ', '-') + ".png");
    text.CloseThePane(at, row.name);
  }
  static_cast<CPlayerPane*>(frame->m_wndPlayerPaneDock)->m_dlgPlayer.m_player.Stop();
  x11test::StopProgram();
}
