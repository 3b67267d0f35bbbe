/*
 * Builds a tabbed tool strip from a RibbonDefinition and turns clicks into command numbers. Build
 * copies the definition and works down from categories to panels to elements; the Make functions
 * create the widgets, and Register files them by id in slots_. Commands leave through
 * commandTriggered, while enabled and checked states come back through UpdateCommandUI, which asks
 * a CommandRouter. Tabs in tabs_ and pages in body_ share one index, so a switch has to move both.
 * Colour buttons keep pointers into definition_, which therefore has to stay unchanged until the
 * next Build.
 */
#include "platform/ribbon.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHoverEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

#include "platform/command.h"
#include "platform/icons.h"

namespace platform {
namespace {

using Kind = RibbonElement::Kind;

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kSmallHeight = 22;
constexpr int kLargeHeight = 58;  // large elements: picture over caption
constexpr int kArrowWidth = 12;   // the menu arrow beside a large element's caption
constexpr int kRowsPerColumn = 3;
constexpr int kColorCell = 22;  // colour cells of the colour buttons' menus

// Reads the bytes as UTF-8, so captions in any script survive the conversion.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The colours the colour buttons offer: theme colours over standard ones.
const char* const kColorCells[] = {
    "#ffffff", "#000000", "#eeece1", "#1f497d", "#4f81bd", "#c0504d", "#9bbb59", "#8064a2", "#4bacc6", "#f79646",
    "#f2f2f2", "#7f7f7f", "#ddd9c3", "#c6d9f0", "#dbe5f1", "#f2dcdb", "#ebf1dd", "#e5e0ec", "#dbeef3", "#fdeada",
    "#d8d8d8", "#595959", "#c4bd97", "#8db3e2", "#b8cce4", "#e5b9b7", "#d7e3bc", "#ccc1d9", "#b7dde8", "#fbd5b5",
    "#bfbfbf", "#3f3f3f", "#938953", "#548dd4", "#95b3d7", "#d99694", "#c3d69b", "#b2a2c7", "#92cddc", "#fac08f",
    "#c00000", "#ff0000", "#ffc000", "#ffff00", "#92d050", "#00b050", "#00b0f0", "#0070c0", "#002060", "#7030a0",
};

// The grid only reports a colour through the callback it was given. Closing the surrounding menu
// and storing the colour are left to that callback, which each cell holds as its own copy.
class ColorGrid : public QWidget {
 public:
  ColorGrid(std::function<void(QColor)> chosen, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(2);
    int i = 0;
    for (const char* c : kColorCells) {
      auto* cell = new QToolButton(this);
      cell->setFixedSize(kColorCell, kColorCell);
      cell->setAutoRaise(false);
      cell->setStyleSheet(QString("QToolButton{background:%1;border:1px solid #a0a0a0;}"
                                  "QToolButton:hover{border:2px solid #e3a21a;}")
                              .arg(c));
      cell->setToolTip(c);
      QColor color(c);
      connect(cell, &QToolButton::clicked, this, [chosen, color] { chosen(color); });
      // Ten cells to a row, so the order of kColorCells is the layout: entry 10 (#f2f2f2) lands in
      // row 1, column 0, and entry 40 (#c00000) starts the last row.
      grid->addWidget(cell, i / 10, i % 10);
      ++i;
    }
  }
};

}  // namespace

RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent) {
  InitResources();
  setObjectName("RibbonBar");
  setAttribute(Qt::WA_StyledBackground);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  auto* tabRow = new QWidget(this);
  tabRow->setObjectName("RibbonTabRow");
  tabRow->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(tabRow);
  row->setContentsMargins(4, 3, 4, 0);
  row->setSpacing(6);
  appButton_ = new QToolButton(tabRow);
  appButton_->setObjectName("RibbonAppButton");
  appButton_->setPopupMode(QToolButton::InstantPopup);
  appButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  appButton_->setIconSize(QSize(20, 20));
  appButton_->setFixedSize(46, 26);
  // Empty until Build, which puts a filled menu in its place and deletes this one.
  appMenu_ = new QMenu(appButton_);
  appButton_->setMenu(appMenu_);
  row->addWidget(appButton_, 0, Qt::AlignBottom);
  tabs_ = new QTabBar(tabRow);
  tabs_->setObjectName("RibbonTabs");
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(tabs_, 0, Qt::AlignBottom);
  row->addStretch(1);
  v->addWidget(tabRow);

  body_ = new QStackedWidget(this);
  body_->setObjectName("RibbonBody");
  body_->setAttribute(Qt::WA_StyledBackground);
  // Has to hold a full column: three rows of 22, two gaps of 1 and a top margin of 1 make 69. Page
  // and panel margins add 8, which leaves 21 for the panel caption and the body's borders. A
  // change to kSmallHeight or kRowsPerColumn needs a matching change here.
  body_->setFixedHeight(98);
  v->addWidget(body_);

  // The page is switched before the signal goes out, so a listener already finds the new tab's
  // elements on show. Code that blocks the signals of tabs_ bypasses this handler and has to move
  // body_ itself.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index < body_->count()) body_->setCurrentIndex(index);
    emit activeCategoryChanged(index);
  });
  // A tab's elements show their states from the moment the tab is shown.
  connect(body_, &QStackedWidget::currentChanged, this, [this] {
    if (router_) UpdateCommandUI(*router_);
  });
  // Gives the ribbon the default look at once; a later SetColors replaces the whole sheet.
  SetColors(RibbonColors{});
}

RibbonBar::~RibbonBar() = default;

// A failed load is logged and returns before Build, so whatever the ribbon held until then stays.
// On success Build makes its own copy, and the loaded definition may go when this function ends.
bool RibbonBar::LoadFromResource(const QString& path) {
  std::string error;
  auto def = LoadRibbonDefinition(path, &error);
  if (!def) {
    qWarning("ribbon definition %s: %s", qPrintable(path), error.c_str());
    return false;
  }
  Build(*def);
  return true;
}

// Id 0 stands for no command: such a widget is not filed, so it gets no state from the router and
// cannot be found by number. Several widgets may share an id, since slots_ is a multimap.
void RibbonBar::Register(unsigned id, QWidget* w) {
  if (id != 0) slots_.insert({id, w});
}

// Reads the tooltip switches from definition_, so that has to be assigned before any widget is
// made. The caption serves when there is no tooltip text. Texts are escaped because the tip is
// rich text, where a caption's ampersand or angle bracket would otherwise be taken as markup.
void RibbonBar::ApplyTooltip(QWidget* w, const RibbonElement& e) const {
  if (!definition_.tooltips) return;
  QString title = Q(e.tooltip.empty() ? e.caption : e.tooltip);
  if (title.isEmpty()) return;
  QString tip = "<b>" + title.toHtmlEscaped() + "</b>";
  if (definition_.tooltipDescriptions && !e.description.empty())
    tip += "<br/><span style='white-space:nowrap'>" + Q(e.description).toHtmlEscaped() + "</span>";
  w->setToolTip(tip);
}

// Calls itself for items that have items of their own. A submenu is a child of the menu above it,
// so deleting the outermost menu frees the whole tree. An item with a submenu sends no command;
// its id is not used.
QMenu* RibbonBar::MakeMenu(const std::vector<RibbonElement>& items, QWidget* parent) {
  auto* menu = new QMenu(parent);
  QActionGroup* group = nullptr;
  for (const RibbonElement& it : items) {
    if (it.kind == Kind::Separator) {
      menu->addSeparator();
      continue;
    }
    if (!it.items.empty()) {
      QMenu* sub = MakeMenu(it.items, menu);
      sub->setTitle(Q(it.caption));
      sub->setIcon(ResourceIcon(it.image));
      menu->addMenu(sub);
      continue;
    }
    QAction* a = menu->addAction(ResourceIcon(it.image), Q(it.caption));
    a->setData(it.id);
    if (it.radio) {
      // One group per menu, made at the first radio item. Separators do not start a new group, so
      // checking one radio item unchecks any other in the same menu, but none in a submenu.
      if (!group) group = new QActionGroup(menu);
      a->setCheckable(true);
      group->addAction(a);
    }
    if (!it.description.empty()) a->setToolTip(Q(it.description));
    unsigned id = it.id;
    connect(a, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
  }
  // router_ is read when the menu opens, not when it is built, so a router set after Build still
  // counts. Each submenu has this connection too and is updated as it opens.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    if (router_) router_->UpdateMenu(menu);
  });
  return menu;
}

// Returns a box around the button, without a parent until the panel's layout adopts it. What goes
// into slots_ is the inner button, so that lookups and state changes reach the widget carrying the
// caption. An element with a menu but no command of its own is not registered.
QWidget* RibbonBar::MakeLarge(const RibbonElement& e) {
  auto* button = new QToolButton;
  button->setProperty("ribbon", "large");
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIconSize(QSize(kLargeIcon, kLargeIcon));
  button->setIcon(ResourceIcon(e.image));
  button->setText(Q(e.caption));
  button->setAutoRaise(true);
  button->setMinimumWidth(46);
  button->setFocusPolicy(Qt::NoFocus);
  ApplyTooltip(button, e);
  unsigned id = e.id;
  // Every large element is the same height, its picture at the top and its caption below;
  // a menu opens from an arrow of its own beside the caption (the panel has no room for a
  // row under it, and an arrow squeezed into the caption's row is drawn over the caption).
  auto* box = new QWidget;
  box->setProperty("ribbon", "largebox");
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  button->setFixedHeight(kLargeHeight);
  h->addWidget(button);
  if (!e.HasMenu()) {
    connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
    Register(id, button);
    return box;
  }
  // The button owns the menu and the arrow merely shows it, since setMenu takes no ownership. Both
  // buttons sit in the same box and go together.
  QMenu* menu = MakeMenu(e.items, button);
  auto* arrow = new QToolButton(box);
  arrow->setProperty("ribbon", "splitarrow");
  arrow->setArrowType(Qt::DownArrow);
  arrow->setAutoRaise(true);
  // As high as the caption's row, at the button's foot.
  arrow->setFixedSize(kArrowWidth, std::min(kLargeHeight, button->fontMetrics().height() + 6));
  arrow->setFocusPolicy(Qt::NoFocus);
  arrow->setPopupMode(QToolButton::InstantPopup);
  arrow->setMenu(menu);
  ApplyTooltip(arrow, e);
  h->addWidget(arrow, 0, Qt::AlignBottom);
  if (e.IsSplit()) {
    // Changed while the button is still outside the ribbon. Style sheet rules that test a property
    // are matched when the widget is polished, so a change made later would not show without
    // polishing it again.
    button->setProperty("ribbon", "splittop");
    connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
    Register(id, button);
  } else {
    // Without a command of its own the whole element is a menu opener: a click on the picture or
    // caption opens the menu from the arrow.
    connect(button, &QToolButton::clicked, arrow, &QToolButton::showMenu);
  }
  return box;
}

// Paints the colour as a strip along the foot of the 16 pixel picture. An element without a usable
// picture gets a transparent one, because a painter cannot draw on a null pixmap.
QIcon RibbonBar::ColorIcon(const RibbonElement& e, const QColor& c) const {
  QPixmap pm = ResourceIcon(e.image).pixmap(kSmallIcon, kSmallIcon);
  if (pm.isNull()) {
    pm = QPixmap(kSmallIcon, kSmallIcon);
    pm.fill(Qt::transparent);
  }
  QPainter p(&pm);
  p.fillRect(QRect(1, kSmallIcon - 4, kSmallIcon - 2, 4), c);
  p.setPen(QColor("#707070"));
  // A one pixel pen draws an outline one pixel wider and higher than its rectangle. The 13 by 3
  // given here thus covers 14 by 4 pixels, exactly the edge of the strip filled above.
  p.drawRect(QRect(1, kSmallIcon - 4, kSmallIcon - 3, 3));
  return QIcon(pm);
}

QWidget* RibbonBar::MakeColorButton(const RibbonElement& e, bool iconOnly) {
  auto* button = new QToolButton;
  button->setProperty("ribbon", "small");
  button->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  button->setText(Q(e.caption));
  button->setAutoRaise(true);
  button->setFixedHeight(kSmallHeight);
  button->setFocusPolicy(Qt::NoFocus);
  button->setPopupMode(QToolButton::MenuButtonPopup);
  QColor initial(e.color.empty() ? "#000000" : Q(e.color));
  unsigned id = e.id;
  colors_[id] = initial;
  // Points at the element inside definition_, not at a copy, so that SetElementColor can redraw
  // from the original picture. Buttons that share an id share one colour, and the last one built
  // supplies the picture.
  colorElements_[id] = &e;
  button->setIcon(ColorIcon(e, initial));
  auto* menu = new QMenu(button);
  auto* grid = new QWidgetAction(menu);
  // The menu has to be closed by hand, since a click on a widget inside a QWidgetAction does not
  // close it. The colour is stored before the command goes out, so a handler that calls
  // ElementColor gets the new one.
  auto choose = [this, id, menu](QColor c) {
    menu->close();
    SetElementColor(id, c);
    emit commandTriggered(id);
  };
  grid->setDefaultWidget(new ColorGrid(choose, menu));
  menu->addAction(grid);
  menu->addSeparator();
  QAction* more = menu->addAction("更多颜色...");
  connect(more, &QAction::triggered, this, [this, id, button] {
    QColor c = QColorDialog::getColor(ElementColor(id), button->window(), "更多颜色");
    // Cancelling the dialog yields an invalid colour: the old one stays and no command is sent.
    if (!c.isValid()) return;
    SetElementColor(id, c);
    emit commandTriggered(id);
  });
  button->setMenu(menu);
  ApplyTooltip(button, e);
  // A click on the button's face sends the command again with the colour last chosen, without
  // opening the menu.
  connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
  Register(id, button);
  return button;
}

// Makes one row-high widget according to the element's kind; kinds without a case of their own
// become tool buttons. iconOnly is set for members of a group and hides the captions of tool and
// colour buttons, while the other kinds ignore it.
QWidget* RibbonBar::MakeSmall(const RibbonElement& e, bool iconOnly) {
  unsigned id = e.id;
  switch (e.kind) {
    case Kind::CheckBox: {
      auto* box = new QCheckBox(Q(e.caption));
      box->setProperty("ribbon", "check");
      box->setFixedHeight(kSmallHeight);
      box->setFocusPolicy(Qt::NoFocus);
      ApplyTooltip(box, e);
      connect(box, &QCheckBox::clicked, this, [this, id] { emit commandTriggered(id); });
      Register(id, box);
      return box;
    }
    case Kind::FontBox: {
      auto* box = new QFontComboBox;
      box->setProperty("ribbon", "box");
      box->setFixedWidth((e.width > 0 ? e.width : 50) + 44);
      box->setFixedHeight(kSmallHeight);
      box->view()->setMinimumWidth(240);
      if (!e.text.empty()) {
        box->setCurrentFont(QFont(Q(e.text)));
        // Comes after the font has been set, because choosing a font rewrites the edit text. The
        // box then shows the name as the definition gives it.
        box->setEditText(Q(e.text));
      }
      ApplyTooltip(box, e);
      // activated is sent for a user's choice only, so setting the font from code does not trigger
      // the command.
      connect(box, qOverload<int>(&QComboBox::activated), this, [this, id] { emit commandTriggered(id); });
      Register(id, box);
      return box;
    }
    case Kind::ComboBox: {
      auto* box = new QComboBox;
      box->setProperty("ribbon", "box");
      box->setEditable(true);
      box->setFixedWidth((e.width > 0 ? e.width : 50) + 10);
      box->setFixedHeight(kSmallHeight);
      for (const std::string& o : e.options) box->addItem(Q(o));
      // Has to follow the items: the first one added to an empty combo box becomes current and
      // would put its own text in the field.
      box->setEditText(Q(e.text));
      ApplyTooltip(box, e);
      connect(box, qOverload<int>(&QComboBox::activated), this, [this, id] { emit commandTriggered(id); });
      connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this, id] { emit commandTriggered(id); });
      Register(id, box);
      return box;
    }
    case Kind::EditBox: {
      auto* w = new QWidget;
      auto* h = new QHBoxLayout(w);
      h->setContentsMargins(2, 0, 0, 0);
      h->setSpacing(4);
      auto* label = new QLabel(Q(e.caption), w);
      label->setProperty("ribbon", "label");
      auto* edit = new QLineEdit(Q(e.text), w);
      edit->setProperty("ribbon", "box");
      edit->setFixedWidth(e.width > 0 ? e.width : 50);
      edit->setFixedHeight(kSmallHeight - 2);
      h->addWidget(label);
      h->addWidget(edit);
      h->addStretch(1);
      ApplyTooltip(w, e);
      connect(edit, &QLineEdit::returnPressed, this, [this, id] { emit commandTriggered(id); });
      // The field is registered, not the row around it, because ElementText and SetElementText
      // look for a QLineEdit. The router's enabled state therefore reaches the field but not its
      // label.
      Register(id, edit);
      return w;
    }
    case Kind::ColorButton:
      return MakeColorButton(e, iconOnly);
    default:
      break;
  }
  auto* button = new QToolButton;
  button->setProperty("ribbon", "small");
  button->setToolButtonStyle(iconOnly || e.caption.empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(kSmallIcon, kSmallIcon));
  button->setIcon(ResourceIcon(e.image));
  // Set even when only the picture shows, so ElementText can still return the caption.
  button->setText(Q(e.caption));
  button->setAutoRaise(true);
  button->setFixedHeight(kSmallHeight);
  // With neither caption nor picture the button would have no sensible width of its own, so it
  // becomes a 22 by 22 square.
  if (e.caption.empty() && e.image.empty()) button->setFixedWidth(kSmallHeight);
  button->setFocusPolicy(Qt::NoFocus);
  ApplyTooltip(button, e);
  if (e.HasMenu()) {
    button->setMenu(MakeMenu(e.items, button));
    // A split button sends its command from the face and opens the menu from its arrow. With
    // InstantPopup the press opens the menu and no click follows.
    button->setPopupMode(e.IsSplit() ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
  }
  connect(button, &QToolButton::clicked, this, [this, id] {
    if (id) emit commandTriggered(id);
  });
  Register(id, button);
  return button;
}

// Fills the panel from left to right. Small elements stack in columns of three; a large element or
// a separator ends the current column and stands alone. Four small elements in a row thus give a
// full column and a second one holding a single row.
QWidget* RibbonBar::MakePanel(const RibbonPanel& panel) {
  auto* frame = new QFrame;
  frame->setObjectName("RibbonPanel");
  frame->setAttribute(Qt::WA_StyledBackground);
  auto* v = new QVBoxLayout(frame);
  v->setContentsMargins(4, 3, 4, 1);
  v->setSpacing(0);
  auto* content = new QHBoxLayout;
  content->setSpacing(2);
  v->addLayout(content, 1);
  auto* caption = new QLabel(Q(panel.name), frame);
  caption->setObjectName("RibbonPanelCaption");
  caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  v->addWidget(caption);

  QVBoxLayout* column = nullptr;
  int rows = 0;
  // The stretch pushes the rows of a short column to the top. Calling it with no column open
  // changes nothing, so callers need not check.
  auto closeColumn = [&] {
    if (column) column->addStretch(1);
    column = nullptr;
    rows = 0;
  };
  for (const RibbonElement& e : panel.elements) {
    if (e.kind == Kind::Separator) {
      closeColumn();
      auto* line = new QFrame(frame);
      line->setObjectName("RibbonSeparator");
      line->setFrameShape(QFrame::VLine);
      line->setFixedWidth(3);
      content->addWidget(line);
      continue;
    }
    if (e.large) {
      closeColumn();
      content->addWidget(MakeLarge(e), 0, Qt::AlignTop);
      continue;
    }
    if (!column) {
      column = new QVBoxLayout;
      column->setSpacing(1);
      column->setContentsMargins(0, 1, 0, 0);
      content->addLayout(column);
    }
    // A group takes one row of the column however many members it has; they sit side by side and
    // show pictures only.
    if (e.kind == Kind::Group) {
      auto* h = new QHBoxLayout;
      h->setSpacing(1);
      for (const RibbonElement& m : e.items) h->addWidget(MakeSmall(m, true));
      h->addStretch(1);
      column->addLayout(h);
    } else {
      column->addWidget(MakeSmall(e, false), 0, Qt::AlignLeft);
    }
    if (++rows == kRowsPerColumn) closeColumn();
  }
  closeColumn();
  return frame;
}

// Replaces the whole ribbon and selects the first tab. It sends no activeCategoryChanged, because
// tabs_ is blocked both while it is emptied and while it is filled; an owner that needs to know
// the tab has to ask.
void RibbonBar::Build(const RibbonDefinition& definition) {
  // Forget the old ribbon first: the slots point into the old definition.
  slots_.clear();
  pageOf_.clear();
  colors_.clear();
  colorElements_.clear();
  // Runs after the maps are emptied: taking pages out makes body_ report a new current page, which
  // can start UpdateCommandUI. With slots_ still filled, that would reach widgets already deleted.
  while (body_->count() > 0) {
    QWidget* w = body_->widget(0);
    body_->removeWidget(w);
    delete w;
  }
  {
    QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
  }
  // Assigned before anything is built, and the loops below walk this copy rather than the
  // argument. The pointers in colorElements_ would otherwise dangle once the caller's definition
  // is gone.
  definition_ = definition;

  appButton_->setIcon(ResourceIcon(definition_.applicationButton.image));
  appButton_->setToolTip(Q(definition_.applicationButton.tooltip.empty() ? definition_.applicationButton.caption
                                                                          : definition_.applicationButton.tooltip));
  // The old menu is deleted only after the button has the new one, so the button does not refer to
  // a deleted menu in between.
  QMenu* old = appMenu_;
  appMenu_ = MakeMenu(definition_.applicationButton.items, appButton_);
  appButton_->setMenu(appMenu_);
  delete old;

  QSignalBlocker block(tabs_);
  for (const RibbonCategory& cat : definition_.categories) {
    auto* page = new QWidget;
    page->setObjectName("RibbonPage");
    auto* h = new QHBoxLayout(page);
    h->setContentsMargins(3, 2, 3, 2);
    h->setSpacing(0);
    for (const RibbonPanel& panel : cat.panels) h->addWidget(MakePanel(panel));
    h->addStretch(1);
    // The first page added becomes current, and body_ is not blocked, so with a router set
    // UpdateCommandUI runs here already. pageOf_ is still empty then, and the elements built so
    // far all count as on show.
    body_->addWidget(page);
    tabs_->addTab(Q(cat.name));
  }
  if (tabs_->count() > 0) {
    tabs_->setCurrentIndex(0);
    body_->setCurrentIndex(0);
  }
  // Which tab each element lies on.
  for (auto& [id, widget] : slots_)
    for (QWidget* w = widget; w && w != this; w = w->parentWidget())
      if (w->parentWidget() == body_) {
        // The climb from the element through its box and panel stops at the widget directly below
        // body_, which is the page. It works only once the pages have been added, as their parent
        // is set by addWidget.
        pageOf_[widget] = body_->indexOf(w);
        break;
      }
}

void RibbonBar::UpdateCommandUI(CommandRouter& router) {
  // The elements of the tab on show, and those outside the tabs; another tab's elements are
  // brought up to date when it is shown.
  const int shown = body_->currentIndex();
  // Ids in slots_ are sorted and never 0, so the first element always asks the router. Neighbours
  // with the same id reuse the answer: widgets with ids 5, 5 and 9 on the shown tab cost two
  // calls.
  unsigned last = 0;
  CmdUI ui;
  for (auto& [id, widget] : slots_) {
    if (auto page = pageOf_.find(widget); page != pageOf_.end() && page->second != shown) continue;
    if (id != last) {
      ui = router.Update(id);
      last = id;
    }
    if (widget->isEnabled() != ui.enabled) widget->setEnabled(ui.enabled);
    // The enabled state is applied even to a command nobody handles; the check mark is left as it
    // was.
    if (!ui.handled) continue;
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
      // Setting the mark from code sends toggled but not clicked, so no command comes back from
      // here.
      box->setChecked(ui.check != 0);
    } else if (auto* b = qobject_cast<QToolButton*>(widget)) {
      // A tool button becomes checkable the first time its command reports a check, and stays so.
      // Plain push buttons thus do not latch when clicked, while a toggle can still be shown
      // unchecked later.
      if (ui.check && !b->isCheckable()) b->setCheckable(true);
      if (b->isCheckable()) b->setChecked(ui.check != 0);
    }
  }
}

int RibbonBar::GetCategoryCount() const { return tabs_->count(); }

// An index of -1, which GetActiveCategory returns when there are no tabs, gives an empty name.
std::string RibbonBar::GetCategoryName(int index) const {
  if (index < 0 || index >= static_cast<int>(definition_.categories.size())) return {};
  return definition_.categories[index].name;
}

int RibbonBar::GetActiveCategory() const { return tabs_->currentIndex(); }

std::string RibbonBar::GetActiveCategoryName() const { return GetCategoryName(GetActiveCategory()); }

// An index outside the tabs is ignored. Even with notify true, selecting the tab that is already
// current sends no signal, since QTabBar reports changes only.
void RibbonBar::SetActiveCategory(int index, bool notify) {
  if (index < 0 || index >= tabs_->count()) return;
  if (notify) {
    tabs_->setCurrentIndex(index);
  } else {
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(index);
    // The tab the owner refused is where the pointer rests after the click: its hover look,
    // a box like the chosen tab's, read as that tab being chosen. It looks like any other
    // tab until the pointer moves again.
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
    // Blocking signals does not hold back events, so this reaches the tab bar. sendEvent returns
    // after delivery, which lets the event live on the stack.
    QCoreApplication::sendEvent(tabs_, &leave);
  }
  // With the signals blocked the handler set up in the constructor does not run, so the page has
  // to be switched here or the old one would stay under the new tab.
  body_->setCurrentIndex(index);
}

// A hidden tab keeps its index and its page, so tabs, pages and categories stay aligned. Hiding
// the current tab makes QTabBar select another, which sends activeCategoryChanged.
void RibbonBar::ShowCategory(int index, bool show) {
  if (index < 0 || index >= tabs_->count()) return;
  tabs_->setTabVisible(index, show);
}

bool RibbonBar::IsCategoryVisible(int index) const {
  return index >= 0 && index < tabs_->count() && tabs_->isTabVisible(index);
}

void RibbonBar::ShowElements(bool show) { body_->setVisible(show); }

// Asks whether the body was hidden on purpose. isVisible would also be false while the window
// itself is not yet shown.
bool RibbonBar::ElementsShown() const { return !body_->isHidden(); }

QWidget* RibbonBar::ElementWidget(unsigned id) const {
  auto [it, end] = slots_.equal_range(id);  // equal keys keep their order of building
  return it == end ? nullptr : it->second;
}

std::vector<QWidget*> RibbonBar::ElementWidgets(unsigned id) const {
  std::vector<QWidget*> out;
  for (auto [it, end] = slots_.equal_range(id); it != end; ++it) out.push_back(it->second);
  return out;
}

// An unknown id gives a null widget, which every cast passes on as null, so the result is empty.
// The font box is covered by the combo box cast, and check boxes by the button cast.
std::string RibbonBar::ElementText(unsigned id) const {
  QWidget* w = ElementWidget(id);
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  return {};
}

// Changes every widget with that id. No command is sent, because the connections listen for
// activated, returnPressed and clicked, which come from the user.
void RibbonBar::SetElementText(unsigned id, const std::string& text) {
  for (QWidget* w : ElementWidgets(id)) {
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      if (auto* f = qobject_cast<QFontComboBox*>(c)) f->setCurrentFont(QFont(Q(text)));
      c->setEditText(Q(text));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      e->setText(Q(text));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      b->setText(Q(text));
    }
  }
}

// An invalid colour means that no colour button has this id.
QColor RibbonBar::ElementColor(unsigned id) const {
  auto it = colors_.find(id);
  return it == colors_.end() ? QColor() : it->second;
}

// Ids without a colour button are ignored, so colors_ gains no stray entries. The icon is painted
// afresh from the element's picture, which keeps old strips from showing under the new one. No
// command is sent; callers that want one emit it themselves.
void RibbonBar::SetElementColor(unsigned id, const QColor& color) {
  auto el = colorElements_.find(id);
  if (el == colorElements_.end()) return;
  colors_[id] = color;
  for (QWidget* w : ElementWidgets(id))
    if (auto* b = qobject_cast<QToolButton*>(w)) b->setIcon(ColorIcon(*el->second, color));
}

// Fills the numbered places of one style sheet: the first arg call takes %1 to %9, the second %10
// to %14, so the arguments have to keep the order of the numbers. Colours go in as #rrggbb, which
// drops any transparency. The rules find their widgets by object name and by the "ribbon"
// property, so renaming either in the Make functions loses the styling.
void RibbonBar::SetColors(const RibbonColors& c) {
  auto n = [](const QColor& q) { return q.name(); };
  QString sheet = QString(R"(
#RibbonBar, #RibbonTabRow { background: %1; }
QTabBar#RibbonTabs { background: transparent; }
QTabBar#RibbonTabs::tab { color: %2; background: transparent; padding: 4px 16px 5px 16px; margin: 0 1px;
  border: 1px solid transparent; border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px; }
QTabBar#RibbonTabs::tab:hover:!selected { background: rgba(255,255,255,40); }
QTabBar#RibbonTabs::tab:selected { color: %3; background: %4; border-color: %6; }
#RibbonBody { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %4, stop:1 %5);
  border-top: 1px solid %6; border-bottom: 1px solid %6; }
#RibbonPanel { background: transparent; border: none; border-right: 1px solid %7; }
#RibbonSeparator { color: %7; }
#RibbonPanelCaption { color: %8; padding: 1px 4px 1px 4px; }
#RibbonBody QToolButton, #RibbonBody QCheckBox, #RibbonBody QLabel { color: %9; }
#RibbonBody QToolButton { background: transparent; border: 1px solid transparent; border-radius: 3px; padding: 1px 3px; }
#RibbonBody QToolButton:hover { background: %10; border-color: %11; }
#RibbonBody QToolButton:pressed, #RibbonBody QToolButton:checked { background: %12; border-color: %11; }
#RibbonBody QToolButton:disabled, #RibbonBody QCheckBox:disabled, #RibbonBody QLabel:disabled { color: #8a8a8a; }
#RibbonBody QToolButton[ribbon="splittop"] { border-top-right-radius: 0; border-bottom-right-radius: 0; }
#RibbonBody QToolButton[ribbon="splitarrow"] { border-top-left-radius: 0; border-bottom-left-radius: 0; padding: 0; }
#RibbonBody QToolButton[ribbon="small"]::menu-button { border: none; width: 12px; }
#RibbonBody QToolButton[ribbon="splitarrow"]::menu-indicator { image: none; width: 0px; }
#RibbonAppButton { border: 1px solid %14; border-radius: 4px;
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %13, stop:1 %14); }
#RibbonAppButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %13, stop:1 %13); }
#RibbonAppButton::menu-indicator { image: none; width: 0; }
)")
                      .arg(n(c.tabStrip), n(c.tabText), n(c.tabSelectedText), n(c.bodyTop), n(c.bodyBottom),
                           n(c.border), n(c.panelSeparator), n(c.panelCaption), n(c.text))
                      .arg(n(c.hover), n(c.hoverBorder), n(c.pressed), n(c.appButtonTop), n(c.appButtonBottom));
  setStyleSheet(sheet);
}

}  // namespace platform
