/*
 * Gives a scroll area and its viewport one palette, so the colours reach the widget that paints
 * the background.
 */
#include "controls/area_palette.h"

#include <QAbstractScrollArea>

namespace controls {

void SetAreaPalette(QAbstractScrollArea* area, const QPalette& palette) {
  if (!area) return;
  area->setPalette(palette);
  area->viewport()->setPalette(palette);
  area->viewport()->setAutoFillBackground(true);
}

void SetAreaColours(QAbstractScrollArea* area, const QColor& text, const QColor& back) {
  if (!area) return;
  // Starting from the area's own palette keeps the roles not set here, such as the selection
  // colours.
  QPalette pal = area->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Text, text);
    pal.setColor(group, QPalette::Base, back);
    pal.setColor(group, QPalette::Window, back);
  }
  SetAreaPalette(area, pal);
}

}  // namespace controls
