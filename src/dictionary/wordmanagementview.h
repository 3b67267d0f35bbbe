// The vocabulary manager view (view 378).
#pragma once

#include <string>
#include <vector>

#include "platform/view.h"

class CWordManagementView : public platform::View {
  Q_OBJECT

 public:
  explicit CWordManagementView(QWidget* parent = nullptr) : platform::View(parent) { RegisterExerciseCommands(); }
  void RefreshFonts() {}
  void ApplyListFont() {}
  void OnCurrentunitword() {}
  void OnCurrentunitunkownw() {}

  std::string m_strUnitDataFile;          // the data file the lists were built from
  std::vector<std::string> m_arrIndexFiles;
  int m_bAutoPlay = 0;
  int m_nSentence = 0;
  std::string m_strExerciseDataFile;

  // ==== Exercise windows (src/practice/wordmanagement_exercise.cpp) ====
  // The word exercise, the dictation and the history, parentless windows created hidden on
  // first use and kept for the view's life.
  std::shared_ptr<class CExerciseDlg> m_dlgExercise;
  std::shared_ptr<class CExerciseSentenceDlg> m_dlgSentenceExercise;
  std::shared_ptr<class CExerHistoryDlg> m_dlgHistory;
  void RegisterExerciseCommands();
  void OnGenerateexercise();
  void OnExerListeningsentence();
  void OnExerciseCollege4();
  void OnCheckhistory();
  // The second player window goes out of the way of a practice window.
  void HideSecondPlayerForExercise();
  // ==== End of exercise windows ====
};
