// Tests text domains: cached answers and German bundles.
#include "Vosk/TextDomain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <OrvoPlatform/HeadlessDisplay.h>

#include "CatalogueFixtures.h"
#include "Vosk/Message.h"

using namespace catalogue_test;
using Orvo::Vosk::GetTextDomain;
using Orvo::Vosk::GetTextLoader;
using Domain = GetTextDomain<const char*, std::string>;

namespace {

// Loads the compiled German catalogue by its path, so a domain built from the result needs neither
// a bundle nor a chosen locale.
GetTextLoader germanLibrary()
{
    GetTextLoader loader;
    loader.loadFile((compiledCatalogues() / "DEU.lproj/lib.mo").c_str());
    return loader;
}

TEST(TextDomain, AnswersAreCachedByTheKeysAddress)
{
    Domain domain(germanLibrary());
    // Held by reference because the next check compares addresses, not text: a second lookup has
    // to return the very same stored string. A text without a translation comes back as itself,
    // and both an empty and a null key give an empty string.
    const std::string& cancel = domain.get("Cancel");
    EXPECT_EQ("Abbrechen", cancel);
    EXPECT_EQ(&cancel, &domain.get("Cancel")) << "the same literal, the same entry";
    EXPECT_EQ("Unknown text", domain.get("Unknown text"));
    EXPECT_EQ("", domain.get(""));
    EXPECT_EQ("", domain.get(nullptr));

    // A key is its address: a buffer with the same text is a key of its own, and it keeps its
    // first answer when its text changes.
    char buffer[] = "Cancel";
    // The array is a writable copy on the stack, so its address differs from the literal's. That
    // makes it a second entry, filled with "Abbrechen" on this first lookup. After the strcpy the
    // address still matches, so the cached answer is returned and "Yes" is never looked up.
    const std::string& first = domain.get(buffer);
    EXPECT_EQ("Abbrechen", first);
    EXPECT_NE(&cancel, &first);
    std::strcpy(buffer, "Yes");
    EXPECT_EQ("Abbrechen", domain.get(buffer));
}

// Run by ProcessDomainsInAGermanBundle in a copy of this program placed in a bundle.
TEST(TextDomain, ChildInAGermanBundle)
{
    if (!std::getenv("VOSK_TEST_GERMAN_BUNDLE"))
        GTEST_SKIP() << "only inside the test bundle";
    // Must come before the first use of either process domain, since each is made once and keeps
    // the language it finds then. The language comes from the LANG value that the parent test
    // passes in.
    GetTextLoader::initLocale(nullptr);
    ASSERT_STREQ("DEU", GetTextLoader::s_Locale);
    EXPECT_EQ("Handbuch öffnen", Orvo::Vosk::GetApplicationTextDomain().get("Open Manual"));
    EXPECT_EQ("Abbrechen", Orvo::Vosk::GetLibraryTextDomain().get("Cancel"));

    // The message box's buttons: translated titles, unchanged results.
    auto& display = orvo::platform::headless::HeadlessDisplay::current();
    display.reset();
    // The answer is queued before the box is shown, and it picks the button by its translated
    // title. The result must still be kButtonCancel, because the caller's code depends on the
    // button's tag and not on its title.
    display.answerNextAlertWithTitle("Abbrechen");
    using Orvo::Vosk::Message;
    EXPECT_EQ(Message::kButtonCancel, Message::show("Save?", Message::kOKCancel, Message::kButtonNone,
                                                    Message::kIconInformation, "Kessa"));
    ASSERT_EQ(1u, display.shownAlerts().size());
    std::vector<std::string> titles;
    for (const auto& button : display.shownAlerts()[0].alert.buttons)
        titles.push_back(button.title + "=" + std::to_string(button.tag));
    EXPECT_EQ((std::vector<std::string>{"OK=0", "Abbrechen=1"}), titles);

    // The domains are made once: another language later changes nothing.
    GetTextLoader::initLocale(nullptr, "ENG");
    EXPECT_EQ("Handbuch öffnen", Orvo::Vosk::GetApplicationTextDomain().get("Open Manual"));
}

// Starts a fresh process because the process domains can't be made again in this one. The copied
// executable sits in the bundle's Contents/MacOS folder, next to the DEU and ENG resources it is
// to find.
TEST(TextDomain, ProcessDomainsInAGermanBundle)
{
    if (std::getenv("VOSK_TEST_GERMAN_BUNDLE"))
        GTEST_SKIP() << "running inside the test bundle";
    TempFolder temp;
    fs::path bundle = makeBundle(temp.path, {"DEU", "ENG"});
    fs::path exe = bundle / "Contents/MacOS/kessa";
    fs::copy_file(fs::canonical("/proc/self/exe"), exe);

    // These strings own the characters that argv and envp point to, so they must stay alive and
    // unchanged until posix_spawn returns. The envp array replaces the whole environment: the
    // child sees just the marker and LANG. The filter has to match the child test's name exactly.
    std::string marker = "VOSK_TEST_GERMAN_BUNDLE=1";
    std::string lang = "LANG=de_DE.UTF-8";
    std::string filter = "--gtest_filter=TextDomain.ChildInAGermanBundle";
    std::string program = exe.string();
    char* argv[] = {program.data(), filter.data(), nullptr};
    char* envp[] = {marker.data(), lang.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp));
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    // A child killed by a signal has no exit status, so a normal exit is checked before the status
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
