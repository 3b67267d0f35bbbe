// The network-address strip: a one-line entry the frame shows near the mouse pointer. It
// checks the address, makes sure the downloader runs, puts the download-and-play line into
// the shared state and posts the trigger to the main frame. It hides itself after a few idle
// seconds.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "platform/window_timers.h"
#include "player/player_host.h"

class QLineEdit;
class QToolButton;

class CInputNetAdressDlg : public QWidget, public platform::WindowTimers {
  Q_OBJECT

 public:
  static constexpr int IDC_EDIT_ADDRESS = 1109;
  static constexpr int IDC_BUTTON_CONFIRM = 1110;
  static constexpr int IDC_BUTTON_DISCARD = 1111;
  // The downloader's target name in the download-and-play line.
  static constexpr const char* kTargetName = "vavevivez.or4";
  static constexpr int kIdleSeconds = 6;

  explicit CInputNetAdressDlg(QWidget* owner = nullptr);
  // The frame's side (it starts the downloader); null: none.
  void SetHost(std::unique_ptr<PlayerHost> host) { m_pHost = std::move(host); }

  void OnConfirm();
  void OnDiscard();
  void OnChangeAddress() { m_nIdleSeconds = kIdleSeconds; }
  // Valid when it begins with "http://", "https://" or "ftp://" (case-sensitive) after
  // trimming.
  static bool IsValidUrl(const std::string& address);
  // The download-and-play line for an address (fields separated by four blanks).
  static std::string ComposeCommand(const std::string& address, const std::string& cacheFolder);
  // Places and lays out the strip for a screen of width cx at the pointer's height y, and
  // shows it with an empty edit.
  void ShowAt(int cx, int y);
  void LayOut(int cx);

  QLineEdit* m_editAddress = nullptr;
  QToolButton* m_btnConfirm = nullptr;
  QToolButton* m_btnDiscard = nullptr;
  int m_nIdleSeconds = 0;

  // Timer 100: the idle count-down, while the strip shows.
  void OnTimer(int id) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<PlayerHost> m_pHost;
};
