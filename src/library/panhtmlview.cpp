/*
 * Sorts navigations by the marker rules: ordinary ones proceed, while a download link is cancelled
 * and handed over through fields of theApp. The title and the loaded flag are kept for the owning
 * pane to read.
 */
#include "library/panhtmlview.h"

#include "core/quillmere.h"
#include "library/browser_rules.h"
#include "platform/paths.h"
#include "platform/process.h"

CPanHtmlView::CPanHtmlView(QWidget* parent) : CExplorer1(parent) {
  setObjectName("CPanHtmlView");
}

CPanHtmlView::~CPanHtmlView() = default;

void CPanHtmlView::OnInitialUpdate() { Navigate(theApp.m_strPanHomeUrl); }

bool CPanHtmlView::OnBeforeNavigate2(const QUrl& url, bool) {
  // The address as it goes on the wire: decoded, a "%20" would be a blank, which splits the
  // downloader's command line.
  const std::string u = url.toString(QUrl::FullyEncoded).toStdString();
  // Rule 0 means an ordinary page; returning true lets the navigation go on.
  if (browser::DownloadLinkRule(u, browser::LoadPanMarkers()) == 0) return true;
  StartDownloadAndPlay(u);
  return false;
}

void CPanHtmlView::StartDownloadAndPlay(const std::string& address) {
  CQuillmereApp& a = theApp;
  m_strUrl = browser::DownloadAddressOf(address, browser::LoadPanMarkers());
  m_strTargetName = kTargetName;
  // A new request starts from the beginning, so the resume flag and paused time of an earlier one
  // are reset.
  a.m_bResumeAtSaved = 0;
  a.m_nPausedTime = 0;
  if (m_pHost) {
    if (!m_pHost->IsDownloaderRunning()) platform::StartDetachedProgram(a.m_strDownloaderExe);
  } else if (!platform::IsProcessRunning(platform::FileNameOf(a.m_strDownloaderExe))) {
    platform::StartDetachedProgram(a.m_strDownloaderExe);
  }
  // The command carries the address after the node rewrite.
  a.m_strDownloadUrl = m_strUrl;
  a.m_strNetAddressKey = a.MakeNetAddressKey(m_strUrl);
  m_strCommand = browser::DownloadAndPlayCommand(m_strUrl, a.m_strCacheDir, m_strTargetName);
  a.m_strDownloadCommand = m_strCommand;
  // Filled last, when the address, its key and the command are already in place for whoever reads
  // the mailbox.
  a.m_strCommandMailbox = m_strCommand;
}

void CPanHtmlView::OnTitleChange(const QString& title) { m_strTitle = title.toStdString(); }

// The result is ignored: a failed load also counts as finished. The pane sets the flag back to 0.
void CPanHtmlView::OnDocumentComplete(const QUrl&, bool) { m_bPageLoaded = 1; }
