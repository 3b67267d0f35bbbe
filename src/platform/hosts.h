// Outside addresses. The program names no outside server: every host comes from one file,
// AppData/CommonData/Hosts.ini of the program folder, one "key=value" per line (a value is
// a scheme and host, such as http://127.0.0.1:8080). A missing file or key is an empty
// host, and a page whose host is empty is not offered.
#pragma once

#include <QString>
#include <string>

namespace platform {

// The file below the program folder.
inline constexpr const char* kHostsFile = "AppData/CommonData/Hosts.ini";

// The value of the key, trimmed and without a trailing '/'; empty when unset.
QString HostAddress(const QString& key);

// host + fixed path + the text percent-encoded as UTF-8; empty when the host is unset.
std::string OnlineAddress(const QString& hostKey, const std::string& fixedPath, const std::string& text);

}  // namespace platform
