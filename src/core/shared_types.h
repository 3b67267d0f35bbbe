// Small types every subsystem shares.
#pragma once

#include <cstdint>

// A colour as 0x00BBGGRR, the form stored in UI.data and used by every colour member.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// One subtitle line of the line table.
struct SubtitleLine {
  std::int32_t linecnt = 0;      // line number as the source gives it
  std::int32_t starttime = 0;    // ms of media time, the subtitle offset not included
  std::int32_t endtime = 0;
  std::int32_t fgnstartpos = 0;  // position of the foreign line in the reader's text
  std::int32_t fgntxtlen = 0;    // its length, line break included
  std::int32_t chnstartpos = 0;  // as the course database gives them; not used
  std::int32_t chntxtlen = 0;
};

// Window messages of the system (WM_USER = 0x0400, WM_APP = 0x8000).
constexpr unsigned WM_FRAME_COMMAND = 0x0400 + 100;     // string command to the main frame
constexpr unsigned WM_DOWNLOAD_PROGRESS = 0x0400 + 106; // download worker progress
constexpr unsigned WM_PLAYER_CONTROLS = 0x8000 + 1;     // show/hide the pointer in full screen
