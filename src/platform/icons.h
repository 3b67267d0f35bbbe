// Images of the program by key: one table (res/icons.txt) maps every resource number and
// ribbon image-strip entry to an icon of the freedesktop theme, or to our own picture where
// the theme has nothing fitting.
#pragma once

#include <QIcon>
#include <string>

namespace platform {

// Makes the program's resources available (they live in a static library) and picks the
// desktop's icon theme, falling back to Adwaita. Safe to call more than once.
void InitResources();

// The icon of a key ("316", "364:2"...); a null icon for an unknown key or an empty one.
QIcon ResourceIcon(const std::string& key);
inline QIcon ResourceIcon(int resourceId) { return ResourceIcon(std::to_string(resourceId)); }

// True when the key is in the table.
bool HasIconKey(const std::string& key);

}  // namespace platform
