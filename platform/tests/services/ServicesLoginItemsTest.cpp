// Login items as desktop entries in the XDG autostart folder.
#include <CoreServices/LSSharedFileList.h>

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include <OrvoTesting/ConfigFoldersTest.h>
#include <OrvoTesting/FifoAtName.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Drives the login-item calls and compares them with the .desktop files in the autostart folder
// below m_user. An insert writes an entry, a snapshot reads the folder back, and resolving an item
// leads from the entry's Exec line to the URL of the bundle; count does the last two and is how
// most tests see the outcome. The list is created after the base class's SetUp and released before
// its TearDown. Tests release the URLs they make and the items an insert returns.
class ServicesLoginItemsTest : public orvo_test::ConfigFoldersTest {
protected:
    void SetUp() override
    {
        ConfigFoldersTest::SetUp();
        m_list = LSSharedFileListCreate(nullptr, kLSSharedFileListSessionLoginItems, nullptr);
        ASSERT_NE(m_list, nullptr);
    }
    void TearDown() override
    {
        CFRelease(m_list);
        ConfigFoldersTest::TearDown();
    }

    // A bundle folder <folder>/<name>.app whose executable is Contents/MacOS/<name>; its URL.
    CFURLRef makeBundle(const fs::path& folder, const std::string& name)
    {
        const fs::path bundle = folder / (name + ".app");
        fs::create_directories(bundle / "Contents" / "MacOS");
        const fs::path program = bundle / "Contents" / "MacOS" / name;
        std::ofstream(program) << "#!/bin/sh\n";
        fs::permissions(program, fs::perms::owner_all);
        // Links in the path to the temporary folder are resolved here, so that the URL can equal
        // the one an item resolves to; the Exec lines expected below start from canonical paths
        // for the same reason.
        const std::string path = fs::canonical(bundle).string();
        // The final true marks a directory, which gives the URL its trailing slash. CFEqual
        // compares the URLs in count, and without the slash they would differ. The caller releases
        // the result.
        return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                       static_cast<CFIndex>(path.size()), true);
    }

    // Appends an item for the URL to the list. The wish to start hidden travels as a boolean in
    // the properties dictionary. The result is null when the item is refused, otherwise the caller
    // owns it.
    LSSharedFileListItemRef insert(CFURLRef url, bool hidden)
    {
        const void* keys[] = {kLSSharedFileListLoginItemHidden};
        const void* values[] = {hidden ? kCFBooleanTrue : kCFBooleanFalse};
        CFDictionaryRef properties = CFDictionaryCreate(
            nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        LSSharedFileListItemRef item = LSSharedFileListInsertItemURL(
            m_list, kLSSharedFileListItemLast, nullptr, nullptr, url, properties, nullptr);
        CFRelease(properties);
        return item;
    }

    // How many items of the snapshot resolve to `url`, and how many items it has.
    std::pair<int, CFIndex> count(CFURLRef url)
    {
        CFArrayRef snapshot = LSSharedFileListCopySnapshot(m_list, nullptr);
        int matches = 0;
        for (CFIndex i = 0; i < CFArrayGetCount(snapshot); ++i) {
            // The array keeps ownership of its items, so none is released here; the cast just
            // removes the const that CFArray puts on its values.
            auto item =
                static_cast<LSSharedFileListItemRef>(const_cast<void*>(CFArrayGetValueAtIndex(snapshot, i)));
            CFURLRef resolved = nullptr;
            // An item whose program cannot be found gives an error and no URL. It still counts in
            // the total, so a folder with one good and three broken entries gives {1, 4}.
            if (LSSharedFileListItemResolve(item, 0, &resolved, nullptr) == noErr) {
                matches += CFEqual(resolved, url) ? 1 : 0;
                CFRelease(resolved);
            }
        }
        const CFIndex total = CFArrayGetCount(snapshot);
        CFRelease(snapshot);
        return {matches, total};
    }

    static std::string read(const fs::path& file)
    {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }

    fs::path autostart() const { return m_user / "autostart"; }

    LSSharedFileListRef m_list = nullptr;
};

TEST_F(ServicesLoginItemsTest, OnlyTheLoginItemsListExists)
{
    EXPECT_EQ(LSSharedFileListCreate(nullptr, CFSTR("recent documents"), nullptr), nullptr);
    EXPECT_EQ(LSSharedFileListCreate(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(ServicesLoginItemsTest, HiddenItemIsOneEntryThatResolvesToTheBundleUntilRemoved)
{
    // Blanks in both the folder and the program name force the Exec line to quote the path.
    CFURLRef bundle = makeBundle(m_root / "My Apps", "Orvo Kessa Control Panel");
    // Nothing has made the folder yet, so the insert below has to do it.
    ASSERT_FALSE(fs::exists(autostart()));
    LSSharedFileListItemRef item = insert(bundle, true);
    ASSERT_NE(item, nullptr);

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(autostart()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u) << "one entry, no temporary file left behind";
    const std::string text = read(files[0]);
    EXPECT_EQ(files[0].extension(), ".desktop");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    // The path stands in quotes and the argument for a hidden start follows outside them; inside,
    // it would be taken as part of the program's name.
    EXPECT_NE(text.find("Exec=\"" +
                        (fs::canonical(m_root) / "My Apps/Orvo Kessa Control Panel.app/Contents/MacOS/"
                                                 "Orvo Kessa Control Panel")
                            .string() +
                        "\" " + kOrvoLaunchHiddenArgument + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Hidden="), std::string::npos) << "Hidden=true would disable the entry";
    EXPECT_EQ(count(bundle), std::make_pair(1, CFIndex(1)));

    // A second item for the same bundle is a second entry; removing one leaves the other.
    LSSharedFileListItemRef second = insert(bundle, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(count(bundle), std::make_pair(2, CFIndex(2)));
    EXPECT_EQ(LSSharedFileListItemRemove(m_list, item), noErr);
    EXPECT_EQ(count(bundle), std::make_pair(1, CFIndex(1)));
    // The item is still a valid object, because the test holds a reference to it, but its entry is
    // gone.
    EXPECT_EQ(LSSharedFileListItemRemove(m_list, item), fnfErr);
    EXPECT_EQ(LSSharedFileListItemRemove(m_list, second), noErr);
    EXPECT_EQ(count(bundle), std::make_pair(0, CFIndex(0)));
    CFRelease(item);
    CFRelease(second);
    CFRelease(bundle);
}

// In an Exec line quotes, dollar signs, backticks and backslashes need escaping, and % begins a
// field code. Each folder name holds something that one pass too many or too few would change:
// undoing the doubling twice, for one, would turn "%u %% %f" into another path. The UTF-8 name is
// split into several literals because a hex escape would otherwise take in the letters b and e
// that follow it.
TEST_F(ServicesLoginItemsTest, ProgramPathsWithReservedCharactersSurviveTheExecLine)
{
    // Insert then resolve: each path comes back whole, "%" inside a quoted argument among them.
    for (const char* folder :
         {"plain", "two  blanks", "quote\"d", "dollar$HOME", "back\\slash", "100%", "tick`s",
          "semi;colon & amp", "a'b", "50% off", "%u %% %f", "quo\"te 100%\\", "tab\there %",
          "\xc3\xbc"
          "ber K\xc3\xa4"
          "sse 20%",
          "\\%\"%\\\"", "trailing blank "}) {
        SCOPED_TRACE(folder);
        // The program keeps the plain name App, so the special characters stand inside the path
        // and not at its end.
        CFURLRef bundle = makeBundle(m_root / folder, "App");
        LSSharedFileListItemRef item = insert(bundle, false);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(count(bundle).first, 1);
        EXPECT_EQ(LSSharedFileListItemRemove(m_list, item), noErr);
        CFRelease(item);
        CFRelease(bundle);
    }
}

// Desktops that look for the program before they undo %% do not start a path with a % in it: a
// program PATH finds by its name is named by that name, any other such path is said.
TEST_F(ServicesLoginItemsTest, APathWithAPercentSignIsNamedByPathOrSaid)
{
    // Bundle and link both lie below "100%", so neither path is free of the sign; the bare name
    // app-link is the one spelling without it.
    CFURLRef bundle = makeBundle(m_root / "100%" / "share", "App");
    const fs::path bin = fs::canonical(m_root) / "100%" / "bin";
    fs::create_directories(bin);
    fs::create_symlink(fs::canonical(m_root) / "100%/share/App.app/Contents/MacOS/App", bin / "app-link");
    const std::string linkPath = (bin / "app-link").string();
    // The item is inserted by the link and not by the bundle, so the last argument says that this
    // is no directory.
    CFURLRef link =
        CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(linkPath.data()),
                                                static_cast<CFIndex>(linkPath.size()), false);
    const char* path = std::getenv("PATH");
    for (const bool onPath : {true, false}) {
        SCOPED_TRACE(onPath ? "on PATH" : "not on PATH");
        // The first round puts bin in front of the PATH found at the start; the second leaves it
        // out, so app-link can no longer be found by its name.
        setEnv("PATH", ((onPath ? bin.string() + ":" : std::string()) + (path ? path : "/usr/bin")).c_str());
        testing::internal::CaptureStderr();
        LSSharedFileListItemRef item = insert(link, true);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(item, nullptr);
        // Each round removes its own entry, so the first file the iterator gives is the one just
        // written.
        const std::string text = read(fs::directory_iterator(autostart())->path());
        if (onPath) {
            EXPECT_NE(text.find(std::string("\nExec=app-link ") + kOrvoLaunchHiddenArgument + "\n"),
                      std::string::npos)
                << text;
            EXPECT_EQ(said, "");
        } else {
            // The sign is written twice in the entry: /100%/bin/app-link becomes
            // /100%%/bin/app-link. The message on stderr names the path with a single one.
            std::string doubled = linkPath;
            doubled.insert(doubled.find('%'), "%");
            EXPECT_NE(text.find("\nExec=" + doubled + " "), std::string::npos) << text;
            EXPECT_EQ(said, "Login items: " + linkPath +
                                " holds a %, so the item may not start at login on some desktops\n");
        }
        // Either spelling leads through the link to the program inside App.app, from which the
        // bundle is found.
        EXPECT_EQ(count(bundle).first, 1) << "it resolves to the bundle";
        EXPECT_EQ(LSSharedFileListItemRemove(m_list, item), noErr);
        CFRelease(item);
    }
    CFRelease(link);
    CFRelease(bundle);
}

TEST_F(ServicesLoginItemsTest, ForeignDisabledAndBrokenEntriesAreSkipped)
{
    CFURLRef bundle = makeBundle(m_root, "App");
    const std::string program = fs::canonical(m_root / "App.app/Contents/MacOS/App").string();
    fs::create_directories(autostart());
    // In a desktop entry Hidden=true means that the entry counts as deleted, so it is no item
    // although its program exists.
    std::ofstream(autostart() / "a-disabled.desktop")
        << "[Desktop Entry]\nExec=" << program << "\nHidden=true\n";
    // This entry and the next two are items that do not resolve: one names a program without a
    // path, one a program that is not there, and one has its Exec under another group.
    std::ofstream(autostart() / "b-relative.desktop") << "[Desktop Entry]\nExec=App\n";
    std::ofstream(autostart() / "c-missing.desktop")
        << "[Desktop Entry]\nExec=/nonexistent/App.app/Contents/MacOS/App\n";
    std::ofstream(autostart() / "d-other-group.desktop") << "[Other]\nExec=" << program << "\n";
    // The content would do, but the name does not end in .desktop.
    std::ofstream(autostart() / "e-not-an-entry.txt") << "[Desktop Entry]\nExec=" << program << "\n";
    // The field code stands for a file or URL handed over at launch and is no part of the program,
    // so this entry resolves.
    std::ofstream(autostart() / "f-field-codes.desktop") << "[Desktop Entry]\nExec=" << program << " %u\n";
    // A FIFO in an entry's place is not waited on.
    orvo_test::FifoAtName fifo((autostart() / "g-fifo.desktop").string());
    // The disabled entry, the text file and the FIFO are not items; the other four are, and only
    // the last resolves to the bundle.
    EXPECT_EQ(count(bundle), std::make_pair(1, CFIndex(4)));

    // The snapshot read each entry once: an entry that became a FIFO after it is not read (nor
    // waited on) again when its item is resolved, which answers what the entry held.
    CFArrayRef snapshot = LSSharedFileListCopySnapshot(m_list, nullptr);
    // The snapshot is held while the file gives way to a FIFO of the same name. Opening a FIFO to
    // read blocks until a writer comes, so reading the entry again would hang the test.
    fs::remove(autostart() / "f-field-codes.desktop");
    {
        orvo_test::FifoAtName later((autostart() / "f-field-codes.desktop").string());
        int matches = 0;
        for (CFIndex i = 0; i < CFArrayGetCount(snapshot); ++i) {
            auto item =
                static_cast<LSSharedFileListItemRef>(const_cast<void*>(CFArrayGetValueAtIndex(snapshot, i)));
            CFURLRef resolved = nullptr;
            if (LSSharedFileListItemResolve(item, 0, &resolved, nullptr) == noErr) {
                matches += CFEqual(resolved, bundle) ? 1 : 0;
                CFRelease(resolved);
            }
        }
        // The match comes from what the snapshot kept, as the file it was read from no longer
        // exists.
        EXPECT_EQ(matches, 1);
    }
    CFRelease(snapshot);
    CFRelease(bundle);
}

// Entries up to 1 MiB are read; a larger one (also one only its size says is larger: a sparse
// gigabyte) is no item, and is not read.
TEST_F(ServicesLoginItemsTest, EntriesOverOneMebibyteAreNoItems)
{
    CFURLRef bundle = makeBundle(m_root, "App");
    // The text ends in an open comment line, which takes in whatever the file is later filled up
    // with, so the entry stays valid at any size.
    const std::string head =
        "[Desktop Entry]\nExec=" + fs::canonical(m_root / "App.app/Contents/MacOS/App").string() + "\n#";
    const fs::path file = autostart() / "app.desktop";
    fs::create_directories(autostart());
    // The limit is 1048576 bytes and belongs to the accepted sizes: 1048575 and 1048576 give one
    // item, 1048577 gives none.
    constexpr uintmax_t kLimit = 1 << 20;
    const struct {
        uintmax_t size;
        int items;
    } cases[] = {{kLimit - 1, 1}, {kLimit, 1}, {kLimit + 1, 0}, {uintmax_t(1) << 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Writing the head anew starts each case from a short file, so the resize below always
        // extends it with zeros.
        orvo_test::writeText(file, head);
        fs::resize_file(file, c.size); // the comment runs on in zero bytes
        EXPECT_EQ(count(bundle), std::make_pair(c.items, CFIndex(c.items)));
        // The count must leave the file as it is, also when the entry is passed over for its size.
        EXPECT_EQ(fs::file_size(file), c.size);
    }
    CFRelease(bundle);
}

// The display name, icon and comment given become the entry's Name, Icon and Comment, one line
// each (a value of several lines is left out, the name then being the program's); the entry is
// one that desktop-file-validate accepts, also for a program whose path needs quotes.
TEST_F(ServicesLoginItemsTest, TheEntryCarriesTheGivenNameIconAndComment)
{
    // The tool is checked first, so that its absence is reported as such and not as an invalid
    // entry further down.
    ASSERT_EQ(std::system("command -v desktop-file-validate >/dev/null"), 0)
        << "desktop-file-validate is missing (desktop-file-utils: scripts/install-deps.sh --test)";
    CFURLRef bundle = makeBundle(m_root / "My \"Apps\"", "App");
    // In the first case the single backslash of the comment is doubled in the file. In the second
    // all three values hold a line break, a carriage return counting as one, so Icon and Comment
    // are missing and Name falls back to App.
    const struct {
        CFStringRef name, icon, comment;
        const char* lines;
    } cases[] = {
        {CFSTR("Kessa Control Panel"), CFSTR("orvo-kessa-control-panel"), CFSTR("Sets up the \\ inputs"),
         "Name=Kessa Control Panel\nComment=Sets up the \\\\ inputs\nIcon=orvo-kessa-control-panel\n"},
        {CFSTR("Two\nlines"), CFSTR("icon\n"), CFSTR("a\rb"), "Name=App\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const void* keys[] = {kOrvoLoginItemIconName, kOrvoLoginItemComment};
        const void* values[] = {c.icon, c.comment};
        CFDictionaryRef properties = CFDictionaryCreate(
            nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        LSSharedFileListItemRef item = LSSharedFileListInsertItemURL(
            m_list, kLSSharedFileListItemLast, c.name, nullptr, bundle, properties, nullptr);
        CFRelease(properties);
        ASSERT_NE(item, nullptr);
        const fs::path file = fs::directory_iterator(autostart())->path();
        // The lines are gathered in the order of the file, so the comparison also fixes the order
        // Name, Comment, Icon.
        std::string text = read(file), named;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Name=", 0) == 0 || line.rfind("Icon=", 0) == 0 || line.rfind("Comment=", 0) == 0)
                named += line + "\n";
        EXPECT_EQ(named, c.lines) << text;
        // Single quotes keep the shell from splitting the path, and 2>&1 brings messages from
        // stderr into the pipe.
        FILE* pipe = popen(("desktop-file-validate '" + file.string() + "' 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char said[1024] = "";
        // One byte is held back for the NUL that the next line sets, so at most 1023 bytes are
        // read.
        const size_t got = std::fread(said, 1, sizeof said - 1, pipe);
        said[got] = '\0';
        EXPECT_EQ(pclose(pipe), 0) << said << text;
        // The validator can print a warning and still exit with 0, so its output has to be empty
        // as well.
        EXPECT_STREQ(said, "") << text;
        EXPECT_EQ(count(bundle).first, 1);
        // The next case takes the first file in the folder, so this entry must be gone by then.
        EXPECT_EQ(LSSharedFileListItemRemove(m_list, item), noErr);
        CFRelease(item);
    }
    CFRelease(bundle);
}

TEST_F(ServicesLoginItemsTest, InsertionRefusesWhatItCannotStart)
{
    // An address on the web has no program on this machine, and the bundle below is named but
    // never made; both are refused with null.
    CFURLRef web = CFURLCreateWithString(nullptr, CFSTR("https://example.org/App"), nullptr);
    const std::string missing = (m_root / "Gone.app").string();
    CFURLRef gone = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(missing.data()), static_cast<CFIndex>(missing.size()), true);
    EXPECT_EQ(insert(web, false), nullptr);
    EXPECT_EQ(insert(gone, false), nullptr);
    // The folder may exist or not after a refusal, but it must hold no entry. The check for
    // existence comes first because is_empty throws on a missing path.
    EXPECT_FALSE(fs::exists(autostart()) && !fs::is_empty(autostart()));
    CFRelease(web);
    CFRelease(gone);
}

// An autostart folder that cannot be made or written refuses the item and says why.
TEST_F(ServicesLoginItemsTest, AFolderThatTakesNoEntryIsSaid)
{
    CFURLRef bundle = makeBundle(m_root, "App");
    fs::create_directories(m_user);
    // A regular file in the folder's place makes creating the folder fail, whoever runs the test,
    // which permissions would not do for the superuser.
    std::ofstream(autostart()) << "a file, not a folder";
    testing::internal::CaptureStderr();
    EXPECT_EQ(insert(bundle, true), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Login items: the item is not added: cannot create the folder " + autostart().string() +
                  ": Not a directory\n");
    // The refused insert must not replace or change the file that is in its way.
    EXPECT_EQ(read(autostart()), "a file, not a folder");
    CFRelease(bundle);
}

TEST(ServicesLaunchHidden, TheArgumentAfterTheProgramMeansHidden)
{
    const char* hidden[] = {"/x/App", "--other", kOrvoLaunchHiddenArgument};
    // The first element is the program's own name, so the argument does not count there. In the
    // other array it stands third, behind an unrelated argument, and is still found.
    const char* shown[] = {kOrvoLaunchHiddenArgument, "--other"};
    EXPECT_TRUE(OrvoLaunchedHidden(3, hidden));
    EXPECT_FALSE(OrvoLaunchedHidden(2, shown));
    // With a count of 0 the array is not looked at, so it may be null.
    EXPECT_FALSE(OrvoLaunchedHidden(0, nullptr));
}

} // namespace
