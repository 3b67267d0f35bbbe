// The line table filled directly, for the practice suites: line i gets its times and texts.
#pragma once

#include <string>
#include <vector>

#include "core/quillmere.h"

namespace practicetest {

struct Line {
  int start, end;
  std::string foreign, chinese;
};

inline void SetLines(const std::vector<Line>& lines) {
  theApp.m_aLines.clear();
  theApp.m_arrForeignLines.clear();
  theApp.m_arrChineseLines.clear();
  int k = 0;
  for (const auto& l : lines) {
    SubtitleLine s;
    s.linecnt = k++;
    s.starttime = l.start;
    s.endtime = l.end;
    theApp.m_aLines.push_back(s);
    theApp.m_arrForeignLines.push_back(l.foreign);
    theApp.m_arrChineseLines.push_back(l.chinese);
  }
  theApp.m_nLineCount = static_cast<int>(lines.size());
}

}  // namespace practicetest
