// The script that the access-refused message names: the rule it writes for a vendor id.
#include <OrvoTesting/ScopedEnv.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ScriptRun {
    int status = -1;
    std::string out; // standard output only
};

// The script with --print and `arguments` (the test's own words, never outside input).
ScriptRun printRule(const std::string& arguments)
{
    const std::string command =
        std::string("bash '") + ORVO_UDEV_RULE_SCRIPT + "' --print " + arguments + " 2>/dev/null";
    ScriptRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[256];
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, read);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ruleFor(const char* hex)
{
    return std::string("SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"") + hex +
           "\", ATTR{idProduct}==\"1021\", TAG+=\"uaccess\"";
}

TEST(UdevRuleScript, WritesTheRuleForTheVendorIdGiven)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0x1a2b", "1a2b"}, {"0X1A2B", "1a2b"}, {"0x1", "0001"},
        {"6699", "1a2b"},   {"010", "000a"},    {"65535", "ffff"},
    };
    for (const auto& [id, hex] : cases) {
        const ScriptRun run = printRule(id);
        EXPECT_EQ(0, run.status) << id;
        EXPECT_NE(std::string::npos, run.out.find(ruleFor(hex) + "\n")) << id << ":\n" << run.out;
        EXPECT_EQ(std::string::npos, run.out.find('@')) << "every placeholder is filled: " << id;
    }
}

TEST(UdevRuleScript, RefusesWhatIsNoVendorId)
{
    for (const char* id :
         {"0", "0x0", "65536", "0x10000", "12ab", "0x", "'0x1a2b\"; touch x; \"'", "'0x12 34'"}) {
        const ScriptRun run = printRule(id);
        EXPECT_EQ(2, run.status) << id;
        EXPECT_EQ("", run.out) << id;
    }
}

TEST(UdevRuleScript, WithoutAnIdTakesTheOverrideFromTheEnvironment)
{
    orvo_test::ScopedEnv environment("ORVO_VENDOR_ID", "0xbeef");
    EXPECT_NE(std::string::npos, printRule("").out.find(ruleFor("beef")));
}

// Installing, in a rules folder of the test's own with a stand-in for udevadm: the rule is written
// through a fresh temporary and renamed into place, so links planted in the folder, at the
// temporary's old name or at the rule itself, are never written through.
class UdevRuleInstall : public orvo_test::TemporaryFolderTest {};

TEST_F(UdevRuleInstall, WritesThroughAFreshTemporaryNeverThroughALink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing the rule needs root";
    namespace fs = std::filesystem;
    const fs::path rules = m_root / "rules.d", bin = m_root / "bin", victim = m_root / "victim";
    fs::create_directories(rules);
    fs::create_directories(bin);
    std::ofstream(bin / "udevadm") << "#!/bin/sh\nexit 0\n";
    fs::permissions(bin / "udevadm", fs::perms::owner_all);
    std::ofstream(victim) << "precious";
    const fs::path target = rules / "70-orvo-kessa.rules";
    fs::create_symlink(victim, rules / "70-orvo-kessa.rules.tmp");
    fs::create_symlink(victim, target);

    const std::string command = "PATH='" + bin.string() + "':\"$PATH\" ORVO_UDEV_RULES_DIR='" +
                                rules.string() + "' bash '" + ORVO_UDEV_RULE_SCRIPT +
                                "' 0x1a2b >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(orvo_test::readText(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_NE(orvo_test::readText(target).find(ruleFor("1a2b") + "\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(std::distance(fs::directory_iterator(rules), fs::directory_iterator()), 2)
        << "the rule and the planted link, no temporary";
}

} // namespace
