#pragma once
// A test fixture for preferences files: in a temporary folder, the current user's preferences
// folder m_user (XDG_CONFIG_HOME) and the all-users one m_allUsers (XDG_CONFIG_DIRS); the
// environment variables a test sets through setEnv are restored after it.
#include "OrvoTesting/ScopedEnv.h"
#include "OrvoTesting/TemporaryFolderTest.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace orvo_test {

// A property list whose top dictionary holds `body` (keys and values).
inline std::string plistWith(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

// The all-users folder m_root/xdg is made, the user's m_root/config is not. The temporary folder
// can be read by everyone, so that a child process without root rights reaches both.
class ConfigFoldersTest : public TemporaryFolderTest {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        TemporaryFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        m_user = m_root / "config";
        m_allUsers = m_root / "xdg";
        fs::create_directories(m_allUsers);
        setEnv("XDG_CONFIG_HOME", m_user.string().c_str());
        setEnv("XDG_CONFIG_DIRS", m_allUsers.string().c_str());
    }
    void TearDown() override
    {
        m_env.restore();
        std::error_code ignored;
        std::filesystem::permissions(m_user, std::filesystem::perms::owner_all, ignored);
        TemporaryFolderTest::TearDown();
    }

    // Sets the variable, or unsets it when `value` is null, until the test ends.
    void setEnv(const std::string& name, const char* value) { m_env.set(name, value); }

    std::filesystem::path m_user, m_allUsers;

private:
    ScopedEnv m_env;
};

} // namespace orvo_test
