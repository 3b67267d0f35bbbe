// Image resources by number, as dialogs name their icons and bitmaps. An image comes from the
// Qt resource ":/images/<id>.png" when the program ships one, otherwise from a painter
// function registered for that number (images the program draws itself at start-up),
// otherwise from the program's table of icons (platform/icons.h) at the small icon size.
#pragma once

#include <QImage>
#include <QPixmap>
#include <functional>

namespace controls {

using ImagePainter = std::function<QPixmap()>;

// Registers (or replaces) the painter of image `id`; the image is drawn at its first use.
void RegisterImage(int id, ImagePainter painter);
// The image `id`; a null pixmap when there is none.
QPixmap LoadImageResource(int id);
// The image with every pixel of colour `key` (its red, green and blue) made transparent.
QImage WithTransparentColour(const QImage& source, QRgb key);

}  // namespace controls
