// Colours of a scrolling text or list area. Its viewport paints the background, and once the
// frame's style sheet has polished it the viewport no longer follows the area's palette: an
// area given colours of its own must give them to its viewport too.
#pragma once

#include <QColor>
#include <QPalette>

class QAbstractScrollArea;

namespace controls {

// Sets `palette` on the area and on its viewport, which fills its background with it.
void SetAreaPalette(QAbstractScrollArea* area, const QPalette& palette);
// The area's palette with text `text` on background `back` in every colour group.
void SetAreaColours(QAbstractScrollArea* area, const QColor& text, const QColor& back);

}  // namespace controls
