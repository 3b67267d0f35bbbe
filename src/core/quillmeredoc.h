// The document of the single-document frame. It holds no data: its title is what the frame's
// caption shows ("未载入文件" until a media file is opened).
#pragma once

#include <string>

class CQuillmereDoc {
 public:
  // Starts a new (empty) document: the title returns to "未载入文件". Always succeeds.
  bool OnNewDocument();
  // Opening a document file reads nothing from it; only the title changes.
  bool OnOpenDocument(const std::string& path);
  const std::string& GetTitle() const { return m_strTitle; }
  void SetTitle(const std::string& title) { m_strTitle = title; }

 private:
  std::string m_strTitle;
};
