// How the owner-drawn menu measures and draws its items: the classic style and the flat style
// with its light image column and framed highlight, check marks and radio dots, and the
// embossed look of disabled images.
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "controls/bcmenu.h"

namespace {

using C = BCMenu;

// Half up, at least 0.
int HalfUp(int v) { return std::max(0, static_cast<int>(std::floor(v / 2.0 + 0.5))); }

void FillRect(QPainter* p, const QRect& r, const QColor& c) { p->fillRect(r, c); }
// A one-pixel frame inside the rectangle (right and bottom exclusive, as the platform's).
void FrameRect(QPainter* p, const QRect& r, const QColor& c) {
  p->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
  p->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  p->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}
// The platform's rectangle (left, top, right, bottom) with right and bottom exclusive.
QRect Box(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

// Only the top and width of the rectangle count, so a caller places the line by moving the top:
// the shadow row lies there and the highlight row just below it.
void EtchedTop(QPainter* p, const QRect& r) {
  p->fillRect(QRect(r.left(), r.top(), r.width(), 1), C::SysColor(C::COLOR_BTNSHADOW));
  p->fillRect(QRect(r.left(), r.top() + 1, r.width(), 1), C::SysColor(C::COLOR_BTNHIGHLIGHT));
}

// Each pair holds a column's first row and the row after its last, so every column is three pixels
// tall. The mark fills 7 by 7 pixels from (x, y) and is lowest in column 2, where rows 4 to 6 are
// painted.
void CheckMark(QPainter* p, int x, int y, const QColor& c) {
  static const int ab[7][2] = {{2, 5}, {3, 6}, {4, 7}, {3, 6}, {2, 5}, {1, 4}, {0, 3}};
  for (int k = 0; k < 7; ++k) p->fillRect(QRect(x + k, y + ab[k][0], 1, ab[k][1] - ab[k][0]), c);
}

// The one-pixel pen adds a pixel to the size of the ellipse, so the rectangle is cut to 5 by 5 for
// a dot of 6 by 6. Pen and brush are put back for the caller.
void RadioDot(QPainter* p, int x, int y, const QColor& c) {
  p->save();
  p->setPen(QPen(c, 1));
  p->setBrush(c);
  p->drawEllipse(QRect(x, y, 6, 6).adjusted(0, 0, -1, -1));
  p->restore();
}

// The right and bottom edges are painted last and so own the top right and bottom left corners. A
// light topLeft with a dark bottomRight looks raised; swapped, the frame looks pressed in.
void ThreeD(QPainter* p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p->fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
  p->fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
  p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
  p->fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

// The first tab splits the label from the accelerator: "Open\tCtrl+O" gives "Open" at the left and
// "Ctrl+O" at the right. Only the label treats & as a mnemonic mark. The right edge moves in by
// iconWidth only when there is a tab.
void DrawText(QPainter* p, const QRect& r, const QString& text, const QColor& colour, int iconWidth) {
  QRect rect = r;
  const int tab = text.indexOf('\t');
  const QString left = tab < 0 ? text : text.left(tab);
  const QString accel = tab < 0 ? QString() : text.mid(tab + 1);
  if (tab >= 0) rect.setRight(rect.right() - iconWidth);
  p->setPen(colour);
  p->drawText(rect, Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, left);
  if (!accel.isEmpty()) p->drawText(rect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, accel);
}

}  // namespace

// A null item is measured as one with empty text. With m_iconY 15 and pad 7 an item is at least 22
// high and a separator at least 11; a separator asks for no width of its own.
QSize BCMenu::MeasureItem(const BCMenuData* data) const {
  const int pad = IsFlat() && s_imageEffects ? 7 : 4;
  if (data && (data->nFlags & platform::MF_SEPARATOR))
    return QSize(0, std::max(SM_CYMENU / 2, (m_iconY + pad) / 2));
  const QFont font = IsNewShell() ? QApplication::font("QMenu") : QApplication::font();
  const int w = QFontMetrics(font).horizontalAdvance(QString::fromStdString(data ? data->Text() : std::string()));
  // The flat sum mirrors DrawItem, where the text starts at m_iconX + pad + 8, so pad and the 8
  // must change in both places together.
  const int width = IsFlat() ? m_iconX + pad + w + 8 : w + 2 * m_iconX + 1;
  return QSize(width, std::max(SM_CYMENU, m_iconY + pad));
}

// True means that the item has an image source, even if *image stays null because the index is out
// of range. DrawItem then still takes its image branch, so it tests the pointer before drawing.
bool BCMenu::ResolveImage(const BCMenuData* d, const QImage** image, const QImage** faded,
                          const QImage** shadow) const {
  *image = *faded = *shadow = nullptr;
  if (!d) return false;
  const auto& shared = SharedImages();
  // A shared image is followed by its variants: offset 6 has its faded copy at 7 and its shadow at
  // 8.
  if (d->nID < 0 && d->xoffset < 0 && d->global_offset >= 0) {
    if (d->global_offset < static_cast<int>(shared.size())) *image = &shared[d->global_offset];
    if (IsFlat() && s_imageEffects && HasImageVariants(d->global_offset)) {
      *faded = &shared[d->global_offset + 1];
      *shadow = &shared[d->global_offset + 2];
    }
    return true;
  }
  if (d->nID != -1) {
    if (d->bitmap && d->xoffset >= 0 && d->xoffset < static_cast<int>(d->bitmap->size()))
      *image = &(*d->bitmap)[d->xoffset];
    // In an item's own list, entries 1 and 2 are variants of entry 0, so they are used only when
    // the item shows entry 0.
    if (IsFlat() && s_imageEffects && d->xoffset == 0 && d->bitmap && d->bitmap->size() > 2) {
      *faded = &(*d->bitmap)[1];
      *shadow = &(*d->bitmap)[2];
    }
    return true;
  }
  return false;
}

void BCMenu::DrawEmbossed(QPainter* p, QPoint at, const QImage& image, const QColor& back) const {
  // Every pixel that is neither button face nor highlight shows in the shadow colour, with a
  // highlight copy one pixel right and below, on the background colour.
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb face = SysColor(COLOR_BTNFACE).rgb(), light = SysColor(COLOR_BTNHIGHLIGHT).rgb();
  // One pixel larger each way, to hold the highlight copy of the last column and row.
  QImage out(m_iconX + 1, m_iconY + 1, QImage::Format_RGB32);
  out.fill(back);
  auto ink = [&](int x, int y) {
    // An image smaller than the icon cell counts as background beyond its edges.
    if (x >= src.width() || y >= src.height()) return false;
    const QRgb px = src.pixel(x, y);
    if (qAlpha(px) < 128) return false;
    // The alpha is forced to opaque so that the comparisons below look at the colour alone.
    const QRgb rgb = px | 0xff000000;
    if (m_bDynIcons) return rgb != 0xffffffff;  // the one-bit method: white is background
    return rgb != (face | 0xff000000) && rgb != (light | 0xff000000);
  };
  // The highlight pass comes first, so that the shadow pass wins where the two copies overlap.
  for (int y = 0; y < m_iconY; ++y)
    for (int x = 0; x < m_iconX; ++x)
      if (ink(x, y)) out.setPixel(x + 1, y + 1, light);
  for (int y = 0; y < m_iconY; ++y)
    for (int x = 0; x < m_iconX; ++x)
      if (ink(x, y)) out.setPixel(x, y, SysColor(COLOR_BTNSHADOW).rgb());
  p->drawImage(at, out);
}

// The image column shows the first that applies of the check image, the item's own image, and a
// drawn check mark or radio dot. The classic branch returns early, and each way out must restore
// the painter saved here. The state is a copy, which lets both styles drop the selection of a
// disabled item before drawing.
void BCMenu::DrawItem(QPainter* p, const QRect& rect, DrawState s, const BCMenuData* d) const {
  p->save();
  const QRect r = rect;
  // Exclusive edges for Box: left 10 and width 100 give right 110, where r.right() would be 109.
  const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
  const QImage *image = nullptr, *faded = nullptr, *shadow = nullptr;
  const bool hasSource = ResolveImage(d, &image, &faded, &shadow);
  // A check image stands in only for a checked item without an image source. m_checkmapBmpSel
  // counts only while the item is selected, m_checkmapBmp in both states.
  const bool checkImageItem =
      s.checked && !hasSource && ((s.selected && m_checkmapBmpSel > 0) || m_checkmapBmp > 0);
  const QImage* checkImage =
      HasCheckImages() ? &(*m_checkmaps)[s.selected ? 1 : 0] : nullptr;
  const bool imageItem = !checkImageItem && hasSource;
  const QString text = d ? QString::fromStdString(d->Text()) : QString();
  const bool separator = d && (d->nFlags & platform::MF_SEPARATOR);

  if (!IsFlat()) {
    const QColor back = IsLuna() ? SysColor(COLOR_BTNFACE) : SysColor(COLOR_MENU);
    QColor textColour = SysColor(COLOR_MENUTEXT);
    // From here on, grayed and selected together occur only with s_selectDisabledClassic set.
    if (s.grayed && s.selected && !s_selectDisabledClassic) s.selected = false;
    if (separator) {
      FillRect(p, r, back);
      QRect line = r;
      line.setTop(top + r.height() / 2);
      EtchedTop(p, line);
      p->restore();
      return;
    }
    if (s.selected) {
      // When something stands in the image column, the highlight starts beyond it; otherwise it
      // covers the whole item.
      const bool column = checkImageItem || imageItem || s.checked;
      FillRect(p, column ? Box(left + m_iconX + 5, top, right, bottom) : r, SysColor(COLOR_HIGHLIGHT));
      textColour = SysColor(COLOR_HIGHLIGHTTEXT);
    } else {
      FillRect(p, r, back);
      FrameRect(p, r, back);
    }
    // Centres the image with its two-pixel border: height 24 and m_iconY 16 give dy 2, the frame
    // at top + 2 and the image at top + 4.
    const int dy = std::max(0, (r.height() - 4 - m_iconY) / 2);
    if (checkImageItem) {
      const QRect inner = Box(left + 1, top + dy + 1, left + m_iconX + 3, top + dy + m_iconY + 3);
      const QRect outer = Box(left, top + dy, left + m_iconX + 4, top + dy + m_iconY + 4);
      FrameRect(p, inner, back);
      if (checkImage) {
        FillRect(p, inner, back);
        FrameRect(p, outer, back);
        p->drawImage(QPoint(left + 2, top + dy + 2), *checkImage);
      }
    } else if (imageItem) {
      const QRect inner = Box(left + 1, top + dy + 1, left + m_iconX + 3, top + dy + m_iconY + 3);
      const QRect outer = Box(left, top + dy, left + m_iconX + 4, top + dy + m_iconY + 4);
      const QPoint at(left + 2, top + dy + 2);
      // Tested before selected, so a disabled image stays embossed on the menu background even in
      // a highlighted item.
      if (s.grayed) {
        FrameRect(p, outer, back);
        if (image) DrawEmbossed(p, at, *image, back);
      } else if (s.selected) {
        FillRect(p, inner, back);
        if (IsNewShell()) {
          if (s.checked)
            ThreeD(p, outer, SysColor(COLOR_BTNSHADOW), SysColor(COLOR_BTNHIGHLIGHT));
          else
            ThreeD(p, outer, SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_BTNSHADOW));
        }
        if (image) p->drawImage(at, *image);
      } else if (s.checked) {
        FillRect(p, inner, Lighten(back, 0.6));
        if (IsNewShell()) ThreeD(p, outer, SysColor(COLOR_BTNSHADOW), SysColor(COLOR_BTNHIGHLIGHT));
        if (image) p->drawImage(at, *image);
      } else {
        FillRect(p, inner, back);
        FrameRect(p, outer, back);
        if (image) p->drawImage(at, *image);
      }
    } else if (s.checked) {
      const QRect box = Box(left + 1, top + dy + 2, left + m_iconX + 1, top + dy + m_iconY + 2);
      QColor c = IsLuna() ? SysColor(COLOR_BTNFACE) : SysColor(COLOR_MENU);
      if (!s.selected) c = Lighten(c, 0.6);
      FillRect(p, box, c);
      if (IsNewShell()) ThreeD(p, box, SysColor(COLOR_BTNSHADOW), SysColor(COLOR_BTNHIGHLIGHT));
      if (s.radio)
        RadioDot(p, box.left() + 5, box.top() + 4, SysColor(COLOR_MENUTEXT));
      else
        CheckMark(p, box.left() + 4, box.top() + 4, SysColor(COLOR_MENUTEXT));
    }
    if (!text.isEmpty()) {
      const QRect tr = Box(left + m_iconX + 9, top - 1, right, bottom - 1);
      if (!s.grayed) {
        DrawText(p, tr, text, textColour, m_iconX);
      } else if (s.selected) {
        // On the highlight, disabled text takes the menu background colour instead of the embossed
        // pair below.
        DrawText(p, tr, text, back, m_iconX);
      } else {
        // The light copy, one pixel right and down, must come first so that the gray text lies on
        // top of it.
        DrawText(p, tr.translated(1, 1), text, SysColor(COLOR_BTNHIGHLIGHT), m_iconX);
        DrawText(p, tr, text, SysColor(COLOR_GRAYTEXT), m_iconX);
      }
    }
    p->restore();
    return;
  }

  // Flat style.
  const QColor column = IsLuna() ? SysColor(COLOR_BTNFACE) : Lighten(SysColor(COLOR_BTNFACE), 0.25);
  const QColor window = SysColor(COLOR_WINDOW);
  const QColor highlight = SysColor(COLOR_HIGHLIGHT);
  const QColor selection = IsLuna() ? Lighten(highlight, 0.7) : Lighten(highlight, 0.85);
  const QColor textColour = SysColor(COLOR_MENUTEXT);
  const int pad = s_imageEffects ? 7 : 4;
  const int colW = m_iconX + pad;
  // A grayed item never shows the highlight here; it is drawn off-screen, then copied.
  QImage offscreen;
  QPainter* target = p;
  // Declared after offscreen, so that the painter is destroyed before the image it paints on.
  std::unique_ptr<QPainter> mem;
  QRect dr = r;
  if (s.grayed && !s_selectDisabledFlat) {
    s.selected = false;
    offscreen = QImage(r.size(), QImage::Format_RGB32);
    mem = std::make_unique<QPainter>(&offscreen);
    // A new painter does not take over the font of p.
    mem->setFont(QApplication::font("QMenu"));
    // Lets the code below keep using the item's own coordinates: an item at (0, 40) lands at (0,
    // 0) of the image.
    mem->translate(-r.topLeft());
    target = mem.get();
  }
  QPainter* q = target;
  if (separator) {
    FillRect(q, dr, window);
    const QRect col = Box(left, top, left + colW, bottom);
    QRect line = dr;
    line.setTop(top + dr.height() / 2);
    line.setLeft(col.left() + col.width() + pad);
    EtchedTop(q, line);
    FillRect(q, col, column);
    FrameRect(q, col, column);
  } else {
    if (s.selected) {
      FillRect(q, dr, selection);
      FrameRect(q, dr, highlight);
    } else {
      FillRect(q, dr, window);
      const QRect col = Box(left, top, left + colW, bottom);
      FillRect(q, col, column);
      // This frame runs over the outer edges of the column, so the column is framed again after
      // it.
      FrameRect(q, dr, window);
      FrameRect(q, col, column);
    }
    // The horizontal margin is half of pad, rounded up: 7 gives 4 and 4 gives 2.
    const int dy = HalfUp(dr.height() - m_iconY), dx = HalfUp(colW - m_iconX);
    if (checkImageItem) {
      if (checkImage) {
        FillRect(q, Box(left + 1, top + 1, left + colW - 1, bottom - 1), column);
        q->drawImage(QPoint(left + dx, top + dy), *checkImage);
      }
    } else if (imageItem) {
      const QRect box = Box(left + 1, top + 1, left + colW - 1, bottom - 1);
      const QPoint at(left + dx, top + dy);
      const bool effects = faded && shadow;
      if (s.grayed) {
        // DrawEmbossed fills its whole square, so the colour passed must match what already lies
        // under the image.
        if (image) DrawEmbossed(q, at, *image, s.selected ? selection : column);
        if (s.selected) FrameRect(q, dr, highlight);
      } else if (s.selected) {
        FillRect(q, box, selection);
        if (s.checked) {
          FrameRect(q, box, highlight);
          if (image) q->drawImage(at - QPoint(1, 1), *image);
        } else if (effects) {
          // Image and shadow move apart to make the image seem to float: with dx 4 the shadow is
          // drawn at 5 and the image at 3.
          q->drawImage(at + QPoint(1, 1), *shadow);
          if (image) q->drawImage(at - QPoint(1, 1), *image);
        } else if (image) {
          q->drawImage(at, *image);
        }
      } else if (s.checked) {
        FillRect(q, box, Lighten(highlight, 0.85));
        FrameRect(q, box, highlight);
        if (image) q->drawImage(QPoint(left + dx - 1, top + dy - 1), *image);
      } else {
        FillRect(q, box, column);
        FrameRect(q, box, column);
        if (effects)
          q->drawImage(at, *faded);
        else if (image)
          q->drawImage(at, *image);
      }
    } else if (s.checked) {
      // This box is 16 by 16 whatever the icon size: a column 23 wide puts it 4 pixels in.
      const int dx16 = HalfUp(colW - 16), dy16 = HalfUp(dr.height() - 16);
      const QRect box(left + dx16, top + dy16, 16, 16);
      FillRect(q, box, Lighten(highlight, 0.85));
      FrameRect(q, box, highlight);
      if (s.radio)
        RadioDot(q, box.left() + 5, box.top() + 4, SysColor(COLOR_MENUTEXT));
      else
        CheckMark(q, box.left() + 5, box.top() + 4, SysColor(COLOR_MENUTEXT));
    }
    if (!text.isEmpty()) {
      QColor c = textColour;
      if (s.grayed) c = IsLuna() || s.selected ? SysColor(COLOR_GRAYTEXT) : Lighten(SysColor(COLOR_GRAYTEXT), 0.4);
      DrawText(q, Box(left + colW + 8, top - 1, right, bottom - 1), text, c, m_iconX);
    }
  }
  // Painting must end before the image is copied; drawing it at the item's corner undoes the
  // translation.
  if (mem) {
    mem.reset();
    p->drawImage(r.topLeft(), offscreen);
  }
  p->restore();
}
