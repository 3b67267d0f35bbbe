// The visible text of a web page. The web engine answers asynchronously, sometimes after the
// caller has stopped waiting: the answer then lands in a place of its own, never in the
// finished call's stack frame.
#pragma once

#include <QWebEnginePage>
#include <memory>
#include <optional>
#include <string>

#include "common/test_support.h"

namespace qmtest {

// Waits up to `ms` for the page's text; empty when no answer came in time.
inline std::string PageText(QWebEnginePage* page, int ms = 500) {
  auto answer = std::make_shared<std::optional<std::string>>();
  page->toPlainText([answer](const QString& text) { *answer = text.toStdString(); });
  RunUntil([&] { return answer->has_value(); }, ms);
  return answer->value_or(std::string());
}

}  // namespace qmtest
