// The script that the access-refused message names: the rule it writes for a vendor id.
#include <OrvoTesting/ScopedEnv.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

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

} // namespace
