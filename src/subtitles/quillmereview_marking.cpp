// The reader view's marking: the new words of the learner's book, their forms, the phrases and
// the words of a chosen word list marked in the text, each found in the lesson's stored lines
// and laid over the shown text.
#include "subtitles/quillmereview.h"

#include <QString>
#include <QTextDocument>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controls/progressdlg.h"
#include "core/quillmere.h"
#include "platform/text_codec.h"
#include "subtitles/reader_text.h"
#include "subtitles/script_db.h"
#include "subtitles/stored_line.h"

using reader::MarkFormat;

const std::string& CQuillmereView::BookPath() const {
  return theApp.m_strLatinText == "true" ? theApp.m_strEngWordBook : theApp.m_strJpWordBook;
}

void CQuillmereView::ResetMarking() {
  m_aMarkStart.clear();
  m_aMarkEnd.clear();
  m_arrMarkWords.clear();
  m_arrMarkedLines.clear();
  m_nMarkCount = 0;
}

void CQuillmereView::MarkForms(const std::vector<std::string>& forms) {
  m_bBusy = true;
  FormatWholeText(false, [&](QTextDocument* doc) {
    m_pMarkDoc = doc;
    MarkWordForms(forms);
    m_pMarkDoc = nullptr;
  });
  m_bBusy = false;
  if (m_nSelEnd > m_nSelStart) Select(m_nSelStart, m_nSelEnd);
  ScrollToTop();
}

void CQuillmereView::OnMarkWords() {
  if (m_bBusy) return;
  ResetMarking();
  m_bPhraseMarks = 0;
  m_bWordMarks = !m_bWordMarks;
  std::optional<StringArray> forms;
  if (m_bWordMarks) {
    const std::optional<StringArray> book = subtitles::ReadBookWords(BookPath());
    if (book) forms = subtitles::ReadWordOccurrences(theApp.m_strDataFile, *book, theApp.m_arrForeignLines.size());
    if (!forms) theApp.PostUserMessage("打开数据文件失败!", "error", 5000);
  }
  // Marking formats a fresh copy of the text anyway; only otherwise are the marks cleared.
  if (forms) {
    MarkForms(*forms);
  } else {
    ClearMarks();
  }
}

void CQuillmereView::OnMarkPhrases() {
  if (m_bBusy) return;
  ResetMarking();
  m_bWordMarks = 0;
  m_bPhraseMarks = !m_bPhraseMarks;
  std::optional<StringArray> forms;
  if (m_bPhraseMarks) {
    forms = subtitles::ReadPhraseOccurrences(theApp.m_strDataFile, theApp.m_arrForeignLines.size());
    if (!forms) theApp.PostUserMessage("打开当前播放数据文件失败!", "error", 5000);
  }
  if (forms) {
    MarkForms(*forms);
  } else {
    ClearMarks();
  }
}

void CQuillmereView::MarkWordForms(const std::string& group) { MarkWordForms(std::vector<std::string>{group}); }

void CQuillmereView::MarkWordForms(const std::vector<std::string>& groups) {
  std::vector<reader::Occurrence> marks;
  marks.reserve(groups.size());
  for (const std::string& group : groups) {
    reader::Occurrence o;
    if (!reader::ParseOccurrence(group, &o)) continue;
    m_arrMarkedLines.push_back(std::to_string(o.line));
    m_arrMarkedLines.push_back(o.text);
    marks.push_back(std::move(o));
  }
  if (m_strShownLayout == "engchn") return;
  // Each line's marks are placed in one walk of that line, then the whole text is formatted
  // in one edit: a line with thousands of marks costs its length once, not once a mark.
  const int lines = static_cast<int>(theApp.m_arrForeignLines.size());
  std::vector<std::vector<std::size_t>> marksOfLine;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const int line = marks[i].line;
    if (line >= lines || line >= static_cast<int>(m_layout.start.size()) || m_layout.start[line] < 0) continue;
    if (static_cast<int>(marksOfLine.size()) <= line) marksOfLine.resize(line + 1);
    marksOfLine[line].push_back(i);
  }
  // A mark lies exactly on its characters or is not made: the stored text the offsets count
  // places it (a lesson from a subtitle file has none, and no lists either).
  std::vector<std::pair<int, int>> inLine(marks.size(), {-1, -1});
  const StringArray& stored = theApp.m_arrForeignStored;
  for (std::size_t line = 0; line < marksOfLine.size() && line < stored.size(); ++line) {
    if (marksOfLine[line].empty()) continue;
    std::vector<subtitles::StoredSpan> spans;
    for (std::size_t i : marksOfLine[line])
      spans.push_back({marks[i].offset, static_cast<int>(platform::Utf8CodePointCount(marks[i].text))});
    const auto placed = subtitles::ShownRangesOfStoredSpans(stored[line], spans);
    for (std::size_t k = 0; k < placed.size(); ++k) inLine[marksOfLine[line][k]] = placed[k];
  }
  std::vector<std::pair<int, int>> ranges;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    int lineStart = 0, lineLength = 0;
    if (inLine[i].first < 0 || !GetLineRange(marks[i].line, &lineStart, &lineLength)) continue;
    if (inLine[i].second >= lineLength) continue;  // the block holds the line and its break
    const int start = lineStart + inLine[i].first;
    const int end = lineStart + inLine[i].second;
    ranges.emplace_back(start, end);
    if (m_bPhraseMarks) {
      m_arrMarkWords.push_back(marks[i].text);
      m_aMarkStart.push_back(start);
      m_aMarkEnd.push_back(end);
      m_nMarkCount += 1;
    }
  }
  if (ranges.empty()) return;
  reader::MergeFormatOverRanges(m_pMarkDoc ? m_pMarkDoc : m_pEdit->document(), std::move(ranges),
                                MarkFormat(reader::kSeaGreen));
  m_bExplicitFormats = true;
}

std::vector<std::string> CQuillmereView::ListWords(const std::string& name) {
  // The learner's own book is the one list the program holds; the named core lists have
  // no word source yet and mark nothing.
  if (name != "MYWORD") return {};
  // A book stores an apostrophe as "*"; the text shows it as it is.
  StringArray words = subtitles::ReadBookWords(BookPath()).value_or(StringArray{});
  for (std::string& w : words) w = platform::ReplaceAll(w, "*", "'");
  return words;
}

void CQuillmereView::MarkWordList() {
  if (m_bBusy) return;
  m_bBusy = true;
  const std::vector<std::string> words = ListWords(theApp.m_strMarkList);
  theApp.m_nMarkWordCount = static_cast<int>(words.size());
  {
    CProgressDlg progress(theApp.m_nMarkWordCount, TextColor(), BackColor());
    FormatWholeText(m_bExplicitFormats, [&](QTextDocument* doc) {
      // Marks change no character: one copy of the text serves every word's search.
      // The first five characters are never searched.
      const reader::WholeWordIndex index(doc->toRawText().replace(QChar::Nbsp, QLatin1Char(' ')), 5);
      std::vector<std::pair<int, int>> ranges;
      for (std::size_t i = 0; i < words.size(); ++i) {
        const QString w = QString::fromStdString(platform::TrimAscii(words[i]));
        for (int start : index.Positions(w)) ranges.emplace_back(start, start + static_cast<int>(w.size()));
        // The percentage divides by the step count only when there are steps.
        const int percent = theApp.m_nMarkWordCount > 0 ? static_cast<int>(i * 100 / theApp.m_nMarkWordCount) : 100;
        progress.Step(static_cast<int>(i), std::to_string(percent) + "%");
      }
      // Every word's places are formatted together, in one edit.
      if (!ranges.empty()) {
        reader::MergeFormatOverRanges(doc, std::move(ranges), MarkFormat(reader::kDarkOrange));
        m_bExplicitFormats = true;
      }
    });
  }
  m_bBusy = false;
}

void CQuillmereView::LookUpMarkedWordOfLine(int line) {
  const std::string t = std::to_string(line);
  for (std::size_t i = 0; i + 1 < m_arrMarkedLines.size(); i += 2) {
    if (m_arrMarkedLines[i] != t) continue;
    if (!m_pHost) return;
    BringUpWordPane();
    m_pHost->LookupWord(m_arrMarkedLines[i + 1]);
    return;
  }
}

void CQuillmereView::OnMarkList(const std::string& name) {
  if (theApp.m_strMarkList != name) {
    theApp.m_strMarkList = name;
    MarkWordList();
  } else {
    theApp.m_strMarkList.clear();
    ClearMarks();
  }
}
