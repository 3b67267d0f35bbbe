// Start-up and shut-down of the program: the one place above the frame. It makes the
// document and the main frame and, at the end, takes down every window the application
// object still holds before QApplication goes.
#include <QSettings>

#include "app/mainfrm.h"
#include "app/quillmere.h"
#include "app/quillmeredoc.h"
#include "dictionary/minihtmldlg.h"
#include "player/purewmpdialog.h"

bool CQuillmereApp::InitInstance(const std::vector<std::string>& args) {
  // The recent-file list and the look live in the profile; make sure it is open.
  Profile();
  RegisterShellFileTypes();

  m_pDocument = std::make_unique<CQuillmereDoc>();
  auto* frame = new CMainFrame();
  m_pMainWnd = frame;
  if (!frame->OnCreate()) {
    delete frame;
    m_pMainWnd = nullptr;
    return false;
  }
  // A document file named on the command line changes only the title: the document holds
  // no data of its own.
  bool opened = false;
  for (const std::string& arg : args) {
    if (arg.empty() || arg[0] == '-') continue;
    opened = OpenDocumentFile(arg);
    break;
  }
  if (!opened) OnFileNew();
  frame->ShowMaximizedAtStart();
  return true;
}

int CQuillmereApp::ExitInstance() {
  if (m_pMainWnd) {
    m_pMainWnd->close();
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
  }
  m_pDocument.reset();
  // The second player window outlives the frame that made it; its media engine (and the
  // engine's threads) end with it, before the program does.
  DestroyPureWmpDialog();
  // Every web view goes before the application object's QApplication does.
  delete m_dlgMiniHtml;
  m_dlgMiniHtml = nullptr;
  delete m_pMsgStrip;
  m_pMsgStrip = nullptr;
  m_strMsgStripCreated.clear();
  if (m_profile) m_profile->sync();
  return 0;
}
