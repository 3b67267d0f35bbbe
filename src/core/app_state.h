// The shared state of the application object: the members that the frame, the views, the
// panes, the player window and the dialogs read and write directly. Every member starts
// empty or zero; the frame's start-up initialiser (InitPaths) writes the start values
// during frame creation, and the UI settings override the saved ones after it.
//
// Text is UTF-8. A flag holds "true" or "" and is tested by its length; a mode holds one of
// a fixed set of keywords. Everything here is used from the UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_types.h"

using StringArray = std::vector<std::string>;

struct AppState {
  // ---- Program folder and files (all below m_strAppDir, which ends with '/') ----
  std::string m_strAppDir;
  std::string m_strPlaylistDir;
  std::string m_strDictEngDb;
  std::string m_strDictJpDb;
  std::string m_strWordHtmlFile;
  std::string m_strWordPaneStartPage;
  std::string m_strWordRootHtmlFile;
  std::string m_strWordRootDb;
  std::string m_strExerciseDb;
  std::string m_strTalkInfoDb;
  std::string m_strTalkInfoHtml;
  std::string m_strHelpHtml;
  std::string m_strEngWordBook;
  std::string m_strJpWordBook;
  std::string m_strUserDataDb;
  std::string m_strUiSettingsFile;
  std::string m_strRecordWav;
  std::string m_strReplayWav;
  std::string m_strTmpRecordWav;
  std::string m_strCompleteWav;
  std::string m_strBlankAss;
  std::string m_strBlankScript;
  std::string m_strProductIdFile;
  std::string m_strUpdateData;
  std::string m_strAssTemplateBoth;
  std::string m_strAssTemplateEng;
  std::string m_strAssTemplateChn;
  std::string m_strAssFileBoth;
  std::string m_strAssFileEng;
  std::string m_strAssFileChn;
  std::string m_strFileInfoDir;
  std::string m_strTmpPackage;
  std::string m_strTmpScript;
  std::string m_strSha1File;
  std::string m_strSha1File2;
  std::string m_strDownloaderCommandFile;
  std::string m_strDownloaderCommandMark;
  std::string m_strDownloaderReplyFile;
  std::string m_strDownloaderReplyMark;
  std::string m_strDownloaderDataDir;
  std::string m_strDownloaderExe;
  std::string m_strCacheDir;       // no trailing '/'
  std::string m_strSubtitleDir;
  std::string m_strSubtitleStore;
  std::string m_strTxtExportDir;   // no trailing '/'
  std::string m_strLrcExportDir;   // no trailing '/'

  // ---- Key/record store ----
  std::string m_strPanTable;
  std::string m_strPlaylistTable;
  std::string m_strHistoryTable;
  StringArray m_arrPanRows;        // six cells per record: key, then the five values
  StringArray m_arrPlaylistRows;
  StringArray m_arrHistoryRows;
  int m_nDbResult = 0;             // result code of the store's last open or statement
  std::string m_strDbError;        // error text of the store's last failed statement

  // ---- Network addresses ----
  std::string m_strPanHomeUrl;
  std::string m_strResourceIndexUrl;

  // ---- Learning language and material ----
  std::string m_strLanguageCode;   // "0000" English, "0100" Japanese, "*********" none chosen
  std::string m_strLatinText;      // flag: Latin-script material
  std::string m_strCourseType;     // "drama" or "talk"
  std::string m_strCourseBrand;    // always empty

  // ---- Text look ----
  std::string m_strFontName;
  int m_nFontSize = 0;             // points
  COLORREF m_crText = 0;
  COLORREF m_crBack = 0;
  std::uint8_t m_nCharSet = 0;
  int m_nFormatSerial = 0;
  int m_nReaderFormatSerial = 0;
  int m_nWordViewFormatSerial = 0;
  int m_nExerciseFormatSerial = 0;
  int m_nSpeechFormatSerial = 0;
  int m_nBilingualFormatSerial = 0;
  unsigned m_nAppLook = 0;

  // ---- Reader view and following ----
  std::string m_strDisplayMode;    // "script", "para" or "engchn"
  std::string m_strShowChinese;
  std::string m_strChnStripPos;    // "Up", "Right" or "Down"
  std::string m_strChnStripCreated;
  std::string m_strSkipBlank;
  int m_nMinGap = 0;
  int m_nMaxGap = 0;
  int m_nLeadMargin = 0;
  std::string m_strClickRead;
  std::string m_strClickReadMode;  // "Pause" or "Continue"
  int m_nPracticeMode = 0;         // 1 follow, 2 repeat, 3 listening test
  std::string m_strHoverLookup;
  std::string m_strMarkList;
  int m_nMarkWordCount = 0;
  int m_nLinesPerPage = 0;
  int m_nLineHeight = 0;
  std::string m_strBilingualToggle;
  std::string m_strBilingualView;
  std::string m_strBilingualFormat;  // marker of the bilingual text: "", "RTF", "LIST"
  int m_nBilingualLine = 0;

  // ---- Dictionary and look-up ----
  std::string m_strDictMode;       // "OnWordHome" or "OnWordWeb"
  std::string m_strCurrentWord;
  StringArray m_arrLookupHistory;
  int m_nLookupHistoryIndex = 0;
  std::string m_strLookupFound;    // mode: "true", "false" or ""
  std::string m_strLookupHtmlOnly;
  std::string m_strQuietWordAdd;
  StringArray m_arrInflections;

  // ---- Player settings ----
  int m_nVolume = 0;               // 0..100
  int m_nSubtitleMode = 0;         // 0..7 embedded track, 25 both, 26 foreign, 27 Chinese overlay
  int m_nAudioTrack = 0;
  int m_nPlayOrder = 0;            // 1 sequential, 2 random, other: repeat the same file
  std::string m_strAssLineOrder;   // "engchn" or "chneng"
  std::string m_strAssColorName;
  std::string m_strAssFontSize;
  std::string m_strPureSubtitleMode;
  std::string m_strPlayWhileDownload;

  // ---- Views and ribbon tabs ----
  std::string m_strActiveViewClass;
  int m_nRibbonCategory = 0;
  std::string m_strStartupDone;
  std::string m_strSpeechPrepared;
  std::string m_strConfigViewPrepared;
  std::string m_strConfigPageMode;

  // ---- Talk catalogue ----
  std::string m_strPlaylistCategory;
  std::string m_strPlaylistSortKey;
  std::string m_strPlaylistFilter;  // "Both", "Vedio" or "Script"
  std::string m_strPlaylistCaption;
  std::string m_strPlaylistLang;    // "eng" or other
  std::string m_strPlaylistKeyword;
  std::string m_strFamousOnly;
  std::string m_strShowTalkInfo;

  // ---- Vocabulary manager and practice ----
  std::string m_strWordListKind;
  int m_nWordIndex = 0;
  std::string m_strAutoNextWord;
  int m_nAutoWordInterval = 0;
  std::string m_strAutoPlayExample;
  StringArray m_arrExerciseWords;
  std::string m_strExerciseKind;
  std::string m_strExerciseReady;
  std::string m_strDictationReady;
  std::string m_strExerciseSubmitted;
  std::string m_strExerciseScratch;
  std::string m_strExerciseDlgShown;
  std::string m_strHistoryDlgShown;
  std::string m_strSentenceExerciseShown;
  std::string m_strSpeechMode;
  std::string m_strSpeechEnabled;
  std::string m_strRecordState;
  int m_bPlayerWndShown = 0;

  // ---- Play state ----
  std::string m_strPlayState;      // "OnPlay", "OnPause", "OnStop", "OnBuffering" or ""
  std::string m_strPlayStarted;
  std::string m_strPlayStatusText;
  std::string m_strProgressText;
  std::string m_strLengthText;
  std::int64_t m_nMediaLength = 0;
  int m_nPausedTime = 0;
  int m_bResumeAtSaved = 0;
  int m_nSeekRequest = 0;
  int m_nSeekPos = 0;
  int m_bFullScreen = 0;
  int m_bMiniMode = 0;
  int m_bTopmost = 0;
  int m_bControlsVisible = 0;
  int m_bMuted = 0;
  std::string m_strWindowState;
  std::int64_t m_nMark1Start = 0, m_nMark1End = 0;
  std::int64_t m_nMark2Start = 0, m_nMark2End = 0;
  int m_bNetBuffering = 0;

  // ---- Current media, subtitle file and track lists ----
  std::string m_strMediaFile;
  std::string m_strMediaName;
  std::string m_strDataFile;
  std::string m_strDataFileCopy;
  std::string m_strScriptOpened;
  StringArray m_arrLocalPlaylist;
  int m_nLocalPlayIndex = 0;
  StringArray m_arrAudioTracks;     // "name::id"
  StringArray m_arrSubtitleTracks;  // "name::id"
  int m_nAssSerial = 0;

  // ---- Downloads and network play ----
  std::string m_strDownloadCommand;
  std::string m_strDownloadUrl;
  std::string m_strNetAddressKey;
  std::string m_strPlayingDownload;
  int m_nDownloadKind = 0;
  int m_nDownloadPercent = 0;
  std::uint64_t m_nDownloadFileSize = 0;
  std::string m_strDownloaderDataFile;
  std::string m_strDlField1, m_strDlField4, m_strDlField5;
  std::string m_strDownloadText;
  int m_bRestartAllowed = 0;

  // ---- Subtitle packages and update ----
  std::string m_strFetchMediaFile;
  StringArray m_arrFetchList;
  std::string m_strPackageKey;
  std::string m_strSubtitlePackageUrl;
  std::string m_strPackageReady;
  StringArray m_arrStoreFiles;
  std::string m_strLocalUpdateSize;
  std::string m_strServerIp;
  std::string m_strUpdateMode;      // "Auto", "Manual" or ""; nothing sets it

  // ---- Subtitle line table ----
  std::vector<SubtitleLine> m_aLines;   // m_nLineCount lines in use
  int m_nLineCount = 0;
  int m_nCurrentLine = 0;               // -1 when none
  StringArray m_arrForeignLines;
  // A course lesson's foreign lines as stored (GB18030 bytes, by the same index), which the
  // positions of its word and phrase lists count; empty for a lesson from a subtitle file.
  StringArray m_arrForeignStored;
  StringArray m_arrChineseLines;
  int m_nSubtitleOffset = 0;            // ms
  std::string m_strOffsetText;
  std::vector<int> m_nLineShift;        // extra character shift of line i in the "para" layout
  std::string m_strSubtitlesLoaded;
  int m_bSubtitlesLoaded = 0;
  int m_nRepeatCount = 0;
  int m_nRepeatStartTime = 0, m_nRepeatEndTime = 0;
  std::string m_strRepeatActive;

  // ---- Mailboxes, emptied by the frame once a second ----
  std::string m_strNetPlayMailbox;
  std::string m_strSubtitleMailbox;
  std::string m_strWordMailbox;
  std::string m_strCommandMailbox;

  // ---- User messages ----
  std::string m_strMsgText;
  int m_nMsgKind = 0;              // 1 error, 2 warning, 3 other
  int m_nMsgSeconds = 0;
  int m_nAlertSeconds = 0;
  std::string m_strMsgStripCreated;

  // ---- Colours ----
  COLORREF m_crAlertError = 0;
  COLORREF m_crAlertWarning = 0;
  COLORREF m_crAlertInfo = 0;
  COLORREF m_crAlertText = 0;
  COLORREF m_crMarkBlue = 0;
  COLORREF m_crMarkBack = 0;

  // ---- Screen ----
  int m_nScreenCx = 0;
  int m_nScreenCy = 0;
  double m_dScaleX = 0.0;

  // ---- Working lists of the services ----
  std::string m_strPureDlgPlaced;
  StringArray m_arrReplacePairs;   // (from, to) pairs; nothing fills it
  StringArray m_arrScriptFiles;

  // ---- Reader view ----
  double m_dPauseFactor = 0.0;     // pause after a repeated sentence, times its length
  int m_nListenRepeat = 0;         // listening-test count, 1..10
};
