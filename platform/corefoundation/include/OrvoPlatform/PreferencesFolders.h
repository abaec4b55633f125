#pragma once
// Where the preferences files of Core Foundation preferences live, for callers that check the
// files themselves (the core library's settings store does).
//
// Read from the environment at each call, so that a test may point them at a folder of its own.
#include <string>

namespace orvo::platform {

// The current user's folder: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config;
// empty when neither gives one. Without a trailing "/".
std::string userPreferencesFolder();
// Makes the current user's folder, and the missing folders above it, with mode 0700 when it is
// missing, as a write to it does. True when it exists as a folder afterwards; else errno says why,
// and so does one line on standard error that names the folder, once per folder and reason.
bool makeUserPreferencesFolder();
// The all-users folder: the first absolute entry of the colon-separated $XDG_CONFIG_DIRS, else
// "/etc/xdg". Without a trailing "/".
std::string anyUserPreferencesFolder();

} // namespace orvo::platform
