#include "platform/statusbar.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

#include "platform/command.h"

namespace platform {

namespace {
constexpr int kElementHeight = 22;
}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName("StatusBar");
  setSizeGripEnabled(true);
}

void StatusBar::AddSeparator() {
  auto* line = new QFrame(this);
  line->setObjectName("StatusSeparator");
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(16);
  addWidget(line);
}

void StatusBar::Track(unsigned id, QWidget* w, const std::string& label) {
  elements_[id] = w;
  labels_[id] = label;
  order_.push_back(id);
  w->setProperty("commandId", id);
  w->installEventFilter(this);
}

bool StatusBar::eventFilter(QObject* watched, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w) return QStatusBar::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::ToolTip: {
      // The texts of the bar change every second; a pointer resting on an element must not
      // bring its tooltip back each time, nor keep it up.
      if (w != tipShownFor_ && !w->toolTip().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), w->toolTip(), w, {}, kToolTipMs);
        tipShownFor_ = w;
      }
      return true;
    }
    case QEvent::FontChange:
    case QEvent::StyleChange:
      fitted_.erase(w);  // texts take other widths now
      break;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
      if (w == tipShownFor_) {
        tipShownFor_ = nullptr;
        QToolTip::hideText();
      }
      break;
    default:
      break;
  }
  return QStatusBar::eventFilter(watched, e);
}

void StatusBar::AddStaticPane(unsigned id, const std::string& label, bool separatorAfter) {
  auto* pane = new QLabel(this);
  pane->setObjectName("StatusPane");
  pane->setContentsMargins(4, 0, 4, 0);
  pane->setFixedSize(std::max(60, pane->sizeHint().width()), kElementHeight);
  addWidget(pane);
  Track(id, pane, label);
  if (separatorAfter) AddSeparator();
}

void StatusBar::AddPane(unsigned id, const QIcon& icon, const std::string& label, bool separatorAfter) {
  auto* button = new QToolButton(this);
  button->setObjectName("StatusButton");
  button->setAutoRaise(true);
  button->setIcon(icon);
  button->setIconSize(QSize(16, 16));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(button->sizeHint().width(), kElementHeight);
  connect(button, &QToolButton::clicked, this, [this, id] { emit commandTriggered(id); });
  addWidget(button);
  Track(id, button, label);
  if (separatorAfter) AddSeparator();
}

void StatusBar::AddSlider(unsigned id, int width, int minimum, int maximum, int position, bool separatorAfter) {
  auto* slider = new QSlider(Qt::Horizontal, this);
  slider->setFixedWidth(width);
  slider->setRange(minimum, maximum);
  slider->setValue(position);
  slider->setFocusPolicy(Qt::NoFocus);
  // Only the learner's own moves are commands; the program moves the slider silently.
  connect(slider, &QSlider::actionTriggered, this, [this, id, slider](int action) {
    if (action == QAbstractSlider::SliderMove) return;  // a drag counts when it is released
    slider->setValue(slider->sliderPosition());        // the handler reads the new position
    emit commandTriggered(id);
  });
  connect(slider, &QSlider::sliderReleased, this, [this, id] { emit commandTriggered(id); });
  addWidget(slider);
  Track(id, slider, "");
  if (separatorAfter) AddSeparator();
}

void StatusBar::FitWidth(QWidget* w) {
  // A widget of fixed size (both ways) tells no layout of a new size hint: only a pane that
  // must grow is laid out again, with the bar.
  const int wanted = w->sizeHint().width();
  if (wanted > w->minimumWidth()) w->setFixedWidth(wanted);
}

void StatusBar::FitShape(QWidget* w, const QString& text) {
  // The time and the sentence counter change every second, in their digits only: their
  // shape (each digit as the widest one) is measured once, and is as wide as any of them.
  Fitted& fitted = fitted_[w];
  if (fitted.widestDigit.isNull()) {
    const QFontMetrics metrics(w->font());
    fitted.widestDigit = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
      if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(fitted.widestDigit))
        fitted.widestDigit = QLatin1Char(d);
  }
  QString shape = text;
  for (QChar& c : shape)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) c = fitted.widestDigit;
  if (fitted.shapes.count(shape)) return;
  if (fitted.shapes.size() >= kMaxShapes) fitted.shapes.clear();
  fitted.shapes.insert(shape);
  auto* l = qobject_cast<QLabel*>(w);
  auto* b = qobject_cast<QToolButton*>(w);
  const QString shown = l ? l->text() : b->text();
  l ? l->setText(shape) : b->setText(shape);
  FitWidth(w);
  l ? l->setText(shown) : b->setText(shown);
}

void StatusBar::SetText(unsigned id, const std::string& text) {
  // Labels and buttons ignore a text they already show: the timers' same text each second
  // paints nothing.
  QWidget* w = Element(id);
  const QString t = QString::fromStdString(text);
  if (auto* l = qobject_cast<QLabel*>(w)) {
    if (l->text() == t) return;
    FitShape(w, t);
    l->setText(t);
  } else if (auto* b = qobject_cast<QToolButton*>(w)) {
    if (b->text() == t) return;
    FitShape(w, t);
    b->setText(t);
  }
}

void StatusBar::ReserveText(unsigned id, const std::string& text) {
  const std::string shown = Text(id);
  SetText(id, text);
  SetText(id, shown);
}

std::string StatusBar::Text(unsigned id) const {
  QWidget* w = Element(id);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* b = qobject_cast<QToolButton*>(w)) return b->text().toStdString();
  return {};
}

void StatusBar::SetToolTipText(unsigned id, const std::string& tip) {
  QWidget* w = Element(id);
  if (!w) return;
  tips_[id] = tip;
  QString t = QString::fromStdString(tip);
  int nl = t.indexOf('\n');
  if (nl >= 0)
    w->setToolTip("<b>" + t.mid(nl + 1).toHtmlEscaped() + "</b><br/>" + t.left(nl).toHtmlEscaped());
  else
    w->setToolTip(t);
}

std::string StatusBar::ToolTipText(unsigned id) const {
  auto it = tips_.find(id);
  return it == tips_.end() ? std::string() : it->second;
}

std::string StatusBar::Label(unsigned id) const {
  auto it = labels_.find(id);
  return it == labels_.end() ? std::string() : it->second;
}

QWidget* StatusBar::Element(unsigned id) const {
  auto it = elements_.find(id);
  return it == elements_.end() ? nullptr : it->second;
}

QSlider* StatusBar::Slider(unsigned id) const { return qobject_cast<QSlider*>(Element(id)); }

int StatusBar::SliderPos(unsigned id) const {
  QSlider* s = Slider(id);
  return s ? s->value() : 0;
}

void StatusBar::SetSliderPos(unsigned id, int pos) {
  if (QSlider* s = Slider(id)) {
    QSignalBlocker block(s);
    s->setValue(pos);
  }
}

void StatusBar::UpdateCommandUI(CommandRouter& router) {
  for (auto& [id, w] : elements_) {
    if (qobject_cast<QLabel*>(w)) continue;
    CmdUI ui = router.Update(id);
    if (w->isEnabled() != ui.enabled) w->setEnabled(ui.enabled);
  }
}

void StatusBar::contextMenuEvent(QContextMenuEvent* e) {
  // The customisation menu: every element with a name can be hidden and shown again.
  QMenu menu(this);
  for (unsigned id : order_) {
    const std::string& label = labels_[id];
    if (label.empty()) continue;
    QWidget* w = elements_[id];
    QAction* a = menu.addAction(QString::fromStdString(label));
    a->setCheckable(true);
    a->setChecked(!w->isHidden());
    connect(a, &QAction::toggled, w, &QWidget::setVisible);
  }
  if (!menu.isEmpty()) menu.exec(e->globalPos());
}

}  // namespace platform
