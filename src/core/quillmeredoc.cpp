/*
 * Sets the document's title, its only state; neither call can fail.
 */
#include "core/quillmeredoc.h"

#include "platform/paths.h"

bool CQuillmereDoc::OnNewDocument() {
  m_strTitle = "未载入文件";
  return true;
}

bool CQuillmereDoc::OnOpenDocument(const std::string& path) {
  m_strTitle = platform::FileNameOf(path);
  return true;
}
