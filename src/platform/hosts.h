// The outside addresses of the program: key=value lines of
// <program folder>/AppData/CommonData/Hosts.ini (empty by default, so nothing is contacted).
#pragma once

#include <string>

class QString;  // hosts.cpp needs Qt; users of the text functions alone need not

namespace platform {

// The value of key, trimmed; empty when the file or the key is missing.
QString HostAddress(const QString& key);
std::string HostValue(const std::string& key);
// The same from the hosts file of the given program folder (with its trailing '/').
std::string HostValueIn(const std::string& programFolder, const std::string& key);

}  // namespace platform
