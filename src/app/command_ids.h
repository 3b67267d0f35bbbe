// Command identifiers: one number per command, shared by the ribbon, menus, status bar and
// keys. Windows route commands by these numbers.
#pragma once

// Application-wide commands.
constexpr unsigned ID_FILE_NEW = 57600;
constexpr unsigned ID_FILE_OPEN = 57601;
constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_APP_EXIT = 57665;
