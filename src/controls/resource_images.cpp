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

}  // namespace controls
