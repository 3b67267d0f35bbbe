/*
 * Builds the speaking view and carries what its timed sequences share: the sentence list with its
 * marks, the mouse handling, the recorder with its wave writer, and the command table. Sentences
 * come in through FillList, which gives each its own text block, so a block number serves as the
 * sentence index. theApp.m_strSpeechMode decides what a hover or click does and which practice
 * commands are enabled, while m_strRecordState tracks a free take. ResetPractice brings recording,
 * players, marks and mode back to rest. The players are reached through the host and may be
 * absent, so calls on them are guarded.
 */
#include "practice/speechformview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <filesystem>

#include "controls/area_palette.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "platform/audio_devices.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text_codec.h"
#include "subtitles/reader_text.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBits = 16;
constexpr int kChannels = 2;
const QColor kOrange(255, 153, 18);

// Only the length of the string counts: two characters or more mean on.
bool On() { return theApp.m_strSpeechEnabled.size() >= 2; }

QTextEdit* MakeRichEdit(QWidget* parent, bool multiLine) {
  auto* e = new QTextEdit(parent);
  e->setReadOnly(true);
  // The list's character formats change with each choice and highlight; with undo off, these
  // changes leave no history in the document.
  e->setUndoRedoEnabled(false);
  if (multiLine) {
    e->setLineWrapMode(QTextEdit::WidgetWidth);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  } else {
    e->setLineWrapMode(QTextEdit::NoWrap);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  return e;
}

}  // namespace

CSpeechFormView::CSpeechFormView(QWidget* parent) : platform::View(parent) {
  setObjectName("CSpeechFormView");
  QFont form(QStringLiteral("微软雅黑"));
  form.setPointSize(12);
  setFont(form);
  m_wndList = MakeRichEdit(this, true);
  m_wndList->setObjectName("SpeechList");
  m_wndStrip = MakeRichEdit(this, false);
  m_wndStrip->setObjectName("SpeechStrip");
  m_wndSpare = MakeRichEdit(this, false);
  m_wndSpare->hide();
  m_wndProgress = new QProgressBar(this);
  m_wndProgress->setTextVisible(false);
  m_wndProgress->setRange(0, 100);
  m_wndProgress->setValue(0);
  // A text edit receives its mouse events on the viewport, so the filter has to sit there and not
  // on the edit itself. Without tracking, moves would arrive only while a button is held, and
  // hovering would choose nothing.
  m_wndList->viewport()->installEventFilter(this);
  m_wndList->viewport()->setMouseTracking(true);

  ApplyListFont();
  ApplyStripFont();
  RegisterCommands();
  ShowEmptyLayout();
}

CSpeechFormView::~CSpeechFormView() {
  // A running take ends as any take does: the recorder's last buffers reach the writer,
  // then the writer patches its header.
  KillAllTimers();
  m_recorder.Close();
  if (m_pWriter) m_pWriter->Close();
  m_pWriter.reset();
}

// ---- Players ----

IFramePlayer* CSpeechFormView::MainPlayer() const { return m_pHost ? m_pHost->MainPlayer() : nullptr; }

ISecondPlayer* CSpeechFormView::SecondPlayer() const { return m_pHost ? m_pHost->SecondPlayer() : nullptr; }

// The file is opened again for each stretch and not assumed to be loaded: ResetPractice leaves the
// main player stopped on the cue file.
void CSpeechFormView::OpenMedia() {
  if (IFramePlayer* p = MainPlayer()) p->OpenFile(theApp.ToUtf8Path(theApp.m_strMediaFile));
}

void CSpeechFormView::OpenInSecondPlayer(const std::string& path) {
  if (ISecondPlayer* p = SecondPlayer()) p->OpenFile(theApp.ToUtf8Path(path));
}

// ---- Microphone, layout, fonts ----

bool CSpeechFormView::CheckMicrophone() {
  if (platform::HasWaveInDevice(WaveInDeviceName())) return true;
  theApp.PostUserMessage("请接入话筒！", "error", 5000);
  return false;
}

// In a view 600 high the list takes 0 to 560, the strip 560 to 590 and the progress bar 590 to
// 600. The lower bound keeps the list's height from going negative in a view shorter than 40.
void CSpeechFormView::LayOut() {
  const int w = width(), h = height();
  m_wndList->setGeometry(0, 0, w, std::max(0, h - 40));
  m_wndStrip->setGeometry(0, h - 40, w, 30);
  m_wndProgress->setGeometry(0, h - 10, w, 10);
}

// The look without sentences: the list alone fills the view. resizeEvent tells this state from the
// filled one by the hidden strip and progress bar, so these must be hidden and shown together with
// the layout.
void CSpeechFormView::ShowEmptyLayout() {
  m_wndList->setGeometry(0, 0, width(), height());
  m_wndList->clear();
  m_wndList->show();
  m_wndStrip->hide();
  m_wndSpare->hide();
  m_wndProgress->hide();
}

void CSpeechFormView::resizeEvent(QResizeEvent* event) {
  platform::View::resizeEvent(event);
  // Shown within the view, whether or not the view itself shows now: the frame resizes it
  // while another tab hides it.
  if (!m_wndStrip->isHidden() || !m_wndProgress->isHidden()) LayOut();
  else m_wndList->setGeometry(0, 0, width(), height());
}

void CSpeechFormView::ApplyListFont() {
  const QFont f = reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize);
  m_wndList->setFont(f);
  m_wndList->document()->setDefaultFont(f);
  const QColor text = reader::ToQColor(theApp.m_crText, palette().color(QPalette::Text));
  const QColor back = reader::ToQColor(theApp.m_crBack, palette().color(QPalette::Base));
  controls::SetAreaPalette(m_wndList, reader::ReaderPalette(palette(), text, back));
  m_cfDefault = QTextCharFormat();
  m_cfDefault.setFont(f);
  m_cfDefault.setForeground(text);
  m_cfHighlight = QTextCharFormat();
  m_cfHighlight.setFont(f);
  m_cfHighlight.setFontWeight(QFont::Bold);
  m_cfHighlight.setForeground(QColor(255, 255, 255));
  m_cfHighlight.setBackground(kOrange);
  // Lines already shown take the new look; chosen and highlighted ones keep their mark.
  if (m_sentences.Count() > 0) {
    // The plain format goes over the whole document first and the marks are put back after it; in
    // the other order it would wipe them out.
    QTextCursor c(m_wndList->document());
    c.select(QTextCursor::Document);
    c.setCharFormat(m_cfDefault);
    for (int i = 0; i < static_cast<int>(m_anSelected.size()); ++i)
      if (m_anSelected[i] || i == m_nHighlighted) FormatLine(i, m_cfHighlight);
  }
}

void CSpeechFormView::ApplyStripFont() {
  const QFont f = reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize);
  m_wndStrip->setFont(f);
  m_wndStrip->document()->setDefaultFont(f);
  controls::SetAreaPalette(m_wndStrip, reader::ReaderPalette(palette(), QColor(0, 0, 255), kOrange));
}

// Does nothing while the serial saved by the last run still equals theApp.m_nFormatSerial, which
// makes repeated calls cheap.
void CSpeechFormView::ApplyFontsIfChanged() {
  if (theApp.m_nSpeechFormatSerial == theApp.m_nFormatSerial) return;
  ApplyListFont();
  ApplyStripFont();
  theApp.m_nSpeechFormatSerial = theApp.m_nFormatSerial;
}

// ---- The sentence list ----

void CSpeechFormView::FillList(const SpeechSentences& sentences) {
  m_sentences = sentences;
  m_anSelected.assign(sentences.Count(), 0);
  m_nHighlighted = -1;
  m_nCurrent = 0;
  LayOut();
  m_wndList->show();
  m_wndStrip->show();
  m_wndProgress->show();
  m_wndSpare->hide();
  std::string text = SpeechListText(sentences);
  // The list text ends in a newline, which would otherwise open an empty block after the last
  // sentence.
  if (!text.empty() && text.back() == '\n') text.pop_back();  // one block per sentence
  m_wndList->setPlainText(QString::fromStdString(text));
  if (m_cfDefault.isValid()) {
    QTextCursor c(m_wndList->document());
    c.select(QTextCursor::Document);
    c.setCharFormat(m_cfDefault);
  }
  m_wndList->document()->setDocumentMargin(5);
  m_wndStrip->document()->setDocumentMargin(20);
  m_bRecordPaused = false;
}

// The input only points into theApp's vectors. That holds because the builders run at once and
// return texts and times of their own, keeping none of the pointers.
static SpeechSentenceInput CurrentInput() {
  SpeechSentenceInput in;
  in.foreign = &theApp.m_arrForeignLines;
  in.chinese = &theApp.m_arrChineseLines;
  in.lines = &theApp.m_aLines;
  in.leadMargin = theApp.m_nLeadMargin;
  in.subtitleOffset = theApp.m_nSubtitleOffset;
  return in;
}

void CSpeechFormView::BuildMergedSentences() { FillList(BuildMergedSpeechSentences(CurrentInput())); }

void CSpeechFormView::BuildLineSentences() { FillList(BuildLineSpeechSentences(CurrentInput())); }

// Returns -1 for a block without a sentence. An empty document still has block 0, but 0 < 0 fails,
// so it gives -1 too.
int CSpeechFormView::SentenceAtPosition(int position) const {
  QTextBlock b = m_wndList->document()->findBlock(position);
  if (!b.isValid()) return -1;
  int n = b.blockNumber();
  return n < m_sentences.Count() ? n : -1;
}

void CSpeechFormView::FormatLine(int index, const QTextCharFormat& format) {
  QTextBlock b = m_wndList->document()->findBlockByNumber(index);
  if (!b.isValid()) return;
  QTextCursor c(b);
  c.setPosition(b.position());
  // A block's length counts its closing break, so one is taken off to select the text alone: a
  // block at position 10 with length 6 is selected from 10 to 15.
  c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
  c.setCharFormat(format);
}

// Flips the flag and the look together, so the marked lines show what OnSelectStart will count.
// The range check covers m_nCurrent when the list is empty.
void CSpeechFormView::ToggleSentenceSelection(int index) {
  if (index < 0 || index >= static_cast<int>(m_anSelected.size())) return;
  m_anSelected[index] = m_anSelected[index] ? 0 : 1;
  FormatLine(index, m_anSelected[index] ? m_cfHighlight : m_cfDefault);
}

// Moves the single highlight: the old line goes back to the plain format before the new one is
// marked. An index of -1 only removes the mark.
void CSpeechFormView::HighlightSentence(int index) {
  if (m_nHighlighted >= 0) FormatLine(m_nHighlighted, m_cfDefault);
  if (index >= 0) FormatLine(index, m_cfHighlight);
  m_nHighlighted = index;
}

void CSpeechFormView::ShowSentence(int index) {
  if (index < 0 || index >= m_sentences.Count()) return;
  QTextBlock b = m_wndList->document()->findBlockByNumber(index);
  if (b.isValid()) {
    m_nLineStart = b.position();
    m_nLineLength = b.length();  // the line and its break
    QTextCursor c(m_wndList->document());
    c.setPosition(m_nLineStart);
    // For the last block, start plus length is one past the last valid cursor position. With the
    // single line "1. Hi." the block length and the character count are both 7, so the end is cut
    // from 7 to 6.
    c.setPosition(std::min(m_nLineStart + m_nLineLength, m_wndList->document()->characterCount() - 1),
                  QTextCursor::KeepAnchor);
    m_wndList->setTextCursor(c);  // also keeps the line in view
    m_wndList->setFocus();
  }
  m_wndStrip->setPlainText(QString::fromStdString(m_sentences.translations[index]));
}

// ---- Mouse ----

bool CSpeechFormView::eventFilter(QObject* watched, QEvent* event) {
  // While the string is empty the list behaves as an ordinary read-only text edit. Moves are
  // passed on to the edit after the view has used them; only a left press in the choosing modes is
  // held back.
  if (watched == m_wndList->viewport() && !theApp.m_strSpeechEnabled.empty()) {
    if (event->type() == QEvent::MouseMove) {
      OnListMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      OnListLeftClick(static_cast<QMouseEvent*>(event)->position().toPoint());
      // In the choosing modes the click is the view's; otherwise the list selects text.
      const std::string& mode = theApp.m_strSpeechMode;
      if (mode == "sentencemanu" || mode == "sentenceselect") return true;
    }
  }
  return platform::View::eventFilter(watched, event);
}

void CSpeechFormView::OnListMouseMove(const QPoint& pos) {
  const std::string& mode = theApp.m_strSpeechMode;
  // While a manual take is being recorded a hover is ignored, so the selected line, the strip's
  // text and m_nCurrent stay as they are.
  const bool choosing = (mode == "sentencemanu" && !m_bRecording) || mode == "sentenceselect";
  if (!choosing) {
    m_wndList->viewport()->unsetCursor();
    return;
  }
  int i = SentenceAtPosition(m_wndList->cursorForPosition(pos).position());
  if (i < 0) return;
  QTextBlock b = m_wndList->document()->findBlockByNumber(i);
  QTextCursor c(m_wndList->document());
  c.setPosition(b.position());
  c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
  m_wndList->setTextCursor(c);
  m_wndList->viewport()->setCursor(Qt::PointingHandCursor);
  m_wndStrip->setPlainText(QString::fromStdString(m_sentences.translations[i]));
  // This is how a hover hands its line to the click handler and to PlayManualSentence, which read
  // only m_nCurrent.
  m_nCurrent = i;
}

void CSpeechFormView::OnListLeftClick(const QPoint& pos) {
  // Run first so that m_nCurrent is the line under the click even when no move came before it.
  OnListMouseMove(pos);
  const std::string& mode = theApp.m_strSpeechMode;
  if (mode == "sentencemanu" && !m_bRecording) PlayManualSentence();
  if (mode == "sentenceselect") ToggleSentenceSelection(m_nCurrent);
  if (mode == "sentencemanu") HighlightSentence(m_nCurrent);
}

// ---- Takes ----

bool CSpeechFormView::StartRecording(const std::string& path, int failMs) {
  // An empty path is refused before the running take is touched.
  if (path.empty()) return false;
  // The old take ends before the new file is made: the same path is often reused, and the
  // old writer must not patch its header into the new file.
  EndTake();
  m_pWriter.reset();
  platform::MakeDirectories(platform::FolderOf(path));
  try {
    m_pWriter = std::make_unique<CWaveWriter>(path, kSampleRate, kBits, kChannels);
  } catch (...) {
    theApp.PostUserMessage("录音失败！", "error", failMs);
    return false;
  }
  // The recorder gets a bare pointer to the writer, so the writer has to outlive the open
  // recorder. That is why the recorder is closed before the writer is dropped, here and in the
  // destructor.
  if (!m_recorder.Open(m_pWriter.get())) {
    m_recorder.Close();
    m_pWriter->Close();
    m_pWriter.reset();
    theApp.PostUserMessage("录音失败！", "error", failMs);
    return false;
  }
  m_recorder.Start();
  m_bRecordPaused = false;
  // Set only once the recorder runs; the failure paths above return without claiming a recording.
  m_bRecording = 1;
  return true;
}

void CSpeechFormView::StopRecording() {
  EndTake();
  m_bRecording = 0;
  m_bRecordPaused = false;
}

// May be called with no take open, or twice for one take: once the writer is closed it returns
// early, so the failure message is not repeated.
void CSpeechFormView::EndTake() {
  m_recorder.Close();
  if (!m_pWriter || !m_pWriter->IsOpen()) return;
  m_pWriter->Close();
  // A take that lost its bytes (a full disk) is said to have failed, not kept as if whole.
  if (m_pWriter->Failed()) theApp.PostUserMessage("录音失败！", "error", 5000);
}

std::string CSpeechFormView::RoleTakePath(int n) const {
  const std::string& record = theApp.m_strRecordWav;
  const size_t slash = record.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : record.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? record : record.substr(slash + 1);
  // Only the file name is changed, so a folder that also contains the word is kept:
  // "/tmp/record/record.wav" with n = 3 gives "/tmp/record/3.wav". The name has to contain
  // "record" for the sentences to get separate files.
  return folder + platform::ReplaceAll(name, "record", std::to_string(n));
}

void CSpeechFormView::ClearTempWaves() {
  std::string folder = theApp.m_strAppDir + "AppData/Temp";
  if (folder.back() != '/') folder += '/';
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty range and not an
  // exception. Subfolders are skipped, and ".wav" matches anywhere in a name, so "3.wav.bak" goes
  // as well.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_directory(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (platform::Contains(name, ".wav")) std::filesystem::remove(entry.path(), ec);
  }
}

bool CSpeechFormView::TakeFileExists() const { return platform::FileExists(theApp.m_strRecordWav); }

// ---- Reset ----

void CSpeechFormView::ResetPractice() {
  // A free take ends here as "停止" would end it: no state is left that claims a recording.
  if (m_bRecording || !theApp.m_strRecordState.empty()) StopRecording();
  // Cleared after the test above, which reads it to find a free take that still has to be ended.
  theApp.m_strRecordState.clear();
  for (int id : {TIMER_FOLLOW_PLAY, TIMER_FOLLOW_WAIT_END, TIMER_FOLLOW_RECORD, TIMER_FOLLOW_NEXT,
                 TIMER_MANUAL_WAIT_END, TIMER_MANUAL_RECORD, TIMER_MANUAL_DONE, TIMER_ROLE_NEXT,
                 TIMER_ROLE_PLAYED, TIMER_ROLE_RECORD, TIMER_ROLE_REPLAY, TIMER_DUB_SENTENCE,
                 TIMER_DUB_PROGRESS, TIMER_DUB_REPLAY})
    KillTimer(id);
  const std::string cue = theApp.ToUtf8Path(theApp.m_strCompleteWav);
  // The frame must drop its own pending work on the main player before the calls below replace the
  // media; otherwise a delayed start of the lesson could act on the cue file.
  if (m_pHost) m_pHost->PracticeTakesMainPlayer();
  if (IFramePlayer* p = MainPlayer()) {
    p->Play();
    p->SetVolume(theApp.m_nVolume);
    p->Pause();
    p->OpenFile(cue);
    p->Stop();
  }
  if (ISecondPlayer* p = SecondPlayer()) {
    p->Stop();
    p->OpenFile(cue);
    p->Stop();
  }
  m_wndStrip->clear();
  m_wndProgress->setValue(0);
  m_bRecording = 0;
  // Callers that start a practice set their own mode after this call.
  theApp.m_strSpeechMode.clear();
  // Toggling only the flags that are set clears each choice and its mark in one go; the highlight
  // of manual practice is separate and is removed after it.
  for (int i = 0; i < static_cast<int>(m_anSelected.size()); ++i)
    if (m_anSelected[i]) ToggleSentenceSelection(i);
  HighlightSentence(-1);
  m_wndList->verticalScrollBar()->setValue(m_wndList->verticalScrollBar()->minimum());
}

// ---- Free take, replay, export ----

void CSpeechFormView::OnRecordStart() {
  if (theApp.m_strRecordState == "record") {
    theApp.PostUserMessage("正在录音中！", "warning", 3000);
    return;
  }
  // A paused take goes on in the same file; otherwise a new take is started. If that fails, the
  // return leaves mode and state as they were, so no recording is shown as running.
  if (m_bRecordPaused) {
    m_recorder.Resume();
  } else if (theApp.m_strRecordWav.empty() || !StartRecording(theApp.m_strRecordWav, 5000)) {
    return;
  }
  theApp.m_strRecordState = "record";
  theApp.m_strSpeechMode = "DIY";
  m_bRecordPaused = false;
  m_bRecording = 1;
}

// m_bRecording is left at 1 because the take is still open. Replay, export and the practice
// commands therefore stay disabled during a pause, while OnRecordStart resumes the take.
void CSpeechFormView::OnRecordPause() {
  if (theApp.m_strRecordState == "pause") {
    theApp.PostUserMessage("暂停中！", "warning", 5000);
    return;
  }
  theApp.m_strRecordState = "pause";
  m_recorder.Pause();
  m_bRecordPaused = true;
}

void CSpeechFormView::OnRecordStop() {
  m_bRecordPaused = false;
  theApp.m_strRecordState.clear();
  theApp.m_strSpeechMode.clear();
  m_bRecording = 0;
  EndTake();
}

void CSpeechFormView::OnRecordReplay() {
  if (platform::FileExists(theApp.m_strReplayWav)) platform::RemoveFile(theApp.m_strReplayWav);
  if (!TakeFileExists()) return;
  std::error_code ec;
  // The second player gets a copy, so the take itself stays free for export or for being recorded
  // over. An older copy is removed first, even when there is no take to play.
  std::filesystem::copy_file(theApp.m_strRecordWav, theApp.m_strReplayWav,
                             std::filesystem::copy_options::overwrite_existing, ec);
  OpenInSecondPlayer(theApp.m_strReplayWav);
  if (ISecondPlayer* p = SecondPlayer()) {
    p->Play();
    p->SetVolume(100);
  }
}

void CSpeechFormView::OnSpeechExport() {
  std::string target =
      platform::ChooseFileToSave(this, "MyType Files (*.wav)", "record.wav", "wave");
  // An empty target ends the command without a message.
  if (target.empty()) return;
  // The learner's earlier file stays whole until the copy is complete.
  if (platform::CopyFileAtomic(theApp.m_strRecordWav, target))
    theApp.PostUserMessage("保存完了！", "msg", 5000);
  else
    theApp.PostUserMessage("保存失败！", "error", 5000);
}

// ---- Commands and their states ----

void CSpeechFormView::RegisterCommands() {
  AddCommand(ID_RECORD_FOLLOW, [this] { OnRecordFollow(); });
  AddCommand(ID_SENTENCE_AUTO, [this] { OnSentenceAuto(); });
  AddCommand(ID_SENTENCE_MANUAL, [this] { OnSentenceManual(); });
  AddCommand(ID_RECORD_SENTENCE, [this] { OnRecordSentence(); });
  AddCommand(ID_SELECT_START, [this] { OnSelectStart(); });
  AddCommand(ID_ALLTEXT, [this] { OnAllText(); });
  AddCommand(ID_ALLTEXT_FINISH, [this] { OnAllTextFinish(); });
  AddCommand(ID_SPEECH_RESET, [this] { OnSpeechReset(); });
  AddCommand(ID_RECORD_START, [this] { OnRecordStart(); });
  AddCommand(ID_RECORD_PAUSE, [this] { OnRecordPause(); });
  AddCommand(ID_RECORD_STOP, [this] { OnRecordStop(); });
  AddCommand(ID_RECORD_REPLAY, [this] { OnRecordReplay(); });
  AddCommand(ID_SPEECH_EXPORT, [this] { OnSpeechExport(); });

  // Both read theApp at the time of the call, so the handlers below see the current mode and state
  // although they were registered in the constructor.
  auto mode = [] { return theApp.m_strSpeechMode; };
  auto state = [] { return theApp.m_strRecordState; };
  AddUpdate(ID_RECORD_FOLLOW, [this, mode](platform::CmdUI& ui) {
    ui.Enable(On() && !m_bRecording);
    // Checked for both follow-reading modes, whose own commands are checked one at a time below.
    ui.SetCheck(mode() == "sentenceauto" || mode() == "sentencemanu");
  });
  AddUpdate(ID_SENTENCE_AUTO, [mode](platform::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(mode() == "sentenceauto");
  });
  AddUpdate(ID_SENTENCE_MANUAL, [mode](platform::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(mode() == "sentencemanu");
  });
  AddUpdate(ID_RECORD_SENTENCE, [this, mode](platform::CmdUI& ui) {
    ui.Enable(On() && !m_bRecording);
    ui.SetCheck(mode() == "sentenceselect");
  });
  AddUpdate(ID_SELECT_START, [](platform::CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(0);
  });
  AddUpdate(ID_ALLTEXT, [this, mode](platform::CmdUI& ui) {
    // Dubbing sets m_bRecording itself, so the first half alone would disable the command during
    // its own run; the second half keeps it enabled.
    ui.Enable((On() && !m_bRecording) || mode() == "sentenceall");
    ui.SetCheck(mode() == "sentenceall");
  });
  AddUpdate(ID_ALLTEXT_FINISH, [mode](platform::CmdUI& ui) {
    // The same condition as the guard in OnAllTextFinish: only a running dub can be finished.
    ui.Enable(mode() == "sentenceall");
    ui.SetCheck(0);
  });
  AddUpdate(ID_SPEECH_RESET, [mode](platform::CmdUI& ui) {
    // With speech on, a free take has to be ended by its stop command; in the other modes the
    // reset stays available.
    ui.Enable(!(On() && mode() == "DIY"));
    ui.SetCheck(0);
  });
  AddUpdate(ID_RECORD_START, [mode, state](platform::CmdUI& ui) {
    // A free take can start only when no practice mode is set. "DIY" is allowed too, since a
    // paused take is resumed through this command.
    ui.Enable(On() && (mode().empty() || mode() == "DIY"));
    ui.SetCheck(state() == "record");
  });
  AddUpdate(ID_RECORD_PAUSE, [state](platform::CmdUI& ui) {
    ui.Enable(On() && !state().empty());
    ui.SetCheck(state() == "pause");
  });
  AddUpdate(ID_RECORD_STOP, [mode, state](platform::CmdUI& ui) {
    ui.Enable(On() && mode() == "DIY" && !state().empty());
    ui.SetCheck(0);
  });
  AddUpdate(ID_RECORD_REPLAY, [this](platform::CmdUI& ui) {
    // A take still being written is not offered. After a follow-reading playback the command is
    // disabled as well, because PlayBackTake has renamed the file away.
    ui.Enable(On() && TakeFileExists() && !m_bRecording);
    ui.SetCheck(0);
  });
  AddUpdate(ID_SPEECH_EXPORT, [this](platform::CmdUI& ui) {
    ui.Enable(On() && TakeFileExists() && !m_bRecording);
    ui.SetCheck(0);
  });
}
