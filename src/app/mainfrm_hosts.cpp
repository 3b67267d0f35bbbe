// What the frame's windows ask of it: the reader and bilingual views through ReaderHost,
// which the frame implements itself, and the other windows through the small adapters below,
// one per host interface, which the frame hands to the windows it creates.
#include <QFontDatabase>

#include "app/frame_hosts.h"
#include "app/mainfrm.h"
#include "app/pane_geometry.h"
#include "core/command_ids.h"
#include "core/frame_player.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/dictionary_host.h"
#include "dictionary/wordmanager_host.h"
#include "library/browser_host.h"
#include "library/playlist_host.h"
#include "library/playlistpane.h"
#include "platform/ribbon.h"
#include "platform/shared_gl.h"
#include "platform/web_library.h"
#include "player/player_host.h"
#include "player/vlcplayer.h"
#include "practice/practice_host.h"
#include "subtitles/doublelangformview.h"
#include "subtitles/quillmereview.h"

// ---- ReaderHost ----------------------------------------------------------------------------

int CMainFrame::PlayerTime() { return m_pPlayer ? m_pPlayer->GetTime() : 0; }
// Reads 0 while there is no player, so a caller can test the state without asking first whether a
// player exists. LookUpClipboardText treats 3 as the state in which it has to pause.
int CMainFrame::PlayerState() { return m_pPlayer ? m_pPlayer->GetState() : 0; }
// A seek without a player is dropped, not kept for a player created later.
void CMainFrame::SeekPlayer(int ms) {
  if (m_pPlayer) m_pPlayer->SetTime(ms);
}
void CMainFrame::PlayPlayer() {
  if (m_pPlayer) m_pPlayer->Play();
}
void CMainFrame::PausePlayer() {
  if (m_pPlayer) m_pPlayer->Pause();
}
// The callback is moved on to the engine, which sits one level below the frame player. When either
// of the two is missing, wake is discarded without being called, so a caller must not depend on it
// as its only way to go on.
void CMainFrame::WatchPlayerTime(std::int64_t from, std::int64_t to, std::function<void()> wake) {
  if (CVlcPlayer* engine = m_pPlayer ? m_pPlayer->Engine() : nullptr) engine->WatchTime(from, to, std::move(wake));
}
// Without an engine the rate reads as 1.0, normal speed, so calculations that scale by it still
// hold.
float CMainFrame::PlayerRate() {
  const CVlcPlayer* engine = m_pPlayer ? m_pPlayer->Engine() : nullptr;
  return engine ? engine->GetRate() : 1.0f;
}
// The view is looked up on each call rather than kept. qobject_cast gives null for a missing view
// as well as for one of another class, and then nothing is woken.
void CMainFrame::FollowedLineChanged() {
  if (auto* bilingual = qobject_cast<CDoubleLangFormView*>(FindView(IDV_BILINGUAL))) bilingual->WakeHighlight();
}

// False covers two cases: no pane, and a pane whose look-up returned 0. ShowLookedUpWord ignores
// this result and reads m_strLookupFound instead.
bool CMainFrame::LookupWord(const std::string& word) {
  return m_wndDetailWordPane && m_wndDetailWordPane->LookupWord(word) != 0;
}
void CMainFrame::AddWord(const std::string& word) {
  if (m_wndDetailWordPane) m_wndDetailWordPane->AddWord(word);
}
void CMainFrame::SetWordBoxText(const std::string& word) {
  if (m_wndDetailWordPane) m_wndDetailWordPane->SetWordBoxText(word);
}
// isHidden() is true only for a pane that is itself hidden. One that is merely out of sight
// because its parent window is not shown still counts as visible here, unlike with the isVisible()
// test in PrepareWordPane.
bool CMainFrame::IsWordPaneVisible() { return m_wndDetailWordPane && !m_wndDetailWordPane->isHidden(); }
void CMainFrame::ShowWordPane() { ShowPane(m_wndDetailWordPane, true); }
void CMainFrame::DockWordPane() { frame::DockPane(m_wndDetailWordPane); }
void CMainFrame::NavigateWordPane(const std::string& url) {
  if (m_wndDetailWordPane) m_wndDetailWordPane->NavigateOnline(url);
}

namespace {
// A double click's look-up comes 200 ms after its release; its entry is drawn a moment later.
constexpr int kLookUpEntryMs = 600;
}  // namespace

void CMainFrame::PrepareWordPane() {
  // The pane's web view shown for the first time needs the web library, and switches the
  // window it shows in to GL composition: steps the 200 ms before the look-up can take. A
  // hidden pane docks here.
  if (!m_wndDetailWordPane || m_wndDetailWordPane->m_wndWordOnlineView->isVisible()) return;
  // The library loads meanwhile on a worker; the engine's start on this thread waits till the
  // entry has been drawn (the pane's view lets it go on then), or till this has passed.
  platform::WebLibrary::Program().HoldStepsFor(kLookUpEntryMs);
  // The hold has to be set before this start, or the engine's steps could run ahead of it. Counted
  // from here, the look-up comes at about 200 ms, which leaves about 400 of the 600 ms for drawing
  // the entry.
  platform::WebLibrary::Program().Start();
  // A floating pane is its own top-level window, so window() picks that one rather than the frame.
  // For a hidden pane the frame is prepared, since the pane will show inside it.
  platform::ComposeThroughGlNow(IsWordPaneVisible() ? m_wndDetailWordPane->window() : this);
}

void CMainFrame::ApplyTreeColors() {
  if (m_wndPlayListPane) m_wndPlayListPane->ApplyTreeColors();
}

// An empty optional means that the ribbon or the element does not exist; an element whose text is
// empty still gives a string.
std::optional<std::string> CMainFrame::RibbonText(unsigned id) {
  if (!m_wndRibbonBar || !m_wndRibbonBar->ElementWidget(id)) return std::nullopt;
  return m_wndRibbonBar->ElementText(id);
}

void CMainFrame::SetRibbonText(unsigned id, const std::string& text) {
  if (m_wndRibbonBar) m_wndRibbonBar->SetElementText(id, text);
}

// An invalid QColor means the element has no colour to report and becomes an empty optional, so it
// cannot be mistaken for black. Alpha is dropped.
std::optional<COLORREF> CMainFrame::RibbonColor(unsigned id) {
  if (!m_wndRibbonBar) return std::nullopt;
  QColor c = m_wndRibbonBar->ElementColor(id);
  if (!c.isValid()) return std::nullopt;
  return RGB(c.red(), c.green(), c.blue());
}

// The answer comes from Qt's font database, not from a ribbon control. The name must match a whole
// family name, including case: "arial" does not find "Arial".
bool CMainFrame::RibbonFontListHas(const std::string& face) {
  return QFontDatabase::families().contains(QString::fromStdString(face));
}

// ---- Adapters ------------------------------------------------------------------------------

namespace {

// Like the adapters after it, this one holds a plain pointer to the frame and does not own it, so
// the frame must outlive every window that may still call its host.
class FrameBrowserHost : public BrowserHost {
 public:
  explicit FrameBrowserHost(CMainFrame* frame) : frame_(frame) {}
  void LookUpClipboardText() override { frame_->LookUpClipboardText(); }
  bool IsDownloaderRunning() override { return frame_->IsDownloaderRunning(); }

 private:
  CMainFrame* frame_;
};

class FrameDictionaryHost : public DictionaryHost {
 public:
  explicit FrameDictionaryHost(CMainFrame* frame) : frame_(frame) {}
  void SetActiveView(QWidget* view) override { frame_->SetActiveView(view); }
  void LookUpClipboardText() override { frame_->LookUpClipboardText(); }

 private:
  CMainFrame* frame_;
};

class FramePlayerHost : public PlayerHost {
 public:
  explicit FramePlayerHost(CMainFrame* frame) : frame_(frame) {}
  void StartDownloaderIfNeeded() override { frame_->StartDownloaderIfNeeded(); }
  // The result goes to the reader view that exists at the time of the call; without one it is
  // dropped.
  void ShowSubtitleLoadResult(const subtitles::SubtitleLoadResult& result) override {
    if (auto* reader = qobject_cast<CQuillmereView*>(frame_->FindView(IDV_READER))) reader->ShowLoadResult(result);
  }

 private:
  CMainFrame* frame_;
};

class FramePlaylistHost : public PlaylistHost {
 public:
  explicit FramePlaylistHost(CMainFrame* frame) : frame_(frame) {}
  void RefreshLocalPlaylist() override { frame_->RefreshLocalPlaylist(); }
  bool IsDownloaderRunning() override { return frame_->IsDownloaderRunning(); }
  // The three pop-up calls end at the dialog held in theApp, and do nothing until CreateMiniPopup
  // has made it.
  void MoveMiniPopup(int x, int y, int width, int height) override { frame_->MoveMiniPopup(x, y, width, height); }
  void ShowMiniPopup(bool show) override { frame_->ShowMiniPopup(show); }
  void NavigateMiniPopup(const std::string& url) override { frame_->NavigateMiniPopup(url); }

 private:
  CMainFrame* frame_;
};

class FramePracticeHost : public PracticeHost {
 public:
  explicit FramePracticeHost(CMainFrame* frame) : frame_(frame) {}
  bool LookupWord(const std::string& word) override { return frame_->LookupWord(word); }
  // Both players are asked of the frame at each call, so the adapter never holds on to a player
  // the frame has since replaced.
  IFramePlayer* MainPlayer() override { return frame_->Player(); }
  ISecondPlayer* SecondPlayer() override { return frame_->SecondPlayer(); }
  void ShowPlayerPane() override { frame_->OnShowPlayerPane(); }
  void PracticeTakesMainPlayer() override { frame_->LendPlayerToPractice(); }

 private:
  CMainFrame* frame_;
};

class FrameWordManagerHost : public WordManagerHost {
 public:
  explicit FrameWordManagerHost(CMainFrame* frame) : frame_(frame) {}
  bool LookupWord(const std::string& word) override { return frame_->LookupWord(word); }
  void AddWord(const std::string& word) override { frame_->AddWord(word); }
  // Adding and deleting the current word go straight to the pane, the same calls PollWordMailbox
  // makes for its save and delete messages.
  void AddCurrentWord() override {
    if (frame_->m_wndDetailWordPane) frame_->m_wndDetailWordPane->AddCurrentWord();
  }
  void DeleteCurrentWord() override {
    if (frame_->m_wndDetailWordPane) frame_->m_wndDetailWordPane->DeleteCurrentWord();
  }
  void PlayMediaWithScript(const std::string& mediaPath) override { frame_->PlayMediaWithScript(mediaPath); }
  std::optional<std::string> RibbonText(unsigned id) override { return frame_->RibbonText(id); }

 private:
  CMainFrame* frame_;
};

}  // namespace

// The adapter classes are local to this source file, so other code can create them only through
// these functions. Each call makes a new adapter, owned by whoever receives the pointer.
std::unique_ptr<BrowserHost> MakeFrameBrowserHost(CMainFrame* frame) { return std::make_unique<FrameBrowserHost>(frame); }
std::unique_ptr<DictionaryHost> MakeFrameDictionaryHost(CMainFrame* frame) {
  return std::make_unique<FrameDictionaryHost>(frame);
}
std::unique_ptr<PlayerHost> MakeFramePlayerHost(CMainFrame* frame) { return std::make_unique<FramePlayerHost>(frame); }
std::unique_ptr<PlaylistHost> MakeFramePlaylistHost(CMainFrame* frame) {
  return std::make_unique<FramePlaylistHost>(frame);
}
std::unique_ptr<PracticeHost> MakeFramePracticeHost(CMainFrame* frame) {
  return std::make_unique<FramePracticeHost>(frame);
}
std::unique_ptr<WordManagerHost> MakeFrameWordManagerHost(CMainFrame* frame) {
  return std::make_unique<FrameWordManagerHost>(frame);
}
