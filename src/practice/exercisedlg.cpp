/*
 * Runs the word exercise window: it builds the questions, walks the learner through them, plays
 * the line of each and marks the hand-in. Generate loads m_questions, and StartExercise lays out
 * the controls and shows question 1; after that the arrows, Enter and the number buttons meet in
 * ShowQuestion. m_strAnswers runs parallel to m_questions, and m_nCurrent names the entry the
 * answer box belongs to. The submitted flag in theApp switches the same methods from answering to
 * reviewing. Two timers end the playing of a line and look up a double-clicked word.
 */
#include "practice/exercisedlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

#include "controls/colorbutton.h"
#include "controls/colorref.h"
#include "controls/progressdlg.h"
#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "platform/allocator.h"
#include "platform/icons.h"
#include "platform/text_codec.h"
#include "practice/practice_lookup.h"

using controls::ToQColor;

namespace {

std::string Trimmed(const QString& s) { return platform::TrimAscii(s.toStdString()); }

// OnHandIn writes "true" and Generate clears the string, so its length serves as the flag.
bool IsSubmitted() { return theApp.m_strExerciseSubmitted.size() >= 2; }

}  // namespace

CExerciseDlg::CExerciseDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("单词练习");
  setObjectName("CExerciseDlg");
  QFont dialogFont("Noto Sans CJK SC", 14);
  dialogFont.setBold(true);
  setFont(dialogFont);
  // The buttons are made once and stay hidden; StartExercise shows as many as it has questions
  // for.
  for (int k = 0; k < practice::kMaxQuestionButtons; ++k) {
    auto* b = new CMyButton(QString::number(k + 1), this);
    // Without this, Enter in a dialog could press a button. NoFocus keeps the cursor in the answer
    // box when a number is clicked.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    const int id = IDC_QUESTION_FIRST + k;
    connect(b, &QPushButton::clicked, this, [this, id] { OnQuestionButton(id); });
    m_btnQuestions.push_back(b);
  }
  m_editQuestion = new QTextEdit(this);
  // A QTextEdit gets its mouse events through the viewport, so double clicks are seen only with
  // the filter there.
  m_editQuestion->viewport()->installEventFilter(this);
  m_editFeedback = new QTextEdit(this);
  m_editAnswer = new QLineEdit(this);
  m_editAnswer->installEventFilter(this);
  m_btnPrev = new QPushButton(this);
  m_btnNext = new QPushButton(this);
  for (QPushButton* b : {m_btnPrev, m_btnNext}) b->setAutoDefault(false);
  connect(m_btnPrev, &QPushButton::clicked, this, [this] { OnPrevQuestion(); });
  connect(m_btnNext, &QPushButton::clicked, this, [this] { OnNextQuestion(); });
  m_btnHandIn = new CMyButton("交卷", this);
  m_btnHandIn->setAutoDefault(false);
  connect(m_btnHandIn, &QPushButton::clicked, this, [this] { OnHandIn(); });
  m_wndBrowser = new CExplorer1(this);
  m_wndVideo = new CVideoSurface(this);
  m_wndVideo->setObjectName("ExerciseVideo");
  installEventFilter(this);
  // Touches nearly every control, so it must come after they are created.
  ResetExercise();
}

CExerciseDlg::~CExerciseDlg() {
  // Timers go first, so no tick reaches the player while it is being stopped. m_player is tested
  // directly because Player() would create one.
  KillAllTimers();
  if (m_player) m_player->Stop();
}

IPracticePlayer& CExerciseDlg::Player() {
  if (!m_player) m_player = std::make_unique<CPracticeVlcPlayer>();
  return *m_player;
}

void CExerciseDlg::BindPlayer() { Player().SetHwnd(m_wndVideo); }

// An id outside the range gives nullptr, which lets SetQuestionButtonColours ignore it.
CMyButton* CExerciseDlg::QuestionButton(int buttonId) const {
  const int k = buttonId - IDC_QUESTION_FIRST;
  return k >= 0 && k < static_cast<int>(m_btnQuestions.size()) ? m_btnQuestions[k] : nullptr;
}

// ---- Generation ----

bool CExerciseDlg::GenerateExercise() { return Generate(false); }
bool CExerciseDlg::GenerateExerciseFromWordList() { return Generate(true); }

bool CExerciseDlg::Generate(bool japanese) {
  theApp.m_strExerciseScratch.clear();
  theApp.m_strExerciseSubmitted.clear();
  RefreshFontsIfChanged();
  // The search text is built again only when this flag is empty; loading the questions relies on
  // m_lines being filled by then.
  if (theApp.m_strExerciseReady.empty()) {
    BuildSearchTextOnce();
    theApp.m_strExerciseReady = "true";
  }
  // Must run before the load: it blanks the old answers and the selection, and LoadQuestions then
  // sizes the answers anew.
  ResetExercise();
  if (japanese)
    LoadExerciseFromWordList();
  else
    LoadExercise();
  if (m_questions.empty()) {
    theApp.PostUserMessage("没有相关练习！", "warning", 5000);
    return false;
  }
  StartExercise();
  return true;
}

void CExerciseDlg::BuildSearchText() {
  m_lines = practice::BuildSearchText(theApp.m_arrForeignLines, theApp.m_arrChineseLines, theApp.m_aLines);
}

std::vector<int> CExerciseDlg::FindKeywordLines(const std::string& keyword) const {
  return practice::FindKeywordLines(m_lines, keyword);
}

namespace {
// Rebuilds the table under the progress window, which is closed on every path.
void RebuildWithProgress(const StringArray& candidates, const practice::ExerciseLines& lines, bool japanese) {
  CProgressDlg progress(static_cast<int>(candidates.size()), ToQColor(theApp.m_crText), ToQColor(theApp.m_crBack));
  // With 1000 candidates the divisor is 1000 / 200 + 1 = 6, so 167 of them are painted.
  practice::RebuildExerciseTable(theApp.m_strExerciseDb, candidates, lines, japanese, [&](int i, int count) {
    // Painting every step would cost more than the search; a few hundred steps show enough.
    if (count <= 200 || i % (count / 200 + 1) == 0) progress.Step(i, practice::ProgressText(i, count, japanese));
  });
}
}  // namespace

void CExerciseDlg::BuildExerciseTable() {
  const std::string book = theApp.m_strLatinText.size() > 1 ? theApp.m_strEngWordBook : theApp.m_strJpWordBook;
  auto chosen =
      practice::ChooseKeywords(book, theApp.m_strDataFile, theApp.m_arrExerciseWords, theApp.m_arrForeignLines.size());
  // Without a book or lesson the table stays as it was. LoadQuestions still checks its rows
  // against the current lines.
  if (!chosen) return;
  m_arrCandidates = std::move(*chosen);
  theApp.m_nMarkWordCount = static_cast<int>(m_arrCandidates.size());
  RebuildWithProgress(m_arrCandidates, m_lines, false);
}

void CExerciseDlg::BuildExerciseTableFromWordList() {
  theApp.m_nMarkWordCount = static_cast<int>(theApp.m_arrExerciseWords.size());
  RebuildWithProgress(theApp.m_arrExerciseWords, m_lines, true);
}

void CExerciseDlg::LoadExercise() { LoadQuestions(false); }
void CExerciseDlg::LoadExerciseFromWordList() { LoadQuestions(true); }

void CExerciseDlg::LoadQuestions(bool japanese) {
  theApp.m_strExerciseSubmitted.clear();
  if (japanese)
    BuildExerciseTableFromWordList();
  else
    BuildExerciseTable();
  // Cleared first, so a database that does not open leaves no questions, and Generate reports
  // that.
  m_questions.clear();
  if (auto q = practice::LoadQuestions(theApp.m_strExerciseDb, m_lines, !japanese)) m_questions = std::move(*q);
  // One empty answer for each question, which lets other methods use one index for both lists.
  m_strAnswers.assign(m_questions.size(), std::string());
}

// ---- The window ----

void CExerciseDlg::ResetExercise() {
  m_nSelectedButton = 0;
  for (CMyButton* b : m_btnQuestions) b->hide();
  m_btnPrev->hide();
  m_editAnswer->hide();
  m_btnNext->hide();
  m_btnHandIn->hide();
  m_editQuestion->clear();
  m_editQuestion->hide();
  m_editFeedback->clear();
  m_editFeedback->hide();
  m_wndBrowser->setGeometry(0, 0, 0, 0);
  m_colours = ColourScheme();
  m_btnPrev->setEnabled(true);
  // Empties the texts but keeps the length, so the list still matches m_questions.
  std::fill(m_strAnswers.begin(), m_strAnswers.end(), std::string());
}

void CExerciseDlg::PlaceControls() {
  const int w = width(), h = height();
  m_editQuestion->setGeometry(10, 130, w - 20, 80);
  m_btnPrev->setGeometry(10, 220, 32, 32);
  m_editAnswer->setGeometry(47, 220, 200, 32);
  m_btnNext->setGeometry(252, 220, 32, 32);
  m_btnHandIn->setGeometry(300, 220, 96, 32);
  m_editFeedback->setGeometry(400, 220, w - 360, 40);
  m_wndBrowser->setGeometry(10, 270, (w - 20) / 2, h - 280);
  m_wndVideo->setGeometry(10 + (w - 20) / 2, 270, (w - 20) / 2, h - 280);
  // Twenty buttons a row: number 26 (k = 25) goes to x = 10 + 40 * 5 = 210 and y = 10 + 40 * 1 =
  // 50. Sixty fill three rows and end at y = 120, just above the question box at 130.
  for (int k = 0; k < static_cast<int>(m_btnQuestions.size()); ++k)
    m_btnQuestions[k]->setGeometry(10 + 40 * (k % 20), 10 + 40 * (k / 20), 30, 30);
}

void CExerciseDlg::StartExercise() {
  // The media is opened and paused at once; playing starts when ShowQuestion gives a span.
  Player().OpenFile(theApp.m_strMediaFile);
  Player().Pause();
  m_btnPrev->setIcon(platform::ResourceIcon(416));
  m_btnNext->setIcon(platform::ResourceIcon(415));
  // Questions beyond the sixtieth are loaded but neither shown nor marked.
  m_nQuestionCount = std::min<int>(static_cast<int>(m_questions.size()), practice::kMaxQuestionButtons);
  PlaceControls();
  m_btnHandIn->SetFaceColor(m_colours.right);
  m_btnHandIn->SetTextColor(m_colours.white);
  m_wndBrowser->show();
  m_editQuestion->setReadOnly(true);
  m_editFeedback->setReadOnly(true);
  // A hand-in disables the box, so a new exercise must enable it again.
  m_editAnswer->setEnabled(true);
  m_btnPrev->setEnabled(false);
  for (int k = 0; k < static_cast<int>(m_btnQuestions.size()); ++k) m_btnQuestions[k]->setVisible(k < m_nQuestionCount);
  for (QWidget* wgt : std::initializer_list<QWidget*>{m_btnPrev, m_editAnswer, m_btnNext, m_btnHandIn, m_editQuestion,
                                                      m_editFeedback})
    wgt->show();
  m_editAnswer->setFocus();
  m_nCurrent = 0;
  ColourQuestionButtons();
  if (m_nSelectedButton) SetQuestionButtonColours(m_nSelectedButton, m_colours.current, m_colours.white);
  // The window never stands empty: question 1 is shown at once. It plays once the window is
  // on screen (PlayFirstQuestion).
  if (m_nQuestionCount > 0) ShowQuestion(IDC_QUESTION_FIRST, false);
}

void CExerciseDlg::PlayFirstQuestion() {
  if (m_nQuestionCount > 0) ShowQuestion(IDC_QUESTION_FIRST);
}

// Paints every shown button by its answer, which also takes the current colour off the last
// selected one; so callers run it before ShowQuestion. Before the hand-in an answered button gets
// the same colour whether right or not. The right answers are counted only after it, and OnHandIn
// reads that count.
void CExerciseDlg::ColourQuestionButtons() {
  m_nRightCount = 0;
  for (int k = 0; k < m_nQuestionCount; ++k) {
    const int id = IDC_QUESTION_FIRST + k;
    const std::string& answer = k < static_cast<int>(m_strAnswers.size()) ? m_strAnswers[k] : std::string();
    if (!IsSubmitted()) {
      if (answer.empty())
        SetQuestionButtonColours(id, m_colours.unansweredFace, m_colours.unansweredText);
      else
        SetQuestionButtonColours(id, m_colours.right, m_colours.white);
    } else if (answer != m_questions[k].keyword) {
      SetQuestionButtonColours(id, m_colours.wrong, m_colours.white);
    } else {
      SetQuestionButtonColours(id, m_colours.right, m_colours.white);
      ++m_nRightCount;
    }
  }
}

void CExerciseDlg::SetQuestionButtonColours(int buttonId, COLORREF face, COLORREF text) {
  if (CMyButton* b = QuestionButton(buttonId)) {
    b->SetFaceColor(face);
    b->SetTextColor(text);
  }
}

// Formats through a cursor of its own, so the learner's selection stays. The end is exclusive, and
// merging keeps the font and size already set.
void CExerciseDlg::Highlight(QTextEdit* box, int start, int end, COLORREF background) {
  QTextCursor c(box->document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  f.setForeground(ToQColor(m_colours.white));
  f.setBackground(ToQColor(background));
  c.mergeCharFormat(f);
}

void CExerciseDlg::ShowQuestion(int buttonId, bool play) {
  const int k = buttonId - IDC_QUESTION_FIRST;
  if (k < 0 || k >= m_nQuestionCount || k >= static_cast<int>(m_questions.size())) return;
  m_nSelectedButton = buttonId;
  // Stops the watch of the previous line first, so its end cannot pause the new one.
  KillTimer(kTimerPlayWatch);
  Player().Pause();
  m_editAnswer->clear();
  m_editAnswer->setFocus();
  m_nCurrent = k;
  const practice::Question& q = m_questions[k];
  const bool submitted = IsSubmitted();
  std::string cloze = q.cloze;
  if (submitted) cloze = platform::ReplaceAll(cloze, practice::kGap, "(" + q.keyword + ")");
  m_editQuestion->setPlainText(QString::fromStdString(cloze + "\n" + q.chinese + "\n"));
  {
    const QString text = m_editQuestion->toPlainText();
    // A cloze starts with the blank of its line, so a gap is never at position 0. Only the first
    // gap is coloured.
    const int open = text.indexOf('(');
    const int close = open > 0 ? text.indexOf(')', open) : -1;
    if (open > 0 && close > 0) Highlight(m_editQuestion, open, close + 1, m_colours.gap);
  }
  // Waits for the hand-in, as looking the keyword up earlier would give the answer away.
  if (submitted) practice::LookUpInto(m_pHost, m_wndBrowser, q.keyword, theApp.m_strLatinText.size() <= 1);
  SetQuestionButtonColours(buttonId, m_colours.current, m_colours.white);
  const std::int64_t margin = theApp.m_nLeadMargin, offset = theApp.m_nSubtitleOffset;
  // Widens the line by five margins on each side and shifts it by the offset: 10000 to 12000 ms
  // with margin 100 and offset 0 plays 9500 to 12500.
  m_nPlayEnd = q.end + 5 * margin + offset;
  if (play) {
    m_span.Start(Player(), q.start - 5 * margin + offset, m_nPlayEnd, theApp.m_strBlankAss);
    SetTimer(kTimerPlayWatch, 100);
  }
  if (submitted) {
    const std::string& answer = m_strAnswers[k];
    m_editFeedback->setPlainText(QString::fromStdString(practice::FeedbackLine(q.keyword, answer)));
    m_editFeedback->show();
    m_editAnswer->setEnabled(false);
    const QString text = m_editFeedback->toPlainText();
    const int open = text.indexOf('(');
    const int close = open >= 0 ? text.indexOf(')', open) : -1;
    if (open >= 0 && close > open)
      Highlight(m_editFeedback, open, close + 1, answer == q.keyword ? m_colours.right : m_colours.wrong);
  }
  // Every move ends here, so the arrows are set for both ends of the list in one place.
  m_btnPrev->setEnabled(k > 0);
  m_btnNext->setEnabled(k < m_nQuestionCount - 1);
}

void CExerciseDlg::StoreTypedAnswer() {
  // Fewer than two characters store nothing and leave the earlier answer standing. So paging with
  // the box empty, as ShowQuestion leaves it, erases no answer.
  const std::string typed = Trimmed(m_editAnswer->text());
  if (platform::Utf8CodePointCount(typed) > 1 && m_nCurrent < static_cast<int>(m_strAnswers.size()))
    m_strAnswers[m_nCurrent] = typed;
}

void CExerciseDlg::OnAnswerEnter() {
  if (!theApp.m_strExerciseSubmitted.empty() || m_nQuestionCount <= 0) return;
  // Must come before m_nCurrent moves, since the box belongs to the question being left. The step
  // then wraps: of 10 questions, index 9 goes to 0.
  StoreTypedAnswer();
  m_nCurrent = (m_nCurrent + 1) % m_nQuestionCount;
  ColourQuestionButtons();
  ShowQuestion(IDC_QUESTION_FIRST + m_nCurrent);
  m_editAnswer->clear();
  m_editAnswer->setFocus();
}

void CExerciseDlg::OnPrevQuestion() {
  if (m_nCurrent <= 0) {
    m_btnPrev->setEnabled(false);
    return;
  }
  StoreTypedAnswer();
  --m_nCurrent;
  ColourQuestionButtons();
  ShowQuestion(IDC_QUESTION_FIRST + m_nCurrent);
  m_editAnswer->clear();
  m_editAnswer->setFocus();
}

void CExerciseDlg::OnNextQuestion() {
  if (m_nCurrent >= m_nQuestionCount - 1) {
    m_btnNext->setEnabled(false);
    return;
  }
  StoreTypedAnswer();
  ++m_nCurrent;
  ColourQuestionButtons();
  ShowQuestion(IDC_QUESTION_FIRST + m_nCurrent);
  m_editAnswer->clear();
  m_editAnswer->setFocus();
}

void CExerciseDlg::OnQuestionButton(int buttonId) {
  ColourQuestionButtons();
  ShowQuestion(buttonId);
}

void CExerciseDlg::OnHandIn() {
  const int n = m_nQuestionCount;
  // Nothing to mark: no score to show and no row to write.
  if (n <= 0) return;
  // Set before the buttons are coloured, because ColourQuestionButtons counts right answers only
  // once the flag stands. m_nRightCount is read right after.
  theApp.m_strExerciseSubmitted = "true";
  m_btnHandIn->setEnabled(false);
  m_btnHandIn->SetFaceColor(m_colours.unansweredFace);
  m_btnHandIn->SetTextColor(m_colours.right);
  ColourQuestionButtons();
  const int r = m_nRightCount;
  const int p = practice::ScorePercent(r, n);
  m_editFeedback->setPlainText(QString::fromStdString(practice::ScoreLine(n, r, p)));
  m_editFeedback->show();
  m_editAnswer->setEnabled(false);
  const QDateTime now = m_clock();
  practice::HistoryRecord rec;
  rec.time = practice::FormatHandInTime(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                        now.time().minute(), now.time().second());
  rec.mediaName = theApp.m_strMediaName;
  rec.mediaPath = theApp.m_strMediaFile;
  // The history keeps the text and answer of question 1 only; n > 0 makes sure it exists.
  rec.text = m_questions[0].cloze;
  rec.chinese = m_questions[0].chinese;
  rec.keyword = m_questions[0].keyword;
  rec.answer = m_strAnswers[0];
  rec.score = p;
  rec.count = n;
  // Written by the write worker; a failed write adds no row, as before, without a message.
  const std::string db = theApp.m_strExerciseDb;
  // The task holds copies of the path and the record, so it does not depend on this window.
  theApp.Writes().Queue(db, kSavingHistoryText, [db, rec] { practice::AddHistoryRow(db, rec); }, [] {});
}

void CExerciseDlg::RefreshFontsIfChanged() {
  if (theApp.m_nExerciseFormatSerial != theApp.m_nFormatSerial) {
    ApplyFonts();
    theApp.m_nExerciseFormatSerial = theApp.m_nFormatSerial;
  }
}

void CExerciseDlg::ApplyFonts() {
  const QString face = QString::fromStdString(theApp.m_strFontName).left(31);
  const QString colours = QString("QTextEdit { color: %1; background: %2; }")
                              .arg(ToQColor(theApp.m_crText).name(), ToQColor(theApp.m_crBack).name());
  QFont question(face);
  question.setBold(true);
  question.setPointSize(14);  // 280 twips
  m_editQuestion->setFont(question);
  m_editQuestion->setStyleSheet(colours);
  m_editQuestion->setReadOnly(true);
  QFont feedback(face);
  feedback.setBold(true);
  // A point size must be above 0, so anything lower becomes 1.
  feedback.setPointSize(std::max(1, theApp.m_nFontSize));
  m_editFeedback->setFont(feedback);
  m_editFeedback->setStyleSheet(colours);
  m_editFeedback->setReadOnly(true);
}

void CExerciseDlg::OnClose() {
  KillTimer(kTimerPlayWatch);
  if (m_player) m_player->Stop();
  hide();
  // What the stopped player's threads held goes back to the system.
  platform::ReturnFreedMemorySoon();
}

// ---- Timers ----

void CExerciseDlg::OnTimer(int id) {
  if (id == kTimerSelectionLookup) OnSelectionLookupTick();
  if (id == kTimerPlayWatch) OnPlayWatchTick();
}

void CExerciseDlg::OnSelectionLookupTick() {
  // Stopping the timer on its first tick makes it a single delay.
  KillTimer(kTimerSelectionLookup);
  const std::string selected = Trimmed(m_editQuestion->textCursor().selectedText());
  if (!selected.empty()) practice::LookUpPageInto(m_pHost, m_wndBrowser, selected);
}

void CExerciseDlg::OnPlayWatchTick() {
  if (m_span.Poll(Player())) {
    Player().Pause();
    KillTimer(kTimerPlayWatch);
  }
}

// ---- Events ----

void CExerciseDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // A resize lays the window out again and nothing more: starting the exercise over would
  // re-open the media under a question that is playing (a black video) and lose the
  // learner's place.
  if (!m_questions.empty()) PlaceControls();
}

void CExerciseDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(theApp.m_crBack));
}

void CExerciseDlg::closeEvent(QCloseEvent* e) {
  OnClose();
  e->accept();
}

void CExerciseDlg::keyPressEvent(QKeyEvent* e) {
  // QDialog would close on Escape and could press a default button on Enter.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(e);
}

bool CExerciseDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_editAnswer && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      OnAnswerEnter();
      // Consumed here, so Enter reaches neither the line edit nor the dialog.
      return true;
    }
  }
  // The filter runs before the text box handles the click; the delay gives it time to select the
  // word that the tick then reads.
  if (e->type() == QEvent::MouseButtonDblClick) SetTimer(kTimerSelectionLookup, 200);
  return QDialog::eventFilter(watched, e);
}
