// The dictionary pane (control id 603, docked right).
#pragma once

#include <QDockWidget>
#include <string>
#include <vector>

class CDetailWordPane : public QDockWidget {
  Q_OBJECT

 public:
  explicit CDetailWordPane(QWidget* parent = nullptr) : QDockWidget(parent) { setWidget(new QWidget(this)); }
  // Non-zero when the local dictionary has the word.
  int LookupWord(const std::string&) { return 0; }
  // Saves the word in the new-word book of the material's language.
  void AddWord(const std::string&) {}
  // The pane's word box and its browser view.
  void SetWordBoxText(const std::string&) {}
  void NavigateOnline(const std::string&) {}
  void RefreshOnline() {}

  // ==== Subtitle-package store (defined in src/net/detailwordpane_store.cpp) ====
  // The current media's package (theApp.m_strPackageKey, m_strFetchMediaFile): the key when
  // a store's package was unpacked beside the media, which becomes the current subtitle file.
  std::string LoadCurrentSubtitlesFromStore();
  // The same for a batch item; the current subtitle file stays.
  std::string LoadSubtitlesFromStore(const std::string& mediaPath, const std::string& key);
  int StoreHasKey(const std::string& key);
  // The package file written from a store, "" unless a row was written.
  std::string ExtractFromStore(const std::string& storePath, const std::string& key);
  void SaveCurrentPackageToStore();
  void SavePackageToStore(const std::string& key);
  void SavePackageFileToStore(const std::string& key, const std::string& packageFile);
  void ListStoredScripts();
  std::vector<std::string> m_arrStoredScripts;
  // ==== End of subtitle-package store ====
};
