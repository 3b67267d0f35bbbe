// The web view of the cloud-drive pane. A navigation to a download link of a cloud drive (or
// to a media file) is cancelled and becomes a download-and-play request for the frame: the
// downloader fetches the file into the cache folder while the player plays it. Every other
// page shows normally; links that want a new window load in this view.
#pragma once

#include <string>

#include "dictionary/explorer1.h"
#include "library/browser_host.h"

class CPanHtmlView : public CExplorer1 {
  Q_OBJECT

 public:
  static constexpr const char* kTargetName = "vavevivez.or4";

  explicit CPanHtmlView(QWidget* parent = nullptr);
  ~CPanHtmlView() override;
  // The pane lends its host; without one the process list tells whether the downloader runs.
  void SetHost(BrowserHost* host) { m_pHost = host; }

  // The browser goes to the cloud drive's start page.
  void OnInitialUpdate();
  bool OnBeforeNavigate2(const QUrl& url, bool mainFrame) override;
  void OnTitleChange(const QString& title) override;
  void OnDocumentComplete(const QUrl& url, bool ok) override;

  // Turns the address into the download-and-play request (the link was caught).
  void StartDownloadAndPlay(const std::string& address);

  std::string m_strUrl;
  std::string m_strTargetName = kTargetName;
  std::string m_strCommand;
  std::string m_strTitle;
  int m_bPageLoaded = 0;

 private:
  BrowserHost* m_pHost = nullptr;
};
