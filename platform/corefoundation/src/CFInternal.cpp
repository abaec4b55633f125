/*
 * Holds helpers shared by the other sources: aborting with a message, range checking, immortal
 * reference counts and reading the user's languages from the environment.
 */
#include "CFInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvo::platform::cf {

void fatal(const char* function, const char* message)
{
    std::fprintf(stderr, "%s: %s\n", function, message);
    std::abort();
}

void checkRange(CFRange range, CFIndex count, const char* function)
{
    // Testing location first keeps the subtraction from going negative, and avoids overflow in
    // location + length. With count 10, location 8 and length 3 fail, as 3 > 2.
    if (range.location < 0 || range.length < 0 || range.location > count ||
        range.length > count - range.location)
        fatal(function, "range out of bounds");
}

void makeImmortal(CFTypeRef cf)
{
    const_cast<objc_object*>(static_cast<const objc_object*>(cf))
        ->_rc.store(OBJC_RC_IMMORTAL, std::memory_order_relaxed);
}

std::vector<std::string> environmentLanguageEntries()
{
    std::vector<std::string> entries;
    auto add = [&entries](const std::string& entry) {
        if (!entry.empty() && entry != "C" && entry != "POSIX" && entry.rfind("C.", 0) != 0)
            entries.push_back(entry);
    };
    if (const char* list = std::getenv("LANGUAGE")) {
        const std::string text = list;
        // "de::fr" adds "de", skips the empty middle part, adds "fr", then stops with start at 7.
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find(':', start), text.size());
            add(text.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            add(value);
            // The first non-empty variable decides, even if add dropped its value: LC_ALL=C hides
            // LANG.
            break;
        }
    }
    return entries;
}

} // namespace orvo::platform::cf
