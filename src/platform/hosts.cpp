/*
 * Looks up outside hosts in the host file of the program folder and builds addresses from them.
 * Lookups by key end in HostValueIn, which reads the file afresh, so no state is kept between
 * calls. An empty string stands for every failure, and OnlineAddress passes it on instead of
 * returning a path without a host. EncodedWebAddress stands apart and works only on the address it
 * is given.
 */
#include "platform/hosts.h"

#include <QString>
#include <QUrl>
#include <cctype>

#include "platform/paths.h"
#include "platform/text_codec.h"

namespace platform {

std::string HostValue(const std::string& key) { return HostValueIn(ProgramFolder(), key); }

std::string HostValueIn(const std::string& programFolder, const std::string& key) {
  const auto bytes = ReadFileBytes(programFolder + kHostsFile);
  if (!bytes) return {};
  const std::string_view wanted = TrimAsciiView(key);
  std::string_view rest(*bytes);
  // Sections are skipped, not told apart, so the first line with the wanted key decides, even if
  // its value is empty.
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
  // Only the text is encoded, so "a&b" goes out as "a%26b"; fixedPath must bring its own leading
  // '/', since HostValue strips the host's.
  return host + fixedPath + QUrl::toPercentEncoding(QString::fromUtf8(text)).toStdString();
}

std::string EncodedWebAddress(const std::string& address) {
  // A stray '%' is escaped here: given one, the URL parser would escape every '%' of the
  // address, the escapes already there too.
  auto hex = [&address](std::size_t i) { return i < address.size() && std::isxdigit(static_cast<unsigned char>(address[i])); };
  std::string text;
  text.reserve(address.size());
  for (std::size_t i = 0; i < address.size(); ++i) {
    // "a%2" becomes "a%252": the second digit would lie past the end, so this '%' starts no
    // escape.
    if (address[i] == '%' && !(hex(i + 1) && hex(i + 2)))
      text += "%25";
    else
      text += address[i];
  }
  const QUrl url(QString::fromStdString(text), QUrl::TolerantMode);
  return url.isValid() ? url.toString(QUrl::FullyEncoded).toStdString() : std::string();
}

}  // namespace platform
