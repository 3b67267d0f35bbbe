// A word's entry page as any dictionary may make it (the pane's page file, written from the
// dictionary's entry), shown in the dictionary pane's plain stand-in before the web engine has
// started: the bytes are the page file, decoded as its charset says, laid out by Qt to its
// end. What must hold, besides ending within the time-out: the stand-in shows every page it
// can take (not empty, within its size), and nothing else; what it shows is plain text no
// longer than the page's characters (it fetches nothing: no picture or style sheet adds to it).
#include <QAbstractTextDocumentLayout>
#include <QTextBrowser>
#include <QTextDocument>
#include <cstdint>
#include <string>

#include "dictionary/explorer1.h"
#include "fuzz_support.h"
#include "platform/web_library.h"

namespace {

constexpr std::size_t kLargestShown = 64 << 10;

CExplorer1& View() {
  static CExplorer1* view = [] {
    qmfuzz::EnsureApplication();
    // A library that is never there: the page never comes, and the stand-in stays.
    static platform::WebLibrary none(qmfuzz::TempDir() + "no-web-library.so");
    auto* v = new CExplorer1;
    v->SetWebLibrary(&none);
    v->SetPlainStandIn(true);
    v->resize(400, 600);
    v->show();
    return v;
  }();
  return *view;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  View();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CExplorer1& view = View();
  const std::string page = qmfuzz::TempDir() + "entry.html";
  qmfuzz::WriteBytes(page, std::string_view(reinterpret_cast<const char*>(data), size));
  view.Navigate(page);
  FUZZ_CHECK(view.ShowsStandIn() == (size > 0 && size <= kLargestShown));
  if (!view.ShowsStandIn()) return 0;
  auto* standIn = view.findChild<QTextBrowser*>();
  FUZZ_CHECK(standIn != nullptr);
  // Laid out to its end, as it is drawn.
  standIn->document()->documentLayout()->documentSize();
  FUZZ_CHECK(static_cast<std::size_t>(view.StandInText().size()) <= size + 1);
  return 0;
}
