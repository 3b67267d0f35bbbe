// A push button drawn in two colours its owner chooses at run time: a face colour that fills
// the whole button and a text colour for its caption (the word exercise colours its question
// numbers with it).
#pragma once

#include <QPushButton>
#include <string>

#include "core/shared_types.h"

class CMyButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CMyButton(QWidget* parent = nullptr);
  explicit CMyButton(const QString& caption, QWidget* parent = nullptr);

  void SetTextColor(COLORREF color);
  void SetFaceColor(COLORREF color);
  COLORREF TextColor() const { return m_crText; }
  COLORREF FaceColor() const { return m_crFace; }
  // The caption as drawn: at most 259 bytes of the window text, cut on a character boundary.
  std::string DrawnCaption() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  COLORREF m_crText = 0x000000DC;  // red
  COLORREF m_crFace;
};
