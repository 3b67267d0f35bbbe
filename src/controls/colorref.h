// Conversions between the stored 0x00BBGGRR colour values and Qt colours, for every window
// that paints with a learner's or a system colour.
#pragma once

#include <QColor>

#include "core/shared_types.h"

namespace controls {

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF ToColorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace controls
