/*
 * Forwards the vocabulary manager's requests to the main frame. Word look-ups and book changes go
 * on to the frame's detail word pane, which is tested at each call because it may not exist: a
 * look-up then reports not found and a book change does nothing.
 */
#include "app/mainfrm.h"
#include "dictionary/detailwordpane.h"
#include "dictionary/wordmanager_host.h"

namespace {

class FrameWordManagerHost : public WordManagerHost {
 public:
  explicit FrameWordManagerHost(CMainFrame* frame) : frame_(frame) {}
  bool LookupWord(const std::string& word) override {
    return frame_->m_wndDetailWordPane && frame_->m_wndDetailWordPane->LookupWord(word) != 0;
  }
  void AddWord(const std::string& word) override {
    if (frame_->m_wndDetailWordPane) frame_->m_wndDetailWordPane->AddWord(word);
  }
  void AddCurrentWord() override {
    if (frame_->m_wndDetailWordPane) frame_->m_wndDetailWordPane->AddCurrentWord();
  }
  void DeleteCurrentWord() override {
    if (frame_->m_wndDetailWordPane) frame_->m_wndDetailWordPane->DeleteCurrentWord();
  }
  void PlayMediaWithScript(const std::string& mediaPath) override { frame_->PlayMediaWithScript(mediaPath); }
  std::optional<std::string> RibbonText(unsigned id) override { return frame_->RibbonText(id); }

 private:
  // Not owned; the frame must outlive this host.
  CMainFrame* frame_;
};

}  // namespace

std::unique_ptr<WordManagerHost> MakeFrameWordManagerHost(CMainFrame* frame) {
  return std::make_unique<FrameWordManagerHost>(frame);
}
