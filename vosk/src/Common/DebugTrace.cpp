#include "Vosk/DebugTrace.h"

#include <cstdio>
#include <cstring>

#include "Vosk/Assertion.h"

namespace Orvo::Vosk {

int DebugTrace::s_theMode = 0;

std::set<std::string>& DebugTrace::enabledGroups()
{
    static std::set<std::string> groups;
    return groups;
}

namespace {

bool matchesEnabledGroup(const char* group)
{
    for (const std::string& entry : DebugTrace::enabledGroups()) {
        if (entry.empty() || std::strncmp(group, entry.c_str(), entry.size()) != 0)
            continue;
        char next = group[entry.size()];
        if (next == '\0' || next == '.')
            return true;
    }
    return false;
}

} // namespace

bool DebugTrace::isGroupEnabled(const char* group)
{
    if (!group || group[0] == '\0' || group[0] == '+')
        return true;
    switch (s_theMode) {
    case 1:
        return matchesEnabledGroup(group[0] == '-' ? group + 1 : group);
    case 2:
        return group[0] != '-' || matchesEnabledGroup(group + 1);
    default:
        return false;
    }
}

void DebugTrace::printLine(const char* group, const CharSequence& text)
{
    if (!isGroupEnabled(group))
        return;
    FILE* out = s_fErr ? s_fErr : stderr;
    const char* name = group;
    if (name && (name[0] == '-' || name[0] == '+'))
        ++name;
    flockfile(out);
    if (name && name[0] != '\0')
        std::fprintf(out, "%s: ", name);
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    funlockfile(out);
    if (s_fErr)
        std::fflush(s_fErr);
}

} // namespace Orvo::Vosk
