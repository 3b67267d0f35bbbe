#include "platform/hosts.h"

#include <QUrl>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace platform {

QString HostAddress(const QString& key) {
  // Read at every call: the file is a few lines, and a learner may change it while the
  // program runs.
  const auto bytes = ReadFileBytes(ProgramFolder() + kHostsFile);
  if (!bytes) return {};
  const QString wanted = key.trimmed();
  for (const QString& line : QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size())).split('\n')) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith('#') || t.startsWith(';') || t.startsWith('[')) continue;
    const qsizetype eq = t.indexOf('=');
    if (eq <= 0 || t.left(eq).trimmed() != wanted) continue;
    QString value = t.mid(eq + 1).trimmed();
    while (value.endsWith('/')) value.chop(1);
    return value;
  }
  return {};
}

std::string OnlineAddress(const QString& hostKey, const std::string& fixedPath, const std::string& text) {
  const QString host = HostAddress(hostKey);
  if (host.isEmpty()) return {};
  return host.toStdString() + fixedPath + QUrl::toPercentEncoding(QString::fromUtf8(text)).toStdString();
}

}  // namespace platform
