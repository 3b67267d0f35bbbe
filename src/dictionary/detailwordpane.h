// The dictionary pane "词典窗口" (control id 603, docked right): a toolbar, a word box with
// autocomplete from the local dictionary and a web view showing the word page or an online
// page. Every window of the program looks words up through LookupWord and saves them
// through AddWord; the pane also keeps the look-up history in theApp.
#pragma once

#include <QDockWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/dictionary_host.h"
#include "dictionary/explorer1.h"
#include "platform/command.h"
#include "platform/database.h"
#include "platform/window_timers.h"

class QComboBox;
class CNavigateToolBar;

// Commands of the pane's toolbar (resource 130).
constexpr unsigned ID_WORD_PREVIOUS = 32970;
constexpr unsigned ID_WORD_NEXT = 32971;
constexpr unsigned ID_WORD_ONLINE_DICT = 32972;
constexpr unsigned ID_WORD_LOCAL_DICT = 32973;
constexpr unsigned ID_WORD_SAVE = 33346;
constexpr unsigned ID_WORD_DELETE = 33347;
constexpr int IDR_WORD_TOOLBAR = 130;
constexpr int IDC_WORD_COMBO = 32832;

// The pane's web view. A click into it makes it the frame's active view; it never opens
// another window.
class CWordOnlineView : public CExplorer1 {
  Q_OBJECT

 public:
  explicit CWordOnlineView(QWidget* parent = nullptr);
};

class CDetailWordPane : public QDockWidget, public platform::WindowTimers, public platform::CommandTarget {
  Q_OBJECT

 public:
  explicit CDetailWordPane(QWidget* parent = nullptr);
  ~CDetailWordPane() override;
  // The frame's side; without it a click into the page changes no active view.
  void SetHost(std::unique_ptr<DictionaryHost> host) { m_pHost = std::move(host); }
  // Called as the hidden pane is about to show, before the frame is laid out with it: Qt lays
  // the window out before the pane hears of its own showing.
  void SetAboutToShow(std::function<void()> aboutToShow) { m_aboutToShow = std::move(aboutToShow); }
  void setVisible(bool visible) override;

  // ---- Look-up ----
  // Looks the word up: the current word and the history, then the online page (online
  // mode) or the local dictionary with its fall-backs, the word page, and the online page
  // after a miss. 1 when found locally, and always in online mode; 0 otherwise.
  int LookupWord(std::string word);
  // One exact query of a fall-back candidate on the open dictionary; 1 on a hit.
  int LookupExact(std::string key);
  // The first online translator for the text, in the pane's view.
  void Translate(std::string text);
  // Tests a word against the dictionary without writing a page or showing anything.
  int LookupWordAlt(std::string word);
  int LookupKeyAlt(std::string key);

  // ---- New-word book ----
  // Each queues its write on the write worker (theApp.Writes()), which runs it in turn; its
  // end is said once it has run: "保存成功！", "保存失败，该单词已经存在于生词库中！", "删除成功！",
  // "保存失败！", "删除失败！", or the stopped write's own text.
  static constexpr const char* kSavingWordText = "正在保存生词……";
  static constexpr const char* kDeletingWordText = "正在删除生词……";
  void AddCurrentWord();
  void DeleteCurrentWord();
  void AddWord(std::string word);

  // ---- What the reader view asks of the pane ----
  void SetWordBoxText(const std::string& word);
  // An online dictionary or translator page: the pane says "正在查询……" at once, in place of
  // the page before, until the page comes; one that cannot come is said to have failed, why
  // and where, in Chinese.
  static constexpr const char* kQueryingText = "正在查询……";
  static constexpr const char* kQueryFailedText = "查询失败";
  void NavigateOnline(const std::string& url);

  // ---- Word box ----
  void OnEditChangeWord();  // the learner typed
  void OnCloseUpWord();     // the drop-down closed
  void OnEnterKey();        // Enter in the box

  // ---- Toolbar commands ----
  void OnPreviousWord();
  void OnNextWord();
  void OnOnlineDictionary();
  void OnLocalDictionary();

  // ---- Timer steps ----
  void OnCopyTick();      // 100
  void OnPickUpTick();    // 200
  void OnCloseUpTick();   // 300
  void OnKeyLookupTick(); // 400

  // ---- Layout and database helpers ----
  void AdjustLayout();
  void SetWordComboFont();
  const platform::SqlTable* QueryTable(const std::string& sql, const std::vector<platform::SqlValue>& binds = {});
  const std::string* GetCell(const platform::SqlTable* block, std::size_t row, std::size_t col) const;
  const std::string* GetHeaderCell(const platform::SqlTable* block, std::size_t col) const;
  std::string AnsiToUtf8(const std::string& text) const { return text; }
  // The dictionary and book of the material's language.
  static std::string DictionaryPath();
  static std::string BookPath();

  CWordOnlineView* m_wndWordOnlineView = nullptr;
  CNavigateToolBar* m_wndToolBar = nullptr;
  QComboBox* m_wndWordCombo = nullptr;
  std::unique_ptr<platform::Database> m_pDB;
  const platform::SqlTable* m_pTableResult = nullptr;
  int m_nResult = 0;
  int m_nIndex = 0;
  int m_bFound = 0;
  std::string m_strDetail;
  std::string m_strKey;
  std::string m_strSql;
  std::string m_strUrl;
  std::string m_strClipText;

 protected:
  void OnTimer(int id) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::function<void()> m_aboutToShow;
  int OnCreate();
  void ShowPane();
  // Opens the language's dictionary read-only; reports once per run when it cannot.
  bool OpenDictionary();
  // Opens the pane on the word's online page, or on a page saying it was not found where no
  // online dictionary is set.
  void ShowOnlineOrNotFound(const std::string& word);
  // Writes the word page; false when the file cannot be written.
  bool WritePage(const std::string& entry, bool gb2312, bool convertBreaks);
  // Where a missed or online word goes: the online dictionary of the language.
  static std::string OnlineDictionaryUrl(const std::string& word);
  void WatchForPickUp(QObject* o);

  std::optional<platform::SqlTable> m_queryBlock;
  bool m_bFillingBox = false;
  std::unique_ptr<DictionaryHost> m_pHost;

 public:
  // ==== Subtitle-package store (defined in src/net/detailwordpane_store.cpp) ====
  // The current media's package (theApp.m_strPackageKey, m_strFetchMediaFile): the key when
  // a store's package was unpacked beside the media, which becomes the current subtitle file.
  std::string LoadCurrentSubtitlesFromStore();
  // The same for a batch item; the current subtitle file stays.
  std::string LoadSubtitlesFromStore(const std::string& mediaPath, const std::string& key);
  int StoreHasKey(const std::string& key);
  // The package file written from a store, "" unless a row was written.
  std::string ExtractFromStore(const std::string& storePath, const std::string& key);
  void SaveCurrentPackageToStore();
  void SavePackageToStore(const std::string& key);
  // Queues the package's save into the main store on the write worker (theApp.Writes()).
  static constexpr const char* kSavingStoreText = "正在保存字幕库……";
  void SavePackageFileToStore(const std::string& key, const std::string& packageFile);
  void ListStoredScripts();
  std::vector<std::string> m_arrStoredScripts;
  // ==== End of subtitle-package store ====
};
