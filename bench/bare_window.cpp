// The anchors of the idle benchmark: a bare Qt window filling the screen, as the program's
// frame does, with nothing in it; with --tick it also wakes once a second for nothing, the
// least any program with a one-second timer costs at rest.
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
  window.showMaximized();
  QTimer tick;
  tick.setTimerType(Qt::VeryCoarseTimer);
  if (argc > 1 && std::strcmp(argv[1], "--tick") == 0) tick.start(1000);
  return QApplication::exec();
}
