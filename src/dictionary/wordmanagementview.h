// The vocabulary manager view (view 378).
#pragma once

#include <string>
#include <vector>

#include "platform/view.h"

class CWordManagementView : public platform::View {
  Q_OBJECT

 public:
  explicit CWordManagementView(QWidget* parent = nullptr) : platform::View(parent) {}
  void RefreshFonts() {}
  void ApplyListFont() {}
  void OnCurrentunitword() {}
  void OnCurrentunitunkownw() {}

  std::string m_strUnitDataFile;          // the data file the lists were built from
  std::vector<std::string> m_arrIndexFiles;
  int m_bAutoPlay = 0;
  int m_nSentence = 0;
  std::string m_strExerciseDataFile;
};
