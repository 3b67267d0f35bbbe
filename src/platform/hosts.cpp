#include "platform/hosts.h"

#include <QString>

#include "platform/paths.h"

namespace platform {

std::string HostValue(const std::string& key) { return HostValueIn(ProgramFolder(), key); }

std::string HostValueIn(const std::string& programFolder, const std::string& key) {
  const auto text = ReadFileBytes(programFolder + "AppData/CommonData/Hosts.ini");
  if (!text) return {};
  auto trim = [](std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
  };
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(start, end - start);
    start = end + 1;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (trim(line.substr(0, eq)) == key) return trim(line.substr(eq + 1));
  }
  return {};
}

QString HostAddress(const QString& key) { return QString::fromStdString(HostValue(key.toStdString())); }

}  // namespace platform
