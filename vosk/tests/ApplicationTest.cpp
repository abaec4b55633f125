// Tests the application's name and signature.
#include "Vosk/Application.h"

#include <gtest/gtest.h>

#include <string>

using Orvo::Vosk::Application;

namespace {

TEST(Application, NameAndSignature)
{
    EXPECT_STREQ("Orvo", Application::s_pAppName);
    EXPECT_EQ(0x3F3F3F3Fu, Application::s_appSignature);

    const std::string longName(300, 'n');
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"Kessa Control Panel", "Kessa Control Panel"},
        {"", ""},
        {nullptr, ""},
        {longName.c_str(), std::string(255, 'n')},
    };
    for (const Case& c : cases) {
        Application::setName(c.name);
        EXPECT_EQ(c.expected, Application::s_pAppName);
    }
    Application::setName("Orvo");

    Application::setSignature(0x4B455353); // "KESS"
    EXPECT_EQ(0x4B455353u, Application::s_appSignature);
    Application::setSignature(0x3F3F3F3F);
}

} // namespace
