#pragma once
// DebugTrace: diagnostic lines, written when their trace group is enabled.
//
// A group is a dotted name ("audio.usb"). Null, empty and "+..." groups are always enabled. In
// mode 1 a group is enabled when an entry of the enabled-group set is a prefix of it ending at a
// '.' or at the group's end (a leading '-' is ignored); in mode 2 every group is enabled except
// "-..." groups, which are looked up in the set; in mode 0 (the default) no other group is.
// The mode and the set are read without a lock: set them up before other threads trace.
#include <set>
#include <string>

#include <Vosk/CharSequence.h>

namespace Orvo::Vosk {

class DebugTrace {
public:
    static bool isGroupEnabled(const char* group);
    // Writes "<group>: <text>" (without a leading '-' or '+' of the group), or the text alone for a
    // null group or one of just "-" or "+", and a newline, to the library log file when it is open
    // (then flushed), else to the standard error stream.
    static void printLine(const char* group, const CharSequence& text);
    // Empties the enabled-group set.
    static void clearGroupFilter() { enabledGroups().clear(); }

    // The enabled-group set; made on first use.
    static std::set<std::string>& enabledGroups();

    static int s_theMode; // 0, 1 or 2
};

} // namespace Orvo::Vosk
