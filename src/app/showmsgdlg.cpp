/*
 * Shows one line of text on a coloured strip that the application object makes once and keeps
 * hidden until a message comes. CreateMessageStrip must run first, since ShowMessageStrip returns
 * without a strip. ShowMessageStrip picks the colours by kind, and ShowMessage restyles the text
 * box before it fills it.
 */
#include "app/showmsgdlg.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QTextEdit>
#include <QToolButton>

#include "controls/colorref.h"
#include "core/quillmere.h"
#include "platform/icons.h"

CShowMsgDlg::CShowMsgDlg(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("CShowMsgDlg");
  m_richText = new QTextEdit(this);
  m_richText->setReadOnly(true);
  m_richText->setFrameShape(QFrame::NoFrame);
  m_editFocus = new QLineEdit(this);
  m_editFocus->setGeometry(0, 0, 1, 1);
  m_btnClose = new QToolButton(this);
  m_btnClose->setIcon(platform::ResourceIcon(447));
  m_btnClose->setToolTip("关闭消息框。");
  m_btnClose->setAutoRaise(true);
  connect(m_btnClose, &QToolButton::clicked, this, &QWidget::hide);
  resize(500, 50);
}

void CShowMsgDlg::resizeEvent(QResizeEvent* e) {
  int cx = e->size().width(), cy = e->size().height();
  // The button is a square as high as the strip and the text takes the rest: at 500 by 50 the text
  // starts at 50 and is 450 wide.
  m_richText->setGeometry(cy, 0, cx - cy, cy);
  m_btnClose->setGeometry(0, 0, cy, cy);
  QDialog::resizeEvent(e);
}

void CShowMsgDlg::ShowMessage(const std::string& text, COLORREF background, COLORREF textColor) {
  QPalette p = m_richText->palette();
  p.setColor(QPalette::Base, controls::ToQColor(background));
  m_richText->setPalette(p);
  QFont f = m_richText->font();
  f.setBold(true);
  f.setPointSize(18);
  m_richText->setFont(f);
  // Set before the text, because setPlainText inserts with the current character format.
  m_richText->setTextColor(controls::ToQColor(textColor));
  m_richText->setReadOnly(true);
  m_richText->setPlainText(QString::fromStdString(text));
  m_editFocus->setGeometry(0, 0, 1, 1);
  m_editFocus->setFocus();
}

std::string CShowMsgDlg::Text() const { return m_richText->toPlainText().toStdString(); }

void CQuillmereApp::CreateMessageStrip() {
  // The flag says the strip is there, also for a frame made again on the one already made.
  m_strMsgStripCreated = "true";
  if (m_pMsgStrip) return;
  auto* strip = new CShowMsgDlg(nullptr);
  strip->setGeometry(0, 0, 500, 50);
  strip->hide();
  m_pMsgStrip = strip;
}

void CQuillmereApp::ShowMessageStrip(const std::string& text, const std::string& kind) {
  auto* strip = qobject_cast<CShowMsgDlg*>(m_pMsgStrip);
  if (!strip) return;
  // COLORREF holds blue, green, red from the high byte down: 0x0000FF is red, 0x00A5FF orange, and
  // other kinds get the green 0x578B2E.
  COLORREF back = kind == "error" ? 0x0000FF : kind == "warning" ? 0x00A5FF : 0x578B2E;
  strip->ShowMessage("  " + text, back, 0xFFFFFF);
  strip->show();
}
