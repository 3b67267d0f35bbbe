/*
 * Opens addresses from the box in the browser view and records each with its page title. Enter
 * acts at once and a closing list acts through timer 300; both go through OpenAddressFromBox, then
 * timer 400 polls the view's loaded flag before it saves the record. The next opening of the list
 * reads these records back from the store. The loaded flag is shared with the view, which sets it
 * while the pane clears it.
 */
#include "library/playfrompanpane.h"

#include <QFont>
#include <QFontDatabase>

#include "controls/navigatetoolbar.h"
#include "core/quillmere.h"
#include "core/shared_types.h"
#include "library/address_box.h"
#include "library/browser_rules.h"
#include "library/panhtmlview.h"
#include "platform/text_codec.h"
#include "platform/window_messages.h"

// The callback runs first so that the list is filled before Qt measures and shows it.
void CPanAddressCombo::showPopup() {
  if (onDropDown) onDropDown();
  QComboBox::showPopup();
}

void CPanAddressCombo::hidePopup() {
  QComboBox::hidePopup();
  if (onCloseUp) onCloseUp();
}

CPlayFromPanPane::CPlayFromPanPane(QWidget* parent) : QDockWidget(parent) {
  setObjectName("CPlayFromPanPane");
  m_pContent = new QWidget(this);
  setWidget(m_pContent);
  // Events can arrive from here on, before the box exists; eventFilter and AdjustLayout test for
  // that.
  m_pContent->installEventFilter(this);

  m_wndView = new CPanHtmlView(m_pContent);
  m_wndView->setProperty("controlId", kViewId);
  m_wndHiddenView = new CPanHtmlView(m_pContent);
  m_wndHiddenView->setProperty("controlId", kHiddenViewId);
  m_wndHiddenView->hide();

  m_wndToolBar = new CNavigateToolBar(m_pContent);
  m_wndToolBar->setProperty("controlId", kToolBarId);
  m_wndToolBar->LoadToolBar(kToolBarId);
  m_wndToolBar->SetOwner(this);

  m_wndAddressCombo = new CPanAddressCombo(m_pContent);
  m_wndAddressCombo->setProperty("controlId", kAddressBoxId);
  m_wndAddressCombo->setEditable(true);
  m_wndAddressCombo->setInsertPolicy(QComboBox::NoInsert);
  m_wndAddressCombo->onDropDown = [this] { OnDropDownAddress(); };
  m_wndAddressCombo->onCloseUp = [this] { OnCloseUpAddress(); };
  library::WatchAddressBoxKeys(m_wndAddressCombo, this);
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(20);
  m_wndAddressCombo->setFont(font);

  AddCommand(32841, [this] { m_wndView->GoBack(); });
  AddCommand(32842, [this] { m_wndView->GoForward(); });
  AddCommand(32843, [this] { m_wndView->Stop(); });
  AddCommand(32844, [this] { m_wndView->Refresh(); });
  AddCommand(32845, [this] { m_wndView->Navigate(theApp.m_strPanHomeUrl); });
  AddUpdate(32845, [](platform::CmdUI& ui) { ui.Enable(!theApp.m_strPanHomeUrl.empty()); });
  AddCommand(32846, [] {});  // find has nothing to do here
  AddCommand(4040, [this] { OnMaximizePane(); });
  AdjustLayout();
}

CPlayFromPanPane::~CPlayFromPanPane() { KillAllTimers(); }

// The pane owns the host and the views borrow a plain pointer, so both are repointed as soon as
// the old host is gone. A null host is passed on as null.
void CPlayFromPanPane::SetHost(std::unique_ptr<BrowserHost> host) {
  m_pHost = std::move(host);
  for (CPanHtmlView* view : {m_wndView, m_wndHiddenView})
    if (view) view->SetHost(m_pHost.get());
}

// A fixed strip of 25 pixels is kept for the box. With a toolbar 40 high in a pane 500 high, the
// box starts at 40 and the views at 65 with a height of 435. In a pane lower than the two bars the
// views get height 0.
void CPlayFromPanPane::AdjustLayout() {
  if (!m_pContent || !m_wndAddressCombo) return;
  const QRect c = m_pContent->rect();
  const int h = m_wndToolBar->sizeHint().height();
  m_wndToolBar->setGeometry(c.left(), c.top(), c.width(), h);
  // The box's own height; its list drops below it.
  m_wndAddressCombo->setGeometry(c.left(), c.top() + h, c.width(), std::min(25, m_wndAddressCombo->sizeHint().height()));
  const QRect views(c.left(), c.top() + h + 25, c.width(), std::max(0, c.height() - h - 25));
  m_wndView->setGeometry(views);
  m_wndHiddenView->setGeometry(views);
}

void CPlayFromPanPane::resizeEvent(QResizeEvent* e) {
  QDockWidget::resizeEvent(e);
  AdjustLayout();
}

void CPlayFromPanPane::showEvent(QShowEvent* e) {
  QDockWidget::showEvent(e);
  if (m_wndView->LastAddress().empty()) m_wndView->OnInitialUpdate();
}

void CPlayFromPanPane::OnDropDownAddress() {
  CQuillmereApp& a = theApp;
  a.LoadKeyTable(a.m_strPanTable, "");
  // A copy, so the rows stay as loaded while records are deleted below.
  const std::vector<std::string> cells = a.m_arrPanRows;
  // Refilling would otherwise signal index and text changes. It also overwrites the edit text,
  // which is therefore saved and put back.
  m_wndAddressCombo->blockSignals(true);
  const QString typed = m_wndAddressCombo->currentText();
  m_wndAddressCombo->clear();
  // A record takes six cells, address first and title second. Twelve cells are two records, added
  // as row 1 and then row 0, since the store keeps the newest last.
  for (std::size_t r = cells.size() / 6; r-- > 0;)
    m_wndAddressCombo->addItem(QString::fromStdString(browser::EntryOfRecord(cells[r * 6], cells[r * 6 + 1])));
  m_wndAddressCombo->setEditText(typed);
  m_wndAddressCombo->blockSignals(false);
  // 600 cells delete nothing; 606 cells are 101 records, of which the first 50 go and 51 stay. The
  // list now open still shows them all.
  if (cells.size() > kMaxHistoryCells)
    for (std::size_t r = 0; r < 50 && r * 6 < cells.size(); ++r) a.DeleteKeyRecord(a.m_strPanTable, cells[r * 6]);
}

// The 500 ms let the picked entry reach the edit text before timer 300 reads it. Closing without a
// pick starts the timer too.
void CPlayFromPanPane::OnCloseUpAddress() { SetTimer(300, 500); }

// A list entry holds address and title, so the address is cut out first. An empty result opens
// nothing and leaves m_strLastNavigated as it was.
bool CPlayFromPanPane::OpenAddressFromBox() {
  m_strAddress = browser::AddressOfEntry(m_wndAddressCombo->currentText().toStdString());
  bool bad = false;
  const std::string address = browser::AddressToOpen(m_strAddress, &bad);
  if (bad) theApp.PostUserMessageCode(1, "输入的网址错误！", 5);
  if (address.empty()) return false;
  m_strAddress = address;
  m_wndView->Navigate(address);
  // Cleared so that timer 400 waits for this page and does not take an earlier page's finish for
  // it.
  m_wndView->m_bPageLoaded = 0;
  m_strLastNavigated = address;
  return true;
}

void CPlayFromPanPane::OnEnterAddress() {
  const std::string text = platform::TrimAscii(m_wndAddressCombo->currentText().toStdString());
  if (platform::Gb18030Length(text) < 10) return;
  // The opening comes first in the condition, so entering the same address again reloads it but
  // starts no second save.
  if (OpenAddressFromBox() && m_strAddress != m_strLastEntered) {
    m_strLastEntered = m_strAddress;
    SetTimer(400, 1000);
  }
  m_wndAddressCombo->setFocus();
}

void CPlayFromPanPane::OnTimer(int id) {
  CQuillmereApp& a = theApp;
  if (id == 300) {
    KillTimer(300);
    if (OpenAddressFromBox()) {
      SetTimer(400, 1000);
      m_wndAddressCombo->setFocus();
    }
  } else if (id == 400) {
    // Not loaded yet: the timer stays alive and looks again a second later.
    if (!m_wndView->m_bPageLoaded) return;
    KillTimer(400);
    m_wndView->m_bPageLoaded = 0;
    m_strLastNavigated = platform::TrimAscii(m_strLastNavigated);
    if (m_strLastNavigated.empty()) return;
    // Saved again: a revisited address moves to the end of the store.
    a.DeleteKeyRecord(a.m_strPanTable, m_strLastNavigated);
    // Stored under the address asked for in the box, even if the page led elsewhere, with the
    // title the view reported last.
    a.SaveKeyRecord(a.m_strPanTable, m_strLastNavigated, m_wndView->m_strTitle);
  }
}

void CPlayFromPanPane::OnMaximizePane() {
  const std::string command = "OrvelSoftMaxPanPane:";
  QObject* target = m_pCommandTarget ? m_pCommandTarget : static_cast<QObject*>(theApp.m_pMainWnd);
  platform::PostWindowMessage(target, WM_FRAME_COMMAND, command, command);
}

// The resize passes on to the base class; Enter is consumed, so the box does not handle it as
// well.
bool CPlayFromPanPane::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_pContent && e->type() == QEvent::Resize && m_wndAddressCombo) AdjustLayout();
  if (library::IsEnterInAddressBox(m_wndAddressCombo, watched, e)) {
    OnEnterAddress();
    return true;
  }
  return QDockWidget::eventFilter(watched, e);
}
