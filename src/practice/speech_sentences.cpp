/*
 * Folds parallel lists of foreign lines, Chinese lines and timings into practice sentences in one
 * pass; the two public builders differ only in the merged flag. The foreign list sets how many
 * lines are walked, and a null or shorter companion list yields empty text or a default line. The
 * four output vectors grow together, so one index addresses the same sentence in all of them.
 */
#include "practice/speech_sentences.h"

#include "platform/text_codec.h"

namespace {

// The speaking view takes a text block's number as the sentence index, so a "\n" left inside a
// text would shift the sentences after it.
std::string WithoutLineBreaks(const std::string& s) { return platform::ReplaceAll(s, "\n", ""); }

const std::string& At(const std::vector<std::string>* v, size_t i) {
  static const std::string empty;
  return v && i < v->size() ? (*v)[i] : empty;
}

SubtitleLine LineAt(const std::vector<SubtitleLine>* lines, size_t i) {
  return lines && i < lines->size() ? (*lines)[i] : SubtitleLine{};
}

bool EndsSentence(const std::string& f) {
  if (f.empty()) return false;  // an empty line has no end punctuation
  const char last = f.back();
  return last == '.' || last == '!' || last == '?' || last == '"';
}

SpeechSentences Build(const SpeechSentenceInput& in, bool merged) {
  SpeechSentences out;
  const size_t count = in.foreign ? in.foreign->size() : 0;
  std::string foreignAcc, chineseAcc;
  bool open = false;
  int start = 0;
  for (size_t k = 0; k < count; ++k) {
    const std::string f = WithoutLineBreaks(At(in.foreign, k));
    const std::string c = WithoutLineBreaks(At(in.chinese, k));
    const SubtitleLine line = LineAt(in.lines, k);
    if (!open) {
      start = merged ? line.starttime - 5 * in.leadMargin + in.subtitleOffset
                     : line.starttime - 2 * in.leadMargin + in.subtitleOffset;
      open = true;
    }
    bool ends = true;
    if (merged) {
      const size_t next = k + 1 < count ? platform::Gb18030Length(At(in.foreign, k + 1)) : 0;
      // Measured before the current line is added. Three 45-byte lines without end punctuation: at
      // the third, before is 92 (two lines, each with its leading space), so the sentence ends
      // there with the third line included.
      const size_t before = platform::Gb18030Length(foreignAcc);
      ends = EndsSentence(f) || (before > 60 && next > 20) || before > 80;
    }
    foreignAcc += " " + f;
    chineseAcc += " " + c;
    if (ends) {
      out.texts.push_back(foreignAcc);
      out.translations.push_back(chineseAcc);
      out.startTimes.push_back(start);
      out.endTimes.push_back(merged ? line.endtime + 5 * in.leadMargin + in.subtitleOffset
                                    : line.endtime + in.subtitleOffset);
      foreignAcc.clear();
      chineseAcc.clear();
      open = false;
    }
  }
  return out;
}

}  // namespace

SpeechSentences BuildMergedSpeechSentences(const SpeechSentenceInput& in) { return Build(in, true); }
SpeechSentences BuildLineSpeechSentences(const SpeechSentenceInput& in) { return Build(in, false); }

std::string SpeechListText(const SpeechSentences& s) {
  std::string text;
  for (int i = 0; i < s.Count(); ++i) text += std::to_string(i + 1) + "." + s.texts[i] + "\n";
  return text;
}
