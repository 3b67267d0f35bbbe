// The help and resources view (view 424): a web view filling the form shows the program's
// help page or the resources page of the learning language. The form's text boxes and
// progress bars are kept hidden.
#pragma once

#include <array>
#include <string>

#include "platform/command.h"
#include "platform/view.h"
#include "platform/window_timers.h"

class CExplorer1;
class CTextProgressCtrl;
class QTextEdit;

// The resources page of the language ("0000" English, "0100" Japanese) on the site named by
// the host file's ResourceSite; empty for another language or when no site is named.
std::string ResourcePageAddress(const std::string& site, const std::string& languageCode);

class CUpdateFormView : public platform::View, public platform::WindowTimers {
  Q_OBJECT

 public:
  // The help page is shown again this long after each showing.
  static constexpr int kHelpReloadTimer = 100;
  static constexpr int kHelpReloadMs = 1000;

  explicit CUpdateFormView(QWidget* parent = nullptr);
  ~CUpdateFormView() override;

  void OnActivatePage() {}
  void OnShowHelp();
  void OnGetResource();
  void OnUpdateShowHelp(platform::CmdUI& ui);
  void OnUpdateGetResource(platform::CmdUI& ui);
  void OnTimer(int id) override;

  CExplorer1* m_explorer = nullptr;       // control 1001
  QTextEdit* m_editUpper = nullptr;       // control 1014
  QTextEdit* m_editLower = nullptr;       // control 1018
  std::array<CTextProgressCtrl*, 5> m_progress{};  // controls 1017, 1097-1100

 private:
  void CoverClientArea();
  void HideExtraControls();
};
