// A toolbar that only reads toolbar resources for the owner-drawn menu: the buttons' commands
// in order (0 a separator) and the image strip of the same resource, with the image size of
// the resource last loaded.
//
// An image strip ("bitmap resource") of number id is the program's images "<id>:0",
// "<id>:1"... (the images of a toolbar), or the single image "<id>" when it has no strip.
#pragma once

#include <QImage>
#include <QToolBar>
#include <optional>
#include <string>
#include <vector>

using BCImageList = std::vector<QImage>;

class BCMenuToolBar : public QToolBar {
  Q_OBJECT

 public:
  explicit BCMenuToolBar(QWidget* parent = nullptr);

  // The buttons of toolbar resource `id` (by name: "#<number>", as resource names write a
  // number), then its strip through LoadBitmap. False when the resource or its strip is
  // missing.
  bool LoadToolBar(unsigned resourceId);
  bool LoadToolBar(const std::string& resourceName);
  // The strip of that name becomes the buttons' images. False when there is none.
  bool LoadBitmap(const std::string& resourceName);
  // The image width and height of the resource last loaded (0 before any).
  void GetImageSize(int* width, int* height) const;

  int ButtonCount() const { return static_cast<int>(m_buttons.size()); }
  unsigned ButtonCommand(int index) const;
  // The image number of a button: its place among the buttons that are not separators; -1
  // for a separator or an index out of range.
  int ButtonImage(int index) const;
  const BCImageList& ImageStrip() const { return m_strip; }

  // The strip of image resource `id` at size (width, height); empty when there is none.
  static BCImageList LoadImageStrip(unsigned id, int width, int height);

 private:
  bool LoadBitmap(unsigned id);

  int m_nImageWidth = 0;
  int m_nImageHeight = 0;
  std::vector<unsigned> m_buttons;
  BCImageList m_strip;
};
