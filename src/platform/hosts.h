// The outside addresses of the program: key=value lines of
// <program folder>/AppData/CommonData/Hosts.ini (empty by default, so nothing is contacted).
#pragma once

#include <QString>
#include <string>

namespace platform {

// The value of key, trimmed; empty when the file or the key is missing.
QString HostAddress(const QString& key);
std::string HostValue(const std::string& key);

}  // namespace platform
