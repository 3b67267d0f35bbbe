// The frame's view of the players: the player window in the player pane (its engine
// m_player) and the hidden second player window, behind the interfaces the frame uses.
#pragma once

#include "core/frame_player.h"

class CPlayerDlg;
class CPureWMPDialog;

class CFramePlayerAdapter : public IFramePlayer {
 public:
  explicit CFramePlayerAdapter(CPlayerDlg& dlg) : m_dlg(dlg) {}

  int GetState() override;
  int GetTime() override;
  bool GetFullscreen() override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  bool OpenFile(const std::string& utf8Path) override;
  void SetTime(int milliseconds) override;
  // The engine's share of the frame's play and pause commands.
  void MediaPlay() override;
  void MediaPause() override;
  void Backward10s() override;
  void Forward10s() override;
  void PlayPrevious() override;
  void PlayNext() override;
  void ShowPlayerWindow() override;
  void HideControls() override;
  bool TakesKey(const QWidget* focus, int qtKey) override;
  CVlcPlayer* Engine() override;

 private:
  CPlayerDlg& m_dlg;
};

// The second player window held by theApp.m_pPureWmpDlg; does nothing while there is none.
class CSecondPlayerAdapter : public ISecondPlayer {
 public:
  void Show() override;
  void Hide() override;
  int GetState() override;
  void Stop() override;
  void SetVolume(int volume) override;
  bool OpenFile(const std::string& utf8Path) override;
  void Play() override;
};
