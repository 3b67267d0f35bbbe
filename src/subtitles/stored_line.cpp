#include "subtitles/stored_line.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <tuple>

#include "platform/text_codec.h"
#include "subtitles/line_table.h"

namespace subtitles {

namespace {

// The stored text without its closing line break. A carriage return or line feed is never a
// byte of a multi-byte character, so the break is found byte by byte.
std::string_view Body(std::string_view stored) {
  if (platform::EndsWith(stored, "\r\n")) {
    stored.remove_suffix(2);
  } else if (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) {
    stored.remove_suffix(1);
  }
  return stored;
}

// A piece of the shown text: `count` characters, each stored in `bytes` bytes and shown in
// `units` UTF-16 units; `shown` is their UTF-8 text. A run of plain ASCII is one piece.
struct Piece {
  std::string_view shown;
  long long count;
  long long bytes;
  long long units;
};

// Hands the characters of a line's stored text (without its closing break) to `take`, in
// order, as they are shown. How a character is shown is decided here and nowhere else.
template <typename Take>
void ForEachPiece(std::string_view body, Take&& take) {
  std::string one;
  for (std::size_t at = 0; at < body.size();) {
    std::size_t end = at;
    while (end < body.size() && static_cast<unsigned char>(body[end]) < 0x80 && body[end] != '\r') ++end;
    if (end > at) {
      take(Piece{body.substr(at, end - at), static_cast<long long>(end - at), 1, 1});
      at = end;
      continue;
    }
    const platform::Gb18030Char c = platform::Gb18030CharAt(body, at);
    at += c.length;
    one.clear();
    long long units = c.codePoint >= 0x10000 ? 2 : 1;
    if (c.codePoint == '\r') {
      one = "\n";  // a break inside the line keeps its place
    } else if (c.codePoint == 0x2014) {
      one = "--";  // the full-width dash
      units = 2;
    } else {
      platform::AppendUtf8(one, c.codePoint);
    }
    take(Piece{one, 1, static_cast<long long>(c.length), units});
  }
}

}  // namespace

std::string ScriptForeignText(std::string_view stored) {
  std::string s;
  s.reserve(stored.size() * 3 / 2 + 1);
  ForEachPiece(Body(stored), [&](const Piece& p) { s += p.shown; });
  // "*" and the markup are ASCII and become as many ASCII characters: every place stays.
  s = UndoStoredMarkup(s, true);
  s.push_back('\n');
  return s;
}

std::vector<std::pair<int, int>> ShownRangesOfStoredSpans(std::string_view stored, const std::vector<StoredSpan>& spans) {
  std::vector<std::pair<int, int>> out(spans.size(), {-1, -1});
  std::vector<std::size_t> order(spans.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].offset < spans[b].offset; });
  // Spans begun and waiting for their end: (index of the first character after the span,
  // the span, its shown start), the nearest end first.
  using Open = std::tuple<long long, std::size_t, long long>;
  std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
  std::size_t next = 0;  // the first span of `order` not yet placed or passed
  long long chars = 0, bytes = 0, units = 0;  // before the piece at hand
  // Places the spans ending before character `below`, each of the characters from `chars` on
  // taking `unitsEach` units.
  auto close = [&](long long below, long long unitsEach) {
    while (!open.empty() && std::get<0>(open.top()) < below) {
      const auto [end, span, start] = open.top();
      open.pop();
      out[span] = {static_cast<int>(start), static_cast<int>(units + (end - chars) * unitsEach)};
    }
  };
  ForEachPiece(Body(stored), [&](const Piece& p) {
    const long long pieceBytes = p.count * p.bytes;
    for (; next < order.size() && spans[order[next]].offset < bytes + pieceBytes; ++next) {
      const StoredSpan& s = spans[order[next]];
      const long long into = s.offset - bytes;
      // Before the text, inside a character, or no character at all: no place.
      if (into < 0 || into % p.bytes != 0 || s.characters <= 0) continue;
      const long long first = into / p.bytes;
      open.emplace(chars + first + s.characters, order[next], units + first * p.units);
    }
    close(chars + p.count, p.units);
    chars += p.count;
    bytes += pieceBytes;
    units += p.count * p.units;
  });
  // Spans ending with the text; the rest run past it.
  close(chars + 1, 0);
  return out;
}

}  // namespace subtitles
