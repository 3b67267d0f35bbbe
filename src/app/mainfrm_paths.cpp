// The program folder: the folders the program keeps below it, made at the frame's creation,
// and the paths and first settings the frame gives the shared state there.
#include <string>

#include "app/frame_hosts.h"
#include "app/mainfrm.h"
#include "core/quillmere.h"
#include "net/updatedlg.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "player/netaddressdlg.h"

namespace {

// Folders the program keeps below its program folder. They are made at start-up so that a
// fresh program folder (or QUILLMERE_HOME) works from the first run.
constexpr const char* kProgramFolders[] = {
    "AppData/BasicDict",
    "AppData/UserData",
    "AppData/Temp/Script",
    "AppData/Temp/FileInfo",
    "AppData/CommonData",
    "AppData/Help",
    "AppData/CommandExchange/Player2Downloader",
    "AppData/CommandExchange/Downloader2Player",
    "AppData/DataExchange/DownloaderData",
    "Playlist",
    "SubTitles",
    "Downloader",
    "CacheFolder",
    "TxtLrcFileFolder",
};

}  // namespace

// On failure m_strAppFolder keeps the value it had. InitPaths joins names straight onto it, so the
// folder must end in a slash.
void CMainFrame::GetModuleDirectory() {
  std::string folder = platform::ProgramFolder();
  if (folder.empty()) {
    theApp.PostUserMessage("  获取当前目录失败！", "error", 5000);
    return;
  }
  m_strAppFolder = folder;
}

// Meant to run once for a frame: a second run would reset the shared state, replace the update
// worker and create another address dialog. The folder is found first because the paths below are
// built from it.
void CMainFrame::InitPaths() {
  GetModuleDirectory();
  // A reference, not a copy: changing m_strAppFolder midway would alter the paths built after that
  // point, while those already stored would keep the old folder.
  const std::string& dir = m_strAppFolder;
  CQuillmereApp& a = theApp;
  // The list names nested folders without their parents, such as AppData itself, so
  // MakeDirectories has to create the whole chain.
  for (const char* f : kProgramFolders) platform::MakeDirectories(dir + f);

  a.m_strPlaylistDir = dir + "Playlist/";
  // Lies in the 0 to 100 range that ApplyVolume enforces. It is just stored here; the players and
  // the slider get it when ApplyVolume runs.
  a.m_nVolume = 75;
  a.m_nListenRepeat = 1;

  // Paths below the program folder.
  a.m_strAppDir = dir;
  a.m_strDictEngDb = dir + "AppData/BasicDict/theBaseDictEng.script";
  a.m_strDictJpDb = dir + "AppData/BasicDict/theBaseDictJp.script";
  // This and the next member name the same page, so whatever is written through one is read
  // through the other.
  a.m_strWordHtmlFile = dir + "AppData/BasicDict/theDectWord.html";
  a.m_strWordPaneStartPage = dir + "AppData/BasicDict/theDectWord.html";
  a.m_strWordRootHtmlFile = dir + "AppData/BasicDict/theWordRootHTMLPath.html";
  a.m_strWordRootDb = dir + "AppData/BasicDict/WordRoot.script";
  a.m_strExerciseDb = dir + "AppData/BasicDict/ClissifiedWord.script";
  a.m_strTalkInfoDb = dir + "AppData/BasicDict/TALKINFO.script";
  a.m_strTalkInfoHtml = dir + "AppData/BasicDict/theTalkInfo.html";
  a.m_strHelpHtml = dir + "AppData/Help/Help.html";
  a.m_strEngWordBook = dir + "AppData/UserData/EngUnKownWord.script";
  a.m_strJpWordBook = dir + "AppData/UserData/JpUnKownWord.script";
  a.m_strUserDataDb = dir + "AppData/UserData/UserData.script";
  a.m_strUiSettingsFile = dir + "AppData/UserData/UI.data";
  a.m_strRecordWav = dir + "AppData/Temp/record.wav";
  a.m_strReplayWav = dir + "AppData/Temp/replay.wav";
  a.m_strTmpRecordWav = dir + "AppData/Temp/tmprecord.wav";
  a.m_strCompleteWav = dir + "AppData/CommonData/complete.wav";
  a.m_strBlankAss = dir + "AppData/CommonData/Blank.ass";
  a.m_strBlankScript = dir + "AppData/CommonData/Blank.script";
  a.m_strProductIdFile = dir + "AppData/CommonData/PrdID.data";
  a.m_strUpdateData = dir + "AppData/CommonData/update.data";
  // Each pair starts as one path; template and file differ only if something changes one of them
  // later.
  a.m_strAssTemplateBoth = a.m_strAssFileBoth = dir + "AppData/Temp/Script/Both.ass";
  a.m_strAssTemplateEng = a.m_strAssFileEng = dir + "AppData/Temp/Script/Eng.ass";
  a.m_strAssTemplateChn = a.m_strAssFileChn = dir + "AppData/Temp/Script/Chn.ass";
  a.m_strFileInfoDir = dir + "AppData/Temp/FileInfo/";
  a.m_strTmpPackage = dir + "AppData/Temp/tmpjpg.jpg";
  a.m_strTmpScript = dir + "AppData/Temp/tmpscript.script";
  a.m_strSha1File = dir + "AppData/Temp/sha1hash.data";
  a.m_strSha1File2 = dir + "AppData/Temp/sha1hash2.data";
  // Commands and replies use the same two file names, and the folder alone tells the direction.
  // Swapping the folders would make the player read back its own commands.
  a.m_strDownloaderCommandFile = dir + "AppData/CommandExchange/Player2Downloader/command.data";
  a.m_strDownloaderCommandMark = dir + "AppData/CommandExchange/Player2Downloader/commandcopy.data";
  a.m_strDownloaderReplyFile = dir + "AppData/CommandExchange/Downloader2Player/command.data";
  a.m_strDownloaderReplyMark = dir + "AppData/CommandExchange/Downloader2Player/commandcopy.data";
  a.m_strDownloaderDataDir = dir + "AppData/DataExchange/DownloaderData/";
  a.m_strDownloaderExe = dir + "Downloader/OrvelSoftDownloader";
  // No slash at the end, here and in the two export folders, unlike m_strSubtitleDir or
  // m_strFileInfoDir. Code that appends a file name to these has to add one.
  a.m_strCacheDir = dir + "CacheFolder";
  a.m_strSubtitleDir = dir + "SubTitles/";
  a.m_strSubtitleStore = dir + "SubTitles/OrvelSoftSub.data";
  // Both kinds of export share one folder, so their files must be told apart by name.
  a.m_strTxtExportDir = dir + "TxtLrcFileFolder";
  a.m_strLrcExportDir = dir + "TxtLrcFileFolder";
  m_strNewDownloaderExe = dir + "Downloader/OrvelSoftDownloaderNew";
  m_strFirstStartFile = dir + "AppData/Temp/firstupstartup.data";

  a.m_strPanTable = "PanAdressTable";
  a.m_strPlaylistTable = "LocalMediaPlaylistTable";
  a.m_strHistoryTable = "LocalMediaPlayHistoryTable";
  a.m_strDictMode = "OnWordHome";
  {
    // The cloud drive's start page from the host file; a relative path lies below the program folder.
    const std::string home = platform::HostValue("PanHome");
    // Three kinds of value are kept as they are: an empty one, one with a scheme and one starting
    // with a slash. Anything else is prefixed, so pan/start.html becomes the program folder
    // followed by pan/start.html.
    a.m_strPanHomeUrl = home.empty() || home.find("://") != std::string::npos || home[0] == '/' ? home : dir + home;
  }
  {
    const std::string site = platform::HostValue("ResourceSite");
    // An unset site gives an empty address, not one that has a path but no host name.
    a.m_strResourceIndexUrl = site.empty() ? std::string() : "http://" + site + "/resource/jp_index.html";
  }

  // Start values of the shared state.
  a.m_strLanguageCode = "*********";
  a.m_strLatinText.clear();
  a.m_strCourseType = "drama";
  a.m_strCourseBrand.clear();
  a.m_strActiveViewClass = "CQuillmereView";
  a.m_strDisplayMode = "script";
  // Many switches in the shared state are strings: "true" is on, empty is off. OnSkipBlank tests
  // for more than one character, so a value such as "1" would count as off.
  a.m_strSkipBlank = "true";
  a.m_strClickReadMode = "Pause";
  a.m_strSpeechEnabled = "true";
  a.m_strExerciseKind = "ListeningWord";
  a.m_strAssLineOrder = "engchn";
  a.m_strAssColorName = "White";
  a.m_strAssFontSize = "16";
  a.m_strPureSubtitleMode = "Both";
  a.m_strPlayWhileDownload = "true";
  a.m_strLengthText = "00:00";
  // The catalogue's first load must not carry a sort key ("asc" is none of its columns).
  a.m_strPlaylistSortKey.clear();
  a.m_strPlaylistFilter = "Both";
  a.m_strPlaylistLang = "eng";
  a.m_strPlaylistCategory.clear();
  a.m_strPlaylistCaption.clear();
  a.m_strFamousOnly.clear();
  a.m_strShowTalkInfo.clear();
  a.m_strPlaylistKeyword.clear();
  // Empty is a meaningful start value, not just tidiness: an empty m_strPlayState keeps the play
  // command disabled, and an empty m_strPlayingDownload makes seeking treat the media as a
  // complete file. The loop takes addresses of std::string, so number flags such as
  // m_bSubtitlesLoaded are reset separately below.
  for (std::string* flag :
       {&a.m_strShowChinese, &a.m_strChnStripPos, &a.m_strChnStripCreated, &a.m_strClickRead, &a.m_strHoverLookup,
        &a.m_strMarkList, &a.m_strBilingualToggle, &a.m_strBilingualView, &a.m_strCurrentWord, &a.m_strLookupFound,
        &a.m_strLookupHtmlOnly, &a.m_strQuietWordAdd, &a.m_strStartupDone, &a.m_strSpeechPrepared,
        &a.m_strConfigViewPrepared, &a.m_strConfigPageMode, &a.m_strWordListKind, &a.m_strAutoNextWord,
        &a.m_strAutoPlayExample, &a.m_strExerciseReady, &a.m_strDictationReady, &a.m_strExerciseSubmitted,
        &a.m_strExerciseScratch, &a.m_strExerciseDlgShown, &a.m_strHistoryDlgShown, &a.m_strSentenceExerciseShown,
        &a.m_strSpeechMode, &a.m_strRecordState, &a.m_strPlayState, &a.m_strPlayStarted, &a.m_strPlayStatusText,
        &a.m_strProgressText, &a.m_strWindowState, &a.m_strMediaFile, &a.m_strMediaName, &a.m_strDataFile,
        &a.m_strDataFileCopy, &a.m_strScriptOpened, &a.m_strDownloadCommand, &a.m_strDownloadUrl,
        &a.m_strNetAddressKey, &a.m_strPlayingDownload, &a.m_strDownloaderDataFile, &a.m_strDlField1,
        &a.m_strDlField4, &a.m_strDlField5, &a.m_strFetchMediaFile, &a.m_strPackageKey,
        &a.m_strSubtitlePackageUrl, &a.m_strPackageReady, &a.m_strLocalUpdateSize, &a.m_strServerIp,
        &a.m_strUpdateMode, &a.m_strOffsetText, &a.m_strSubtitlesLoaded, &a.m_strRepeatActive,
        &a.m_strNetPlayMailbox, &a.m_strSubtitleMailbox, &a.m_strWordMailbox, &a.m_strCommandMailbox,
        &a.m_strMsgStripCreated, &a.m_strPureDlgPlaced})
    flag->clear();

  a.m_nLinesPerPage = 15;
  a.m_nLineCount = 0;
  // Lines are indexed from 0, so -1 matches no entry of m_aLines, whereas 0 would already mean the
  // first line.
  a.m_nCurrentLine = -1;
  a.m_nPracticeMode = 1;
  a.m_nMinGap = 3000;
  a.m_nMaxGap = 600000;
  a.m_nAutoWordInterval = 6000;
  a.m_nLeadMargin = 50;
  a.m_nSubtitleMode = 25;
  a.m_nAudioTrack = 1;
  a.m_nPlayOrder = 1;
  a.m_nRibbonCategory = 1;
  a.m_bControlsVisible = 1;
  // Lets OnResetMediaPlayer restart the downloader too, provided no download is active.
  a.m_bRestartAllowed = 1;
  a.m_nReaderFormatSerial = 1;
  a.m_nWordViewFormatSerial = 1;
  a.m_nExerciseFormatSerial = 1;
  a.m_nSpeechFormatSerial = 1;
  a.m_nBilingualFormatSerial = 0;
  // A placeholder until a real length is known. OnSeekSlider refuses lengths below 1000 and its
  // update handler wants more than 10000, so the slider stays unusable until then.
  a.m_nMediaLength = 1;
  a.m_nMark1Start = a.m_nMark1End = a.m_nMark2Start = a.m_nMark2End = 0;
  a.m_nPausedTime = 0;
  a.m_bResumeAtSaved = 0;
  a.m_nSeekRequest = a.m_nSeekPos = 0;
  a.m_bFullScreen = a.m_bMiniMode = a.m_bTopmost = a.m_bMuted = 0;
  a.m_bNetBuffering = 0;
  a.m_nLocalPlayIndex = 0;
  a.m_nAssSerial = 0;
  a.m_nDownloadKind = a.m_nDownloadPercent = 0;
  a.m_nDownloadFileSize = 0;
  a.m_nSubtitleOffset = 0;
  a.m_bSubtitlesLoaded = 0;
  a.m_nRepeatCount = a.m_nRepeatStartTime = a.m_nRepeatEndTime = 0;
  a.m_nWordIndex = 0;
  a.m_nLookupHistoryIndex = 0;
  a.m_nMarkWordCount = 0;
  a.m_nBilingualLine = 0;
  a.m_bPlayerWndShown = 0;
  m_strRibbonExpanded = "true";
  // Rate and step belong together, as in the table of rates: the step decides which menu item is
  // checked, the rate is what the engine gets. ReopenCurrentMedia resets the same pair.
  m_fRate = 1.0f;
  m_nRateStep = 0;

  // Queued user messages (timer 5000) and the caption-bar alert count-down (2400) start when
  // there is a message or an alert.

  // An empty line table.
  a.m_aLines.clear();
  a.m_arrForeignLines.clear();
  a.m_arrForeignStored.clear();
  a.m_arrChineseLines.clear();
  a.m_nLineShift.clear();

  a.m_crAlertError = 0x0000FF;
  a.m_crAlertText = 0xFFFFFF;
  a.m_crAlertInfo = 0x007700;
  a.m_crMarkBlue = 0xFF0000;
  a.m_crMarkBack = 0xEEEEEE;
  a.m_crAlertWarning = 0x1299FF;

  // The hidden worker window of downloads and update checks.
  m_dlgUpdate = std::make_unique<CUpdateDlg>();
  m_dlgUpdate->onStoreAnswer = [this](const FetchJob& job, bool found) { OnStoreAnswer(job, found); };
  m_dlgUpdate->onNoPackage = [this](const FetchJob& job) { OnNoPackage(job); };
  m_dlgUpdate->onFailed = [this](const FetchJob& job, bool shown) { OnPackageFailed(job, shown); };
  m_dlgUpdate->onManualUpdateResult = [this](int result) { OnManualUpdateResult(result); };
  // This one is a question rather than a notice: the worker gets back the answer of WantsPackage
  // for the job.
  m_dlgUpdate->isWanted = [this](const FetchJob& job) { return WantsPackage(job); };
  m_dlgUpdate->onPlaced = [this](const FetchJob& job) { OnPackagePlaced(job); };

  m_arrDownloaderQueue.clear();
  m_dlgNetAddress = new CInputNetAdressDlg(this);
  // The host is attached while the dialog is still out of sight, so it is in place before the
  // learner can use it.
  m_dlgNetAddress->SetHost(MakeFramePlayerHost(this));
  m_dlgNetAddress->hide();
  // The one-shot refresh of the local playlist tree.
  SetTimer(2500, 1000);
}

// Overrides the language set by InitPaths, and also needs the program folder found there. A
// missing or unreadable file leaves both values as they were.
void CMainFrame::ApplyInstalledLanguage() {
  auto bytes = platform::ReadFileBytes(m_strAppFolder + kLanguageFile);
  if (!bytes) return;
  // Trimming lets a file that ends in a line break match: "0100" plus a newline becomes "0100".
  std::string code = platform::TrimAscii(*bytes);
  // Other contents are ignored, so a damaged file cannot put an unknown code into the shared
  // state.
  if (code != "0000" && code != "0100") return;
  theApp.m_strLanguageCode = code;
  // Set in both cases so that the two values agree: "0000" turns the Latin text on, "0100" turns
  // it off.
  theApp.m_strLatinText = code == "0000" ? "true" : "";
}
