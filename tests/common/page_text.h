// The visible text of a web page, for tests on a real X server.
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <memory>
#include <string>

namespace qmtest {

// Asks the page for its text and waits up to waitMs for the answer; empty when none came. The
// answer may arrive after the wait has given up (a long page, a busy machine): it then finds
// neither the loop nor the caller's frame.
inline std::string PageText(QWebEnginePage* page, int waitMs = 500) {
  auto text = std::make_shared<std::string>();
  QEventLoop loop;
  QPointer<QEventLoop> waiting(&loop);
  page->toPlainText([text, waiting](const QString& t) {
    *text = t.toStdString();
    if (waiting) waiting->quit();
  });
  QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
  loop.exec();
  return *text;
}

}  // namespace qmtest
