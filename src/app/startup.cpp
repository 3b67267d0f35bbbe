// Start-up and shut-down of the program: the one place above the frame. It makes the
// document and the main frame and, at the end, takes down every window the application
// object still holds before QApplication goes.
#include <QSettings>
#include <QTimer>

#include "app/mainfrm.h"
#include "core/frame_player.h"
#include "core/quillmere.h"
#include "core/quillmeredoc.h"
#include "dictionary/minihtmldlg.h"
#include "player/purewmpdialog.h"
#include "player/vlcplayer.h"

namespace {
// How long after the window is asked to show the main player's media engine starts to be
// made, on a worker thread: the window's first showing and painting go first.
constexpr int kMediaEnginePrepareDelayMs = 1000;
}  // namespace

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
  // The window does not wait for the media engine (the scan of its plug-ins, its sound
  // output), which it needs only when a lesson opens: the main player makes it in the
  // background soon after, so that the first lesson opened finds it made.
  QTimer::singleShot(kMediaEnginePrepareDelayMs, frame, [frame] {
    if (CVlcPlayer* engine = frame->Player() ? frame->Player()->Engine() : nullptr) engine->PrepareEngine();
  });
  return true;
}

int CQuillmereApp::ExitInstance() {
  if (m_pMainWnd) {
    m_pMainWnd->close();
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
  }
  m_pDocument.reset();
  // Writes still queued (a close the session forced) run to their end before the program does.
  EndWrites();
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
