// Command identifiers handled by the reader view, the Chinese strip switches and the
// bilingual view. The numbers are shared with the ribbon definition, menu 119 and the
// status-bar prompts.
#pragma once

// ---- Text format and layout (ribbon tab "主页") ----
constexpr unsigned ID_FONT_ITALIC = 32785;
constexpr unsigned ID_FONT_UNDERLINE = 32786;
constexpr unsigned ID_FONT_COLOR = 32787;
constexpr unsigned ID_BUTTON_BACKCOLOR = 32788;
constexpr unsigned ID_DECREASE = 32791;
constexpr unsigned ID_INCREASE = 32792;
constexpr unsigned ID_FONT_BOLD = 32795;
constexpr unsigned ID_FONT_FONT = 32797;
constexpr unsigned ID_FONT_FONTSIZE = 32798;
constexpr unsigned ID_FONT_STRIKETHROUGH = 32810;
constexpr unsigned ID_SCRIPT_SCRIPT = 33133;
constexpr unsigned ID_SCRIPT_PARA = 33134;
constexpr unsigned ID_SCRIPT_DOUBLE = 33256;

// ---- Following, click-to-read, repeat and practice settings ----
constexpr unsigned ID_LISTENING_TEST = 32900;
constexpr unsigned ID_BILINGUAL_TOGGLE = 32901;
constexpr unsigned ID_LISTENING_TEST_COUNT = 32905;
constexpr unsigned ID_FOLLOW_READING = 32907;
constexpr unsigned ID_REPEAT_READING = 32908;
constexpr unsigned ID_CLICKMODE = 32909;
constexpr unsigned ID_REPEAT_2TIMES = 32939;
constexpr unsigned ID_REPEAT_4TIMES = 32940;
constexpr unsigned ID_REPEAT_6TIMES = 32941;
constexpr unsigned ID_REPEAT_8TIMES = 32942;
constexpr unsigned ID_REPEAT_10TIMES = 32943;
constexpr unsigned ID_REPEAT_12TIMES = 32944;
constexpr unsigned ID_SKIP_REPEAT = 33090;
constexpr unsigned ID_SENTENCE_REPEAT_COUNT = 33091;
constexpr unsigned ID_REPEAT_PAUSE = 33092;
constexpr unsigned ID_CLICKMODE_PAUSE = 33348;
constexpr unsigned ID_CLICKMODE_CONTINUE = 33349;
constexpr unsigned ID_CANCEL_REPEAT = 33379;

// ---- Word and phrase marking ----
constexpr unsigned ID_MARKLIST_MYWORD = 32990;
constexpr unsigned ID_MARKLIST_CET4 = 32991;
constexpr unsigned ID_MARKLIST_CET6 = 32992;
constexpr unsigned ID_MARKLIST_MASTER = 32993;
constexpr unsigned ID_MARKLIST_ZHUN4 = 32995;
constexpr unsigned ID_MARKLIST_ZHUN8 = 32996;
constexpr unsigned ID_MARKLIST_TOEFL = 32997;
constexpr unsigned ID_MARKLIST_IELTS = 32998;
constexpr unsigned ID_MARKLIST_GRE = 32999;
constexpr unsigned ID_CLEAR_MARKS = 33089;
constexpr unsigned ID_MARK_WORDS = 33184;
constexpr unsigned ID_MARK_PHRASES = 33192;
constexpr unsigned ID_AUTO_LOOKUP_MARKED = 33194;

// ---- Look-up and translation ----
constexpr unsigned ID_TRANSLATE_GOOGLE_FULL = 32808;
constexpr unsigned ID_TRANSLATE_GOOGLE = 32947;
constexpr unsigned ID_TRANSLATE_BAIDU = 32948;
constexpr unsigned ID_CLICK_GETWORD = 33122;
constexpr unsigned ID_LOCAL_DICTIONARY = 33362;
constexpr unsigned ID_SAVE_TO_WORDBOOK = 33363;
// The Japanese dictionary of menu 119 has its own number: 33374 belongs to the ribbon's
// download-mode button, which must keep working while the reader is the active view.
constexpr unsigned ID_JAPANESE_DICTIONARY = 33390;

// ---- Chinese strip ----
constexpr unsigned ID_SHOW_CHINESE_ABOVE = 32929;
constexpr unsigned ID_SHOW_CHINESE_BELOW = 32931;
constexpr unsigned ID_SHOWCHN = 33136;

// Menu 119 of the reader view ("编辑").
constexpr unsigned IDR_POPUP_EDIT = 119;

// View identifiers the frame's view switcher uses for these views.
constexpr int kReaderViewId = 501;
constexpr int kBilingualViewId = 374;
