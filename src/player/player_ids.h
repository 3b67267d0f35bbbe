// Control, command and pane numbers of the player windows.
#pragma once

namespace player_ids {

// Player pane and its dialog.
constexpr int IDD_PLAYER_PANE = 604;
constexpr int IDD_PLAYER_DIALOG = 310;
constexpr int IDD_PURE_WMP_DIALOG = 419;

// Controls of the player window.
constexpr int IDC_VIDEO = 1105;
constexpr int IDC_SEEK_SLIDER = 1016;
constexpr int IDC_STATUS_BAND = 1124;
constexpr int IDC_BTN_PLAYPAUSE = 1118;
constexpr int IDC_BTN_OPEN = 1115;
constexpr int IDC_BTN_STOP = 1116;
constexpr int IDC_BTN_SPARE = 1119;
constexpr int IDC_BTN_RESET = 1120;
constexpr int IDC_BTN_MUTE = 1121;
constexpr int IDC_BTN_VOLUME_UP = 1122;
constexpr int IDC_BTN_VOLUME_DOWN = 1123;
constexpr int IDC_BTN_STATUS = 1112;
constexpr int IDC_BTN_DOWNLOAD_INFO = 1113;
constexpr int IDC_BTN_PROGRESS = 1114;
constexpr int IDC_BTN_PREVIOUS = 1117;
constexpr int IDC_BTN_NEXT = 1094;
// Video surface of the second player window.
constexpr int IDC_PURE_VIDEO = 1106;

// Commands of the player window's pop-up menu.
constexpr int ID_PLAYER_OPEN = 4010;
constexpr int ID_PLAYER_PLAY = 4011;
constexpr int ID_PLAYER_PAUSE = 4012;
constexpr int ID_PLAYER_STOP = 4013;
constexpr int ID_PLAYER_RESET = 4014;
constexpr int ID_PLAYER_PREVIOUS = 4015;
constexpr int ID_PLAYER_NEXT = 4016;
constexpr int ID_PLAYER_FORWARD10 = 4017;
constexpr int ID_PLAYER_BACKWARD10 = 4018;
constexpr int ID_PLAYER_CLOSE_SUBTITLE = 4019;
constexpr int ID_PLAYER_LOAD_SUBTITLE = 4023;
constexpr int ID_PLAYER_OPEN_LOCAL = 4024;
constexpr int ID_PLAYER_OPEN_URL = 4026;
constexpr int ID_PLAYER_ORDER_SEQUENTIAL = 4027;
constexpr int ID_PLAYER_ORDER_RANDOM = 4028;
constexpr int ID_PLAYER_ORDER_REPEAT = 4029;
constexpr int ID_PLAYER_MINI_MODE = 4036;
constexpr int ID_PLAYER_OPEN_DOWNLOADER = 4037;
constexpr int ID_PLAYER_SUBTITLE_BOTH = 2082;
constexpr int ID_PLAYER_SUBTITLE_FOREIGN = 2083;
constexpr int ID_PLAYER_SUBTITLE_CHINESE = 2084;

// Subtitle commands of the second player window.
constexpr int ID_PURE_SUBTITLE_BOTH = 33060;
constexpr int ID_PURE_SUBTITLE_ENG = 33061;
constexpr int ID_PURE_SUBTITLE_CHN = 33056;
constexpr int ID_PURE_SUBTITLE_NONE = 33059;

// Timers of the player window.
constexpr int TIMER_SINGLE_CLICK = 100;
constexpr int TIMER_DOUBLE_CLICK = 200;
constexpr int TIMER_HIDE_COUNTDOWN = 300;
constexpr int TIMER_CURSOR_WATCH = 400;
constexpr int TIMER_LABELS_AND_SEEK = 500;
constexpr int TIMER_ENTERED_FULLSCREEN = 600;
constexpr int TIMER_LEFT_FULLSCREEN = 700;

}  // namespace player_ids
