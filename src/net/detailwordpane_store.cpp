// The dictionary pane's members of the subtitle-package store: they forward to
// SubtitlePackageStore on the application's store paths, on the calling thread; a package's
// save goes to the write worker. The frame's fetch looks a media up through the worker window
// instead (CUpdateDlg::StartStoreLookUp), so that reading a store and unpacking a package
// never hold up the window.
#include "core/quillmere.h"
#include "dictionary/detailwordpane.h"
#include "net/package_store.h"
#include "platform/paths.h"
#include "platform/write_queue.h"

namespace {
SubtitlePackageStore Store() { return SubtitlePackageStore(theApp.m_strSubtitleDir, theApp.m_strSubtitleStore); }
}  // namespace

std::string CDetailWordPane::LoadCurrentSubtitlesFromStore() {
  CQuillmereApp& a = theApp;
  a.m_arrStoreFiles = Store().StoreFiles();
  std::string target;
  const std::string key = Store().Load(a.m_strFetchMediaFile, a.m_strPackageKey, a.m_strTmpPackage, &target);
  a.m_strTmpScript = target;
  if (!key.empty()) a.m_strDataFile = target;
  return key;
}

std::string CDetailWordPane::LoadSubtitlesFromStore(const std::string& mediaPath, const std::string& key) {
  theApp.m_arrStoreFiles = Store().StoreFiles();
  std::string target;
  const std::string found = Store().Load(mediaPath, key, BatchPackageFile(theApp.m_strTmpPackage), &target);
  theApp.m_strTmpScript = target;
  return found;
}

int CDetailWordPane::StoreHasKey(const std::string& key) {
  theApp.m_arrStoreFiles = Store().StoreFiles();
  return Store().HasKey(key) ? 1 : 0;
}

std::string CDetailWordPane::ExtractFromStore(const std::string& storePath, const std::string& key) {
  return SubtitlePackageStore::ExtractFromStore(storePath, key, theApp.m_strTmpPackage) ? theApp.m_strTmpPackage
                                                                                          : std::string();
}

void CDetailWordPane::SaveCurrentPackageToStore() { SavePackageFileToStore(theApp.m_strPackageKey, theApp.m_strTmpPackage); }

void CDetailWordPane::SavePackageToStore(const std::string& key) { SavePackageFileToStore(key, theApp.m_strTmpPackage); }

void CDetailWordPane::SavePackageFileToStore(const std::string& key, const std::string& packageFile) {
  // Saved by the write worker. The package file is its to read until then: a fetch that would
  // fill the file anew starts once the save has run (CUpdateDlg).
  const SubtitlePackageStore store = Store();
  theApp.Writes().Queue(packageFile, kSavingStoreText, [store, key, packageFile] { store.Save(key, packageFile); },
                        [] {});
}

void CDetailWordPane::ListStoredScripts() {
  for (const auto& e : platform::ListDirectory(theApp.m_strSubtitleDir))
    if (!e.isDirectory && e.name.find(".script") != std::string::npos)
      m_arrStoredScripts.push_back(platform::JoinPath(theApp.m_strSubtitleDir, e.name));
}
