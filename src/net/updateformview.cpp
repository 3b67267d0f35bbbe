/*
 * The two commands and the timer all steer one embedded web view. Each command records its choice
 * in theApp.m_strConfigPageMode, sizes the web view, then navigates; the update handlers read the
 * same string back to decide which command shows as checked. Showing help also starts a timer,
 * whose OnTimer loads the help page a second time.
 */
#include "net/updateformview.h"

#include <QLayout>
#include <QTextEdit>

#include "controls/textprogressctrl.h"
#include "core/command_ids.h"
#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "platform/hosts.h"

// The empty result doubles as "nothing to show": OnGetResource stops on it and OnUpdateGetResource
// disables the command.
std::string ResourcePageAddress(const std::string& site, const std::string& languageCode) {
  if (site.empty()) return {};
  if (languageCode == "0000") return "http://" + site + "/resource/eng_index.html";
  if (languageCode == "0100") return "http://" + site + "/resource/jp_index.html";
  return {};
}

namespace {
// Host and language are read at each call, so a change of either counts from the next command or
// update.
std::string ResourcePage() { return ResourcePageAddress(platform::HostValue("ResourceSite"), theApp.m_strLanguageCode); }
}  // namespace

CUpdateFormView::CUpdateFormView(QWidget* parent) : platform::View(parent) {
  // The form's size in pixels at the default font (288 x 124 dialog units).
  resize(432, 202);
  m_editUpper = new QTextEdit(this);
  m_editUpper->setProperty("controlId", 1014);
  m_editLower = new QTextEdit(this);
  m_editLower->setProperty("controlId", 1018);
  // Paired with m_progress by index; the loop runs to the array's size, so this list needs an
  // entry for each of its five bars.
  const int progressIds[] = {1017, 1097, 1098, 1099, 1100};
  for (size_t i = 0; i < m_progress.size(); ++i) {
    m_progress[i] = new CTextProgressCtrl(this);
    m_progress[i]->setProperty("controlId", progressIds[i]);
  }
  m_explorer = new CExplorer1(this);
  m_explorer->setProperty("controlId", 1001);
  HideExtraControls();

  AddCommand(ID_SHOW_HELP, [this] { OnShowHelp(); });
  AddCommand(ID_GET_RESOURCE, [this] { OnGetResource(); });
  AddUpdate(ID_SHOW_HELP, [this](platform::CmdUI& ui) { OnUpdateShowHelp(ui); });
  AddUpdate(ID_GET_RESOURCE, [this](platform::CmdUI& ui) { OnUpdateGetResource(ui); });
}

CUpdateFormView::~CUpdateFormView() { KillAllTimers(); }

void CUpdateFormView::CoverClientArea() {
  // A view the frame has just created waits for its first layout; take the size it gets.
  if (QWidget* p = parentWidget(); p && p->layout()) p->layout()->activate();
  // Read after the layout has run; before it, rect() could still be the 432 by 202 set in the
  // constructor.
  m_explorer->setGeometry(rect());
  m_explorer->update();
}

void CUpdateFormView::HideExtraControls() {
  m_editUpper->hide();
  m_editLower->hide();
  for (CTextProgressCtrl* bar : m_progress) bar->hide();
}

void CUpdateFormView::OnShowHelp() {
  theApp.m_strConfigPageMode = "help";
  CoverClientArea();
  m_explorer->Navigate(theApp.m_strHelpHtml);
  SetTimer(kHelpReloadTimer, kHelpReloadMs);
  HideExtraControls();
}

void CUpdateFormView::OnGetResource() {
  const std::string address = ResourcePage();
  // The command is offered only with a page to show; a direct call without one shows nothing.
  if (address.empty()) return;
  // Set only once an address is known, so a call without a page leaves the mode and the checked
  // command as they were.
  theApp.m_strConfigPageMode = "resource";
  CoverClientArea();
  m_explorer->Navigate(address);
}

void CUpdateFormView::OnUpdateShowHelp(platform::CmdUI& ui) { ui.SetCheck(theApp.m_strConfigPageMode == "help"); }

void CUpdateFormView::OnUpdateGetResource(platform::CmdUI& ui) {
  const bool offered = !ResourcePage().empty();
  ui.Enable(offered);
  // A mode of "resource" may remain after a switch to a language without a page; the command then
  // shows unchecked as well as disabled.
  ui.SetCheck(offered && theApp.m_strConfigPageMode == "resource");
}

void CUpdateFormView::OnTimer(int id) {
  if (id != kHelpReloadTimer) return;
  // Stopped before the reload, so one OnShowHelp leads to one reload.
  KillTimer(kHelpReloadTimer);
  // Whatever was chosen meanwhile, the help page comes back.
  CoverClientArea();
  m_explorer->Navigate(theApp.m_strHelpHtml);
}
