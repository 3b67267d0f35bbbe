/*
 * Turns subtitle lines into dictation sentences and judges what the learner types against one of
 * them. The two builders produce the sentences, either merged or one per line. CheckTypedText then
 * compares a whole typed text with a sentence and reports corrections, marks, a word to look up
 * and completion. The remaining functions turn jump and combo box texts into numbers. Nothing is
 * kept between calls, so each result depends on the arguments alone.
 */
#include "practice/dictation_rules.h"

#include <QChar>
#include <QString>

#include "platform/text_codec.h"

namespace practice {

namespace {

std::string RemoveNewlines(const std::string& s) { return platform::ReplaceAll(s, "\n", ""); }

bool EndsSentence(char32_t c) { return c == U'.' || c == U'!' || c == U'?'; }

std::u32string U32(const std::string& s) { return QString::fromStdString(s).toStdU32String(); }

std::string Utf8(const std::u32string& s) { return QString::fromStdU32String(s).toStdString(); }

// Code points above 0xFFFF take a surrogate pair in UTF-16, hence two document positions.
int Units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

int UnitsOf(const std::u32string& s, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i) n += Units(s[i]);
  return n;
}

// A line ends the sentence by its punctuation: ".", "!" or "?", or a closing double quote
// not preceded by a comma. An empty line or a lone quote does not.
bool EndsByPunctuation(const std::u32string& cur) {
  if (cur.empty()) return false;
  const char32_t last = cur.back();
  if (EndsSentence(last)) return true;
  return last == U'"' && cur.size() >= 2 && cur[cur.size() - 2] != U',';
}

char32_t LastChar(const std::string& s) {
  std::u32string u = U32(s);
  return u.empty() ? 0 : u.back();
}

}  // namespace

std::vector<Sentence> BuildMergedSentences(const StringArray& foreign, const StringArray& chinese,
                                           const std::vector<SubtitleLine>& lines) {
  std::vector<Sentence> out;
  std::string acc, accChinese;
  int start = 0;
  for (std::size_t i = 0; i < foreign.size(); ++i) {
    const std::string cur = RemoveNewlines(foreign[i]);
    const std::string chn = RemoveNewlines(i < chinese.size() ? chinese[i] : std::string());
    const std::string next = i + 1 < foreign.size() ? RemoveNewlines(foreign[i + 1]) : std::string();
    // The start time is taken only while nothing is gathered. The blank added with each line makes
    // acc non-empty even for an empty line, so later lines keep the first one's start.
    if (acc.empty()) start = i < lines.size() ? lines[i].starttime : 0;
    const std::size_t candidate = platform::Gb18030Length(acc + cur);
    const std::size_t nextLength = platform::Gb18030Length(next);
    // Without end punctuation, length decides: at 90 bytes gathered, a next line of 51 bytes ends
    // the sentence but one of 40 does not. Above 100 bytes, 31 are enough, unless the next line
    // itself closes with . ! or ?, in which case it is still merged. After the last line the next
    // length is 0, so only punctuation can end it.
    const bool ends = EndsByPunctuation(U32(cur)) ||
                      (candidate > 100 && nextLength > 30 && !EndsSentence(LastChar(next))) ||
                      (candidate > 80 && nextLength > 50);
    acc += " " + cur;
    accChinese += " " + chn;
    if (ends) {
      out.push_back({acc, accChinese, start, i < lines.size() ? lines[i].endtime : 0});
      acc.clear();
      accChinese.clear();
    }
  }
  return out;
}

std::vector<Sentence> BuildLineSentences(const StringArray& foreign, const StringArray& chinese,
                                         const std::vector<SubtitleLine>& lines) {
  std::vector<Sentence> out;
  out.reserve(foreign.size());
  for (std::size_t i = 0; i < foreign.size(); ++i) {
    // The leading blank gives these sentences the same form as the merged ones.
    out.push_back({" " + RemoveNewlines(foreign[i]),
                   " " + RemoveNewlines(i < chinese.size() ? chinese[i] : std::string()),
                   i < lines.size() ? lines[i].starttime : 0, i < lines.size() ? lines[i].endtime : 0});
  }
  return out;
}

bool IsSeparator(char32_t c) {
  switch (c) {
    case U' ': case U',': case U'.': case U'\'': case U'?': case U'!': case U';': case U')': case U']': case U'"':
      return true;
    default:
      return false;
  }
}

// Keeping the apostrophe inside words lets "don't" be looked up whole.
bool IsLookupSeparator(char32_t c) { return c != U'\'' && IsSeparator(c); }

std::string CurrentWordAtCaret(const std::string& target, int typedLength) {
  const std::u32string t = U32(target);
  const std::size_t l = static_cast<std::size_t>(typedLength);
  if (typedLength <= 0 || l >= t.size() || !IsLookupSeparator(t[l])) return {};
  std::size_t j = l - 1;
  while (j > 0 && !IsLookupSeparator(t[j])) --j;
  std::u32string word = t.substr(j, l - j);
  while (!word.empty() && word.front() == U' ') word.erase(word.begin());
  while (!word.empty() && word.back() == U' ') word.pop_back();
  return Utf8(word);
}

TypedCheck CheckTypedText(const std::string& target, const std::string& typed) {
  TypedCheck r;
  const std::u32string t = U32(target);
  std::u32string u = U32(typed);
  r.typedLength = static_cast<int>(u.size());
  r.text = typed;
  if (u.empty()) return r;
  const std::size_t l = u.size();
  r.referenceLength = UnitsOf(t, 0, t.size());
  r.referenceEnd = UnitsOf(t, 0, std::min(l, t.size()));
  // Only the last three characters are compared; with 5 typed, those at 2, 3 and 4.
  const std::size_t first = l > 3 ? l - 3 : 0;
  for (std::size_t i = first; i < l; ++i) {
    const bool inTarget = i < t.size();
    const char32_t tc = inTarget ? t[i] : 0;
    bool right = inTarget && tc == u[i];
    if (!right && inTarget && (IsSeparator(tc) || QChar::toLower(tc) == QChar::toLower(u[i]))) {
      // Punctuation and letter case are put right for the learner.
      r.replacements.push_back({UnitsOf(u, 0, i), Units(u[i]), Utf8(std::u32string(1, tc))});
      // Must follow the recording above, which needs the old character's width. Later positions
      // count the corrected text, so replacements have to be applied in order.
      u[i] = tc;
      right = true;
    }
    r.marks.push_back({UnitsOf(u, 0, i), Units(u[i]), right});
  }
  if (!r.replacements.empty()) r.text = Utf8(u);
  const std::string word = CurrentWordAtCaret(target, static_cast<int>(l));
  // One-byte results, such as "a" or a lone comma, are not looked up.
  if (platform::Gb18030Length(word) > 1) r.lookupWord = platform::TrimAscii(platform::ReplaceAll(word, "\n", ""));
  // Length alone decides; wrong characters do not hold it back.
  r.complete = l >= t.size();
  return r;
}

JumpChoice ParseJump(const std::string& text, int count) {
  const std::string s = platform::TrimAscii(text);
  if (s.empty()) return {JumpChoice::Next, 0};
  const long long n = platform::ParseLeadingInt(s);
  if (n < 0 || n > count) return {JumpChoice::OutOfRange, 0};
  // Sentence numbers run from 1; no number, or 0, goes on to the next sentence.
  if (n == 0) return {JumpChoice::Next, 0};
  // With 10 sentences, "3" gives index 2 and "11" is out of range. The range check above also
  // keeps the narrowing to int lossless.
  return {JumpChoice::To, static_cast<int>(n - 1)};
}

int PlayTimesOfText(const std::string& text) {
  const std::string s = platform::TrimAscii(text);
  if (s == "播放1次") return 1;
  if (s == "播放2次") return 2;
  if (s == "播放3次") return 3;
  // Looping is expressed as a finite count of 100 plays.
  if (s == "循环播放") return 100;
  return 0;
}

int ReferenceModeOfText(const std::string& text) {
  const std::string s = platform::TrimAscii(text);
  if (s == "不显示") return 1;
  if (s == "显示外文") return 2;
  if (s == "显示中文") return 3;
  if (s == "显示双语") return 4;
  return 0;
}

}  // namespace practice
