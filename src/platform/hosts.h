// Outside addresses. The program names no outside server: every host comes from one file,
// AppData/CommonData/Hosts.ini of the program folder, one "key=value" per line (a value is a
// scheme and host, such as http://127.0.0.1:8080; lines starting with '#', ';' or '[' are
// comments). A missing file or key is an empty host, and a page or command whose host is
// empty is not offered. The file is read at every call: it is a few lines, and a learner may
// change it while the program runs.
#pragma once

#include <string>

class QString;  // the downloader's protocol rules use the text functions without Qt

namespace platform {

// The file below the program folder.
inline constexpr const char* kHostsFile = "AppData/CommonData/Hosts.ini";

// The value of the key, trimmed and without a trailing '/'; empty when unset.
std::string HostValue(const std::string& key);
// The same from the host file of the given program folder (with its trailing '/').
std::string HostValueIn(const std::string& programFolder, const std::string& key);
QString HostAddress(const QString& key);

// host + fixed path + the text percent-encoded as UTF-8; empty when the host is unset.
std::string OnlineAddress(const std::string& hostKey, const std::string& fixedPath, const std::string& text);

// A web address as a learner typed it or a page gave it, in the form sent on the wire: blanks,
// control characters and non-ASCII characters percent-encoded (as UTF-8), a '%' that starts
// no escape written as "%25", escapes already there kept as they are. Empty when it is no
// address at all.
std::string EncodedWebAddress(const std::string& address);

}  // namespace platform
