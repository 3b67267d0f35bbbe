/*
 * Passes open, show and choose requests to the desktop, unless a hook has been set for that kind
 * of request. Each request first looks at its hook, and a hook that is set replaces the desktop
 * action entirely, its answer being returned as it is. ShowInFolder falls back on ShellOpen, so
 * the open hook sees that request too. The hooks are shared by the whole process and stay until
 * they are set again.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStandardPaths>
#include <cstdlib>
#include <QUrl>
#include <QDBusConnection>
#include <QDBusMessage>

#include "platform/process.h"

namespace platform {
namespace {
// Each hook lives in a function-local static, built on first use, so a setter works even during
// static initialisation. An empty function tests false, so setting one brings the desktop action
// back.
std::function<bool(const std::string&)>& OpenHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}
std::function<std::string(const std::string&)>& ChooserHook() {
  static std::function<std::string(const std::string&)> hook;
  return hook;
}
std::function<std::string(const std::string&)>& FileChooserHook() {
  static std::function<std::string(const std::string&)> hook;
  return hook;
}
std::function<std::string(const std::string&)>& SaveChooserHook() {
  static std::function<std::string(const std::string&)> hook;
  return hook;
}
std::function<bool(const std::string&)>& ShowHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}
}  // namespace

void SetSaveChooserHook(std::function<std::string(const std::string&)> hook) { SaveChooserHook() = std::move(hook); }

void SetShowInFolderHook(std::function<bool(const std::string&)> hook) { ShowHook() = std::move(hook); }

bool ShowInFolder(const std::string& path) {
  if (ShowHook()) return ShowHook()(path);
  const QString p = QString::fromStdString(path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of URIs, not plain paths, and a startup id, left empty here.
    call << QStringList{QUrl::fromLocalFile(p).toString()} << QString();
    // Blocks the caller for up to 3000 ms. An error reply or a timeout falls through to opening
    // the folder.
    QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
  }
  std::string folder = path;
  // "/home/u/a.txt" becomes "/home/u". The slash > 0 test keeps a path such as "/a.txt" from being
  // cut to an empty string.
  if (auto slash = folder.rfind('/'); slash != std::string::npos && slash > 0) folder.erase(slash);
  return ShellOpen(folder);
}

void SetShellOpenHook(std::function<bool(const std::string&)> hook) { OpenHook() = std::move(hook); }
void SetFolderChooserHook(std::function<std::string(const std::string&)> hook) {
  ChooserHook() = std::move(hook);
}
void SetFileChooserHook(std::function<std::string(const std::string&)> hook) { FileChooserHook() = std::move(hook); }

bool ShellOpen(const std::string& pathOrUrl) {
  if (OpenHook()) return OpenHook()(pathOrUrl);
  QString target = QString::fromStdString(pathOrUrl);
  QUrl url = target.contains("://") ? QUrl(target) : QUrl::fromLocalFile(target);
  // The desktop's opener is started without this process's descriptors (see
  // StartDetachedProgram): a browser or file manager it starts must not keep the web
  // engine's helper processes alive after the program has ended.
  if (!FindProgramOnPath("xdg-open").empty())
    return StartDetachedProgram("xdg-open", {url.toString(QUrl::FullyEncoded).toStdString()});
  // Reached only when xdg-open is not on the PATH; a failed start of xdg-open is returned to the
  // caller without trying this.
  return QDesktopServices::openUrl(url);
}

std::string DesktopFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("XDG_DESKTOP_DIR"); dir && *dir) return dir;
  return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

std::string BrowseForFolder(QWidget* owner, const std::string& title) {
  // The hook gets only the title, not the owner. A cancelled dialog gives a null QString, which
  // converts to "".
  if (ChooserHook()) return ChooserHook()(title);
  QString dir = QFileDialog::getExistingDirectory(owner, QString::fromStdString(title), QString(),
                                                  QFileDialog::ShowDirsOnly);
  return dir.toStdString();
}

std::string ChooseFileToOpen(QWidget* owner, const std::string& filter) {
  if (FileChooserHook()) return FileChooserHook()(filter);
  return QFileDialog::getOpenFileName(owner, QString(), QString(), QString::fromStdString(filter)).toStdString();
}

std::string ChooseFileToSave(QWidget* owner, const std::string& filter, const std::string& fileName,
                             const std::string& defaultSuffix) {
  // Unlike the file-open hook, which receives the filter, this one receives the suggested name.
  if (SaveChooserHook()) return SaveChooserHook()(fileName);
  QFileDialog dialog(owner);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QString::fromStdString(filter));
  dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
  dialog.selectFile(QString::fromStdString(fileName));
  // Turning this "don't" option off keeps the question before overwriting.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace platform
