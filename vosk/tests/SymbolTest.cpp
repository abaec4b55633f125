// Tests symbols: interning, comparison, hashing, threads and static destruction.
#include "Vosk/Symbol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using orvo::symbol;

TEST(SymbolTest, SameTextIsSameHandle)
{
    const symbol fromString(std::string("layout"));
    const symbol fromLiteral("layout", 6);

    EXPECT_EQ(fromString, fromLiteral);
    EXPECT_EQ(&fromString.string(), &fromLiteral.string());
    EXPECT_EQ(fromString.string(), "layout");
    EXPECT_NE(fromString, symbol(std::string("Layout")));

    std::unordered_set<symbol> set{fromString, fromLiteral, symbol("margin", 6)};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(std::hash<symbol>()(fromString), fromString.hash());
}

TEST(SymbolTest, DefaultIsTheEmptySymbol)
{
    EXPECT_EQ(symbol(), symbol("", 0));
    EXPECT_EQ(symbol(), symbol(std::string()));
    EXPECT_TRUE(symbol().string().empty());
    EXPECT_EQ(symbol().hash(), 0u);
}

TEST(SymbolTest, ComparesWithCString)
{
    const symbol layout("layout", 6);
    EXPECT_TRUE(layout == "layout");
    EXPECT_FALSE(layout == "layou");
    EXPECT_FALSE(layout == "layouts");
    EXPECT_FALSE(layout == "");
    EXPECT_TRUE(symbol() == "");
}

TEST(SymbolTest, HashTakesBytesAsSigned)
{
    EXPECT_EQ(symbol("a", 1).hash(), 97u);
    EXPECT_EQ(symbol("ab", 2).hash(), 97u * 65599u + 98u);
    EXPECT_EQ(symbol("ab", 2).hash(), 6363201u);
    EXPECT_EQ(symbol("\xC3", 1).hash(), static_cast<std::uint64_t>(-61));
    EXPECT_EQ(symbol("a\xC3", 2).hash(), 97u * 65599u - 61u);
}

TEST(SymbolTest, TakesExactlyTheGivenBytes)
{
    // A prefix of a longer text is its own symbol.
    const symbol prefix("layout", 3);
    EXPECT_EQ(prefix, symbol(std::string("lay")));
    EXPECT_EQ(prefix.string(), "lay");
    EXPECT_NE(prefix, symbol("layout", 6));

    // A NUL inside the length belongs to the text.
    const std::string withNul("a\0b", 3);
    const symbol nulSymbol(withNul.data(), withNul.size());
    EXPECT_EQ(nulSymbol, symbol(withNul));
    EXPECT_EQ(nulSymbol.string(), withNul);
    EXPECT_NE(nulSymbol, symbol("a", 1));
    EXPECT_FALSE(nulSymbol == "a");

    std::ostringstream out;
    out << nulSymbol << '|' << symbol("layout", 6);
    EXPECT_EQ(out.str(), std::string("a\0b|layout", 10));
}

TEST(SymbolTest, TextsSharingABucketStayApart)
{
    // 4096 buckets: "ab" and "b#" both land in bucket 2113, "a" and "Ab" in bucket 97.
    const char* const texts[] = {"ab", "b#", "a", "Ab"};
    std::vector<symbol> first;
    for (const char* text : texts) {
        first.emplace_back(std::string(text));
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i], symbol(std::string(texts[i]))) << texts[i];
        EXPECT_EQ(first[i].string(), texts[i]);
        for (std::size_t j = i + 1; j < first.size(); ++j) {
            EXPECT_NE(first[i], first[j]) << texts[i] << " vs " << texts[j];
        }
    }
}

TEST(SymbolTest, ThreadsInterningTheSameNamesGetTheSameHandles)
{
    constexpr int threadCount = 8;
    constexpr int nameCount = 2000;
    std::vector<std::vector<symbol>> made(threadCount, std::vector<symbol>(nameCount));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &made] {
            // Each thread walks the names from its own starting point, so insertions race.
            for (int n = 0; n < nameCount; ++n) {
                const int index = (n + t * nameCount / threadCount) % nameCount;
                made[t][index] = symbol("thread-name-" + std::to_string(index));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::unordered_set<symbol> distinct;
    for (int n = 0; n < nameCount; ++n) {
        EXPECT_EQ(made[0][n].string(), "thread-name-" + std::to_string(n));
        for (int t = 1; t < threadCount; ++t) {
            EXPECT_EQ(made[t][n], made[0][n]) << "name " << n << ", thread " << t;
        }
        distinct.insert(made[0][n]);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(nameCount));
}

namespace {

// A plain pointer, so that no symbol is made while the test binary starts.
const std::string* s_pTextBeforeExit = nullptr;

// Runs after every static object constructed after its registration is gone.
void checkSymbolsAtExit()
{
    const bool sameHandle = &symbol("at-exit", 7).string() == s_pTextBeforeExit;
    const bool sameText = *s_pTextBeforeExit == "at-exit";
    const bool freshWorks = symbol(std::string("made-at-exit")).string() == "made-at-exit";
    std::_Exit(sameHandle && sameText && freshWorks ? 0 : 3);
}

} // namespace

TEST(SymbolDeathTest, SymbolsStayValidDuringStaticDestruction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(checkSymbolsAtExit);
            s_pTextBeforeExit = &symbol("at-exit", 7).string();
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}
