#include "subtitles/quillmereview.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QPointer>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "controls/area_palette.h"
#include "core/quillmere.h"
#include "platform/allocator.h"
#include "platform/text_codec.h"
#include "subtitles/reader_ids.h"
#include "subtitles/showchndlg.h"
#include "subtitles/subtitle_loader.h"

namespace {

using reader::RangeCursor;

bool IsOn(const std::string& flag) { return flag.size() > 1; }


struct ListCommand {
  unsigned id;
  const char* name;
};
constexpr ListCommand kListCommands[] = {
    {ID_MARKLIST_MYWORD, "MYWORD"}, {ID_MARKLIST_CET4, "CET4"},   {ID_MARKLIST_CET6, "CET6"},
    {ID_MARKLIST_MASTER, "MASTER"}, {ID_MARKLIST_ZHUN4, "ZHUN4"}, {ID_MARKLIST_ZHUN8, "ZHUN8"},
    {ID_MARKLIST_TOEFL, "TOEFL"},   {ID_MARKLIST_IELTS, "IELTS"}, {ID_MARKLIST_GRE, "GRE"},
};

const char* ListName(unsigned id) {
  for (const auto& c : kListCommands) {
    if (c.id == id) return c.name;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

CQuillmereView::CQuillmereView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CQuillmereView"));
  m_pEdit = new AnchoredTextEdit(this, [this] { return CursorPos(); });
  m_pEdit->setObjectName(QStringLiteral("ReaderText"));
  m_pEdit->setReadOnly(true);
  m_pEdit->setUndoRedoEnabled(false);
  m_pEdit->setAcceptRichText(false);
  // Long lines wrap (at the edge less the dictionary pane's band); a subtitle line stays one
  // text block.
  m_pEdit->setContextMenuPolicy(Qt::NoContextMenu);
  m_pEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_pEdit->viewport()->setMouseTracking(true);
  m_pEdit->viewport()->installEventFilter(this);
  m_defaultPalette = m_pEdit->palette();
  connect(m_pEdit, &QTextEdit::selectionChanged, this, [this] {
    if (m_pEdit->hasFocus()) SyncFontControls();
  });
  m_cursorPos = [] { return QCursor::pos(); };
}

CQuillmereView::~CQuillmereView() { KillAllTimers(); }

QPoint CQuillmereView::CursorPos() const { return m_cursorPos ? m_cursorPos() : QCursor::pos(); }

QColor CQuillmereView::TextColor() const {
  return reader::ToQColor(theApp.m_crText, m_defaultPalette.color(QPalette::Text));
}
QColor CQuillmereView::BackColor() const {
  return reader::ToQColor(theApp.m_crBack, m_defaultPalette.color(QPalette::Base));
}

int CQuillmereView::LineCountInTable() const {
  int n = std::min<int>(theApp.m_nLineCount, static_cast<int>(theApp.m_aLines.size()));
  return std::max(0, n);
}
int CQuillmereView::StartTime(int line) const { return theApp.m_aLines[line].starttime; }
int CQuillmereView::EndTime(int line) const { return theApp.m_aLines[line].endtime; }

void CQuillmereView::resizeEvent(QResizeEvent* event) {
  m_pEdit->setGeometry(0, 0, width(), height());
  PlaceChineseStrip();
  QWidget::resizeEvent(event);
}

// ---------------------------------------------------------------------------------------
// Selection helpers

void CQuillmereView::Select(int start, int end) {
  QTextDocument* doc = m_pEdit->document();
  // A line's range ends with its line break. The visible selection stops before it: a
  // selection that reaches into the next paragraph makes Qt lay out the whole document to
  // measure it, seconds on a long file; within one paragraph only that paragraph is measured.
  if (end > start && doc->characterAt(end - 1) == QChar::ParagraphSeparator) --end;
  const QTextCursor wanted = RangeCursor(doc, start, end);
  // Selecting what is already selected costs nothing (the follow step repeats line 0).
  const QTextCursor current = m_pEdit->textCursor();
  if (current.anchor() == wanted.anchor() && current.position() == wanted.position()) return;
  m_pEdit->setTextCursor(wanted);
}

std::string CQuillmereView::SelectedText() const {
  return reader::SelectionToUtf8(m_pEdit->textCursor().selectedText());
}
int CQuillmereView::SelectionStart() const { return m_pEdit->textCursor().selectionStart(); }
int CQuillmereView::SelectionEnd() const { return m_pEdit->textCursor().selectionEnd(); }

bool CQuillmereView::GetLineRange(int line, int* start, int* length) const {
  if (line < 0 || line >= static_cast<int>(m_layout.start.size())) return false;
  if (m_layout.start[line] < 0) return false;
  *start = m_layout.start[line];
  *length = m_layout.length[line];
  return true;
}

// ---------------------------------------------------------------------------------------
// Loading


void CQuillmereView::LoadSubtitles(const std::string& dataFile) {
  ShowLoadResult(subtitles::LoadSubtitlesIntoLineTable(dataFile));
}

void CQuillmereView::ShowLoadResult(const subtitles::SubtitleLoadResult& result) {
  if (!result.readerRan) return;  // no reader took the file: everything stays
  PrepareImport();
  // A lesson without lines (none found, or the file refused) shows as a media without
  // subtitles does, whatever the reader showed before.
  if (result.noSubtitle) {
    ShowPlainText(result.viewText);
  } else if (result.showText) {
    ShowTableText();
  }
  if (result.applyTextFormat) ApplyTextFormat();
  if (result.startPositionTimer) SetTimer(5000, 500);
  // The lesson before is gone from the table and the text: the pages it took (hundreds of
  // MiB for a long one) go back to the system once the new text has taken its place.
  platform::ReturnFreedMemorySoon();
}

void CQuillmereView::PrepareImport() {
  // Nothing of the lesson before is left to mark, repeat or look up; the arrays give their
  // room back.
  subtitles::ReleaseRoom(m_arrMarkedLines);
  subtitles::ReleaseRoom(m_arrMarkWords);
  subtitles::ReleaseRoom(m_aMarkStart);
  subtitles::ReleaseRoom(m_aMarkEnd);
  m_nMarkCount = 0;
  m_bWordMarks = 0;
  m_bPhraseMarks = 0;
  m_bAutoLookUp = 0;
  m_bRangeHighlighted = 0;
  m_nSelStart = m_nSelEnd = 0;
  m_nRepeatHlStart = m_nRepeatHlEnd = 0;
  m_nRepeatFirstLine = m_nRepeatLastLine = 0;
  m_nClickedLine = m_nLastLookupLine = 0;
  m_nFollowSelectedLine = -1;
  m_followSchedule.Forget();
  m_strLastPhrase.clear();
  m_strLastHoverWord.clear();
  // A repeat's lines and times, a double click's word and a stop at a line's end belong to
  // the lesson they were taken from.
  theApp.m_nRepeatCount = 0;
  m_pickedWord.reset();
  KillTimer(100);
  KillTimer(400);
  if (m_pChineseStrip) {
    m_pChineseStrip->SetStripText({});
    m_pChineseStrip->hide();
  }
}

void CQuillmereView::ShowPlainText(const std::string& text) {
  m_layout = {};
  m_strShownLayout.clear();
  const QString q = QString::fromStdString(text);
  PutPlainText(q);
  m_bExplicitFormats = false;
  m_bRangeHighlighted = 0;
}

void CQuillmereView::ShowTableText() {
  const int n = std::min<int>(theApp.m_nLineCount, static_cast<int>(theApp.m_arrForeignLines.size()));
  if (n <= 0) {
    ShowPlainText({});
    return;
  }
  // A load always shows the "script" arrangement (one block per line); timer 5000 then
  // switches to the chosen layout.
  SetTextFromLayout(reader::BuildLayout("script", theApp.m_arrForeignLines, theApp.m_arrChineseLines, n), "script");
  theApp.m_nLineShift.assign(n, 0);
  UpdateLinePositions();
}

void CQuillmereView::SetTextFromLayout(const reader::LayoutText& layout, const std::string& mode) {
  PutPlainText(layout.text);
  // A copy of its own size: assigned in place, the ranges would keep the room of the longest
  // lesson shown before.
  m_layout = reader::LayoutText(layout);
  m_strShownLayout = mode;
  m_bExplicitFormats = false;
  m_bRangeHighlighted = 0;
}

void CQuillmereView::PutPlainText(const QString& text) {
  // The caret leaves any mark or highlight; the new text takes no format from it.
  m_pEdit->setTextCursor(QTextCursor(m_pEdit->document()));
  m_pEdit->setCurrentCharFormat(QTextCharFormat());
  // The margins go with the text, before Qt starts laying it out.
  m_pEdit->PutText(text, reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize),
                   [this](QTextDocument* doc) { ApplyMargins(doc); });
}

void CQuillmereView::UpdateLinePositions() {
  if (m_strShownLayout != "script") return;
  // Where the layout put each line, its line break included: an overlong line is shown in
  // several blocks (reader::CutLongBlocks), so a line is not a block.
  const int n = std::min<int>(LineCountInTable(), static_cast<int>(m_layout.start.size()));
  for (int i = 0; i < n; ++i) {
    theApp.m_aLines[i].fgnstartpos = m_layout.start[i];
    theApp.m_aLines[i].fgntxtlen = m_layout.length[i];
  }
}

// ---------------------------------------------------------------------------------------
// Layouts and format

void CQuillmereView::RebuildDisplay() {
  m_bWordMarks = 0;  // the new text comes without marks
  const std::string& mode = theApp.m_strDisplayMode;
  const reader::LayoutText layout =
      reader::BuildLayout(mode, theApp.m_arrForeignLines, theApp.m_arrChineseLines, theApp.m_nLineCount);
  theApp.m_nLineShift = layout.shift;  // zeros but in "para"
  SetTextFromLayout(layout, mode);
  ApplyTextFormat();
  m_nSelStart = m_nSelEnd = 0;
  int start = 0, length = 0;
  if (GetLineRange(theApp.m_nCurrentLine, &start, &length)) {
    m_nSelStart = start;
    m_nSelEnd = start + length;
  }
  ScrollToTop();
  if (m_nSelEnd > m_nSelStart) Select(m_nSelStart, m_nSelEnd);
}

void CQuillmereView::ApplyTextFormat() {
  const QFont font = reader::ReaderFont(theApp.m_strFontName, theApp.m_nFontSize);
  m_pEdit->SetTextFont(font);
  controls::SetAreaPalette(m_pEdit, reader::ReaderPalette(m_defaultPalette, TextColor(), BackColor()));
  if (m_bExplicitFormats) {
    // Marks keep their background; face, size, colour and weight follow the reader again.
    QTextCursor c(m_pEdit->document());
    c.select(QTextCursor::Document);
    QTextCharFormat f;
    f.setFont(m_pEdit->font(), QTextCharFormat::FontPropertiesSpecifiedOnly);  // as shown
    f.setFontWeight(QFont::Bold);
    f.setForeground(TextColor());
    c.mergeCharFormat(f);
  }
}

void CQuillmereView::contextMenuEvent(QContextMenuEvent* event) {
  // The context-menu key; a right click opens the menu on the button's release instead.
  if (event->reason() != QContextMenuEvent::Keyboard) {
    event->ignore();
    return;
  }
  ShowContextMenu(event->globalPos());
}

void CQuillmereView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Before any text is loaded the reader already shows the learner's colours and font.
  if (!m_bFormatShown) {
    m_bFormatShown = true;
    ApplyTextFormat();
  }
}

void CQuillmereView::RefreshFormatIfChanged() {
  if (theApp.m_nReaderFormatSerial == theApp.m_nFormatSerial) return;
  ApplyTextFormat();
  if (IsOn(theApp.m_strChnStripCreated) && m_pChineseStrip) m_pChineseStrip->ApplyTextFormat();
  theApp.m_nReaderFormatSerial = theApp.m_nFormatSerial;
}

void CQuillmereView::FormatWholeText(bool keepFormats, const std::function<void(QTextDocument*)>& edit) {
  // A change spread over the whole text would be laid out again at once, line by line.
  // Formatting a new document and showing it lets the control lay it out as it does a new
  // text: incrementally, without blocking. The text itself is the same.
  QTextDocument* old = m_pEdit->document();
  const int scroll = m_pEdit->verticalScrollBar()->value();
  QTextDocument* copy = nullptr;
  if (keepFormats) {
    copy = old->clone(m_pEdit);
  } else {
    copy = new QTextDocument(m_pEdit);
    copy->setUndoRedoEnabled(false);
    copy->setDefaultFont(old->defaultFont());
    // The text as shown (PutText may have split long runs of marks), block for block.
    copy->setPlainText(old->toRawText());
    m_bExplicitFormats = false;
    m_bRangeHighlighted = 0;
  }
  // Without a page size the new document lays nothing out as it is formatted: a line given
  // many marks was laid out whole for them and again once shown.
  copy->setPageSize(QSizeF(0, 0));
  edit(copy);
  // Margins set on the new document before it is shown cost nothing; set on the shown one
  // they lay its whole text out again at once.
  ApplyMargins(copy);
  QPointer<QTextDocument> previous(old);
  m_pEdit->setDocument(copy);
  if (previous && previous->parent() == m_pEdit) delete previous.data();
  m_pEdit->verticalScrollBar()->setValue(scroll);
}

void CQuillmereView::ClearMarks() {
  if (m_bExplicitFormats) FormatWholeText(false, [](QTextDocument*) {});
  if (m_nSelEnd > m_nSelStart) {
    Select(m_nSelStart, m_nSelEnd);
  } else {
    Select(0, 0);
  }
}

int CQuillmereView::GetLineHeight() {
  QTextDocument* doc = m_pEdit->document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const QTextBlock b0 = doc->begin();
  const QTextBlock b1 = b0.next();
  if (!b0.isValid() || !b1.isValid()) return 10;
  const int y0 = static_cast<int>(layout->blockBoundingRect(b0).top());
  const int y1 = static_cast<int>(layout->blockBoundingRect(b1).top());
  const int screenLines = b0.layout() ? std::max(1, b0.layout()->lineCount()) : 1;
  return y1 == y0 ? 10 : (y1 - y0) / screenLines;
}

int CQuillmereView::ComputeLinesPerPage() {
  int h = GetLineHeight();
  if (h == 0) h = 1;
  theApp.m_nLineHeight = h;
  theApp.m_nLinesPerPage = m_pEdit->viewport()->height() / h;
  return theApp.m_nLinesPerPage;
}

void CQuillmereView::ScrollLines(int lines) {
  QScrollBar* bar = m_pEdit->verticalScrollBar();
  bar->setValue(bar->value() + lines * std::max(1, theApp.m_nLineHeight > 0 ? theApp.m_nLineHeight : GetLineHeight()));
}

void CQuillmereView::ScrollToTop() { m_pEdit->verticalScrollBar()->setValue(0); }

void CQuillmereView::EnsureLineVisible(int position) {
  ComputeLinesPerPage();
  const int h = std::max(1, theApp.m_nLineHeight);
  QTextCursor c = RangeCursor(m_pEdit->document(), position, position);
  const int linesFromTop = m_pEdit->cursorRect(c).top() / h;
  if (m_strShownLayout == "engchn") theApp.m_nLinesPerPage -= 5;
  if (linesFromTop > theApp.m_nLinesPerPage - 3) ScrollLines(std::max(1, theApp.m_nLinesPerPage - 4));
}

void CQuillmereView::SyncFontControls() {
  if (!m_pHost) return;
  const QTextCharFormat f = m_pEdit->textCursor().charFormat();
  const QFont font = f.hasProperty(QTextFormat::FontFamilies) ? f.font() : m_pEdit->font();
  m_pHost->SetRibbonText(ID_FONT_FONT, font.family().toStdString());
  m_pHost->SetRibbonText(ID_FONT_FONTSIZE, reader::FormatFontSize(static_cast<int>(QFontInfo(font).pointSizeF() * 20)));
}

void CQuillmereView::ApplyMargins(QTextDocument* doc) {
  if (!doc) doc = m_pEdit->document();
  QTextFrameFormat f = doc->rootFrame()->frameFormat();
  // A new frame format lays the whole text out again at once, whatever it changes.
  if (f.leftMargin() == m_nMargin && f.rightMargin() == m_nMargin) return;
  f.setLeftMargin(m_nMargin);
  f.setRightMargin(m_nMargin);
  doc->rootFrame()->setFrameFormat(f);
}

void CQuillmereView::SetLayout(const std::string& mode) {
  theApp.m_strDisplayMode = mode;
  RebuildDisplay();
}

void CQuillmereView::OnFontColor() {
  if (!m_pHost) return;
  const std::optional<COLORREF> c = m_pHost->RibbonColor(ID_FONT_COLOR);
  if (!c) return;
  theApp.m_crText = *c;
  m_pHost->ApplyTreeColors();
  ApplyTextFormat();
  theApp.m_nFormatSerial += 1;
}

void CQuillmereView::OnBackColor() {
  if (!m_pHost) return;
  const std::optional<COLORREF> c = m_pHost->RibbonColor(ID_BUTTON_BACKCOLOR);
  if (!c) return;
  theApp.m_crBack = *c;
  ApplyTextFormat();
  theApp.m_nFormatSerial += 1;
  m_pHost->ApplyTreeColors();
}

void CQuillmereView::OnMargin(int pixels) {
  const QSize vp = m_pEdit->viewport()->size();
  if (vp.width() > 20 && vp.height() > 20) {
    m_nMargin = std::max(0, m_nMargin + pixels);
    ApplyMargins();
  }
  if (m_pChineseStrip) m_pChineseStrip->AdjustMargins(pixels);
  ComputeLinesPerPage();
}

bool CQuillmereView::SelectionHasEffect(unsigned id) const {
  const QTextCursor sel = m_pEdit->textCursor();
  const QFont base = m_pEdit->document()->defaultFont();
  auto has = [&](const QTextCharFormat& f) {
    switch (id) {
      case ID_FONT_BOLD:
        return f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::Bold : base.bold();
      case ID_FONT_ITALIC: return f.fontItalic();
      case ID_FONT_UNDERLINE: return f.fontUnderline();
      default: return f.fontStrikeOut();
    }
  };
  if (!sel.hasSelection()) return has(sel.charFormat());
  const int a = sel.selectionStart(), b = sel.selectionEnd();
  for (QTextBlock block = m_pEdit->document()->findBlock(a); block.isValid() && block.position() < b;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (frag.position() + frag.length() <= a || frag.position() >= b) continue;
      if (!has(frag.charFormat())) return false;
    }
  }
  return true;
}

void CQuillmereView::OnFontEffect(int timerId) {
  if (theApp.m_strPlayState == "OnPlay" && m_pHost) {
    m_pHost->FramePause();
    m_bFormatPaused = true;
  }
  m_pEdit->setFocus();
  m_pEdit->selectAll();
  SetTimer(timerId, 1000);
}

void CQuillmereView::ApplyFontEffect(int timerId) {
  KillTimer(timerId);
  const unsigned id = timerId == 800 ? ID_FONT_BOLD : timerId == 900 ? ID_FONT_ITALIC : ID_FONT_UNDERLINE;
  const bool on = !SelectionHasEffect(id);
  QTextCharFormat f;
  if (id == ID_FONT_BOLD) f.setFontWeight(on ? QFont::Bold : QFont::Normal);
  if (id == ID_FONT_ITALIC) f.setFontItalic(on);
  if (id == ID_FONT_UNDERLINE) f.setFontUnderline(on);
  m_pEdit->textCursor().mergeCharFormat(f);
  m_bExplicitFormats = true;
  Select(0, 0);
  // Resume only a playback this command paused itself.
  if (m_bFormatPaused && theApp.m_strPlayState == "OnPause" && m_pHost) m_pHost->FramePlay();
  m_bFormatPaused = false;
}

void CQuillmereView::OnStrikeThrough() {
  QTextCharFormat f;
  f.setFontStrikeOut(!SelectionHasEffect(ID_FONT_STRIKETHROUGH));
  m_pEdit->textCursor().mergeCharFormat(f);
  m_bExplicitFormats = true;
}

void CQuillmereView::OnFontName() {
  if (!m_pHost) return;
  const std::optional<std::string> face = m_pHost->RibbonText(ID_FONT_FONT);
  if (!face) return;
  if (!m_pHost->RibbonFontListHas(*face)) {
    m_pHost->SetRibbonText(ID_FONT_FONT, m_pEdit->font().family().toStdString());
    theApp.PostUserMessage("系统中没有字体\"" + *face + "\"。", "warning", 5000);
    return;
  }
  theApp.m_strFontName = *face;
  theApp.m_nFormatSerial += 1;
  ApplyTextFormat();
  ComputeLinesPerPage();
}

void CQuillmereView::OnFontSize() {
  if (!m_pHost) return;
  const std::optional<std::string> text = m_pHost->RibbonText(ID_FONT_FONTSIZE);
  if (!text) return;
  const int s = reader::ParseFontSize(*text);
  if (s == -2 || (s >= 0 && s < 20) || s > 32760) {
    const int current = static_cast<int>(QFontInfo(m_pEdit->font()).pointSizeF() * 20);
    m_pHost->SetRibbonText(ID_FONT_FONTSIZE, reader::FormatFontSize(current));
    theApp.PostUserMessage("The number must be between 1 and 1638.", "error", 5000);
    return;
  }
  if (s > 0) {
    theApp.m_nFontSize = s / 20;
    QFont font = m_pEdit->font();
    font.setPointSizeF(s / 20.0);
    m_pEdit->SetTextFont(font);
    if (m_bExplicitFormats) {
      QTextCursor c(m_pEdit->document());
      c.select(QTextCursor::Document);
      QTextCharFormat f;
      f.setFontPointSize(m_pEdit->font().pointSizeF());  // the size shown (a long text may need a smaller one)
      c.mergeCharFormat(f);
    }
    theApp.m_nFormatSerial += 1;
    if (m_pChineseStrip) m_pChineseStrip->ApplyTextFormat();
  }
  ComputeLinesPerPage();
}

void CQuillmereView::OnTimer400() {
  if (!m_pHost) return;
  if (m_pHost->PlayerTime() >= m_nStopTime) {
    if (m_pHost->PlayerState() == 3) m_pHost->PausePlayer();
    KillTimer(400);
  }
}

void CQuillmereView::OnTimer2000() {
  KillTimer(2000);
  if (m_bMouseUp == 0 && m_pHost) {
    m_pHost->FramePause();
    m_bMouseUp = 1;
  }
}

void CQuillmereView::OnTimer5000() {
  KillTimer(5000);
  ComputeLinesPerPage();
  UpdateLinePositions();
  if (theApp.m_strDisplayMode == "para") {
    SetLayout("para");
  } else if (theApp.m_strDisplayMode == "engchn") {
    SetLayout("engchn");
  }
}

// ---------------------------------------------------------------------------------------
// Mouse

bool CQuillmereView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pMenu && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
    return MenuRightClick(static_cast<QMouseEvent*>(event));
  if (watched == m_pEdit->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) OnLeftButtonDown();
        break;
      case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton) break;
        // The control would select by the caret place nearest the pointer (the comma after a
        // word's last letter hit on its right half), and a whole run of Japanese text.
        PickWordAt(me->position().toPoint());
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
          // Let the control finish its own selection first.
          QTimer::singleShot(0, this, [this] { OnLeftButtonUp(); });
        } else if (me->button() == Qt::RightButton) {
          if (theApp.m_bSubtitlesLoaded != 0) ShowContextMenu(me->globalPosition().toPoint());
          return true;
        }
        break;
      }
      case QEvent::MouseMove:
        OnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
      case QEvent::Wheel: {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta != 0) {
          theApp.m_nLineHeight = GetLineHeight();
          ScrollLines(delta < 0 ? 10 : -10);
        }
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CQuillmereView::OnLeftButtonDown() {
  m_strPhrasePopupArmed = "true";
  m_bMouseUp = 0;
  if (!theApp.m_strPlayStarted.empty()) SetTimer(2000, 600);
}

void CQuillmereView::OnLeftButtonUp() {
  m_bMouseUp = 1;
  PhrasePopupRelease();
  if (IsOn(theApp.m_strClickRead)) ClickToReadRelease();
  // The release that ended a double click (this runs after the control handled it, so the
  // preparation may re-make the window): its look-up is 200 ms away.
  if (IsTimerRunning(100) && m_pHost) m_pHost->PrepareWordPane();
}

void CQuillmereView::OnMouseMove(const QPoint& viewportPos) {
  if (IsOn(theApp.m_strClickRead) && theApp.m_strPlayStarted == "true") {
    const int k = m_pEdit->cursorForPosition(viewportPos).position();
    const int n = std::min<int>(LineCountInTable(), static_cast<int>(m_layout.start.size()));
    for (int i = 0; i < n; ++i) {
      const int p = m_layout.start[i];
      if (p < 0 || k < p || k > p + m_layout.length[i]) continue;
      Select(p, p + m_layout.length[i]);
      m_pEdit->viewport()->setCursor(Qt::PointingHandCursor);
      m_bHandCursor = true;
      m_nClickedLine = i;
      if (m_pChineseStrip && m_strShownLayout != "engchn" && i < static_cast<int>(theApp.m_arrChineseLines.size())) {
        m_pChineseStrip->SetStripText(theApp.m_arrChineseLines[i]);
        AlignChineseStrip();
      }
      break;
    }
  } else if (m_bHandCursor) {
    m_pEdit->viewport()->setCursor(Qt::IBeamCursor);
    m_bHandCursor = false;
  }
  m_nIdleTicks = 0;
  m_strLastHoverWord.clear();
}

void CQuillmereView::PhrasePopupRelease() {
  if (m_strPhrasePopupArmed != "true" || !theApp.m_strClickRead.empty() || !theApp.m_strPlayingDownload.empty())
    return;
  std::string phrase = platform::TrimAscii(SelectedText());
  if (phrase.empty() || phrase == m_strLastPhrase || reader::FirstSpaceBytePos(phrase) < 2) return;
  m_strPhrasePopupArmed = "false";
  ShowContextMenu(CursorPos());
  m_strLastPhrase = std::move(phrase);
}

// The phrase pop-up opens the menu on the left button's release, under the pointer, and a
// learner's right click then comes while it is up. Left to the menu, that click opened
// nothing: where the menu had opened it took the first item (a sub-menu) and closed on the
// release, and outside the menu the press closed it and the release went nowhere. A right
// click where the menu opened, or on its empty edge, leaves it up; one into the text shows it
// there, as a right click does; one aimed at an item chooses it, and one elsewhere closes it.
bool CQuillmereView::MenuRightClick(QMouseEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // The release of a click taken here: the menu would close on it.
    const bool taken = event->button() == Qt::RightButton && m_bMenuRightClickTaken;
    m_bMenuRightClickTaken = false;
    return taken;
  }
  m_bMenuRightClickTaken = false;
  if (event->button() != Qt::RightButton || !m_pMenu->isVisible()) return false;
  const QPoint local = event->position().toPoint();
  const QPoint global = event->globalPosition().toPoint();
  if (m_pMenu->rect().contains(local)) {
    QAction* action = m_pMenu->actionAt(local);
    const bool aimed = action && !action->isSeparator() && (global - m_menuShownAt).manhattanLength() > 2;
    if (aimed) return false;
    m_bMenuRightClickTaken = true;
    return true;
  }
  QWidget* text = m_pEdit->viewport();
  if (!text->isVisible() || !text->rect().contains(text->mapFromGlobal(global))) return false;
  m_pMenu->hide();
  QTimer::singleShot(0, this, [this, global] {
    if (theApp.m_bSubtitlesLoaded == 0) return;
    ShowContextMenu(global);
    m_bMenuRightClickTaken = QGuiApplication::mouseButtons().testFlag(Qt::RightButton);
  });
  return true;
}

void CQuillmereView::ShowContextMenu(const QPoint& globalPos) {
  if (!m_pMenu) {
    m_pMenu = new QMenu(QStringLiteral("编辑"), this);
    m_pMenu->installEventFilter(this);
    auto add = [this](QMenu* menu, unsigned id, const char* text) {
      QAction* a = menu->addAction(QString::fromUtf8(text));
      a->setProperty("qm_id", id);
      connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    m_pMenu->addSeparator();
    QMenu* mark = m_pMenu->addMenu(QStringLiteral("标记词汇"));
    add(mark, ID_MARK_WORDS, "标记单词");
    add(mark, ID_MARK_PHRASES, "标记词组");
    QMenu* repeat = m_pMenu->addMenu(QStringLiteral("复读选中句"));
    add(repeat, ID_REPEAT_2TIMES, "复读2次");
    add(repeat, ID_REPEAT_4TIMES, "复读4次");
    add(repeat, ID_REPEAT_6TIMES, "复读6次");
    add(repeat, ID_REPEAT_8TIMES, "复读8次");
    add(repeat, ID_REPEAT_10TIMES, "复读10次");
    add(repeat, ID_REPEAT_12TIMES, "复读12次");
    repeat->addSeparator();
    add(repeat, ID_CANCEL_REPEAT, "取消复读");
    QMenu* online = m_pMenu->addMenu(QStringLiteral("在线翻译"));
    add(online, ID_TRANSLATE_BAIDU, "百度翻译");
    add(online, ID_TRANSLATE_GOOGLE, "谷歌翻译");
    add(online, ID_JAPANESE_DICTIONARY, "日语词典");
    add(m_pMenu, ID_LOCAL_DICTIONARY, "本地词典查词");
    add(m_pMenu, ID_SAVE_TO_WORDBOOK, "保存到生词库");
    // Each item shows its enabled and checked state when the menu opens.
    auto refresh = [this](QMenu* menu) {
      connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* a : menu->actions()) {
          if (a->isSeparator() || a->menu()) continue;
          bool enabled = true, checked = false;
          const unsigned id = a->property("qm_id").toUInt();
          if (OnUpdateCommand(id, enabled, checked)) {
            a->setEnabled(enabled);
            a->setCheckable(checked);
            a->setChecked(checked);
          }
        }
      });
    };
    for (QMenu* menu : {m_pMenu, mark, repeat, online}) refresh(menu);
  }
  m_menuShownAt = globalPos;
  m_pMenu->popup(globalPos);
}

// ---------------------------------------------------------------------------------------
// Chinese strip

void CQuillmereView::CreateChineseStrip() {
  if (m_pChineseStrip) return;
  m_pChineseStrip = new CShowChnDlg(this);
  m_pChineseStrip->setGeometry(0, 0, 0, 0);
  m_pChineseStrip->hide();
}

void CQuillmereView::AlignChineseStrip() {
  if (m_pChineseStrip) m_pChineseStrip->AlignLeft();
}

void CQuillmereView::PlaceChineseStrip() {
  if (!m_pChineseStrip) return;
  m_pChineseStrip->setGeometry(0, std::max(0, height() - 30), width(), 30);
  m_pChineseStrip->raise();
}

void CQuillmereView::OnShowChn() {
  if (theApp.m_strShowChinese.empty()) {
    theApp.m_strShowChinese = "true";
    if (m_pChineseStrip) {
      m_pChineseStrip->show();
      PlaceChineseStrip();
    }
  } else {
    theApp.m_strShowChinese.clear();
    if (m_pChineseStrip) m_pChineseStrip->hide();
  }
}

void CQuillmereView::OnShowChinesePos(const char* value) {
  theApp.m_strChnStripPos = theApp.m_strChnStripPos != value ? value : "";
  if (theApp.m_strChnStripPos.empty() && IsOn(theApp.m_strChnStripCreated) && m_pChineseStrip) m_pChineseStrip->hide();
}

// ---------------------------------------------------------------------------------------
// Printing

void CQuillmereView::PrintText(QPrinter* printer) { m_pEdit->document()->print(printer); }

void CQuillmereView::OnFilePrint(bool direct) {
  QPrinter printer(QPrinter::HighResolution);
  // Printing straight away needs a default printer; without one the learner chooses.
  if (!direct || QPrinterInfo::defaultPrinter().isNull()) {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  PrintText(&printer);
}

void CQuillmereView::OnFilePrintPreview() {
  QPrintPreviewDialog dialog(this);
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &CQuillmereView::PrintText);
  dialog.exec();
}

// ---------------------------------------------------------------------------------------
// Timers and commands

void CQuillmereView::OnTimer(int id) {
  switch (id) {
    case 100: LookUpSelection(); return;
    case 200:
      if (m_pHost && !m_pHost->IsWordPaneVisible()) {
        KillTimer(200);
        if (m_pHost->PlayerState() == 2) m_pHost->FramePlay();
      }
      return;
    case 600:
      KillTimer(600);
      if (m_pChineseStrip) m_pChineseStrip->hide();
      return;
    case 700: HidePopupIfLeft(); return;
    case 800:
    case 900:
    case 1000: ApplyFontEffect(id); return;
    case 1100: m_nIdleTicks += 1; return;
    case 1200: HoverLookUp(); return;
    case 3000:
      if (theApp.m_strPlayState != "OnPlay" && m_pChineseStrip) m_pChineseStrip->hide();
      return;
    default: break;
  }
  if (theApp.m_strPlayState != "OnPlay") {
    // Nothing to do until the lesson plays: the timer waits for the player to move.
    SuspendTimer(id);
    return;
  }
  switch (id) {
    case 300: OnTimer300(); break;
    case 400: OnTimer400(); break;
    case 2000: OnTimer2000(); break;
    case 5000: OnTimer5000(); break;
    default: break;
  }
}

bool CQuillmereView::OnCommand(unsigned id) {
  if (const char* list = ListName(id)) {
    OnMarkList(list);
    return true;
  }
  switch (id) {
    case ID_FONT_COLOR: OnFontColor(); return true;
    case ID_BUTTON_BACKCOLOR: OnBackColor(); return true;
    case ID_INCREASE: OnMargin(20); return true;
    case ID_DECREASE: OnMargin(-20); return true;
    case ID_FONT_BOLD: OnFontEffect(800); return true;
    case ID_FONT_ITALIC: OnFontEffect(900); return true;
    case ID_FONT_UNDERLINE: OnFontEffect(1000); return true;
    case ID_FONT_STRIKETHROUGH: OnStrikeThrough(); return true;
    case ID_FONT_FONT: OnFontName(); return true;
    case ID_FONT_FONTSIZE: OnFontSize(); return true;
    case ID_SCRIPT_SCRIPT: SetLayout("script"); return true;
    case ID_SCRIPT_PARA: SetLayout("para"); return true;
    case ID_SCRIPT_DOUBLE: SetLayout("engchn"); return true;
    case ID_CLICKMODE: OnClickMode(); return true;
    case ID_CLICKMODE_PAUSE: theApp.m_strClickReadMode = "Pause"; return true;
    case ID_CLICKMODE_CONTINUE: theApp.m_strClickReadMode = "Continue"; return true;
    case ID_REPEAT_2TIMES: OnRepeat(2); return true;
    case ID_REPEAT_4TIMES: OnRepeat(4); return true;
    case ID_REPEAT_6TIMES: OnRepeat(6); return true;
    case ID_REPEAT_8TIMES: OnRepeat(8); return true;
    case ID_REPEAT_10TIMES: OnRepeat(10); return true;
    case ID_REPEAT_12TIMES: OnRepeat(12); return true;
    case ID_CANCEL_REPEAT: OnCancelRepeat(); return true;
    case ID_SENTENCE_REPEAT_COUNT: OnSentenceRepeatCount(); return true;
    case ID_REPEAT_PAUSE: OnRepeatPause(); return true;
    case ID_SKIP_REPEAT: OnSkipRepeat(); return true;
    case ID_FOLLOW_READING: theApp.m_nPracticeMode = 1; return true;
    case ID_REPEAT_READING: theApp.m_nPracticeMode = 2; return true;
    case ID_LISTENING_TEST: theApp.m_nPracticeMode = 3; return true;
    case ID_LISTENING_TEST_COUNT: OnListeningTestCount(); return true;
    case ID_BILINGUAL_TOGGLE:
      theApp.m_strBilingualToggle = theApp.m_strBilingualToggle == "true" ? "" : "true";
      return true;
    case ID_MARK_WORDS: OnMarkWords(); return true;
    case ID_MARK_PHRASES: OnMarkPhrases(); return true;
    case ID_AUTO_LOOKUP_MARKED: m_bAutoLookUp = !m_bAutoLookUp; return true;
    case ID_CLEAR_MARKS: ClearMarks(); return true;
    case ID_CLICK_GETWORD: OnClickGetWord(); return true;
    case ID_SAVE_TO_WORDBOOK: OnSaveToNewWordBook(); return true;
    case ID_LOCAL_DICTIONARY: OnLocalDictionary(); return true;
    case ID_TRANSLATE_GOOGLE:
    case ID_TRANSLATE_BAIDU:
    case ID_JAPANESE_DICTIONARY: OnOnlinePage(id); return true;
    case ID_TRANSLATE_GOOGLE_FULL: OnTranslateGoogleFull(); return true;
    case ID_SHOWCHN: OnShowChn(); return true;
    case ID_SHOW_CHINESE_ABOVE: OnShowChinesePos("Up"); return true;
    case ID_SHOW_CHINESE_BELOW: OnShowChinesePos("Down"); return true;
    case ID_FILE_PRINT: OnFilePrint(false); return true;
    case ID_FILE_PRINT_DIRECT: OnFilePrint(true); return true;
    case ID_FILE_PRINT_PREVIEW: OnFilePrintPreview(); return true;
    default: return false;
  }
}

bool CQuillmereView::OnUpdateCommand(unsigned id, bool& enabled, bool& checked) {
  const bool loadedText = theApp.m_strSubtitlesLoaded == "true";
  const bool loaded = loadedText && theApp.m_bSubtitlesLoaded != 0;
  const bool started = theApp.m_strPlayStarted == "true";
  const bool playing = theApp.m_strPlayState == "OnPlay";
  const bool clickRead = IsOn(theApp.m_strClickRead);
  const auto scriptPos = theApp.m_strDataFile.find(".script");
  // The blank course database stands for "no lesson": nothing of it can be marked.
  const bool markable = scriptPos != std::string::npos && scriptPos > 0 && theApp.m_strLatinText == "true" &&
                        theApp.m_strDataFile != theApp.m_strBlankScript;
  enabled = true;
  checked = false;
  if (const char* list = ListName(id)) {
    checked = theApp.m_strMarkList == list && theApp.m_strScriptOpened == "true";
    return true;
  }
  switch (id) {
    case ID_FONT_COLOR:
    case ID_BUTTON_BACKCOLOR:
    case ID_INCREASE:
    case ID_DECREASE: enabled = loadedText; return true;
    case ID_FONT_BOLD:
    case ID_FONT_ITALIC:
    case ID_FONT_UNDERLINE:
    case ID_FONT_STRIKETHROUGH: checked = SelectionHasEffect(id); return true;
    case ID_FONT_FONT:
    case ID_FONT_FONTSIZE: enabled = !theApp.m_strSubtitlesLoaded.empty(); return true;
    case ID_SCRIPT_SCRIPT: enabled = loaded; checked = theApp.m_strDisplayMode == "script"; return true;
    case ID_SCRIPT_PARA: enabled = loaded; checked = theApp.m_strDisplayMode == "para"; return true;
    case ID_SCRIPT_DOUBLE: enabled = loaded; checked = theApp.m_strDisplayMode == "engchn"; return true;
    case ID_CLICKMODE:
      enabled = started && theApp.m_strRepeatActive.empty() && theApp.m_strPlayingDownload.empty() &&
                theApp.m_bSubtitlesLoaded != 0;
      checked = clickRead;
      return true;
    case ID_CLICKMODE_PAUSE: enabled = clickRead; checked = theApp.m_strClickReadMode == "Pause"; return true;
    case ID_CLICKMODE_CONTINUE: enabled = clickRead; checked = theApp.m_strClickReadMode == "Continue"; return true;
    case ID_REPEAT_2TIMES:
    case ID_REPEAT_4TIMES:
    case ID_REPEAT_6TIMES:
    case ID_REPEAT_8TIMES:
    case ID_REPEAT_10TIMES:
    case ID_REPEAT_12TIMES: return true;
    case ID_CANCEL_REPEAT: enabled = theApp.m_nRepeatCount > 0; return true;
    case ID_SENTENCE_REPEAT_COUNT: enabled = started && playing && !clickRead; return true;
    case ID_REPEAT_PAUSE:
    case ID_SKIP_REPEAT: enabled = started && playing && theApp.m_nRepeatCount >= 1; return true;
    case ID_FOLLOW_READING: checked = theApp.m_nPracticeMode == 1; return true;
    case ID_REPEAT_READING: checked = theApp.m_nPracticeMode == 2; return true;
    case ID_LISTENING_TEST: checked = theApp.m_nPracticeMode == 3; return true;
    case ID_LISTENING_TEST_COUNT: return true;
    case ID_BILINGUAL_TOGGLE: enabled = false; return true;
    case ID_MARK_WORDS: enabled = markable; checked = markable && m_bWordMarks; return true;
    case ID_MARK_PHRASES: enabled = markable; checked = markable && m_bPhraseMarks; return true;
    case ID_AUTO_LOOKUP_MARKED: enabled = markable; checked = markable && m_bAutoLookUp; return true;
    case ID_CLEAR_MARKS: return true;
    case ID_CLICK_GETWORD:
      enabled = loaded && theApp.m_strLatinText == "true";
      checked = enabled && theApp.m_strHoverLookup == "true";
      return true;
    case ID_SAVE_TO_WORDBOOK:
    case ID_LOCAL_DICTIONARY:
    case ID_TRANSLATE_GOOGLE:
    case ID_TRANSLATE_BAIDU:
    case ID_JAPANESE_DICTIONARY:
    case ID_TRANSLATE_GOOGLE_FULL: return true;
    case ID_SHOWCHN: enabled = loaded; checked = loaded && !theApp.m_strShowChinese.empty(); return true;
    case ID_SHOW_CHINESE_ABOVE: checked = theApp.m_strChnStripPos == "Up"; return true;
    case ID_SHOW_CHINESE_BELOW: checked = theApp.m_strChnStripPos == "Down"; return true;
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW: return true;
    default: return false;
  }
}
