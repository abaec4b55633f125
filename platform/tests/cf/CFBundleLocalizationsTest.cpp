// Tests a bundle's localizations: its .lproj folders, the user's languages and localized resources.
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>

#include <OrvoTesting/ScopedEnv.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cf/CFBundleTestSupport.h"

namespace {

namespace fs = std::filesystem;
using cf_test::own;
using cf_test::Owned;
using cf_test::str;
using cf_test::utf8;

// Makes a Kessa.app bundle folder and checks which localizations the bundle reports, which of the
// offered ones suits the user's languages, and which path a resource lookup gives. The fixture
// creates the bundle folder first, and the tests then fill its Resources folder as they need.
// stringsOf and arrayOf convert between CF arrays and vectors, so that expectations can be written
// as plain lists. The user's languages come from environment variables, which LocaleEnvironment
// sets for one case at a time.
std::vector<std::string> stringsOf(CFArrayRef array)
{
    std::vector<std::string> out;
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
        out.push_back(utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(array, i))));
    return out;
}

Owned<CFArrayRef> arrayOf(const std::vector<std::string>& names)
{
    // These references keep the strings alive while values holds bare pointers to them. The array
    // retains its entries through kCFTypeArrayCallBacks, so the strings may be let go on return.
    std::vector<Owned<CFStringRef>> strings;
    std::vector<const void*> values;
    for (const std::string& name : names) {
        strings.push_back(str(name.c_str()));
        values.push_back(strings.back().get());
    }
    return own(
        CFArrayCreate(nullptr, values.data(), static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks));
}

// Sets the locale variables for the object's life and restores them afterwards.
class LocaleEnvironment : public orvo_test::ScopedEnv {
public:
    // LC_MESSAGES is given no value in any case, since one inherited from the surrounding
    // environment would rank above LANG and change the choice.
    LocaleEnvironment(const char* language, const char* lcAll, const char* lang)
    {
        set("LANGUAGE", language);
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", nullptr);
        set("LANG", lang);
    }
};

class CFBundleLocalizationsTest : public cf_test::BundleFolderTest {
protected:
    void SetUp() override
    {
        BundleFolderTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before the folder is used.
        if (HasFatalFailure())
            return;
        m_resources = makeBundleFolder("Kessa.app") / "Contents/Resources";
    }

    Owned<CFBundleRef> bundle() const { return bundleAt(m_root / "Kessa.app"); }

    fs::path m_resources;
};

TEST_F(CFBundleLocalizationsTest, LocalizationsAreTheLprojFolders)
{
    auto kessa = bundle();
    ASSERT_NE(kessa, nullptr);
    EXPECT_TRUE(stringsOf(own(CFBundleCopyBundleLocalizations(kessa.get())).get()).empty());

    // The folders are added after the same bundle has already answered with an empty list, so that
    // answer must not be kept. Only folders whose names end in .lproj count: skin lacks the ending
    // and x.lproj.old does not end in it.
    for (const char* folder : {"ENG.lproj", "de_AT.lproj", "DEU.lproj", "skin", "x.lproj.old"})
        fs::create_directories(m_resources / folder);
    std::ofstream(m_resources / "FRA.lproj") << "a file, not a folder";
    // The order is by byte value, capitals before small letters, which puts de_AT after ENG.
    EXPECT_EQ((std::vector<std::string>{"DEU", "ENG", "de_AT"}),
              stringsOf(own(CFBundleCopyBundleLocalizations(kessa.get())).get()));
}

TEST_F(CFBundleLocalizationsTest, PreferredLocalizationFollowsTheUsersLanguages)
{
    // Offered names may be codes such as DEU, locales such as de_AT or English names such as
    // German. For de_CH, German wins over de_AT, whose region is a different one. For LANGUAGE
    // fr:de, French is not offered, so DEU is taken although LANG asks for English. With no
    // variable set, English is chosen as for C.
    struct Case {
        const char *language, *lcAll, *lang;
        std::vector<std::string> offered;
        std::vector<std::string> chosen;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", {"ENG", "DEU"}, {"DEU"}},
        {nullptr, nullptr, "de_AT", {"de", "de_AT", "ENG"}, {"de_AT"}}, // same region fits better
        {nullptr, nullptr, "de_CH", {"de_AT", "German"}, {"German"}},
        {"fr:de", nullptr, "en_US.UTF-8", {"ENG", "DEU"}, {"DEU"}},       // first language offered
        {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", {"DEU", "JPN"}, {"JPN"}}, // LC_ALL before LANG
        {nullptr, nullptr, "C", {"DEU", "English"}, {"English"}},         // none fits: English
        {nullptr, nullptr, "fr_FR", {"DEU", "ITA"}, {"DEU"}},             // no English: the first
        {nullptr, nullptr, nullptr, {"DEU", "ENG"}, {"ENG"}},
        {nullptr, nullptr, "de_DE", {}, {}},
    };
    // Each pass has its own environment object, so the variables are restored before the next case
    // sets them.
    for (const Case& c : cases) {
        LocaleEnvironment environment(c.language, c.lcAll, c.lang);
        auto chosen = own(CFBundleCopyPreferredLocalizationsFromArray(arrayOf(c.offered).get()));
        EXPECT_EQ(c.chosen, stringsOf(chosen.get())) << (c.lang ? c.lang : "no LANG");
    }

    // Entries that are no strings are passed over.
    int number = 7;
    auto seven = own(CFNumberCreate(nullptr, kCFNumberIntType, &number));
    const void* values[] = {seven.get()};
    auto mixed = own(CFArrayCreate(nullptr, values, 1, &kCFTypeArrayCallBacks));
    // The result is an empty array rather than null. Its owner is a temporary that lives to the
    // end of the full expression, so the count is read before the release.
    EXPECT_EQ(0, CFArrayGetCount(own(CFBundleCopyPreferredLocalizationsFromArray(mixed.get())).get()));
}

TEST_F(CFBundleLocalizationsTest, ResourceURLByNameTypeAndSubfolder)
{
    fs::create_directories(m_resources / "DEU.lproj");
    std::ofstream(m_resources / "DEU.lproj/lib.mo") << "x";
    std::ofstream(m_resources / "DefaultStyles.txt") << "x";
    std::ofstream(m_resources / "README") << "x";
    auto kessa = bundle();
    ASSERT_NE(kessa, nullptr);
    // A lookup that finds nothing gives a null URL, turned here into a marker that no real path
    // equals, so hits and misses are compared alike.
    auto pathOf = [&](CFStringRef name, CFStringRef type, CFStringRef subDir) -> std::string {
        auto url = own(CFBundleCopyResourceURL(kessa.get(), name, type, subDir));
        return url ? utf8(own(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle)).get()) : "<none>";
    };
    EXPECT_EQ((m_resources / "DEU.lproj/lib.mo").string(),
              pathOf(CFSTR("lib"), CFSTR("mo"), CFSTR("DEU.lproj")));
    EXPECT_EQ((m_resources / "DefaultStyles.txt").string(),
              pathOf(CFSTR("DefaultStyles"), CFSTR("txt"), nullptr));
    // With a null type the name is matched as it stands, without an extension.
    EXPECT_EQ((m_resources / "README").string(), pathOf(CFSTR("README"), nullptr, nullptr));
    EXPECT_EQ("<none>", pathOf(CFSTR("lib"), CFSTR("mo"), nullptr))
        << "localisation folders are not searched";
    // A subfolder that does not exist gives no result; the lookup does not fall back to the lib.mo
    // in DEU.lproj.
    EXPECT_EQ("<none>", pathOf(CFSTR("lib"), CFSTR("mo"), CFSTR("SPA.lproj")));
    EXPECT_EQ("<none>", pathOf(nullptr, CFSTR("mo"), nullptr));
}

} // namespace
