// What a screenshot of a video surface shows: tests tell a played picture from a blank one.
#pragma once

#include <QImage>
#include <set>

namespace qmtest {

struct Picture {
  double litShare = 0;  // share of pixels that are not (nearly) black
  size_t colours = 0;   // distinct colours, coarsely binned
};

inline Picture ExaminePicture(const QImage& image) {
  Picture p;
  if (image.isNull()) return p;
  std::set<int> bins;
  long lit = 0, total = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      QRgb c = image.pixel(x, y);
      ++total;
      if (qRed(c) + qGreen(c) + qBlue(c) > 60) ++lit;
      bins.insert((qRed(c) >> 5) << 6 | (qGreen(c) >> 5) << 3 | (qBlue(c) >> 5));
    }
  p.litShare = total ? static_cast<double>(lit) / total : 0;
  p.colours = bins.size();
  return p;
}

}  // namespace qmtest
