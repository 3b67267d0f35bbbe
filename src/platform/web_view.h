// The one interface every web view of the program goes through. Its implementation (the web
// engine's views and pages) lives in a shared library of its own beside the executable,
// libquillmere_web.so, loaded by platform/web_library.h when the first page is to be shown:
// the program itself links none of the web engine, whose libraries are large enough to cost
// a start-up that shows no page a noticeable part of its time.
//
// Everything here runs on the UI thread. The library includes this header and nothing else
// of the program.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QObject;
class QWidget;

namespace platform {

// Why a page could not be loaded: the connection refused, timed out, impossible without a
// network, dropped or ended empty, or failing otherwise; the host name unknown; the
// certificate; an HTTP error status.
enum class WebLoadError { Refused, TimedOut, Offline, Dropped, Connection, HostNotFound, Certificate, HttpStatus, Other };

// What a view tells its owner.
class WebViewClient {
 public:
  // A navigation the page starts (a link, a script, a redirect); false vetoes it.
  virtual bool AcceptNavigation(const QUrl& url, bool mainFrame) = 0;
  // A link that wants a new window, once its address is known.
  virtual void NewWindowAsked(const QUrl& url) = 0;
  virtual void ConsoleMessage(const QString& message) = 0;
  virtual void LoadStarted() = 0;
  virtual void LoadFinished(bool ok) = 0;
  // A page that could not be loaded (not one stopped or replaced by another load), after
  // LoadFinished(false): why, with the engine's code (its network error number, or the HTTP
  // status).
  virtual void LoadFailed(const QUrl& url, WebLoadError error, int code) = 0;
  virtual void TitleChanged(const QString& title) = 0;
  virtual void UrlChanged(const QUrl& url) = 0;

 protected:
  ~WebViewClient() = default;
};

enum class WebAction { Back, Forward, Stop, Reload, ReloadBypassingCache, Copy };

// One web view with its page: a widget the owner places, which its parent widget owns.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual QWidget* Widget() = 0;
  // Whether the engine shows a page of its own (in English) for a load that fails; it does
  // unless told otherwise. Without, the page shown before stays and the client says why.
  virtual void SetEngineErrorPages(bool shown) = 0;
  // The widget that gets the page's mouse and keys; null until the page first shows.
  virtual QWidget* InputWidget() = 0;
  virtual void Load(const QUrl& url) = 0;
  virtual void SetHtml(const QString& html, const QUrl& baseUrl) = 0;
  virtual QUrl Url() const = 0;
  virtual QString Title() const = 0;
  virtual void Trigger(WebAction action) = 0;
  virtual void FindText(const QString& text) = 0;
  // A script run in the page's own world once each document is ready.
  virtual void AddDocumentScript(const QString& name, const QString& source) = 0;
  virtual void RunJavaScript(const QString& script) = 0;
  // The page's text, handed to `done` once the page has it.
  virtual void ToPlainText(std::function<void(const QString&)> done) = 0;
};

// The library's entry points.
class WebEngine {
 public:
  // Starts the web engine itself (its threads, its network and its helper processes), before
  // the first view or page: the largest single step of its start, which the caller gives a
  // turn of the event loop of its own. Nothing once started.
  virtual void StartContext() = 0;
  // A view with its page, a child of `parent`; the client must outlive it.
  virtual WebView* MakeView(QWidget* parent, WebViewClient* client) = 0;
  // A page never shown, owned by `owner`, that loads `url`: it starts the renderer process the
  // views share, out of sight; `loaded` hears when the load has ended (ok or not).
  virtual QObject* StartHidden(QObject* owner, const QUrl& url, std::function<void(bool)> loaded) = 0;
  // Switches the shown top-level window to composition through GL now, as a web view shown
  // in it would (the step a view drawn through GL brings).
  virtual void ComposeThroughGl(QWidget* window) = 0;

 protected:
  ~WebEngine() = default;
};

// The library exports one C function of this name and type. It is called once, on the UI
// thread, before the first view: it sets up the scene graph the views draw with (software
// when `softwareRendering`, else GL) and answers null for another version of this interface.
inline constexpr int kWebInterfaceVersion = 2;
inline constexpr const char* kWebEntryName = "QuillmereWebEngine";
using WebEntry = WebEngine* (*)(int interfaceVersion, bool softwareRendering);

}  // namespace platform
