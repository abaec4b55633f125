// Tests the current locale, taken from the locale environment.
#include <CoreFoundation/CFLocale.h>

#include <OrvoTesting/ScopedEnv.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;
using cf_test::utf8;

// Checks that the preferred languages and the current locale's identifier follow the locale
// variables. Each case sets or unsets these names, then reads both results, so values must list
// its settings in the same order.
const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

TEST(CFLocale, ComesFromTheLocaleEnvironment)
{
    struct Case {
        const char* language; // nullptr: unset
        const char* all;
        const char* messages;
        const char* lang;
        std::vector<std::string> preferred;
        const char* identifier;
    };
    // Languages come from LANGUAGE, then from the first of LC_ALL, LC_MESSAGES and LANG that is
    // set; repeats are dropped and "C" adds none. The identifier skips LC_MESSAGES: "it_IT@euro"
    // with LANG "C.UTF-8" prefers it-IT but gives en_US_POSIX.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "de_AT.UTF-8", {"de-AT"}, "de_AT"},
        {"fr_CA:en", nullptr, nullptr, "de_DE.UTF-8", {"fr-CA", "en", "de-DE"}, "de_DE"},
        {nullptr, "ja_JP.UTF-8", "it_IT", "de_DE", {"ja-JP"}, "ja_JP"},
        {nullptr, nullptr, "it_IT@euro", "C.UTF-8", {"it-IT"}, "en_US_POSIX"},
        {"", nullptr, nullptr, "C", {}, "en_US_POSIX"},
        {"pt_BR:pt_BR", nullptr, nullptr, nullptr, {"pt-BR"}, "en_US_POSIX"},
    };
    orvo_test::ScopedEnv environment;
    for (const Case& c : cases) {
        // All four are applied for each case, nulls included, so no setting carries over from the
        // case before.
        const char* values[] = {c.language, c.all, c.messages, c.lang};
        for (int i = 0; i < 4; ++i)
            environment.set(kVariables[i], values[i]);
        SCOPED_TRACE(c.identifier);
        auto languages = own(CFLocaleCopyPreferredLanguages());
        ASSERT_TRUE(languages);
        std::vector<std::string> preferred;
        for (CFIndex i = 0; i < CFArrayGetCount(languages.get()); ++i)
            preferred.push_back(utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(languages.get(), i))));
        EXPECT_EQ(preferred, c.preferred);
        auto locale = own(CFLocaleCopyCurrent());
        ASSERT_TRUE(locale);
        EXPECT_EQ(utf8(CFLocaleGetIdentifier(locale.get())), c.identifier);
    }
}

} // namespace
