/*
 * Builds a set of Qt views around embedded browsers, lists and a label, and generates a static
 * HTML word list. The form and list views place their children by hand from the constructor and
 * again on resize, while the browser-only views leave that to a box layout. Link clicks travel
 * from an injected page script through the console to a Qt signal. A double-click in the word view
 * starts a chain of two timers: copy and look up, then copy again. The word-list page is assembled
 * as one string from a header and a list, then written out.
 */
#include "dictionary/dormantviews.h"

#include <QApplication>
#include <QComboBox>
#include <cstring>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/quillmere.h"
#include "dictionary/explorer1.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

// ---------------------------------------------------------------------------------------

CDictionaryFormView::CDictionaryFormView(QWidget* parent) : platform::View(parent) {
  m_wndBrowser1 = new CExplorer1(this);
  m_wndBrowser2 = new CExplorer1(this);
  m_wndCombo = new QComboBox(this);
  m_wndCombo->setEditable(true);
  // Needs the three children created above, since Layout uses them without a null check.
  Layout(width(), height());
}

void CDictionaryFormView::resizeEvent(QResizeEvent* e) {
  platform::View::resizeEvent(e);
  Layout(width(), height());
}

void CDictionaryFormView::Layout(int cx, int cy) {
  // A view narrower than 20 pixels would otherwise yield negative widths.
  auto nonNegative = [](int v) { return std::max(0, v); };
  m_wndCombo->setGeometry(10, 0, nonNegative(cx - 20), 50);
  if (m_bSplit) {
    m_wndBrowser1->setGeometry(10, 0, nonNegative(cx - 20), nonNegative(cy / 2));
    // With cy = 600 the lower browser starts at 300 and is 250 high, leaving 50 pixels free at the
    // bottom.
    m_wndBrowser2->setGeometry(10, cy / 2, nonNegative(cx - 20), nonNegative(cy / 2 - 50));
  } else {
    m_wndBrowser1->setGeometry(10, 0, nonNegative(cx - 20), nonNegative(cy - 50));
    // The unused browser is shrunk to one pixel, not hidden.
    m_wndBrowser2->setGeometry(10, 0, 1, 1);
  }
}

// ---------------------------------------------------------------------------------------

CDictView::CDictView(QWidget* parent) : platform::View(parent) {
  m_wndList1 = new QListWidget(this);
  m_wndList2 = new QListWidget(this);
  // Built once, when the first view is created, so a later change of m_dScaleX does not reach it.
  // A scale of 1.5 gives 45 pixels; zero or a negative scale counts as 1.0.
  static QFont listFont = [] {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(1, static_cast<int>(30 * (theApp.m_dScaleX > 0 ? theApp.m_dScaleX : 1.0))));
    return f;
  }();
  for (QListWidget* l : {m_wndList1, m_wndList2}) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, QColor(0, 125, 0));
    l->setPalette(pal);
    l->setFont(listFont);
  }
  Layout(width(), height());
}

void CDictView::resizeEvent(QResizeEvent* e) {
  platform::View::resizeEvent(e);
  Layout(width(), height());
}

void CDictView::Layout(int cx, int cy) {
  m_wndList1->setGeometry(0, 0, cx / 5, cy);
  // The second list takes the remainder of the integer division: cx = 103 gives 20 and 83.
  m_wndList2->setGeometry(cx / 5, 0, cx - cx / 5, cy);
}

// ---------------------------------------------------------------------------------------

void SDocEvtHandler::Attach(CExplorer1* browser) {
  // The listener runs in the capture phase, before handlers on the clicked element can stop the
  // event. A click outside any link logs the bare prefix.
  browser->AddDocumentScript(QStringLiteral("qm-link-click"), QStringLiteral(
      "document.addEventListener('click', function (e) {"
      "  for (var el = e.target; el; el = el.parentElement) {"
      "    if (el.tagName === 'A' || el.tagName === 'a') {"
      "      console.log('%1' + el.innerText); return; } }"
      "  console.log('%1');"
      "}, true);")
                                                                         .arg(kLinkPrefix));
  connect(browser, &CExplorer1::consoleMessage, this, &SDocEvtHandler::OnConsoleMessage);
}

void SDocEvtHandler::OnConsoleMessage(const QString& message) {
  if (!message.startsWith(QString::fromLatin1(kLinkPrefix))) return;
  // Stored before the signal, so slots can read it. "qm-link-click:Home" gives "Home"; the bare
  // prefix gives an empty text and still emits.
  m_strLinkText = message.mid(static_cast<int>(std::strlen(kLinkPrefix))).toStdString();
  emit linkClicked();
}

// ---------------------------------------------------------------------------------------

namespace {
// Installs a layout on the view, which must not have one yet; the view owns the browser as its
// parent.
CExplorer1* FillWithBrowser(QWidget* view) {
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* browser = new CExplorer1(view);
  layout->addWidget(browser);
  return browser;
}
}  // namespace

CEscapeDutyView::CEscapeDutyView(QWidget* parent) : platform::View(parent) { m_wndBrowser = FillWithBrowser(this); }

CHelpView::CHelpView(QWidget* parent) : platform::View(parent) { m_wndBrowser = FillWithBrowser(this); }

CTranslationView::CTranslationView(QWidget* parent) : platform::View(parent) {
  m_wndText = new QLabel(QStringLiteral("translation"), this);
}

// ---------------------------------------------------------------------------------------

CWordView::CWordView(QWidget* parent) : platform::View(parent) {
  m_wndBrowser = FillWithBrowser(this);
  m_wndBrowser->installEventFilter(this);
}

// Passes the double-click on after starting the timer, so the browser still handles it.
bool CWordView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick) OnDoubleClick();
  return platform::View::eventFilter(watched, e);
}

// The filter sees the event before the browser does; copying at once would precede the selection
// this double-click makes.
void CWordView::OnDoubleClick() { SetTimer(100, 200); }

// Ends its own timer first, so one double-click leads to one look-up. The copy must come before
// the host reads the clipboard.
void CWordView::OnCopyLookupTick() {
  KillTimer(100);
  m_wndBrowser->Copy();
  if (m_pHost) m_pHost->LookUpClipboardText();
  SetTimer(200, 200);
}

void CWordView::OnCopyAgainTick() {
  KillTimer(200);
  m_wndBrowser->Copy();
}

void CWordView::OnTimer(int id) {
  if (id == 100) OnCopyLookupTick();
  if (id == 200) OnCopyAgainTick();
}

std::string BuildWordListRows(const std::string& header, const std::string& wordList) {
  std::string out;
  // Header lines, each with a line break.
  std::size_t start = 0;
  // Line ends become "\n" and inner blank lines stay: "a\r\nb" gives "a\nb\n".
  while (start < header.size()) {
    std::size_t end = header.find('\n', start);
    if (end == std::string::npos) end = header.size();
    std::string line = header.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\n";
    start = end + 1;
  }
  // Closes the row before it, even for the first word, so the header has to end inside an open
  // table row.
  auto rowStart = [](const std::string& cls) { return "</tr>\n<tr class=\"" + cls + "\">\n"; };
  auto cell = [](const std::string& cls, const std::string& word) {
    return std::string("<td width=\"7%\"><font size=\"2\" face=\"HGPGyoshotai\" color=\"") +
           (cls == "maincss" ? "#8B2252" : "#0000EE") + "\"><strong>" + word + "</strong></font></td>";
  };
  // Takes a whole UTF-8 character by including continuation bytes (10xxxxxx): for "é", bytes C3
  // A9, n ends at 2.
  auto firstChar = [](const std::string& w) {
    std::size_t n = 1;
    while (n < w.size() && (static_cast<unsigned char>(w[n]) & 0xC0) == 0x80) ++n;
    return w.substr(0, n);
  };
  std::string cls, prevFirst;
  int cells = 0;
  start = 0;
  while (start < wordList.size()) {
    std::size_t end = wordList.find('\n', start);
    if (end == std::string::npos) end = wordList.size();
    const std::string word = platform::TrimAscii(wordList.substr(start, end - start));
    start = end + 1;
    // Skipped before the grouping, so a blank line does not split a group.
    if (word.empty()) continue;
    const std::string first = firstChar(word);
    if (cls.empty()) {
      cls = "altcss";
      out += rowStart(cls);
      cells = 0;
    } else if (first != prevFirst) {
      // A new first character pads the old row to ten cells and switches the row class. Three
      // words in "a" followed by one in "b" add seven empty cells. The comparison is
      // case-sensitive, so "Apple" and "apple" fall in different groups.
      for (; cells < 10; ++cells) out += cell(cls, "");
      cls = cls == "altcss" ? "maincss" : "altcss";
      out += rowStart(cls);
      cells = 0;
    } else if (cells == 10) {
      // The eleventh word of a group opens another row in the same class.
      out += rowStart(cls);
      cells = 0;
    }
    out += cell(cls, word);
    ++cells;
    prevFirst = first;
  }
  // Closes the last row, which is not padded, and the elements the header opened.
  for (const char* tail : {"</tr>", "</tbody>", "</table>", "</body>", "</html>"}) out += std::string(tail) + "\n";
  return out;
}

bool CWordView::BuildWordListPage() {
  // m_strAppDir has to end with a separator, as the path is simply appended.
  const std::string dir = theApp.m_strAppDir + "AppData/word/";
  QFile header(QString::fromStdString(dir + "header.html"));
  QFile list(QString::fromStdString(dir + "wordlist.data"));
  if (!header.open(QIODevice::ReadOnly) || !list.open(QIODevice::ReadOnly)) return false;
  const std::string page = BuildWordListRows(header.readAll().toStdString(),
                                             platform::DecodeTextFile(list.readAll().toStdString()));
  // Opened only after both inputs were read, so a missing input leaves the previous page
  // untouched.
  QFile out(QString::fromStdString(dir + "word.html"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write also counts as failure.
  return out.write(page.data(), static_cast<qint64>(page.size())) == static_cast<qint64>(page.size());
}
