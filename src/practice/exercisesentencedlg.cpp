/*
 * Runs a listening drill over a list of sentences, keeping the window, the player and the
 * learner's text in step. Start takes the sentence list, then Reopen loads the media and
 * ShowSentence sets the stretch to play and a 100 ms watch on it. A text change goes through
 * CheckTypedText, which corrects and colours the box and, on a finished sentence, calls MoveTo.
 * Jumping also ends in MoveTo, while resuming repeats Reopen and ShowSentence for the same index.
 * m_nCurrent, m_nPlaysLeft and m_bPaused are the state these paths share, and ShowSentence relies
 * on them being set beforehand.
 */
#include "practice/exercisesentencedlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>

#include "controls/btnst.h"
#include "controls/colorref.h"
#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "platform/allocator.h"
#include "platform/message_box.h"
#include "platform/text_codec.h"
#include "player/vlcplayer.h"
#include "practice/practice_lookup.h"

using controls::ToQColor;

namespace {

// The tick handlers pass the box's text, not its index, to the practice rules, so the wording of
// these entries matters.
constexpr const char* kPlayTimesItems[] = {"播放1次", "播放2次", "播放3次", "循环播放"};
constexpr const char* kReferenceItems[] = {"不显示", "显示外文", "显示中文", "显示双语"};

QTextCharFormat MarkFormat(bool right) {
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  f.setForeground(ToQColor(theApp.m_crAlertText));
  f.setBackground(ToQColor(right ? theApp.m_crMarkBlue : theApp.m_crAlertError));
  return f;
}

QTextCharFormat PlainFormat() {
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  f.setForeground(ToQColor(theApp.m_crMarkBlue));
  f.setBackground(ToQColor(theApp.m_crMarkBack));
  return f;
}

// Colours [start, end) and does nothing for an empty range. characterCount() includes the closing
// paragraph mark, so the last valid cursor position is one less: with 5 characters it returns 6
// and both ends are held to 5.
void FormatRange(QTextEdit* box, int start, int end, const QTextCharFormat& f) {
  if (end <= start) return;
  QTextCursor c(box->document());
  c.setPosition(std::min(start, box->document()->characterCount() - 1));
  c.setPosition(std::min(end, box->document()->characterCount() - 1), QTextCursor::KeepAnchor);
  c.setCharFormat(f);
}

}  // namespace

CExerciseSentenceDlg::CExerciseSentenceDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("整句听写练习");
  setObjectName("CExerciseSentenceDlg");
  setFont(QFont("Noto Sans CJK SC", 14));
  m_comboPlayTimes = new QComboBox(this);
  m_comboReference = new QComboBox(this);
  for (QComboBox* c : {m_comboPlayTimes, m_comboReference}) c->setEditable(true);
  for (const char* t : kPlayTimesItems) m_comboPlayTimes->addItem(t);
  for (const char* t : kReferenceItems) m_comboReference->addItem(t);
  m_comboPlayTimes->setEditText("循环播放");
  m_comboReference->setEditText("不显示");
  // A choice from the list or a typed text takes effect half a second later.
  connect(m_comboPlayTimes, &QComboBox::textActivated, this, [this] { SetTimer(kTimerPlayTimes, 500); });
  connect(m_comboPlayTimes->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { SetTimer(kTimerPlayTimes, 500); });
  connect(m_comboReference, &QComboBox::textActivated, this, [this] { SetTimer(kTimerReference, 500); });
  connect(m_comboReference->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { SetTimer(kTimerReference, 500); });
  m_editCounter = new QLineEdit(this);
  m_editCounter->setReadOnly(true);
  m_editJump = new QLineEdit(this);
  connect(m_editJump, &QLineEdit::returnPressed, this, [this] { OnJump(); });
  m_btnJump = new CButtonST(this);
  m_btnPlayPause = new CButtonST(this);
  // Buttons in a QDialog are auto-default unless told otherwise. With that off, Enter in the jump
  // box is answered by returnPressed alone.
  for (CButtonST* b : {m_btnJump, m_btnPlayPause}) b->setAutoDefault(false);
  connect(m_btnJump, &QPushButton::clicked, this, [this] { OnJump(); });
  connect(m_btnPlayPause, &QPushButton::clicked, this, [this] { OnPlayPause(); });
  m_editReference = new QTextEdit(this);
  m_editReference->setReadOnly(true);
  m_editTyping = new QTextEdit(this);
  m_editTyping->setAcceptRichText(false);
  m_editTyping->setPlaceholderText(QString::fromStdString(m_strHint));
  // The marks and corrections of the check are not steps the learner can undo.
  m_editTyping->setUndoRedoEnabled(false);
  // CheckTypedText edits and recolours this same box, and both raise textChanged. Without the flag
  // the check would call itself again.
  connect(m_editTyping, &QTextEdit::textChanged, this, [this] {
    if (!m_bChecking) CheckTypedText();
  });
  m_editTyping->installEventFilter(this);
  m_editJump->installEventFilter(this);
  m_wndBrowser = new CExplorer1(this);
  m_wndVideo = new CVideoSurface(this);
  m_wndVideo->setObjectName("DictationVideo");

  m_btnJump->SetIcon(499, 499);
  SetPlayPauseIcons();
  for (CButtonST* b : {m_btnJump, m_btnPlayPause})
    b->OffsetColor(CButtonST::BTNST_COLOR_BK_IN, static_cast<std::int16_t>(theApp.m_crBack & 0xFFFF));
  m_comboPlayTimes->setToolTip("选择播放次数");
  m_comboReference->setToolTip("是否显示参照字幕");
  m_editCounter->setToolTip("第NN句/共NN句");
  m_editJump->setToolTip("指定句");
  m_btnPlayPause->setToolTip("播放/暂停");
  m_btnJump->setToolTip("跳转到指定句。没有指定的情况下，跳转到下一句。");
  ApplyFonts();
  m_editJump->setFocus();
}

// Tests m_player directly because Player() would create an engine just to stop it.
CExerciseSentenceDlg::~CExerciseSentenceDlg() {
  KillAllTimers();
  if (m_player) m_player->Stop();
}

// Creates the engine on first use, so a player meant to stand in for it has to be handed to
// SetPlayer before anything calls this.
IPracticePlayer& CExerciseSentenceDlg::Player() {
  if (!m_player) m_player = std::make_unique<CPracticeVlcPlayer>();
  return *m_player;
}

void CExerciseSentenceDlg::BindPlayer() { Player().SetHwnd(m_wndVideo); }

// Reads m_bPaused, so a caller changes the flag first and then calls this.
void CExerciseSentenceDlg::SetPlayPauseIcons() {
  // The image under the mouse, then the image otherwise.
  if (m_bPaused)
    m_btnPlayPause->SetIcon(473, 471);
  else
    m_btnPlayPause->SetIcon(471, 473);
}

void CExerciseSentenceDlg::ApplyFonts() {
  QFont f("Arial");
  f.setPointSize(16);
  f.setBold(true);
  const QString style = QString("color: %1; background: %2;")
                            .arg(ToQColor(theApp.m_crMarkBlue).name(), ToQColor(theApp.m_crMarkBack).name());
  for (QWidget* w : std::initializer_list<QWidget*>{m_editReference, m_editTyping, m_editCounter, m_editJump}) {
    w->setFont(f);
    w->setStyleSheet(style);
  }
}

void CExerciseSentenceDlg::BuildSentences() {
  m_sentences = practice::BuildMergedSentences(theApp.m_arrForeignLines, theApp.m_arrChineseLines, theApp.m_aLines);
}

void CExerciseSentenceDlg::BuildSentencesByLine() {
  m_sentences = practice::BuildLineSentences(theApp.m_arrForeignLines, theApp.m_arrChineseLines, theApp.m_aLines);
}

void CExerciseSentenceDlg::StartDictation() { Start(true); }
void CExerciseSentenceDlg::StartDictationByLine() { Start(false); }

// The ready mark lives in theApp, not in the dialog. While it is set, the sentences already held
// are kept whatever `merged` says; the result depends only on whether there are any.
bool CExerciseSentenceDlg::PrepareSentences(bool merged) {
  if (theApp.m_strDictationReady.empty()) {
    if (merged)
      BuildSentences();
    else
      BuildSentencesByLine();
    theApp.m_strDictationReady = "true";
  }
  return !m_sentences.empty();
}

// The result of PrepareSentences is not needed here because the count is tested below. With no
// sentences the learner gets a message and the player is left untouched.
void CExerciseSentenceDlg::Start(bool merged) {
  PrepareSentences(merged);
  m_nCurrent = 0;
  m_nPlaysLeft = m_nPlayTimes;
  m_nSentenceCount = static_cast<int>(m_sentences.size());
  if (m_nSentenceCount == 0) {
    theApp.PostUserMessage("没有相关练习！", "warning", 5000);
    return;
  }
  m_bPaused = 0;
  Reopen();
  ShowSentence();
  // resizeEvent places nothing while there are no sentences, so a size set earlier had no effect
  // on the controls. The null event asks for the layout alone, without the base class.
  if (width() > 0) resizeEvent(nullptr);
}

// Starts the media from its file again. Each caller follows with ShowSentence, which moves
// playback to the current sentence.
void CExerciseSentenceDlg::Reopen() {
  Player().OpenFile(theApp.m_strMediaFile);
  Player().Play();
  Player().SetSubtitleFile(theApp.m_strBlankAss);
}

// Modes 2, 3 and 4 show the foreign text, the Chinese or both; mode 1 and other values leave the
// box empty.
void CExerciseSentenceDlg::FillReference() {
  std::string text;
  switch (m_nReferenceMode) {
    case 2: text = m_strReferenceForeign; break;
    case 3: text = m_strReferenceChinese; break;
    case 4: text = m_strReferenceForeign + m_strReferenceChinese; break;
    default: break;
  }
  m_editReference->setPlainText(QString::fromStdString(text));
}

// The old watch stops first, so no tick can judge the new sentence by the old stretch or run on
// behind the closing message. An index equal to the count means the last sentence is done: the
// player stops and no new watch starts.
void CExerciseSentenceDlg::ShowSentence() {
  KillTimer(kTimerSentenceWatch);
  if (m_nCurrent >= m_nSentenceCount) {
    theApp.PostUserMessageCode(1, "所有练习已经完成。", 5);
    platform::MessageBox(this, "所有练习已经完成。");
    Player().Stop();
    return;
  }
  m_editCounter->setText(QString("第%1句/共%2句").arg(m_nCurrent + 1).arg(m_nSentenceCount));
  const practice::Sentence& s = m_sentences[m_nCurrent];
  m_strTarget = platform::TrimAscii(s.foreign);
  // The line break separates the two languages when mode 4 joins them.
  m_strReferenceForeign = m_strTarget + "\n";
  m_strReferenceChinese = platform::TrimAscii(s.chinese);
  FillReference();
  const std::int64_t margin = theApp.m_nLeadMargin, offset = theApp.m_nSubtitleOffset;
  // The stretch begins five margins early and ends two late, both moved by the subtitle offset.
  // With margin 100 and offset 300, a sentence from 10000 to 12000 plays from 9800 to 12500.
  m_span.Start(Player(), s.start - 5 * margin + offset, s.end + 2 * margin + offset, theApp.m_strBlankAss);
  SetTimer(kTimerSentenceWatch, 100);
}

// The flag keeps clear() from starting a check, which is why m_strTyped has to be emptied by hand.
void CExerciseSentenceDlg::ClearTyping() {
  m_bChecking = true;
  m_editTyping->clear();
  m_bChecking = false;
  m_strTyped.clear();
}

// Takes a zero-based index, which may be one past the last sentence; ShowSentence then ends the
// exercise. The play count starts afresh and a pause is lifted, so the new sentence plays at once.
void CExerciseSentenceDlg::MoveTo(int index, bool clearTyping) {
  KillTimer(kTimerSentenceWatch);
  m_nCurrent = index;
  m_nPlaysLeft = m_nPlayTimes;
  m_editJump->clear();
  if (clearTyping) ClearTyping();
  m_bPaused = 0;
  SetPlayPauseIcons();
  Reopen();
  ShowSentence();
}

// Compares the whole box with the target after a change. An empty result stops before any marking;
// otherwise the flag stays up until the corrections and colours are in.
void CExerciseSentenceDlg::CheckTypedText() {
  m_strTyped = m_editTyping->toPlainText().toStdString();
  const practice::TypedCheck r = practice::CheckTypedText(m_strTarget, m_strTyped);
  if (r.typedLength < 1) return;
  m_bChecking = true;
  // Only these modes show the foreign text, and both put it first, so positions in it are also
  // positions in the box.
  if (m_nReferenceMode == 2 || m_nReferenceMode == 4) {
    FormatRange(m_editReference, 0, r.referenceEnd, MarkFormat(true));
    FormatRange(m_editReference, r.referenceEnd, r.referenceLength, PlainFormat());
  }
  // Works from the last replacement to the first, since a change of length shifts what follows it.
  // With replacements at 2 and 7, doing 2 first with one extra character would move the other to
  // 8.
  for (auto it = r.replacements.rbegin(); it != r.replacements.rend(); ++it) {
    QTextCursor c(m_editTyping->document());
    c.setPosition(it->position);
    c.setPosition(it->position + it->oldLength, QTextCursor::KeepAnchor);
    c.insertText(QString::fromStdString(it->text));
  }
  // Marks go on after the replacements so that the inserted text is coloured too.
  for (const practice::TypedMark& m : r.marks)
    FormatRange(m_editTyping, m.start, m.start + m.length, MarkFormat(m.right));
  m_bChecking = false;
  m_strTyped = r.text;
  // Comes before the move, so a word that also completes the sentence is still looked up.
  if (!r.lookupWord.empty()) practice::LookUpInto(m_pHost, m_wndBrowser, r.lookupWord, false);
  if (r.complete) {
    MoveTo(m_nCurrent + 1, true);
    m_editTyping->setFocus();
  }
}

// Going to the next sentence clears the typed text, while going to a chosen one keeps it. A number
// out of range changes nothing and stays in the box to be corrected.
void CExerciseSentenceDlg::OnJump() {
  const practice::JumpChoice j = practice::ParseJump(m_editJump->text().toStdString(), m_nSentenceCount);
  switch (j.kind) {
    case practice::JumpChoice::OutOfRange:
      platform::MessageBox(this, "输入的数字应在[0," + std::to_string(m_nSentenceCount) + "]之间");
      return;
    case practice::JumpChoice::Next:
      MoveTo(m_nCurrent + 1, true);
      return;
    case practice::JumpChoice::To:
      MoveTo(j.index, false);
      return;
  }
}

// Resuming plays the current sentence from its beginning, not from where it stopped. The typed
// text and the plays left are kept.
void CExerciseSentenceDlg::OnPlayPause() {
  if (m_bPaused) {
    m_bPaused = 0;
    SetPlayPauseIcons();
    Reopen();
    ShowSentence();
  } else {
    m_bPaused = 1;
    SetPlayPauseIcons();
    Player().Pause();
    // Nothing moves until the learner resumes, which starts the sentence and its watch again.
    KillTimer(kTimerSentenceWatch);
  }
}

// Only hides the window, so the sentences and the player object remain for another opening.
void CExerciseSentenceDlg::OnClose() {
  KillTimer(kTimerSentenceWatch);
  if (m_player) m_player->Stop();
  hide();
  // What the stopped player's threads held goes back to the system.
  platform::ReturnFreedMemorySoon();
}

void CExerciseSentenceDlg::OnTimer(int id) {
  if (id == kTimerSentenceWatch) OnSentenceWatchTick();
  if (id == kTimerPlayTimes) OnPlayTimesTick();
  if (id == kTimerReference) OnReferenceTick();
}

// Poll turns true when the stretch has been played. Each pass then uses up one play: with 3 set,
// the count goes to 2 and 1, each time seeking back, then to 0, which pauses and ends the watch.
void CExerciseSentenceDlg::OnSentenceWatchTick() {
  if (!m_span.Poll(Player())) {
    // A player paused from outside the window's own steps has nothing left to watch; the
    // window's next play starts the watch with the sentence.
    if (!m_span.SeekPending() && Player().GetState() == kVlcPaused) KillTimer(kTimerSentenceWatch);
    return;
  }
  --m_nPlaysLeft;
  if (m_nPlaysLeft > 0) {
    Player().SetTime(m_span.start());
  } else {
    Player().Pause();
    KillTimer(kTimerSentenceWatch);
  }
}

// A 0 from the rules puts the box back to 循环播放, which here means 100 plays. The new number also
// applies to the sentence now playing, counted afresh.
void CExerciseSentenceDlg::OnPlayTimesTick() {
  KillTimer(kTimerPlayTimes);
  int times = practice::PlayTimesOfText(m_comboPlayTimes->currentText().toStdString());
  if (times == 0) {
    m_comboPlayTimes->setEditText("循环播放");
    times = 100;
  }
  m_nPlayTimes = times;
  m_nPlaysLeft = m_nPlayTimes;
}

// A 0 from the rules falls back to mode 1, which shows nothing. The box is refilled at once,
// without waiting for the next sentence.
void CExerciseSentenceDlg::OnReferenceTick() {
  KillTimer(kTimerReference);
  int mode = practice::ReferenceModeOfText(m_comboReference->currentText().toStdString());
  if (mode == 0) {
    m_comboReference->setEditText("不显示");
    mode = 1;
  }
  m_nReferenceMode = mode;
  FillReference();
}

// Start passes null to get the layout alone. The lower area is split in halves with a 10 pixel
// border: at 820 by 600 the browser sits at x 10 and the video at x 410, each 400 wide and 360
// high.
void CExerciseSentenceDlg::resizeEvent(QResizeEvent* e) {
  if (e) QDialog::resizeEvent(e);
  if (m_sentences.empty()) return;
  const int w = width(), h = height();
  m_comboPlayTimes->setGeometry(10, 10, 150, 32);
  m_comboReference->setGeometry(160, 10, 150, 32);
  m_editCounter->setGeometry(320, 10, 200, 32);
  m_editJump->setGeometry(530, 10, 70, 32);
  m_btnJump->setGeometry(600, 10, 32, 32);
  m_btnPlayPause->setGeometry(670, 10, 32, 32);
  m_editReference->setGeometry(10, 50, w - 20, 80);
  m_editTyping->setGeometry(10, 140, w - 20, 80);
  m_wndBrowser->setGeometry(10, 230, (w - 20) / 2, h - 240);
  m_wndVideo->setGeometry(10 + (w - 20) / 2, 230, (w - 20) / 2, h - 240);
}

void CExerciseSentenceDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(theApp.m_crBack));
}

void CExerciseSentenceDlg::closeEvent(QCloseEvent* e) {
  OnClose();
  e->accept();
}

void CExerciseSentenceDlg::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier)) {
    OnPlayPause();
    return;
  }
  // Swallowed here so that QDialog neither closes on Esc nor presses a default button on Enter.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(e);
}

// Catches Ctrl+Space before the typing and jump boxes can use it. Accepting ShortcutOverride makes
// Qt deliver the combination as a normal key press, and only that press toggles, so one stroke
// does not act twice.
bool CExerciseSentenceDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Space && (k->modifiers() & Qt::ControlModifier)) {
      if (e->type() == QEvent::KeyPress) OnPlayPause();
      e->accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}
