#include "platform/hosts.h"

#include <QString>
#include <QUrl>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace platform {

std::string HostValue(const std::string& key) { return HostValueIn(ProgramFolder(), key); }

std::string HostValueIn(const std::string& programFolder, const std::string& key) {
  const auto bytes = ReadFileBytes(programFolder + kHostsFile);
  if (!bytes) return {};
  const std::string_view wanted = TrimAsciiView(key);
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = TrimAsciiView(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0 || TrimAsciiView(line.substr(0, eq)) != wanted) continue;
    std::string_view value = TrimAsciiView(line.substr(eq + 1));
    while (!value.empty() && value.back() == '/') value.remove_suffix(1);
    return std::string(value);
  }
  return {};
}

QString HostAddress(const QString& key) { return QString::fromStdString(HostValue(key.toStdString())); }

std::string OnlineAddress(const std::string& hostKey, const std::string& fixedPath, const std::string& text) {
  const std::string host = HostValue(hostKey);
  if (host.empty()) return {};
  return host + fixedPath + QUrl::toPercentEncoding(QString::fromUtf8(text)).toStdString();
}

}  // namespace platform
