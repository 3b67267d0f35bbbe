// Command identifiers: one number per command, shared by the ribbon, menus, status bar and
// keys. Windows route commands by these numbers (platform/command.h).
#pragma once

// Application-wide commands of the class library.
constexpr unsigned ID_FILE_NEW = 57600;
constexpr unsigned ID_FILE_OPEN = 57601;
constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
constexpr unsigned ID_FILE_PRINT = 57607;
constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_APP_EXIT = 57665;

// Looks (one radio group, 205..219).
constexpr unsigned ID_VIEW_APPLOOK_FIRST = 205;
constexpr unsigned ID_VIEW_APPLOOK_LAST = 219;
constexpr unsigned ID_VIEW_APPLOOK_WIN_2000 = 205;
constexpr unsigned ID_VIEW_APPLOOK_OFF_XP = 206;
constexpr unsigned ID_VIEW_APPLOOK_WIN_XP = 207;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2003 = 208;
constexpr unsigned ID_VIEW_APPLOOK_VS_2005 = 209;
constexpr unsigned ID_VIEW_APPLOOK_VS_2008 = 210;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLUE = 215;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_BLACK = 216;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_SILVER = 217;
constexpr unsigned ID_VIEW_APPLOOK_OFF_2007_AQUA = 218;
constexpr unsigned ID_VIEW_APPLOOK_WINDOWS_7 = 219;

// Status-bar elements.
constexpr unsigned ID_STATUS_STATE = 32816;
constexpr unsigned ID_OPEN_PROGRAM_FOLDER = 32896;
constexpr unsigned ID_TOGGLE_RIBBON = 32831;
constexpr unsigned ID_MEDIA_PLAY = 32804;
constexpr unsigned ID_MEDIA_PAUSE = 32805;
constexpr unsigned ID_MEDIA_STOP = 32806;
constexpr unsigned ID_RESET_PLAYER = 4041;
constexpr unsigned ID_STATUSBAR_PROGRESS_PANE = 32814;
constexpr unsigned ID_STATUS_PROGRESS_SLIDER = 32963;
constexpr unsigned ID_STATUS_VOLUME = 32964;
constexpr unsigned ID_STATUS_VOLUME_SLIDER = 32965;
constexpr unsigned ID_STATUS_SENTENCE = 32966;
constexpr unsigned ID_STATUS_DOWNLOAD = 40000;

// Frame commands no element issues.
constexpr unsigned ID_OPEN_HOMEPAGE = 32815;
constexpr unsigned ID_FILE_SAVE_DOC = 32830;
constexpr unsigned ID_BILINGUAL_VIEW = 32951;

// Ribbon commands, tab by tab.
// "主页"
constexpr unsigned ID_PLAYLIST = 32899;
constexpr unsigned ID_OPENDICT = 32969;
constexpr unsigned ID_MAIN_LOCAL_WORD = 33343;
constexpr unsigned ID_MAIN_ONLINE_WORD = 33344;
// The frame's look-up mode commands that no element sends ("使用网络词典", "使用本地词典").
constexpr unsigned ID_INTERNET_DICTIONARY_MODE = 32809;
constexpr unsigned ID_LOCAL_DICTIONARY_MODE = 32771;
constexpr unsigned ID_CLICK_GETWORD = 33122;
constexpr unsigned ID_JUMP = 32968;
constexpr unsigned ID_SHOWCHN = 33136;
constexpr unsigned ID_MEDIA_RATE = 33361;
constexpr unsigned ID_RATE_FAST5 = 33354;
constexpr unsigned ID_RATE_FAST4 = 33353;
constexpr unsigned ID_RATE_FAST3 = 33352;
constexpr unsigned ID_RATE_FAST2 = 33351;
constexpr unsigned ID_RATE_FAST1 = 33350;
constexpr unsigned ID_MEDIA_NORMAL = 33355;
constexpr unsigned ID_RATE_SLOW1 = 33356;
constexpr unsigned ID_RATE_SLOW2 = 33357;
constexpr unsigned ID_RATE_SLOW3 = 33358;
constexpr unsigned ID_RATE_SLOW4 = 33359;
constexpr unsigned ID_RATE_SLOW5 = 33360;
constexpr unsigned ID_CLICKMODE = 32909;
constexpr unsigned ID_CLICKMODE_PAUSE = 33348;
constexpr unsigned ID_CLICKMODE_CONTINUE = 33349;
constexpr unsigned ID_PLAYFROMPAN = 33243;
constexpr unsigned ID_DOWNLOADER_PLAY = 4021;
constexpr unsigned ID_DOWNLOAD_DOWNLOAD = 33374;
constexpr unsigned ID_INCREASE = 32792;
constexpr unsigned ID_DECREASE = 32791;
constexpr unsigned ID_BUTTON4 = 33239;
constexpr unsigned ID_SCRIPT_SCRIPT = 33133;
constexpr unsigned ID_SCRIPT_PARA = 33134;
constexpr unsigned ID_SCRIPT_DOUBLE = 33256;
constexpr unsigned ID_FONT_FONT = 32797;
constexpr unsigned ID_FONT_FONTSIZE = 32798;
constexpr unsigned ID_BUTTON_TEMP1 = 32906;
constexpr unsigned ID_FONT_BOLD = 32795;
constexpr unsigned ID_FONT_ITALIC = 32785;
constexpr unsigned ID_FONT_UNDERLINE = 32786;
constexpr unsigned ID_FONT_COLOR = 32787;
constexpr unsigned ID_BUTTON_BACKCOLOR = 32788;
constexpr unsigned ID_FAST5 = 33151;
constexpr unsigned ID_SLOW5 = 33152;
// Cancels the subtitle offset; no ribbon element, menu item or key sends it.
constexpr unsigned ID_SUBTITLE_OFFSET_RESET = 33153;
constexpr unsigned ID_SCRIPT_DIFF_NEW = 33337;
constexpr unsigned ID_SAVE_SCRIPTCHANGE = 33383;
// "播放列表"
constexpr unsigned ID_PLAYLISTENG = 33259;
constexpr unsigned ID_PLAYLISTCHN = 33260;
constexpr unsigned ID_SHOWTALKINFO = 33261;
constexpr unsigned ID_PLAYLISTTH = 33066;
constexpr unsigned ID_PLAYLIST_SCRIPT = 33064;
constexpr unsigned ID_PLAYLIST_ALL = 33033;
constexpr unsigned ID_PLAYLIST_TECHNOLOGY = 33034;
constexpr unsigned ID_PLAYLIST_ENTER = 33035;
constexpr unsigned ID_PLAYLIST_DESIGN = 33036;
constexpr unsigned ID_PALYLIST_SCIENCE = 33037;
constexpr unsigned ID_PLAYLIST_BUSINESS = 33038;
constexpr unsigned ID_PALYLIST_ISSUES = 33039;
constexpr unsigned ID_PALYLIST_OTHER = 33040;
constexpr unsigned ID_PLAYLIST_SORTID = 33042;
constexpr unsigned ID_PLAYLIST_SORTNAME = 33043;
constexpr unsigned ID_PALYLIST_SORTTITLE = 33044;
constexpr unsigned ID_PALYLIST_SORTMP4 = 33045;
constexpr unsigned ID_PLAYLIST_SORTDURATION = 33046;
// Catalogue commands without a ribbon element.
constexpr unsigned ID_PLAYLIST_VEDIO = 33065;
constexpr unsigned ID_PLAYLIST_SORTWORDFRQ = 33195;
constexpr unsigned ID_PLAYLIST_FAMOUS = 33199;
constexpr unsigned ID_RECREATE_WORDINDEX = 33196;
constexpr unsigned ID_DOWNLOAD_NORMAL = 33226;
constexpr unsigned ID_DOWNLOAD_480P = 33227;
constexpr unsigned ID_DOWNLOAD_LIGHT = 33236;
constexpr unsigned ID_QUEUE_NORMAL = 33231;
constexpr unsigned ID_QUEUE_480P = 33232;
constexpr unsigned ID_QUEUE_LIGHT = 33234;
constexpr unsigned ID_EXPORT_LOCAL_TEXT = 33254;
constexpr unsigned ID_EXPORT_LOCAL_LRC = 33265;
constexpr unsigned ID_EXPORT_TALK_TEXT = 33221;
constexpr unsigned ID_EXPORT_TALK_LRC = 33222;
constexpr unsigned ID_PLAYLIST_SEARCH = 33067;
// "词汇管理"
constexpr unsigned ID_UNKOWNWORD = 32974;
constexpr unsigned ID_IMPORT_WORD = 33271;
constexpr unsigned ID_EXPORT_WORD = 33004;
constexpr unsigned ID_DELETE_ALLWORD = 33277;
constexpr unsigned ID_RANDOMDIVIDE = 33169;
constexpr unsigned ID_REALEXAMIDIOMS = 33168;
constexpr unsigned ID_CURRENTUNITWORD = 33176;
constexpr unsigned ID_CURRENTUNITPHASE = 33177;
constexpr unsigned ID_CURRENTUNITUNKOWNW = 33278;
constexpr unsigned ID_PLAYEXAMPLESENTENCE = 33182;
constexpr unsigned ID_OPENPLAYERWND = 33188;
constexpr unsigned ID_GENERATEEXERCISE = 33185;
constexpr unsigned ID_EXER_LISTENINGSENTENCE = 33381;
constexpr unsigned ID_EXERCISE_COLLEGE4 = 33011;
constexpr unsigned ID_CHECKHISTORY = 33187;
constexpr unsigned ID_JUDGEKOWN = 33173;
constexpr unsigned ID_JUDGEUNKOWN = 33172;
// "口语练习"
constexpr unsigned ID_RECORD_FOLLOW = 33120;
constexpr unsigned ID_SENTENCE_AUTO = 33124;
constexpr unsigned ID_SENTENCE_MANUAL = 33125;
constexpr unsigned ID_RECORD_SENTENCE = 33121;
constexpr unsigned ID_SELECT_START = 33126;
constexpr unsigned ID_ALLTEXT = 33127;
constexpr unsigned ID_ALLTEXT_FINISH = 33132;
constexpr unsigned ID_SPEECH_RESET = 33128;
constexpr unsigned ID_RECORD_START = 33096;
constexpr unsigned ID_RECORD_PAUSE = 33116;
constexpr unsigned ID_RECORD_STOP = 33118;
constexpr unsigned ID_RECORD_REPLAY = 33131;
constexpr unsigned ID_SPEECH_EXPORT = 33129;
// "配置"
constexpr unsigned ID_GET_RESOURCE = 33382;
constexpr unsigned ID_SHOW_HELP = 33156;
constexpr unsigned ID_UPDATE_SOFT = 33157;
// The in-app browser in place of the help page, and back.
constexpr unsigned ID_BROWSER_VIEW = 33384;

// View identifiers: the control id under which a hidden view waits in the frame.
constexpr unsigned IDV_READER = 501;
constexpr unsigned IDV_WORD_MANAGEMENT = 378;
constexpr unsigned IDV_SPEECH = 417;
constexpr unsigned IDV_UPDATE = 424;
constexpr unsigned IDV_BILINGUAL = 374;
constexpr unsigned IDV_DICTIONARY_FORM = 422;
constexpr unsigned IDV_HTML = 503;
constexpr unsigned IDV_HELP = 32892;
constexpr unsigned IDV_ESCAPE_DUTY = 32912;
constexpr unsigned IDV_WORD_ONLINE = 32833;
constexpr unsigned AFX_IDW_PANE_FIRST = 0xE900;  // the active view

// Pane control ids.
constexpr unsigned IDP_PLAYLIST_PANE = 602;
constexpr unsigned IDP_DICTIONARY_PANE = 603;
constexpr unsigned IDP_PLAYER_PANE = 604;
constexpr unsigned IDP_PAN_PANE = 605;
constexpr unsigned IDC_CAPTION_BAR = 2014;

// Commands of the reader view, the Chinese strip and the bilingual view (their menus and
// the ribbon share the numbers).
// ---- Text format and layout (ribbon tab "主页") ----
constexpr unsigned ID_FONT_STRIKETHROUGH = 32810;

// ---- Following, click-to-read, repeat and practice settings ----
constexpr unsigned ID_LISTENING_TEST = 32900;
constexpr unsigned ID_BILINGUAL_TOGGLE = 32901;
constexpr unsigned ID_LISTENING_TEST_COUNT = 32905;
constexpr unsigned ID_FOLLOW_READING = 32907;
constexpr unsigned ID_REPEAT_READING = 32908;
constexpr unsigned ID_REPEAT_2TIMES = 32939;
constexpr unsigned ID_REPEAT_4TIMES = 32940;
constexpr unsigned ID_REPEAT_6TIMES = 32941;
constexpr unsigned ID_REPEAT_8TIMES = 32942;
constexpr unsigned ID_REPEAT_10TIMES = 32943;
constexpr unsigned ID_REPEAT_12TIMES = 32944;
constexpr unsigned ID_SKIP_REPEAT = 33090;
constexpr unsigned ID_SENTENCE_REPEAT_COUNT = 33091;
constexpr unsigned ID_REPEAT_PAUSE = 33092;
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
constexpr unsigned ID_LOCAL_DICTIONARY = 33362;
constexpr unsigned ID_SAVE_TO_WORDBOOK = 33363;
// The Japanese dictionary of menu 119 has its own number: 33374 belongs to the ribbon's
// download-mode button, which must keep working while the reader is the active view.
constexpr unsigned ID_JAPANESE_DICTIONARY = 33390;

// ---- Chinese strip ----
constexpr unsigned ID_SHOW_CHINESE_ABOVE = 32929;
constexpr unsigned ID_SHOW_CHINESE_BELOW = 32931;

// Menu 119 of the reader view ("编辑").
constexpr unsigned IDR_POPUP_EDIT = 119;

// View identifiers the frame's view switcher uses for these views.
constexpr int kReaderViewId = 501;
constexpr int kBilingualViewId = 374;

// Playback commands without an interface element.
constexpr unsigned ID_RESTART_AT_CURRENT_TIME = 33154;
constexpr unsigned ID_GOTO_LINE = 32967;

// Control, command and pane numbers of the player windows.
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

// Run-time items of the player window's pop-up menu.
constexpr int ID_PLAYER_TRACK_PLACEHOLDER = 4039;     // "自带字幕" before it is filled
constexpr int ID_PLAYER_AUDIO_PLACEHOLDER = 4040;     // "声道" before it is filled
constexpr int ID_PLAYER_OVERLAY_PLACEHOLDER = 4041;   // "软件字幕" without a data file
constexpr int ID_PLAYER_SUBTITLE_TRACK_FIRST = 2074;  // 2074..2081: embedded tracks
constexpr int ID_PLAYER_SUBTITLE_TRACK_LAST = 2081;
constexpr int ID_PLAYER_AUDIO_TRACK_FIRST = 2085;     // 2085..2089: audio tracks
constexpr int ID_PLAYER_AUDIO_TRACK_LAST = 2089;
constexpr int ID_PLAYER_ORDER_CHN_ENG = 2090;
constexpr int ID_PLAYER_ORDER_ENG_CHN = 2091;
constexpr int ID_PLAYER_COLOR_FIRST = 2055;           // 2055..2064: overlay colours
constexpr int ID_PLAYER_COLOR_LAST = 2064;
constexpr int ID_PLAYER_SIZE_FIRST = 2065;            // 2065..2069: overlay font sizes
constexpr int ID_PLAYER_SIZE_LAST = 2069;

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
