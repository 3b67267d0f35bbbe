// A progress bar that paints itself: the filled part in the bar colour, the rest in the
// background colour, and one centred line of text (the caller's text, or the percentage)
// drawn twice through two clip regions so each part of the text has its own colour.
#pragma once

#include <QWidget>
#include <string>

#include "core/shared_types.h"

class CTextProgressCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CTextProgressCtrl(QWidget* parent = nullptr);

  void SetRange(int lower, int upper);
  // Stores the position and repaints at once when the filled width changes by a pixel;
  // returns the previous position.
  int SetPos(int position);
  int OffsetPos(int delta) { return SetPos(m_nPos + delta); }
  int StepIt() { return SetPos(m_nPos + m_nStep); }
  int SetStep(int step);
  int GetPos() const { return m_nPos; }
  int GetRangeLower() const { return m_nMin; }
  int GetRangeUpper() const { return m_nMax; }

  void SetBarColor(COLORREF c) { m_crBar = c; }
  void SetBkColor(COLORREF c) { m_crBk = c; }
  void SetTextColor(COLORREF c) { m_crText = c; }
  void SetTextOnBarColor(COLORREF c) { m_crTextOnBar = c; }
  COLORREF GetBarColor() const { return m_crBar; }
  COLORREF GetBkColor() const { return m_crBk; }
  COLORREF GetTextColor() const { return m_crText; }
  COLORREF GetTextOnBarColor() const { return m_crTextOnBar; }
  void SetShowText(bool show);

  // The window text (what SetWindowText sets): shown instead of the percentage when set.
  void SetWindowText(const std::string& text);
  // Copies the stored text into buffer (size bytes): at most size - 1 bytes and always a
  // terminating zero; returns the number of text bytes copied.
  int GetWindowText(char* buffer, int size) const;
  const std::string& WindowText() const { return m_strText; }
  // The text the bar shows now.
  std::string ShownText() const;
  // Pixel width of the filled part at the last repaint decision (-1: next SetPos repaints).
  int BarPixelWidth() const { return m_nBarWidth; }
  int RepaintCount() const { return m_nRepaints; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double Fraction() const;

  int m_nPos = 0;
  int m_nStep = 1;
  int m_nMax = 100;
  int m_nMin = 0;
  std::string m_strText;
  bool m_bShowText = true;
  int m_nBarWidth = -1;
  int m_nRepaints = 0;
  COLORREF m_crBar;
  COLORREF m_crBk;
  COLORREF m_crText;
  COLORREF m_crTextOnBar;
};
