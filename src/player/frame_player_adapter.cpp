/*
 * Forwards the frame's calls to two player windows. CFramePlayerAdapter holds a reference to its
 * dialog, which must outlive it, and sends some commands to the dialog and others straight to the
 * dialog's m_player. CSecondPlayerAdapter keeps no pointer: it reads theApp.m_pPureWmpDlg at each
 * call.
 */
#include "player/frame_player_adapter.h"

#include <algorithm>

#include "core/quillmere.h"
#include "player/playerdlg.h"
#include "player/purewmpdialog.h"

int CFramePlayerAdapter::GetState() { return m_dlg.m_player.GetState(); }
int CFramePlayerAdapter::GetTime() {
  // Clamped before narrowing to int: -1 becomes 0, and 3000000000 becomes 2147483647 instead of
  // wrapping to a negative time.
  return static_cast<int>(std::clamp<std::int64_t>(m_dlg.m_player.GetTime(), 0, INT32_MAX));
}
// Either the window or its engine can be full screen; one is enough.
bool CFramePlayerAdapter::GetFullscreen() { return m_dlg.IsFullScreen() || m_dlg.m_player.GetFullscreen(); }
void CFramePlayerAdapter::Play() { m_dlg.m_player.Play(); }
void CFramePlayerAdapter::Pause() { m_dlg.m_player.Pause(); }
void CFramePlayerAdapter::Stop() { m_dlg.m_player.Stop(); }
bool CFramePlayerAdapter::OpenFile(const std::string& utf8Path) { return m_dlg.m_player.OpenFile(utf8Path); }
void CFramePlayerAdapter::SetTime(int milliseconds) { m_dlg.m_player.SetTime(milliseconds); }
void CFramePlayerAdapter::MediaPlay() { m_dlg.m_player.Play(); }
void CFramePlayerAdapter::MediaPause() { m_dlg.m_player.Pause(); }
void CFramePlayerAdapter::Backward10s() { m_dlg.OnBackward10s(); }
void CFramePlayerAdapter::Forward10s() { m_dlg.OnForward10s(); }
void CFramePlayerAdapter::PlayPrevious() { m_dlg.OnPlayPrevious(); }
void CFramePlayerAdapter::PlayNext() { m_dlg.OnPlayNext(); }
void CFramePlayerAdapter::ShowPlayerWindow() { m_dlg.show(); }
void CFramePlayerAdapter::HideControls() { m_dlg.HideControls(); }
bool CFramePlayerAdapter::TakesKey(const QWidget* focus, int qtKey) { return m_dlg.TakesKey(focus, qtKey); }
// The address of a member, so never null: the null tests in IFramePlayer always pass for this
// adapter.
CVlcPlayer* CFramePlayerAdapter::Engine() { return &m_dlg.m_player; }

// The pointer is tested at each call, so the window may come or go between calls.
void CSecondPlayerAdapter::Show() {
  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->show();
}
void CSecondPlayerAdapter::Hide() {
  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->hide();
}
int CSecondPlayerAdapter::GetState() { return theApp.m_pPureWmpDlg ? theApp.m_pPureWmpDlg->m_player.GetState() : 0; }
void CSecondPlayerAdapter::Stop() {
  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->m_player.Stop();
}
void CSecondPlayerAdapter::SetVolume(int volume) {
  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->m_player.SetVolume(volume);
}
bool CSecondPlayerAdapter::OpenFile(const std::string& utf8Path) {
  // False without a window; otherwise the window's own OpenPath decides, not m_player directly.
  return theApp.m_pPureWmpDlg && theApp.m_pPureWmpDlg->OpenPath(utf8Path);
}
void CSecondPlayerAdapter::Play() {
  if (theApp.m_pPureWmpDlg) theApp.m_pPureWmpDlg->m_player.Play();
}
