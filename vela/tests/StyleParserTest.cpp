// The parser driver: byte-order marks, streams and files, constants, imports and error filing.
#include <fstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <OrvoTesting/SizesAroundCap.h>
#include <Vosk/FileName.h>
#include <Vosk/FileTypeManager.h>

#include "FakeStyleSheetSource.h"
#include "StyleParseDump.h"
#include "Vela/StyleParser2.h"
#include "Vela/StyleSheet.h"
#include "Vela/StyleSheetErrorsLogSource.h"

using Orvo::Vela::StyleParser2;
using Orvo::Vela::StyleSheet;
using Orvo::Vela::StyleSheetErrorsLogSource;
using style_test::dumpParse;
using style_test::FakeStyleSheetSource;
using style_test::OwnedMemoryStream;

namespace {

// A storage that reports more bytes than it delivers, as a file that shrank after its size was
// taken does.
class ShortStorage : public Orvo::Vosk::IStorage {
public:
    // The text and the claimed size are given separately, so a test can make the claim larger than
    // what read() will ever hand out.
    ShortStorage(std::string bytes, int64_t reported) : m_bytes(std::move(bytes)), m_iReported(reported)
    {
        m_iState = eStateGood;
    }
    size_t read(void* dst, size_t n) override
    {
        // The position is limited to the text's size first, so the subtraction cannot wrap below
        // zero. At position 4 of ten bytes, a request for 1000 yields 6; at the end it yields 0.
        size_t left = m_bytes.size() - std::min(m_bytes.size(), static_cast<size_t>(m_iPos));
        size_t count = std::min(n, left);
        std::memcpy(dst, m_bytes.data() + m_iPos, count);
        m_iPos += static_cast<int64_t>(count);
        return count;
    }
    size_t write(const void*, size_t) override { return 0; }
    int64_t getPos64() const override { return m_iPos; }
    // Seeking to the end uses the claimed size, so seek64(0, eSeekEnd) followed by getPos64()
    // gives 1000 for the ten-byte text. Any other mode takes off as a position from the start.
    void seek64(int64_t off, eSeekMode mode) override { m_iPos = mode == eSeekEnd ? m_iReported + off : off; }

private:
    std::string m_bytes;
    int64_t m_iReported;
    int64_t m_iPos = 0;
};

// The caller supplies the parser so that it can still ask for the encoding afterwards. The name
// "test.txt" does not show up in the dump: messages of the top sheet of a stream are filed under
// an empty name.
std::string parseStream(const std::string& bytes, StyleParser2& parser)
{
    OwnedMemoryStream stream(bytes);
    std::string result = parser.processStream(stream, "test.txt") ? "" : "NOT PARSED\n";
    return result + dumpParse(parser);
}

// Collects the log lines written during its lifetime. The sink holds a pointer to this object, so
// it must not be copied or moved while in use.
class LogCapture {
public:
    LogCapture()
    {
        StyleSheetErrorsLogSource::m_logSinks.push_back(
            [this](const std::string& line) { lines.push_back(line); });
    }
    // Clears the whole sink list, not just its own entry, so two captures must not overlap and
    // sinks set up elsewhere do not survive it.
    ~LogCapture() { StyleSheetErrorsLogSource::m_logSinks.clear(); }
    std::vector<std::string> lines;
};

} // namespace

TEST(StyleParserTest, ByteOrderMarks)
{
    struct Case {
        // A std::string with an explicit length, because several marks contain NUL bytes. The
        // literals are split after a mark since a hex escape takes in all hex digits that follow:
        // "\xBFA" would be read as one escape. The UTF-32LE mark FF FE 00 00 begins with the
        // UTF-16LE mark FF FE, so the row checks that the longer one is recognised.
        std::string bytes;
        StyleParser2::eEncoding encoding;
        const char* dump;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "A { x: 1 }",
         StyleParser2::eEncodingUTF8, "rule@0 A { x=i1/0; }\n"},
        {"A { x: 1 }", StyleParser2::eEncodingNone, "rule@0 A { x=i1/0; }\n"},
        // Shorter than 4 bytes: the mark is not recognised and stays in the text.
        {"\xEF\xBB\xBF", StyleParser2::eEncodingNone,
         "error :1 PARSER ERROR at line 1: Expecting statement, whitespace or eoi\n"},
        {std::string("\xFF\xFE"
                     "A\0",
                     4),
         StyleParser2::eEncodingUTF16LE, "NOT PARSED\nerror :0 Unsupported buffer encoding\n"},
        {std::string("\xFF\xFE\0\0", 4), StyleParser2::eEncodingUTF32LE,
         "NOT PARSED\nerror :0 Unsupported buffer encoding\n"},
        {std::string("\xFE\xFF\0A", 4), StyleParser2::eEncodingUTF16BE,
         "NOT PARSED\nerror :0 Unsupported buffer encoding\n"},
        {std::string("\0\0\xFE\xFF", 4), StyleParser2::eEncodingUTF32BE,
         "NOT PARSED\nerror :0 Unsupported buffer encoding\n"},
    };
    for (const Case& c : cases) {
        StyleParser2 parser;
        EXPECT_EQ(parseStream(c.bytes, parser), c.dump);
        // Read after the parse, which is what sets it. The encoding is reported even when the text
        // is refused as unsupported.
        EXPECT_EQ(parser.getEncoding(), c.encoding);
    }
}

TEST(StyleParserTest, ParsesExactlyTheBytesThatArrive)
{
    // The storage claims 1000 bytes and delivers 10: the ten are parsed, no padding after them.
    ShortStorage storage("A { x: 1 }", 1000);
    Orvo::Vosk::Stream stream(&storage);
    StyleParser2 parser;
    EXPECT_TRUE(parser.processStream(stream, "short.txt"));
    EXPECT_EQ(dumpParse(parser), "rule@0 A { x=i1/0; }\n");

    // A size beyond 32 bits is not truncated into a small count.
    ShortStorage big("B { y: 2 }", (int64_t(1) << 32) + 3);
    Orvo::Vosk::Stream bigStream(&big);
    StyleParser2 bigParser;
    EXPECT_TRUE(bigParser.processStream(bigStream, "big.txt"));
    // The low 32 bits of the claimed size are 3, so a truncated count would read just "B {" and no
    // rule would come out. The claim is also far above the sheet cap, yet the sheet parses: a
    // large claim alone does not get it refused.
    EXPECT_EQ(dumpParse(bigParser), "rule@0 B { y=i2/0; }\n");
}

TEST(StyleParserTest, StringSourcesStopAtNul)
{
    StyleParser2 parser;
    // Ten characters, the NUL and ten more make 21. Without the explicit length the string itself
    // would end at the NUL and the parser would never be tested.
    std::string text("A { x: 1 }\0B { y: 2 }", 21);
    EXPECT_TRUE(parser.processString(Orvo::Vosk::CharSequence(text.data(), text.size())));
    EXPECT_EQ(dumpParse(parser), "rule@0 A { x=i1/0; }\n");
    ASSERT_EQ(parser.getRules().size(), 1u);
    EXPECT_EQ(parser.getRules()[0].selectors[0].m_sourceName.string(), StyleParser2::s_stringSourceName);
}

TEST(StyleParserTest, SelectorsRecordTheLineTheirRuleBeginsOn)
{
    // The rule's own start line is 0 for a first rule on line 1 and for a rule that begins where
    // the one before it ended; the selectors carry the real line for diagnostics.
    StyleParser2 parser;
    ASSERT_TRUE(parser.processString(std::string("A, B { x: 1 } C { y: 2 }\n\nD\n{ z: 3 }")));
    const auto& rules = parser.getRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].line, 0u);
    EXPECT_EQ(rules[0].selectors[0].m_iSourceLine, 1);
    EXPECT_EQ(rules[0].selectors[1].m_iSourceLine, 1);
    EXPECT_EQ(rules[1].line, 0u);
    EXPECT_EQ(rules[1].selectors[0].m_iSourceLine, 1);
    EXPECT_EQ(rules[2].line, 3u);
    EXPECT_EQ(rules[2].selectors[0].m_iSourceLine, 3);
}

TEST(StyleParserTest, ErrorsAreFiledAndLogged)
{
    // Has to exist before the parse, since lines are logged while it runs.
    LogCapture log;
    StyleParser2 parser;
    parser.processString(std::string("A { x: #; }\n@define $c 1;\n@define $c 2;"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Stylesheet error: :1 - PARSER ERROR at line 1: Expecting unsigned-integer",
                             "Stylesheet error: :3 - PARSER ERROR at line 3: constant already defined",
                         }));
    // Constants are keyed without the dollar sign, and the refused second definition leaves the
    // entry in place.
    EXPECT_EQ(parser.getConstants().at("c").value.index(), size_t(Orvo::Vela::Property::eInt));
}

namespace {

// Member order matters: the sheet refers to the source and the parser points to the sheet, so they
// are built in this order and destroyed in reverse.
struct ImportTest : testing::Test {
    FakeStyleSheetSource source;
    StyleSheet sheet{source};
    StyleParser2 parser{&sheet};

    std::string load(const std::string& name)
    {
        auto stream = source.openStyleSheet(name);
        // Opening the top sheet is itself recorded as a request. Clearing it here leaves only the
        // requests made by imports.
        source.m_collRequests.clear();
        std::string result = parser.processStream(*stream, name) ? "" : "NOT PARSED\n";
        return result + dumpParse(parser);
    }
};

} // namespace

TEST_F(ImportTest, ImportedRulesAndConstantsLandAtTheImport)
{
    source.m_collSheets["main.txt"] = "A { x: 1 }\n@import url('sub/part.txt');\nB { y: $c }";
    // The source is asked for "sub:part.txt", with a colon for the slash of the url, while
    // messages and getImportedFiles() keep the slash.
    source.m_collSheets["sub:part.txt"] = "@define $c 7;\nP { z: #; }";
    EXPECT_EQ(load("main.txt"), "rule@0 A { x=i1/0; }\n"
                                "rule@2 P { z=-/0; }\n"
                                "rule@3 B { y=i7/0; }\n"
                                "error sub/part.txt:2 PARSER ERROR at line 2: Expecting unsigned-integer\n");
    EXPECT_EQ(source.m_collRequests, std::vector<std::string>{"sub:part.txt"});
    EXPECT_EQ(parser.getImportedFiles(), std::set<std::string>{"sub/part.txt"});
}

TEST_F(ImportTest, SheetsThatImportThemselvesAreRefused)
{
    source.m_collSheets["main.txt"] = "@import url('main.txt');\nA { x: 1 }";
    source.m_collSheets["a.txt"] = "@import url('b.txt');\nA { x: 1 }";
    source.m_collSheets["b.txt"] = "@import url('a.txt');\nB { y: 1 }";
    EXPECT_EQ(load("main.txt"), "rule@2 A { x=i1/0; }\n"
                                "error :1 PARSER ERROR at line 1: recursive import of stylesheet main.txt\n");
    // A separate parser keeps the results for main.txt out of this dump. Here a.txt imports b.txt,
    // whose import of a.txt is refused and filed under b.txt; B precedes A because the import
    // comes first.
    StyleParser2 cycle(&sheet);
    auto stream = source.openStyleSheet("a.txt");
    cycle.processStream(*stream, "a.txt");
    EXPECT_EQ(dumpParse(cycle),
              "rule@2 B { y=i1/0; }\n"
              "rule@2 A { x=i1/0; }\n"
              "error b.txt:1 PARSER ERROR at line 1: recursive import of stylesheet a.txt\n");
}

TEST_F(ImportTest, RepeatedAndFailedImports)
{
    source.m_collSheets["main.txt"] = "@import url('p.txt');\n@import url('p.txt');\n"
                                      "@import url('missing.txt');\n@import url('missing.txt');";
    source.m_collSheets["p.txt"] = "P { x: 1 }";
    // A second import of a sheet already loaded is refused with the same message as a true cycle,
    // and without asking the source again.
    EXPECT_EQ(load("main.txt"), "rule@0 P { x=i1/0; }\n"
                                "error :2 PARSER ERROR at line 2: recursive import of stylesheet p.txt\n"
                                "error :3 PARSER ERROR at line 3: Failed to import stylesheet missing.txt\n"
                                "error :4 PARSER ERROR at line 4: Failed to import stylesheet missing.txt\n");
    // The failed import was tried again: its key was removed.
    EXPECT_EQ(source.m_collRequests, (std::vector<std::string>{"p.txt", "missing.txt", "missing.txt"}));
}

TEST(StyleParserFileTest, FilesAndImportsBesideThem)
{
    namespace fs = boost::filesystem;
    Orvo::Vosk::FileTypeManager::init();
    fs::path folder = fs::temp_directory_path() / fs::unique_path("orvo-styles-%%%%-%%%%");
    fs::create_directories(folder);
    // Links in the temporary path are resolved so that the paths compared below agree; this needs
    // the folder to exist, hence after its creation.
    folder = fs::canonical(folder);
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before it is parsed.
    std::ofstream((folder / "main.txt").string())
        << "@import url('part.txt');\nA { x: 1 }\n@import url('main.txt');";
    std::ofstream((folder / "part.txt").string()) << "P { y: #; }";
    {
        // The inner block destroys the parser and the file names before the folder is removed and
        // FileTypeManager is shut down.
        StyleParser2 parser;
        Orvo::Vosk::FileName main(folder / "main.txt");
        Orvo::Vosk::FileName part(folder / "part.txt");
        EXPECT_TRUE(parser.processFile(main));
        // For files, messages carry the full path, even for the top sheet. The error in part.txt
        // arises first but is listed after that of main.txt.
        EXPECT_EQ(dumpParse(parser),
                  "rule@0 P { y=-/0; }\n"
                  "rule@2 A { x=i1/0; }\n"
                  "error " +
                      main.getFull() + ":3 PARSER ERROR at line 3: recursive import of stylesheet " +
                      main.getFull() +
                      "\n"
                      "error " +
                      part.getFull() + ":1 PARSER ERROR at line 1: Expecting unsigned-integer\n");
        ASSERT_EQ(parser.getRules().size(), 2u);
        // Selectors keep just the file name, unlike the messages.
        EXPECT_EQ(parser.getRules()[1].selectors[0].m_sourceName.string(), "main.txt");
        EXPECT_FALSE(StyleParser2().processFile(Orvo::Vosk::FileName(folder / "none.txt")));
    }
    fs::remove_all(folder);
    Orvo::Vosk::FileTypeManager::deInit();
}

// A sheet is read up to its cap: one of the cap's size parses, one a byte larger is refused in
// one line without being read whole, however large it says it is (sparse files cost nothing).
TEST(StyleParserFileTest, ASheetLargerThanTheCapIsRefusedAndSaid)
{
    namespace fs = boost::filesystem;
    Orvo::Vosk::FileTypeManager::init();
    const fs::path folder =
        fs::canonical(fs::temp_directory_path()) / fs::unique_path("orvo-styles-%%%%-%%%%");
    fs::create_directories(folder);
    // Eleven bytes, so at the 4 MiB cap 4194304 - 11 = 4194293 blanks follow it.
    const std::string rule = "A { x: 1 }\n";
    for (const orvo_test::SizeAroundCap c : orvo_test::sizesAroundCap(StyleParser2::kMaxStreamBytes)) {
        SCOPED_TRACE(c.size);
        const fs::path file = folder / "DefaultStyles.txt";
        // Blanks after the rule, parsed as nothing, where the sheet is to be read; a hole beyond.
        orvo_test::writeSparseFile(file.string(),
                                   rule + std::string(c.withinCap ? c.size - rule.size() : 0, ' '), c.size);
        // Made anew for each size, so that the lines of one pass do not count in the next.
        LogCapture log;
        StyleParser2 parser;
        const Orvo::Vosk::FileName name(file);
        EXPECT_EQ(parser.processFile(name), c.withinCap);
        if (c.withinCap) {
            EXPECT_EQ(dumpParse(parser), "rule@0 A { x=i1/0; }\n");
            EXPECT_EQ(log.lines, std::vector<std::string>{});
        } else {
            EXPECT_TRUE(parser.getRules().empty());
            // Exactly one line is expected: the refusal must not be followed by syntax errors from
            // a partly read sheet.
            EXPECT_EQ(log.lines, std::vector<std::string>{"Stylesheet error: " + name.getFull() +
                                                          " is larger than 4 MiB: it is not read"});
        }
    }
    fs::remove_all(folder);
    Orvo::Vosk::FileTypeManager::deInit();
}
