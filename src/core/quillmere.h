// The application object: start-up and shut-down, the shared state (AppState), the small
// services every subsystem calls on theApp, the key/record store and the user-message queue.
//
// theApp is one static object. Its constructor touches no file, window or Qt object, so it
// exists before QApplication; InitInstance(), called once QApplication exists, creates the
// document and the main frame, whose creation writes every path and start value. Start-up
// and shut-down live above the frame (app/startup.cpp): the shared state itself knows no
// window and reaches the frame only through FrameServices.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/command.h"
#include "platform/database.h"
#include "platform/write_queue.h"

class QWidget;
class QSettings;
class CQuillmereDoc;
class FrameServices;
class CMiniHtmlDlg;
class CPureWMPDialog;

// Code pages understood by ConvertCodePage: the ANSI code page of this platform is GB18030.
constexpr int CP_ACP = 0;
constexpr int CP_OEMCP = 1;
constexpr int CP_GB18030 = 54936;
constexpr int CP_UTF8 = 65001;

// The application is the last target of the command chain (after the active view and the
// frame): new, open, about and exit.
class CQuillmereApp : public AppState, public platform::CommandTarget {
 public:
  CQuillmereApp();
  ~CQuillmereApp();
  CQuillmereApp(const CQuillmereApp&) = delete;
  CQuillmereApp& operator=(const CQuillmereApp&) = delete;

  // ---- Start-up and shut-down (app/startup.cpp) ----
  // Creates the document and the main frame and shows the frame maximised. False ends the
  // program. Needs a QApplication.
  bool InitInstance(const std::vector<std::string>& args = {});
  // Closes the frame if it is still open and returns the exit code.
  int ExitInstance();
  void OnAppAbout();
  // ID_FILE_NEW: the one document starts again, so the title returns to "未载入文件"; no
  // shared state is reset.
  void OnFileNew();
  // ID_FILE_OPEN: offers "Quillmere Files (*.Quillmere)"; the chosen file is read for
  // nothing, it only names the document and joins the recent-file list.
  void OnFileOpen();
  bool OpenDocumentFile(const std::string& path);
  CQuillmereDoc* GetDocument() const { return m_pDocument.get(); }

  // The class library's profile section (look, recent files): an INI file below the user's
  // config folder.
  QSettings& Profile();
  // The recent-file list, newest first, at most 4 entries.
  std::vector<std::string> RecentFiles();
  void AddToRecentFileList(const std::string& path);
  // Registers the document type (*.Quillmere) with the desktop: a MIME type and a .desktop
  // entry below the user's XDG data folder.
  void RegisterShellFileTypes();

  // ---- Text and code pages ----
  std::string ConvertCodePage(const std::string& text, int fromCodePage, int toCodePage);
  std::string Utf8ToAnsi(const std::string& utf8);
  std::string AnsiToUtf8(const std::string& ansi);
  std::string ToUtf8Path(const std::string& path);
  bool IsUtf8Text(const char* buffer, std::size_t length);

  // ---- Media files and names ----
  int GetMediaKind(const std::string& name);
  int ClassifyFile(const std::string& name);
  int IsDownloadTempFile(const std::string& name);
  // The media an unfinished download becomes: "talk.mp4.downloading" is "talk.mp4"; any
  // other path is itself.
  std::string MediaPathOfUnfinished(const std::string& path);
  std::string FindMediaForScript(const std::string& scriptPath);
  std::string ScriptPathForMedia(const std::string& mediaPath);
  std::string FileNameFromPath(const std::string& path);
  std::int64_t GetFileSize64(const std::string& path);
  void CollectDataFiles(const std::string& folder);
  void CollectScriptFiles(const std::string& folder);
  std::string FormatMinSec(std::uint64_t milliseconds);
  std::string ExtractEpisodeTag(const std::string& fileName);
  std::string ExtractReleaseTag(const std::string& fileName);
  std::vector<std::string> SplitScriptName(const std::string& fileName);
  // Another media is opened: the word exercise's search text, the dictation's sentences and
  // the speaking list belonged to the old one and are built again when next asked for.
  void ForgetPracticeOfOldMedia();

  // ---- Network addresses ----
  int IsDownloadableUrl(const std::string& address);
  std::string MakeNetAddressKey(const std::string& address);

  // ---- Processes, folders and numbers ----
  bool IsProcessRunning(const std::string& executableName);
  void KillProcessByName(const std::string& executableName);
  std::string BrowseForFolder(QWidget* owner, const std::string& title);
  int RandomBelow(int n);
  std::string ApplyReplacementPairs(const std::string& text);
  // m_arrInflections: the Japanese word and its inflected forms.
  void ExpandJapaneseInflections(std::string word);
  std::size_t CountGbkBytes(const char* buffer, std::size_t length);
  std::size_t CountUtf8Bytes(const char* buffer, std::size_t length);

  // ---- Key/record store (AppData/UserData/UserData.script) ----
  int KeyExistsInTable(const std::string& dbPath, const std::string& table, const std::string& key);
  int SaveKeyRecord(const std::string& table, const std::string& key, const std::string& v1,
                    const std::string& v2 = {}, const std::string& v3 = {},
                    const std::string& v4 = {}, const std::string& v5 = {});
  std::string LoadKeyInfo1(const std::string& key);
  int DeleteKeyRecord(const std::string& table, const std::string& key);
  int LoadKeyTable(const std::string& table, const std::string& key);
  // Runs a query on the store operation's open database into the one result block.
  const platform::SqlTable* QueryTable(const std::string& sql,
                                       const std::vector<platform::SqlValue>& binds = {});
  const std::string* GetTableCell(const platform::SqlTable* block, std::size_t row, std::size_t col);
  const std::string* GetHeaderCell(const platform::SqlTable* block, std::size_t index);

  // ---- User-message queue ----
  // Stores the one pending message (a later post replaces one not yet shown). Kind "error"
  // is 1, "warning" 2, anything else 3. Safe from any thread: posts from other threads are
  // handed to the UI thread.
  // The end of a write (a message a write's report posts, platform::WriteQueue::Reporting) is
  // never replaced unseen: while it waits to be shown, and while it keeps the bar for its
  // turn once shown (kEndOfWriteTurnSeconds, or its own time when shorter), what is posted
  // waits behind it, and each is shown in turn. The same text twice in a row waits once.
  void PostUserMessage(const std::string& text, const std::string& kind, int milliseconds);
  void PostUserMessageCode(int kind, const std::string& text, int seconds);
  struct UserMessage {
    int kind = 3;
    std::string text;
    int seconds = 0;
    bool endOfWrite = false;
  };
  static constexpr int kEndOfWriteTurnSeconds = 2;
  // The frame's display step: the message to show now, taken out of the slot (a message
  // waiting behind comes into the slot first); nullopt when there is none to show (nothing
  // longer than one byte pending, or the end of a write shown last still has its turn).
  std::optional<UserMessage> TakeMessageToShow();
  // Whether messages wait behind the slot's for their turn.
  bool MessagesWaiting() const { return !m_msgBacklog.empty(); }
  // What was said, in the order it was posted, whoever has taken it to show since: the last
  // kMessagesKept messages posted, and how many were in all (a count that only grows, to tell
  // which are new).
  static constexpr std::size_t kMessagesKept = 64;
  const std::deque<std::string>& MessagesSaid() const { return m_said; }
  std::uint64_t MessagesSaidCount() const { return m_nSaid; }
  // The message strip: a second, dormant display of a message (created hidden by the frame).
  void CreateMessageStrip();
  void ShowMessageStrip(const std::string& text, const std::string& kind);

  // Resets every shared-state member to its zero value (tests start from a clean object).
  void ResetState();

  // ---- Writes into the learner's files (platform/write_queue.h) ----
  // The one write worker, made at the first use (UI thread).
  platform::WriteQueue& Writes();
  // Whether a write has not reported yet, and what the learner is shown meanwhile ("" when
  // nothing is under way or it shows nothing). Neither makes the worker.
  bool WritesPending() const;
  std::string WriteUnderWay() const;
  // Runs then on the UI thread once the writes queued for path have reported, and answers
  // true; answers false and runs nothing when none is queued (the caller goes on at once).
  bool AfterWritesTo(const std::string& path, std::function<void()> then);
  // Ends the worker once every job queued has run (the program's end).
  void EndWrites();

  // ---- Windows and objects owned by the application ----
  // The main frame as a window (the parent of dialogs, the target of posted commands).
  QWidget* m_pMainWnd = nullptr;
  // The frame's operations the application needs; the frame installs itself while it lives.
  FrameServices* m_pFrameServices = nullptr;
  CMiniHtmlDlg* m_dlgMiniHtml = nullptr;   // created hidden by the frame
  CPureWMPDialog* m_pPureWmpDlg = nullptr; // the hidden second player window
  QWidget* m_pMsgStrip = nullptr;          // the message strip window
  platform::Database* m_pDb = nullptr;     // the store's database while one operation runs

 private:
  std::unique_ptr<CQuillmereDoc> m_pDocument;
  std::unique_ptr<QSettings> m_profile;
  std::optional<platform::SqlTable> m_queryBlock;
  std::unique_ptr<platform::WriteQueue> m_writes;
  // The slot's message is the end of a write; messages waiting their turn behind it; until
  // when the end of a write shown last keeps the bar (UI thread).
  bool m_bMsgEndOfWrite = false;
  std::deque<UserMessage> m_msgBacklog;
  std::chrono::steady_clock::time_point m_msgTurnEnd{};
  std::deque<std::string> m_said;
  std::uint64_t m_nSaid = 0;
  void NoteSaid(const std::string& text);
};

extern CQuillmereApp theApp;

// The application's title, used as the profile name and message-box caption.
inline constexpr const char* kAppTitle = "OrvelSoft";
// The profile's organisation key.
inline constexpr const char* kProfileKey = "应用程序向导生成的本地应用程序";
