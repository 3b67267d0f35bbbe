// The main frame: the one top-level window. Its creation writes every path and start value
// of the shared state (InitPaths), and it owns the panes, views, timers and hidden windows.
#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "platform/window_messages.h"
#include "platform/window_timers.h"

class CMainFrame : public QMainWindow, public platform::WindowTimers, public platform::WindowMessageTarget {
  Q_OBJECT

 public:
  // The frame title; the caption shows the document title, a dash and this.
  static constexpr const char* kFrameTitle = "国际Halvren学习软件";

  CMainFrame();
  ~CMainFrame() override;

  // Frame creation: screen size, the start-up initialiser, the installation's learning
  // language. False when the frame cannot be created.
  bool OnCreate();
  // Writes every path and start value of the shared state; runs once, inside OnCreate.
  void InitPaths();
  // Sets m_strModulePath and m_strAppFolder from the program folder.
  void GetModuleDirectory();
  // Applies the learning-language code the installation supplies in
  // AppData/CommonData/LearningLanguage.data ("0000" or "0100"); without it the code stays
  // "*********".
  void ApplyInstalledLanguage();
  // Shows the document title in the caption.
  void OnUpdateFrameTitle();

  // ---- Members written by the start-up initialiser ----
  std::string m_strModulePath;
  std::string m_strAppFolder;
  std::string m_strNewDownloaderExe;
  std::string m_strFirstStartFile;
  std::string m_strRibbonExpanded;
  float m_fRate = 1.0f;
  int m_nRateStep = 0;
  std::vector<std::string> m_arrDownloaderQueue;

  // The installation's learning-language file, below the program folder.
  static constexpr const char* kLanguageFile = "AppData/CommonData/LearningLanguage.data";

 protected:
  void OnTimer(int id) override;
  void OnWindowMessage(const platform::WindowMessage& message) override;
  bool event(QEvent* e) override;
};
