// The thread sanitizer test's program: a worker thread and the UI thread's event loop share a
// plain int in the way the first argument names, and the sanitizer reports what it sees.
//   race            the worker writes it, a timer's slot writes it, nothing orders them
//   queued-call     the worker writes it, then queues a call that writes it (platform::QueueCall)
//   window-message  the worker writes it, then posts a window message whose handler writes it
//   unmarked-call   as queued-call, through Qt's own queued call: the hand-off is not marked
// The worker is started from a slot, under the event loop, as the program's workers are.
#include <QCoreApplication>
#include <QTimer>
#include <string>
#include <thread>

#include "platform/queued_call.h"
#include "platform/window_messages.h"

namespace {

int g_sharedCount = 0;

class Receiver : public QObject, public platform::WindowMessageTarget {
 public:
  bool event(QEvent* e) override { return HandleWindowMessageEvent(e) || QObject::event(e); }
  void OnWindowMessage(const platform::WindowMessage&) override {
    ++g_sharedCount;
    QCoreApplication::quit();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string kind = argc > 1 ? argv[1] : "";
  Receiver receiver;
  std::thread worker;
  QTimer::singleShot(0, &app, [&] {
    if (kind == "race") {
      worker = std::thread([] { g_sharedCount = 1; });
      QTimer::singleShot(50, &app, [] {
        g_sharedCount = 2;
        QCoreApplication::quit();
      });
    } else if (kind == "queued-call") {
      worker = std::thread([&app] {
        g_sharedCount = 1;
        platform::QueueCall(&app, [] {
          ++g_sharedCount;
          QCoreApplication::quit();
        });
      });
    } else if (kind == "unmarked-call") {
      worker = std::thread([&app] {
        g_sharedCount = 1;
        QMetaObject::invokeMethod(
            &app,
            [] {
              ++g_sharedCount;
              QCoreApplication::quit();
            },
            Qt::QueuedConnection);
      });
    } else if (kind == "window-message") {
      worker = std::thread([&receiver] {
        g_sharedCount = 1;
        platform::PostWindowMessage(&receiver, platform::WM_APP + 1, "text");
      });
    } else {
      QCoreApplication::exit(2);
    }
  });
  const int code = app.exec();
  if (worker.joinable()) worker.join();
  return code;
}
