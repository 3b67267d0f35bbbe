/*
 * Implements a push button that paints itself from its own state. The setters store images,
 * colours and modes and by default request a repaint; paintEvent then draws frame, background,
 * border, image, caption and focus mark in that order. IsPressedLook and m_bHover decide together
 * which image, colours and border are used, so the painting helpers agree on one state. A click
 * reaches OnClicked, which toggles the check state, drops down the menu or opens the URL, the
 * first that applies, and then emits ClickedST.
 */
#include "controls/btnst.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cstdlib>
#include <qdrawutil.h>

#include "controls/bcmenu.h"
#include "controls/colorref.h"
#include "platform/command.h"
#include "platform/window_messages.h"
#include "controls/resource_images.h"
#include "platform/shell.h"
#include "platform/text_codec.h"

using controls::ToColorRef;
using controls::ToQColor;

namespace {

COLORREF SysButtonFace() { return ToColorRef(QApplication::palette().color(QPalette::Button)); }
COLORREF SysButtonText() { return ToColorRef(QApplication::palette().color(QPalette::ButtonText)); }

// Pixels of the transparent colour become transparent.
QPixmap WithTransparentColour(const QPixmap& source, COLORREF transparent) {
  // COLORREF keeps red in the low byte and QRgb keeps blue there, so the key is rebuilt channel by
  // channel.
  const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
  return QPixmap::fromImage(controls::WithTransparentColour(source.toImage(), key));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CButtonST

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent) {
  ResetColors(false);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  connect(this, &QAbstractButton::clicked, this, &CButtonST::OnClicked);
}

void CButtonST::FreeImages() {
  m_images[0] = QPixmap();
  m_images[1] = QPixmap();
}

// An id of 0 leaves that image empty, and the result is still BTNST_OK.
int CButtonST::SetIcon(unsigned idIn, unsigned idOut) {
  QPixmap in = idIn ? controls::LoadImageResource(static_cast<int>(idIn)) : QPixmap();
  // kGrayOut is a marker and not a resource number, so it is handled before anything is loaded for
  // idOut.
  if (idOut == kGrayOut) return SetIconHandles(in, QPixmap(), true);
  QPixmap out = idOut ? controls::LoadImageResource(static_cast<int>(idOut)) : QPixmap();
  return SetIconHandles(in, out, false);
}

int CButtonST::SetIconHandles(const QPixmap& in, const QPixmap& out, bool grayOut) {
  m_images[0] = in;
  m_images[1] = grayOut ? (in.isNull() ? QPixmap() : MakeGrayImage(in)) : out;
  update();
  return BTNST_OK;
}

int CButtonST::SetBitmaps(unsigned idIn, COLORREF crTransIn, unsigned idOut, COLORREF crTransOut) {
  QPixmap in = idIn ? controls::LoadImageResource(static_cast<int>(idIn)) : QPixmap();
  QPixmap out = idOut ? controls::LoadImageResource(static_cast<int>(idOut)) : QPixmap();
  return SetBitmapHandles(in, crTransIn, out, crTransOut);
}

int CButtonST::SetBitmapHandles(const QPixmap& in, COLORREF crTransIn, const QPixmap& out, COLORREF crTransOut) {
  // Both old images go first, so a null `in` or `out` leaves its slot empty instead of keeping the
  // earlier picture.
  FreeImages();
  if (!in.isNull() && in.size().isEmpty()) return BTNST_INVALIDRESOURCE;
  if (!in.isNull()) m_images[0] = WithTransparentColour(in, crTransIn);
  if (!out.isNull()) m_images[1] = WithTransparentColour(out, crTransOut);
  update();
  return BTNST_OK;
}

int CButtonST::SetFlat(bool flat, bool repaint) {
  m_bFlat = flat;
  if (repaint) update();
  return BTNST_OK;
}

int CButtonST::SetImageAlign(int align, bool repaint) {
  if (align < 0 || align > 2) return BTNST_INVALIDALIGN;
  m_nAlign = align;
  if (repaint) update();
  return BTNST_OK;
}

int CButtonST::SetCheck(int state, bool repaint) {
  // Outside check-box mode the state is left alone, yet the caller still gets BTNST_OK.
  if (!m_bCheckBox) return BTNST_OK;
  m_nCheckState = state != 0 ? 1 : 0;
  if (repaint) update();
  return BTNST_OK;
}

// Even slots hold backgrounds and odd slots text colours. The palette is read at the time of the
// call, so a later palette change has no effect on the slots until this runs again.
int CButtonST::ResetColors(bool repaint) {
  for (int slot : {0, 2, 4}) m_crSlots[slot] = SysButtonFace();
  for (int slot : {1, 3, 5}) m_crSlots[slot] = SysButtonText();
  if (repaint) update();
  return BTNST_OK;
}

int CButtonST::SetColor(int slot, COLORREF color, bool repaint) {
  if (slot < 0 || slot >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  m_crSlots[slot] = color;
  if (repaint) update();
  return BTNST_OK;
}

int CButtonST::GetColor(int slot, COLORREF* color) const {
  if (slot < 0 || slot >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  if (color) *color = m_crSlots[slot];
  return BTNST_OK;
}

int CButtonST::OffsetColor(int slot, int offset, bool repaint) {
  if (slot < 0 || slot >= BTNST_MAX_COLORS) return BTNST_INVALIDINDEX;
  if (offset < -255 || offset > 255) return BTNST_BADPARAM;
  COLORREF c = m_crSlots[slot];
  int channels[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  // One common step for the three channels, so the hue stays and no channel leaves 0..255.
  int step = offset;
  for (int ch : channels) {
    // For RGB(250, 100, 40) and offset 20 the channels allow 5, 20 and 20, so the step is 5 and
    // the result RGB(255, 105, 45). With offset -50 they allow -50, -50 and -40, giving RGB(210,
    // 60, 0).
    int allowed = offset > 0 ? std::min(offset, 255 - ch) : std::max(offset, -ch);
    if (std::abs(allowed) < std::abs(step)) step = allowed;
  }
  m_crSlots[slot] = RGB(channels[0] + step, channels[1] + step, channels[2] + step);
  if (repaint) update();
  return BTNST_OK;
}

int CButtonST::SetHoverAlways(bool always) {
  m_bTrackAlways = always;
  return BTNST_OK;
}

int CButtonST::LoadButtonCursor(unsigned id, bool repaint) {
  if (id == 0) {
    setCursor(Qt::PointingHandCursor);
  } else {
    QPixmap image = controls::LoadImageResource(static_cast<int>(id));
    // A failed load returns before setCursor, so the current cursor stays.
    if (image.isNull()) return BTNST_INVALIDRESOURCE;
    setCursor(QCursor(image));
  }
  if (repaint) update();
  return BTNST_OK;
}

int CButtonST::SetDrawBorder(bool border, bool repaint) {
  m_bBorder = border;
  if (repaint) update();
  return BTNST_OK;
}

int CButtonST::SetFlatFocus(bool flatFocus, bool repaint) {
  m_bFlatFocus = flatFocus;
  if (repaint) update();
  return BTNST_OK;
}

void CButtonST::SetTooltipText(const std::string& text, bool activate) {
  m_strTooltip = text;
  EnableTooltip(activate);
}

// Turning the tip off clears just the widget's text; m_strTooltip keeps its copy, so turning it on
// again needs no new text.
void CButtonST::EnableTooltip(bool enable) {
  m_bTooltipActive = enable;
  setToolTip(enable ? QString::fromStdString(m_strTooltip) : QString());
}

// From here on paintEvent skips DrawBackground and the colours of the background slots are not
// painted.
int CButtonST::SetTransparent(bool repaint) {
  m_bTransparent = true;
  setAttribute(Qt::WA_TranslucentBackground);
  if (repaint) update();
  return BTNST_OK;
}

int CButtonST::SetURL(const std::string& url) {
  // The address buffer holds 259 bytes of ANSI text.
  m_szUrl = platform::Gb18030Length(url) > 259 ? platform::Gb18030Prefix(url, 259) : url;
  return BTNST_OK;
}

// The one BCMenu is created on first use, with the button as its parent, and refilled by later
// calls. The owner is a plain pointer, so it must outlive its use by this menu.
int CButtonST::SetMenu(unsigned menuId, QObject* owner, bool flatStyle, unsigned toolbarId, int imageWidth,
                       int imageHeight, COLORREF maskColor, bool repaint) {
  if (!m_menu) m_menu = new BCMenu(this);
  // The old menu and owner are dropped before loading, so a failure does not leave the previous
  // menu in place. With menuId 0 this is how the menu is removed.
  m_menu->DestroyMenu();
  m_hMenuOwner = nullptr;
  m_bMenuShown = false;
  if (menuId) {
    // The style is set on the class and not on this menu object, so it is not a setting of this
    // button alone.
    BCMenu::SetDrawStyle(flatStyle ? 1 : 0);
    if (!m_menu->LoadMenu(menuId)) return BTNST_INVALIDRESOURCE;
    if (toolbarId) {
      // Mask colour and cell size are set before the toolbar images they apply to are loaded.
      m_menu->SetMaskColor(controls::ToQColor(maskColor));
      m_menu->SetImageSize(imageWidth, imageHeight);
      if (!m_menu->LoadToolbarImages(toolbarId)) {
        // Without its images the menu is dropped as a whole, so the button does not keep a
        // half-configured one.
        m_menu->DestroyMenu();
        return BTNST_INVALIDRESOURCE;
      }
    }
  }
  m_hMenuOwner = owner;
  if (repaint) update();
  return BTNST_OK;
}

bool CButtonST::HasMenu() const { return m_menu && m_menu->ItemCount() > 0; }

int CButtonST::CurrentImageIndex() const {
  // A check box shows the "in" image while held down or checked and ignores the mouse hovering
  // over it; other buttons also switch on hover. Without an "out" image, index 0 is used in both
  // cases.
  bool useIn = m_bCheckBox ? IsPressedLook() : (IsPressedLook() || m_bHover);
  if (useIn) return 0;
  return m_images[1].isNull() ? 0 : 1;
}

bool CButtonST::IsPressedLook() const {
  if (m_bCheckBox) return isDown() || m_nCheckState == 1;
  // By the time the menu is open the click is over and isDown() is false, so m_bMenuShown keeps
  // the button looking pressed.
  return isDown() || m_bMenuShown;
}

// Either output pointer may be null. The pressed shift is applied here to the image alone;
// paintEvent shifts the caption itself.
void CButtonST::PlaceImage(const QRect& item, QRect* image, QRect* caption) const {
  const QPixmap& img = m_images[CurrentImageIndex()];
  int w = img.width(), h = img.height();
  bool hasCaption = !text().isEmpty();
  QRect cap = item;
  int x = 0, y = 0;
  switch (m_nAlign) {
    case ST_ALIGN_HORIZ:
      if (hasCaption) {
        x = item.left() + 3;
        // In a 100 x 30 item at (0, 0) with a 16 x 16 image, the image goes to (3, 7) and the
        // caption starts at x = 19.
        cap.setLeft(cap.left() + w + 3);
      } else {
        x = item.left() + (item.width() - w) / 2;
      }
      y = item.top() + (item.height() - h) / 2;
      break;
    case ST_ALIGN_VERT:
      x = item.left() + (item.width() - w) / 2;
      if (hasCaption) {
        y = item.top() + 3;
        cap.setTop(cap.top() + h);
      } else {
        y = item.top() + (item.height() - h) / 2;
      }
      break;
    default:
      if (hasCaption) {
        cap.setLeft(item.left() + 3);
        // QRect's right edge is inclusive, hence the -1: with a 100 pixel item and a 16 pixel
        // image the caption ends at column 80 and the image starts at 81.
        cap.setRight(item.left() + item.width() - w - 3 - 1);
        x = item.left() + item.width() - (w + 3);
        y = item.top() + (item.height() - h) / 2;
      } else {
        x = item.left() + (item.width() - w) / 2;
        y = item.top();
      }
      break;
  }
  if (IsPressedLook() && !m_bCheckBox) {
    x += 1;
    y += 1;
  }
  if (image) *image = QRect(x, y, w, h);
  if (caption) *caption = cap;
}

QPixmap CButtonST::MakeGrayImage(const QPixmap& source) {
  // ARGB32 gives one QRgb per pixel with colours not multiplied by alpha, which the cast of the
  // scan line and the channel arithmetic below rely on.
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      QRgb p = line[x];
      // The mask ignores alpha, so black pixels of any opacity stay as they are.
      if ((p & 0x00FFFFFF) == 0) continue;
      // The weights add up to 1, so the grey stays within 0..255; pure red (255, 0, 0) gives 76.
      int grey = static_cast<int>(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
      line[x] = qRgba(grey, grey, grey, qAlpha(p));
    }
  }
  return QPixmap::fromImage(image);
}

int CButtonST::DrawBackground(QPainter& p, const QRect& r) {
  // Hover or a pressed look wins over focus, and focus wins over the "out" colour.
  COLORREF c = (m_bHover || IsPressedLook()) ? m_crSlots[BTNST_COLOR_BK_IN]
               : hasFocus()                  ? m_crSlots[BTNST_COLOR_BK_FOCUS]
                                             : m_crSlots[BTNST_COLOR_BK_OUT];
  p.fillRect(r, ToQColor(c));
  return 0;
}

int CButtonST::DrawBorder(QPainter& p, const QRect& r) {
  const QPalette& pal = palette();
  // The same call draws the border sunken when pressed and raised when the mouse is merely over
  // the button.
  qDrawShadeRect(&p, r, pal, IsPressedLook(), 1);
  return 0;
}

void CButtonST::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  const QPalette& pal = palette();
  bool pressed = IsPressedLook();
  bool disabled = !isEnabled();

  if (!m_bFlat && (hasFocus() || m_bDefault)) {
    p.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom lines at x + width and y + height, so the
    // rectangle is made one smaller to stay inside the button.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // Everything after this is laid out inside the black frame, so image and caption do not cover
    // it.
    r.adjust(1, 1, -1, -1);
  }
  if (!m_bTransparent) DrawBackground(p, r);

  if (pressed) {
    if (!m_bFlat) {
      p.setPen(pal.color(QPalette::Dark));
      p.drawRect(r.adjusted(0, 0, -1, -1));
    } else if (m_bBorder) {
      DrawBorder(p, r);
    }
  } else if (!m_bFlat) {
    qDrawWinButton(&p, r, pal, false);
  } else if (m_bHover && m_bBorder) {
    DrawBorder(p, r);
  }

  QRect imageRect, captionRect;
  PlaceImage(r, &imageRect, &captionRect);
  const QPixmap& img = m_images[CurrentImageIndex()];
  if (!img.isNull()) {
    if (disabled && m_bGrayDisabledBitmap)
      p.drawPixmap(imageRect, MakeGrayImage(img));
    else
      p.drawPixmap(imageRect, img);
  }

  if (!text().isEmpty()) {
    if (pressed && !m_bCheckBox) captionRect.translate(1, 1);
    int flags = Qt::AlignCenter | Qt::TextWordWrap;
    if (disabled) {
      // The light copy, one pixel down and right, must come first; the dark text over it then
      // looks embossed.
      p.setPen(pal.color(QPalette::Light));
      p.drawText(captionRect.translated(1, 1), flags, text());
      p.setPen(pal.color(QPalette::Dark));
      p.drawText(captionRect, flags, text());
    } else {
      p.setPen(ToQColor((m_bHover || pressed) ? m_crSlots[BTNST_COLOR_FG_IN] : m_crSlots[BTNST_COLOR_FG_OUT]));
      p.drawText(captionRect, flags, text());
    }
  }

  if (hasFocus() && (!m_bFlat || m_bFlatFocus)) {
    QStyleOptionFocusRect opt;
    opt.initFrom(this);
    opt.rect = r.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
  }
}

void CButtonST::enterEvent(QEnterEvent* e) {
  QPushButton::enterEvent(e);
  // Only flat buttons track hovering; raised ones look the same with the mouse over them.
  if (!m_bFlat) return;
  // Entering with the left button held usually means a drag begun elsewhere, so the button does
  // not light up.
  if (QApplication::mouseButtons() & Qt::LeftButton && !m_bHover) return;
  if (m_bTrackAlways || QApplication::activeWindow()) {
    if (!m_bHover) {
      m_bHover = true;
      update();
    }
  }
}

void CButtonST::leaveEvent(QEvent* e) {
  QPushButton::leaveEvent(e);
  EndHover();
}

void CButtonST::focusOutEvent(QFocusEvent* e) {
  QPushButton::focusOutEvent(e);
  EndHover();
}

void CButtonST::changeEvent(QEvent* e) {
  QPushButton::changeEvent(e);
  // Being disabled or losing the active window can happen without the mouse leaving, so the
  // highlight is ended here as well.
  if (e->type() == QEvent::EnabledChange && !isEnabled()) EndHover();
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) EndHover();
}

void CButtonST::EndHover() {
  if (m_bFlat && m_bHover) {
    m_bHover = false;
    update();
  }
}

// A check box ignores its menu and URL, and a button with a menu ignores its URL.
void CButtonST::OnClicked() {
  setFocus();
  if (m_bCheckBox) {
    m_nCheckState = m_nCheckState ? 0 : 1;
    update();
  } else if (HasMenu()) {
    m_bMenuShown = true;
    // repaint() draws at once, so the pressed look is on screen before exec() blocks in its own
    // event loop.
    repaint();
    // The first popup of the resource is shown; if there is none, the menu itself is used.
    QMenu* popup = m_menu->GetSubMenu(0) ? m_menu->GetSubMenu(0) : m_menu;
    QAction* chosen = popup->exec(mapToGlobal(rect().bottomLeft()));
    m_bMenuShown = false;
    update();
    const unsigned id = platform::ActionCommandId(chosen);
    // An id of 0 means there is no command to report. The message is posted, not handled inside
    // this click.
    if (id && m_hMenuOwner) {
      platform::WindowMessage m;
      m.id = kWmCommand;
      m.wParam = static_cast<std::intptr_t>(id);
      platform::PostWindowMessage(m_hMenuOwner, m);
    }
  } else if (!m_szUrl.empty()) {
    platform::ShellOpen(m_szUrl);
  }
  emit ClickedST();
}

// ---------------------------------------------------------------------------------------
