/*
 * Reads the commands and images of a toolbar resource and turns them into actions with icons.
 * LoadToolBar stores the commands and image size and creates the actions before it calls
 * LoadBitmap, which needs that size to load the strip and those actions to hand the images to. The
 * queries by index read the same command list, where 0 marks a separator.
 */
#include "controls/bcmenutoolbar.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>

#include "platform/icons.h"
#include "platform/menu_resource.h"

using namespace platform;

BCMenuToolBar::BCMenuToolBar(QWidget* parent) : QToolBar(parent) {}

BCImageList BCMenuToolBar::LoadImageStrip(unsigned id, int width, int height) {
  auto image = [&](const std::string& key) {
    return ResourceIcon(key).pixmap(width, height).toImage().scaled(width, height);
  };
  BCImageList strip;
  const std::string base = std::to_string(id);
  // Numbering must have no gaps, as the first missing key ends the strip. One unreadable image
  // empties the result, so later images never slip to a wrong number.
  for (int i = 0; HasIconKey(base + ":" + std::to_string(i)); ++i) {
    QImage img = image(base + ":" + std::to_string(i));
    if (img.isNull()) return {};
    strip.push_back(std::move(img));
  }
  if (strip.empty() && HasIconKey(base)) {
    QImage img = image(base);
    if (!img.isNull()) strip.push_back(std::move(img));
  }
  return strip;
}

bool BCMenuToolBar::LoadToolBar(unsigned resourceId) {
  auto tb = LoadToolbarResource(resourceId);
  // A missing resource leaves the present buttons untouched; a missing strip, found only at the
  // end, leaves the new buttons without icons.
  if (!tb) return false;
  clear();
  m_buttons = tb->buttons;
  m_nImageWidth = tb->imageWidth;
  m_nImageHeight = tb->imageHeight;
  setIconSize(QSize(m_nImageWidth, m_nImageHeight));
  for (unsigned command : m_buttons) {
    if (command == 0) {
      addSeparator();
      continue;
    }
    QAction* a = addAction(QString());
    a->setData(command);
  }
  return LoadBitmap(resourceId);
}

bool BCMenuToolBar::LoadToolBar(const std::string& resourceName) {
  const std::optional<unsigned> id = ResourceIdOfName(resourceName);
  return id && LoadToolBar(*id);
}

bool BCMenuToolBar::LoadBitmap(const std::string& resourceName) {
  const std::optional<unsigned> id = ResourceIdOfName(resourceName);
  return id && LoadBitmap(*id);
}

bool BCMenuToolBar::LoadBitmap(unsigned id) {
  m_strip = LoadImageStrip(id, m_nImageWidth > 0 ? m_nImageWidth : 16, m_nImageHeight > 0 ? m_nImageHeight : 15);
  if (m_strip.empty()) return false;
  // Separators use up no image: commands 10, 0, 11 get images 0 and 1, the numbers ButtonImage
  // returns.
  int image = 0;
  for (QAction* a : actions()) {
    if (a->isSeparator()) continue;
    if (image < static_cast<int>(m_strip.size())) a->setIcon(QIcon(QPixmap::fromImage(m_strip[image])));
    ++image;
  }
  return true;
}

void BCMenuToolBar::GetImageSize(int* width, int* height) const {
  if (width) *width = m_nImageWidth;
  if (height) *height = m_nImageHeight;
}

unsigned BCMenuToolBar::ButtonCommand(int index) const {
  return index >= 0 && index < ButtonCount() ? m_buttons[static_cast<std::size_t>(index)] : 0;
}

int BCMenuToolBar::ButtonImage(int index) const {
  if (index < 0 || index >= ButtonCount() || m_buttons[static_cast<std::size_t>(index)] == 0) return -1;
  int image = 0;
  for (int i = 0; i < index; ++i)
    if (m_buttons[static_cast<std::size_t>(i)] != 0) ++image;
  return image;
}
