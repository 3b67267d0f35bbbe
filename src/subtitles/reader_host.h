// What the reader view and the bilingual view need from the windows around them: the main
// player, the frame's playback commands and timers, the dictionary pane, the mini pop-up
// browser, the playlist pane's colours and the ribbon's edit and colour elements.
//
// The main frame implements it and hands itself to the views with SetHost(); tests use a
// scripted fake. Every call runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/shared_types.h"
#include "dictionary/word_pick.h"

class ReaderHost {
 public:
  virtual ~ReaderHost() = default;

  // ---- The main player (the player window's CVlcPlayer), called directly: these leave
  // theApp.m_strPlayState as it is ----
  virtual int PlayerTime() = 0;             // ms of media time
  virtual int PlayerState() = 0;            // libvlc state: 3 playing, 4 paused, ...
  virtual void SeekPlayer(int ms) = 0;
  virtual void PlayPlayer() = 0;
  virtual void PausePlayer() = 0;
  // Has `wake` run on the UI thread, once, when the player's time is seen outside [from, to)
  // (it played on past `to`, or a seek landed elsewhere); a later call replaces the watch.
  // Nothing where the player cannot tell: the caller then looks again by itself.
  virtual void WatchPlayerTime(std::int64_t /*from*/, std::int64_t /*to*/, std::function<void()> /*wake*/) {}
  virtual float PlayerRate() { return 1.0f; }  // media time per time of the clock
  // The reader's following has moved on to another line (theApp.m_nCurrentLine).
  virtual void FollowedLineChanged() {}

  // ---- The frame's playback commands (CMainFrame::OnMediaPause / OnMediaPlay), which
  // also set theApp.m_strPlayState ----
  virtual void FramePause() = 0;
  virtual void FramePlay() = 0;
  // Starts (restarts) a frame timer; the reader asks for timer 500 at 200 ms after an
  // online look-up paused the media.
  virtual void SetFrameTimer(int id, int milliseconds) = 0;

  // ---- The dictionary pane (CDetailWordPane) ----
  // Non-zero when the local dictionary has the word (CDetailWordPane::LookupWord).
  virtual bool LookupWord(const std::string& word) = 0;
  // Which of the keys the local dictionary of the material's language holds: how a word is
  // cut out of Japanese text.
  virtual std::unordered_set<std::string> DictionaryKeys(const std::vector<std::string>& keys) = 0;
  // Saves the word in the new-word book of the material's language and reports the
  // outcome itself (CDetailWordPane::AddWord).
  virtual void AddWord(const std::string& word) = 0;
  virtual void SetWordBoxText(const std::string& word) = 0;   // the pane's word box
  virtual bool IsWordPaneVisible() = 0;
  virtual void ShowWordPane() = 0;                  // ShowPane(TRUE, FALSE, FALSE)
  virtual void DockWordPane() = 0;
  virtual void SetWordPaneSize(int pixels) = 0;     // CMainFrame::SetWordPaneSize
  virtual int WordPaneOpenWidth() = 0;              // the width the pane opens at
  virtual void OpenDict() = 0;                      // CMainFrame::OnOpenDict
  // Its browser view; an online address shows a waiting page first, so a page that differs
  // from the one shown in its fragment alone loads afresh too.
  virtual void NavigateWordPane(const std::string& url) = 0;
  // A double click's look-up follows in 200 ms: what the pane's first showing needs may start.
  virtual void PrepareWordPane() {}

  // ---- The mini pop-up browser (theApp's CMiniHtmlDlg) ----
  virtual void MoveMiniPopup(int x, int y, int width, int height) = 0;
  virtual void ShowMiniPopup(bool show) = 0;
  virtual void NavigateMiniPopup(const std::string& url) = 0;
  // The pop-up says that the word was not found (no entry and no online page to show).
  virtual void ShowMiniPopupNotFound(const std::string& word) = 0;

  // ---- The playlist pane ----
  virtual void ApplyTreeColors() = 0;               // CPlayListPane::ApplyTreeColors

  // ---- Ribbon elements found by command id (visible elements only) ----
  // The edit text of a combo box or font box; nullopt when the element is missing.
  virtual std::optional<std::string> RibbonText(unsigned id) = 0;
  virtual void SetRibbonText(unsigned id, const std::string& text) = 0;
  // The colour of a colour button (0xFFFFFFFF: automatic); nullopt when missing.
  virtual std::optional<COLORREF> RibbonColor(unsigned id) = 0;
  // Whether the font box's list holds the face.
  virtual bool RibbonFontListHas(const std::string& face) = 0;
};

// How a view's double click cuts words out of Japanese text: by the host's dictionary keys,
// while the material is not Latin-script; empty otherwise (and without a host).
dict::KeyProbe JapaneseProbe(ReaderHost* host);
