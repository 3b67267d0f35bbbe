// The program's one web view. HTML views derive from it; dialogs and forms hold one.
//
// Navigate() takes an address or an absolute file path (shown as a file URL); a fresh load
// of a rewritten page file shows the new content. The hooks are virtual: a navigation the
// page asks for can be vetoed (OnBeforeNavigate2), a link that wants a new window loads in
// this view unless OnNewWindow3 does otherwise, and title changes and finished loads are
// reported. Script errors and console messages are never shown.
#pragma once

#include <QUrl>
#include <QWebEngineView>
#include <string>

class CExplorer1 : public QWebEngineView {
  Q_OBJECT

 public:
  explicit CExplorer1(QWidget* parent = nullptr);
  ~CExplorer1() override;

  // Creates the view as a child of parent at rect with the control id; the class and window
  // names are kept for the callers' sake and not used.
  bool Create(const char* className, const char* windowName, bool visible, const QRect& rect, QWidget* parent,
              int id);

  // Shows the address (an absolute path goes as a file URL). The optional values (flags,
  // target frame, post data, headers) are accepted and ignored. An empty address does
  // nothing.
  void Navigate(const std::string& address, const void* flags = nullptr, const void* targetFrame = nullptr,
                const void* postData = nullptr, const void* headers = nullptr);
  // The address shown (or being loaded), as text.
  std::string LocationURL() const;
  // The address last handed to Navigate (a path as given), empty before the first.
  const std::string& LastAddress() const { return m_strLastAddress; }

  void GoBack();
  void GoForward();
  void Stop();
  void Refresh();
  void Copy();
  void Find(const QString& text);

  // Hooks. OnBeforeNavigate2 returns false to veto a navigation the page starts.
  virtual bool OnBeforeNavigate2(const QUrl& url, bool mainFrame);
  virtual void OnNewWindow3(const QUrl& url);
  virtual void OnTitleChange(const QString& title);
  virtual void OnDocumentComplete(const QUrl& url, bool ok);
  virtual void OnConsoleMessage(const QString& message);

 signals:
  void documentComplete(bool ok);
  // Every console message of the page, for helpers that listen to an injected script.
  void consoleMessage(const QString& message);

 private:
  std::string m_strLastAddress;
};
