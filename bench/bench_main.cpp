// Benchmarks need a QApplication for the widgets they measure; run them offscreen.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include "platform/web_library.h"
#include "platform/window_system.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The dictionary benchmarks hold web views: set up as the program does, with the web views'
  // library of the built program folder.
  platform::WebLibrary::UseProgramFolder(QM_PROGRAM_DIR);
  platform::PrepareWindowSystem();
  QApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
