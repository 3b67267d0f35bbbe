// The bilingual view (view 374): one numbered text in which each line's foreign text is
// followed by its Chinese text; the entry of the playing line is highlighted and kept in
// view, and a double click looks a word up in the dictionary pane.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "platform/window_timers.h"
#include "subtitles/anchored_text_edit.h"
#include "subtitles/reader_host.h"

class CDoubleLangFormView : public QWidget, public platform::WindowTimers {
  Q_OBJECT

 public:
  explicit CDoubleLangFormView(QWidget* parent = nullptr);
  ~CDoubleLangFormView() override;

  void SetHost(ReaderHost* host) { m_pHost = host; }
  QTextEdit* TextControl() const { return m_ctrlText; }

  // Builds the numbered text from the line table's texts and starts the highlight timer.
  void FillBilingualText();
  // Drops the text built from a line table that has since been replaced, with the memory it
  // took; the next FillBilingualText builds it from the new one.
  void ClearText();
  void ApplyTextFormat();
  void RefreshFontIfChanged();
  // Document range of entry i (its number up to the next entry); false when there is none.
  bool EntryRange(int entry, int* start, int* end) const;

  // 100: highlight the playing entry; 200: double-click look-up.
  void OnTimer(int id) override;
  // The highlight steps once and waits to be woken: the frame wakes it when the reader's
  // following moves on to another line and whenever its player is told to move, and showing
  // the view wakes it.
  void WakeHighlight() { ResumeTimers(); }

  int m_nShownLine = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void HighlightPlayingEntry();
  void LookUpSelection();

  ReaderHost* m_pHost = nullptr;
  AnchoredTextEdit* m_ctrlText = nullptr;
  std::vector<int> m_entryStart;   // recorded while the text is built; one extra end entry
  // What the last double click picked, looked up 200 ms later whatever the selection has
  // become (the playing entry's highlight); a Japanese word by its dictionary form.
  std::string m_strPickedKey;
};
