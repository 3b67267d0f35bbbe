/*
 * Builds small popup windows whose contents sit at fixed places or in a simple row. The search box
 * passes its edit's text changes to a handler that does nothing. One dialog also runs a timer:
 * OnInitDialog resets the count and starts it, and OnTimer counts its ticks until it stops it.
 */
#include "app/popups.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTextEdit>

#include "platform/icons.h"

CSearchDlg::CSearchDlg(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("CSearchDlg");
  m_editSearch = new QLineEdit(this);
  m_editSearch->setObjectName("m_editSearch");
  m_editSearch->setGeometry(0, 0, 200, 30);
  m_editSearch->setPlaceholderText("检索");
  resize(200, 30);
  connect(m_editSearch, &QLineEdit::textChanged, this, [this] { OnChangeSearchEdit(); });
}

CMessageDlg::CMessageDlg(QWidget* parent) : QDialog(parent) {
  m_richText = new QTextEdit(this);
  m_richText->setGeometry(12, 8, 196, 30);
  resize(225, 55);
}

void CMessageDlg::OnSize(int, int cy) {
  if (m_richText) m_richText->setGeometry(0, 0, 300, cy);
}

CMyPopupDlg::CMyPopupDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {}

bool CMyPopupDlg::OnInitDialog() {
  m_nTicks = 0;
  SetTimer(100, 100);
  return true;
}

void CMyPopupDlg::OnTimer(int id) {
  if (id != 100) return;
  // The test comes before the increment: ticks one to four see 0 to 3 and let the timer run, the
  // fifth sees 4 and stops it, which leaves m_nTicks at 5.
  if (m_nTicks > 3) KillTimer(100);
  ++m_nTicks;
}

CMySucessAlertDlg::CMySucessAlertDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {}

CMyPopDict::CMyPopDict(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(7, 0, 0, 0);
  auto* icon = new QLabel(this);
  icon->setPixmap(platform::ResourceIcon(454).pixmap(20, 20));
  auto* text = new QLabel("Sorry!\nNO Data!", this);
  h->addWidget(icon);
  h->addWidget(text);
  resize(108, 36);
}
