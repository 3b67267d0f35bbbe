/*
 * Puts a web page under its own bars and turns buttons, list picks and keys into calls on that
 * page. The constructor registers the actions by command id; Enter in the address box and a pick
 * from its list both run command kAddressBoxId, which trims the text, navigates and rewrites the
 * history file. The box gets its list from the history lines and its text from urlChanged. A left
 * double click on the page starts timer 100, whose tick starts timer 200; both ticks copy the
 * selection and ask the host to look it up.
 */
#include "library/myhtmlview.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>

#include "controls/navigatetoolbar.h"
#include "core/quillmere.h"
#include "library/address_box.h"
#include "library/browser_rules.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace {
// One list drives both the handlers and their enabling rules in the constructor, so an id added
// here gets both.
constexpr unsigned kTranslatorCommands[] = {32801, 32799, 32800, 32850, 32851};
}

CMyHtmlView::CMyHtmlView(QWidget* parent) : CExplorer1(parent) {
  setObjectName("CMyHtmlView");
  m_wndToolBar = new CNavigateToolBar(this);
  m_wndToolBar->setProperty("controlId", kToolBarId);
  m_wndToolBar->LoadToolBar(kToolBarId);
  m_wndToolBar->SetOwner(this);

  m_wndAddressCombo = new QComboBox(this);
  m_wndAddressCombo->setProperty("controlId", kAddressBoxId);
  m_wndAddressCombo->setEditable(true);
  // Without this Qt would add the typed text to the list itself on Enter; entries come in through
  // AddToAddressBox, which refuses duplicates.
  m_wndAddressCombo->setInsertPolicy(QComboBox::NoInsert);
  library::WatchAddressBoxKeys(m_wndAddressCombo, this);
  // activated fires for a choice by the user and not for addItem or setEditText, so filling the
  // box opens no page.
  connect(m_wndAddressCombo, qOverload<int>(&QComboBox::activated), this, [this] { OnCommand(kAddressBoxId); });

  m_wndFindEdit = new QLineEdit(this);
  m_wndFindEdit->setPlaceholderText(QStringLiteral("查找"));
  m_wndFindEdit->hide();
  connect(m_wndFindEdit, &QLineEdit::returnPressed, this, [this] { Find(m_wndFindEdit->text()); });
  // Each edit searches at once, and Enter above repeats the search with unchanged text.
  connect(m_wndFindEdit, &QLineEdit::textChanged, this, [this](const QString& t) { Find(t); });
  m_wndFindEdit->installEventFilter(this);

  // The page's own widget appears with the first page: watch it for double clicks.
  installEventFilter(this);
  // Done again after each load, as the focus proxy may be another widget by then.
  connect(this, &CExplorer1::loadFinished, this, [this] {
    if (QWidget* proxy = focusProxy()) {
      proxy->removeEventFilter(this);
      proxy->installEventFilter(this);
    }
  });
  connect(this, &CExplorer1::urlChanged, this, [this](const QUrl& url) { ShowAddress(url); });

  AddCommand(kAddressBoxId, [this] { OnAddressEnter(); });
  AddCommand(32841, [this] { OnGoBack(); });
  AddCommand(32842, [this] { OnGoForward(); });
  AddCommand(32843, [this] { OnStopLoading(); });
  AddCommand(32844, [this] { OnRefreshPage(); });
  AddCommand(32845, [this] { OnGoHomePage(); });
  AddCommand(32846, [this] { OnFindInPage(); });
  AddUpdate(32845, [](platform::CmdUI& ui) { ui.Enable(!browser::PageFromHosts("BrowserHome").empty()); });
  // The lambdas outlive the loop, so they hold id by value.
  for (unsigned id : kTranslatorCommands) {
    AddCommand(id, [this, id] { OnTranslatorShortcut(id); });
    // A translator without a host in the host file is not offered.
    AddUpdate(id, [id](platform::CmdUI& ui) { ui.Enable(!browser::TranslatorAddress(id).empty()); });
  }

  // The box lists the history file's addresses from the start.
  if (auto bytes = platform::ReadFileBytes(HistoryFile()))
    for (const auto& line : browser::ParseHistory(*bytes)) AddToAddressBox(line);
  // Must follow the AddUpdate calls: the first button states come from those rules.
  m_wndToolBar->OnUpdateCmdUI(this, false);
  AdjustLayout();
}

// Stops a pending look-up pass from ticking into a view that is being destroyed.
CMyHtmlView::~CMyHtmlView() { KillAllTimers(); }

// The parts are joined without a separator, so ProgramFolder() has to end in one.
std::string CMyHtmlView::HistoryFile() {
  return platform::ProgramFolder() + "AppData/IEAdressData/IEAdress.data";
}

// The toolbar gives way so that the address box keeps 100 pixels. With a toolbar hint of 300 and a
// width of 350, the toolbar gets 250 and the box 100; at a width of 80 the toolbar gets 0 and the
// box still 100, reaching past the edge. Returns early while the constructor has not yet made all
// three widgets.
void CMyHtmlView::AdjustLayout() {
  if (!m_wndToolBar || !m_wndAddressCombo || !m_wndFindEdit) return;
  const int h = std::max(m_wndToolBar->sizeHint().height(), m_wndAddressCombo->sizeHint().height());
  const int toolWidth = std::min(m_wndToolBar->sizeHint().width(), std::max(0, width() - 100));
  m_wndToolBar->setGeometry(0, 0, toolWidth, h);
  m_wndAddressCombo->setGeometry(toolWidth, 0, std::max(100, width() - toolWidth), h);
  // The find bar, when open, is a second row.
  int top = h;
  if (m_wndFindEdit->isVisible()) {
    m_wndFindEdit->setGeometry(0, h, width(), m_wndFindEdit->sizeHint().height());
    top += m_wndFindEdit->sizeHint().height();
  }
  // The page sits below the bars.
  if (layout()) layout()->setContentsMargins(0, top, 0, 0);
  // A sibling created later, such as the page's own widget, stacks above earlier ones; raising
  // keeps the bars on top.
  m_wndToolBar->raise();
  m_wndAddressCombo->raise();
  m_wndFindEdit->raise();
}

void CMyHtmlView::resizeEvent(QResizeEvent* e) {
  CExplorer1::resizeEvent(e);
  AdjustLayout();
}

void CMyHtmlView::showEvent(QShowEvent* e) {
  CExplorer1::showEvent(e);
  if (LastAddress().empty()) Navigate(browser::PageFromHosts("BrowserHome"));
}

// Typing is protected only while the box has focus and holds a user's edit. setEditText clears the
// modified mark, so text placed here does not block the next address.
void CMyHtmlView::ShowAddress(const QUrl& url) {
  if (url.isEmpty() || !m_wndAddressCombo) return;
  QLineEdit* edit = m_wndAddressCombo->lineEdit();
  if (edit && edit->hasFocus() && edit->isModified()) return;
  // A local page shows as the path it was opened by; with a fragment or query as its file
  // address, which opens it again just as well.
  m_wndAddressCombo->setEditText(url.toString(QUrl::PreferLocalFile));
}

// Case counts, since two addresses that differ only in case can be different pages. New entries go
// to the end of the list.
void CMyHtmlView::AddToAddressBox(const std::string& address) {
  const QString a = QString::fromStdString(address);
  if (m_wndAddressCombo->findText(a, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) m_wndAddressCombo->addItem(a);
}

void CMyHtmlView::OnAddressEnter() {
  const std::string address = platform::TrimAscii(m_wndAddressCombo->currentText().toStdString());
  if (address.empty()) return;
  // What was typed is handed over: from now on the box follows the page again.
  if (QLineEdit* edit = m_wndAddressCombo->lineEdit()) edit->setModified(false);
  // The modified mark has to be cleared before this call, or ShowAddress would leave the box alone
  // while it has focus. The address is recorded next without waiting for the page, so one that
  // fails to load is kept too.
  Navigate(address);
  SaveAddressHistory(address);
}

// Reads the file anew at each call, so the update builds on what is stored now; a missing file
// counts as an empty history. m_arrHistoryLines keeps the list as it was before this address. The
// box gains the lines it lacks, without a change to its order.
void CMyHtmlView::SaveAddressHistory(const std::string& address) {
  const std::string file = HistoryFile();
  m_arrHistoryLines.clear();
  if (auto bytes = platform::ReadFileBytes(file)) m_arrHistoryLines = browser::ParseHistory(*bytes);
  const std::vector<std::string> lines = browser::UpdatedHistory(m_arrHistoryLines, address);
  for (const auto& l : lines) AddToAddressBox(l);
  // Written beside and renamed over the old file: a failed write keeps the old history.
  platform::MakeDirectories(platform::FolderOf(file));
  platform::WriteFileAtomic(file, browser::HistoryBytes(lines));
}

void CMyHtmlView::OnGoBack() { GoBack(); }
void CMyHtmlView::OnGoForward() { GoForward(); }
void CMyHtmlView::OnStopLoading() { Stop(); }
void CMyHtmlView::OnRefreshPage() { Refresh(); }
void CMyHtmlView::OnGoHomePage() { Navigate(browser::PageFromHosts("BrowserHome")); }

void CMyHtmlView::OnFindInPage() {
  // Shown before the layout runs, because AdjustLayout reserves the second row only for a visible
  // find bar.
  m_wndFindEdit->show();
  AdjustLayout();
  m_wndFindEdit->setFocus();
  m_wndFindEdit->selectAll();
}

void CMyHtmlView::OnTranslatorShortcut(unsigned command) { Navigate(browser::TranslatorAddress(command)); }

// The clipboard is the only link between the two steps: the host reads whatever it holds at that
// moment, which is why OnTimer makes two passes.
void CMyHtmlView::CopyAndLookUp() {
  Copy();
  if (m_pHost) m_pHost->LookUpClipboardText();
}

void CMyHtmlView::OnTimer(int id) {
  if (id == 100) {
    // The timers repeat until killed, so each tick ends its own first. After a double click the
    // passes run at about 200 and 400 ms.
    KillTimer(100);
    CopyAndLookUp();
    SetTimer(200, 200);
  } else if (id == 200) {
    // A copy that reached the clipboard too late for the first pass.
    KillTimer(200);
    CopyAndLookUp();
  }
}

// The double click is only noted and still reaches the page, while Enter in the address box and
// Escape in the find bar are consumed. The null tests cover key events that come before both boxes
// exist.
bool CMyHtmlView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick && watched == focusProxy() &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
    SetTimer(100, 200);
  if (e->type() == QEvent::KeyPress && m_wndAddressCombo && m_wndFindEdit) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (library::IsEnterInAddressBox(m_wndAddressCombo, watched, e)) {
      OnCommand(kAddressBoxId);
      return true;
    }
    if (watched == m_wndFindEdit && key == Qt::Key_Escape) {
      // Clearing fires textChanged, so Find receives an empty text before the bar goes away.
      m_wndFindEdit->clear();
      m_wndFindEdit->hide();
      AdjustLayout();
      return true;
    }
  }
  return CExplorer1::eventFilter(watched, e);
}
