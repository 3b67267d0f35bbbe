/*
 * Finds images by number and keeps each one found in a shared cache. LoadImageResource tries the
 * cache, the resource file, the painter and the icon table in that order; a failure is not cached,
 * so a later call searches again.
 */
#include "controls/resource_images.h"

#include <QFile>
#include <map>
#include <string>

#include "platform/icons.h"

namespace controls {
namespace {

constexpr int kSmallIconSize = 16;

struct Registry {
  std::map<int, ImagePainter> painters;
  std::map<int, QPixmap> cache;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterImage(int id, ImagePainter painter) {
  registry().painters[id] = std::move(painter);
  // Otherwise a picture cached earlier would hide the new painter.
  registry().cache.erase(id);
}

QPixmap LoadImageResource(int id) {
  auto& r = registry();
  if (auto it = r.cache.find(id); it != r.cache.end()) return it->second;
  QPixmap image;
  QString file = QStringLiteral(":/images/%1.png").arg(id);
  if (QFile::exists(file)) image.load(file);
  if (image.isNull()) {
    if (auto it = r.painters.find(id); it != r.painters.end() && it->second) image = it->second();
  }
  if (image.isNull() && platform::HasIconKey(std::to_string(id)))
    image = platform::ResourceIcon(id).pixmap(kSmallIconSize, kSmallIconSize);
  if (!image.isNull()) r.cache[id] = image;
  return image;
}

QImage WithTransparentColour(const QImage& source, QRgb key) {
  // Gives 32-bit pixels that can be read as QRgb, and leaves the source unchanged.
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Alpha plays no part in the match: key 0xFFFF00FF also clears 0x80FF00FF.
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) line[x] = 0;
  }
  return image;
}

}  // namespace controls
