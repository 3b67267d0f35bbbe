// CPureWMPDialog: the second player window. A bare, normally hidden, always-on-top video
// window with its own player, created once at start-up and held by theApp.m_pPureWmpDlg.
// The vocabulary manager plays example sentences in it and the speaking practice plays
// recordings; they drive m_player and show, hide and place the window themselves. Enter and
// Esc never close it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "player/playerdlg.h"
#include "player/vlcplayer.h"

class CPureWMPDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CPureWMPDialog(QWidget* parent = nullptr);
  ~CPureWMPDialog() override;

  // Opens a path or an "http:" address (with a 20 s network cache) without playing it.
  bool OpenPath(const std::string& utf8PathOrUrl);

  // Subtitle choices; the three overlay files must be the last three subtitle files added
  // to this player, in the order both languages, foreign, Chinese.
  void OnSubtitleBoth();
  void OnSubtitleEng();
  void OnSubtitleChn();
  void OnSubtitleNone();
  void OnCommand(int id);
  // Ticked state of a subtitle command.
  bool IsCommandChecked(int id) const;

  int m_nSubtitleCount = 0;
  // Shows only the subtitle files its users add, never one the engine finds beside the media.
  CVlcPlayer m_player{std::vector<std::string>{"--no-sub-autodetect-file"}};
  CVideoSurface* m_staticVideo = nullptr;
  std::string m_strPath;

 public slots:
  void accept() override {}
  void reject() override {}

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void SelectFromEnd(int fromEnd, const char* mode);
};

// Creates the second player window once (hidden, 500 x 400 at the right edge of the screen,
// y 50) and stores it in theApp.m_pPureWmpDlg; later calls return the same window.
CPureWMPDialog* CreatePureWmpDialog();
// Destroys it at the end of the program (theApp.m_pPureWmpDlg becomes null).
void DestroyPureWmpDialog();
