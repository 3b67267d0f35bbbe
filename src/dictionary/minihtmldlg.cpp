/*
 * Builds and lays out the popup: a strip of five buttons above a web view. The owner constructs
 * the dialog and then calls Create, which makes the children, connects the clicks and has
 * OnInitDialog dress the buttons. Clicks on the word buttons leave a text in theApp's mailbox, and
 * the exit button hides the window.
 */
#include "dictionary/minihtmldlg.h"

#include <QResizeEvent>
#include <algorithm>
#include <cstdint>

#include "controls/btnst.h"
#include "core/quillmere.h"
#include "dictionary/lookup.h"

namespace {

struct ButtonSpec {
  int id;
  unsigned icon;
  const char* tip;
  int x;
};
// The position in this table is also the index into m_buttons, and Create connects clicks by that
// index, so reordering the rows means reordering the connects.
constexpr ButtonSpec kButtons[] = {{CMiniHtmlDlg::IDC_PREVIOUS, 500, "上一个生词", 0},
                                   {CMiniHtmlDlg::IDC_NEXT, 499, "下一个生词", 25},
                                   {CMiniHtmlDlg::IDC_SAVE, 501, "将单词保存到生词库", 60},
                                   {CMiniHtmlDlg::IDC_DELETE, 497, "将单词从生词库中删除", 85},
                                   {CMiniHtmlDlg::IDC_EXIT, 498, "退出", 470}};

}  // namespace

CMiniHtmlDlg::CMiniHtmlDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("CMiniHtmlDlg");
  // Shown beside the pointer without taking the keyboard from the reader; its tooltips show
  // although it is never the active window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setFocusPolicy(Qt::NoFocus);
}

CMiniHtmlDlg::~CMiniHtmlDlg() = default;

bool CMiniHtmlDlg::Create() {
  // The browser pointer doubles as the mark that Create has run; a second call would otherwise
  // build a second set of children. Qt deletes the children with their parent.
  if (m_wndBrowser) return true;
  m_wndBrowser = new CExplorer1(this);
  m_wndBrowser->setProperty("controlId", 1001);
  m_wndButtonRow = new QWidget(this);
  m_wndButtonRow->setObjectName("MiniHtmlButtonRow");
  m_wndButtonRow->setBackgroundRole(QPalette::Button);
  m_wndButtonRow->setAutoFillBackground(true);
  for (int i = 0; i < 5; ++i) {
    m_buttons[i] = new CButtonST(m_wndButtonRow);
    m_buttons[i]->setProperty("controlId", kButtons[i].id);
    m_buttons[i]->setFocusPolicy(Qt::NoFocus);
  }
  connect(m_buttons[0], &QAbstractButton::clicked, this, [this] { OnPreviousWord(); });
  connect(m_buttons[1], &QAbstractButton::clicked, this, [this] { OnNextWord(); });
  connect(m_buttons[2], &QAbstractButton::clicked, this, [this] { OnSaveWord(); });
  connect(m_buttons[3], &QAbstractButton::clicked, this, [this] { OnDeleteWord(); });
  connect(m_buttons[4], &QAbstractButton::clicked, this, [this] { OnExit(); });
  // This has to follow the loop above, since OnInitDialog uses the button pointers without testing
  // them.
  OnInitDialog();
  // Qt holds back the resize event of a hidden window until just before it is shown, and
  // resizeEvent then places the children.
  resize(500, 350);
  hide();
  return true;
}

void CMiniHtmlDlg::OnInitDialog() {
  // The background of the pointer-inside state moves by the text views' background colour
  // read as a signed offset; the button ignores an offset out of range.
  const int offset = static_cast<std::int16_t>(theApp.m_crBack & 0xFFFF);
  // For a white background, 0xFFFFFF, the low 16 bits are 0xFFFF and the offset is -1.
  for (int i = 0; i < 5; ++i) {
    m_buttons[i]->SetIcon(kButtons[i].icon, kButtons[i].icon);
    m_buttons[i]->OffsetColor(0, offset);
    m_buttons[i]->SetTooltipText(kButtons[i].tip);
  }
}

CButtonST* CMiniHtmlDlg::Button(int id) const {
  // Before Create even a known id yields null, as the array is still empty.
  for (int i = 0; i < 5; ++i)
    if (kButtons[i].id == id) return m_buttons[i];
  return nullptr;
}

void CMiniHtmlDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // The row reaches down to the browser: no line of the window is left unpainted.
  if (m_wndButtonRow) m_wndButtonRow->setGeometry(0, 0, e->size().width(), 25);
  for (int i = 0; i < 5; ++i)
    if (m_buttons[i]) m_buttons[i]->setGeometry(kButtons[i].x, 0, 24, 24);
  // At 500 by 350 the browser gets 500 by 325; a window lower than 25 gives it height zero, not a
  // negative one. The buttons keep their fixed x positions at any width.
  if (m_wndBrowser) m_wndBrowser->setGeometry(0, 25, e->size().width(), std::max(0, e->size().height() - 25));
}

void CMiniHtmlDlg::ShowNotFound(const std::string& word) {
  if (m_wndBrowser) m_wndBrowser->setHtml(QString::fromStdString(dict::NotFoundPage(word)));
}

// The mailbox holds one text, so a second click before it is read replaces the first.
void CMiniHtmlDlg::OnPreviousWord() { theApp.m_strWordMailbox = "OnBnClickedButtonPreword:"; }
void CMiniHtmlDlg::OnNextWord() { theApp.m_strWordMailbox = "OnBnClickedButtonNextword:"; }
void CMiniHtmlDlg::OnSaveWord() { theApp.m_strWordMailbox = "OnBnClickedButtonSaveword:"; }
void CMiniHtmlDlg::OnDeleteWord() { theApp.m_strWordMailbox = "OnBnClickedButtonDelword:"; }
// Hiding keeps the browser and buttons, so the window can be shown again without another Create.
void CMiniHtmlDlg::OnExit() { hide(); }
