// Tests character sequences: views without copies and byte comparison.
#include "Vosk/CharSequence.h"

#include <gtest/gtest.h>

#include <string>

using Orvo::Vosk::CharSequence;

namespace {

TEST(CharSequence, ViewsWithoutCopying)
{
    const std::string owner = "Kessa";
    const char* null = nullptr;
    struct Case {
        CharSequence view;
        const char* data;
        size_t size;
    } cases[] = {
        {CharSequence(), nullptr, 0},
        {CharSequence(null), nullptr, 0},
        {CharSequence("abc"), nullptr, 3},
        {CharSequence(owner), owner.data(), 5},
        {CharSequence(owner.data() + 1, 2), owner.data() + 1, 2},
        {CharSequence(null, 4), nullptr, 0}, // no bytes behind a null pointer
    };
    for (const Case& c : cases) {
        if (c.data) {
            EXPECT_EQ(c.data, c.view.data());
        }
        EXPECT_EQ(c.size, c.view.size());
        EXPECT_EQ(c.size == 0, c.view.empty());
    }
    EXPECT_EQ("es", CharSequence(owner.data() + 1, 2).str());
    EXPECT_EQ("", CharSequence().str());
}

TEST(CharSequence, ComparesBytes)
{
    struct Case {
        CharSequence a, b;
        int order; // sign of a compared with b
    } cases[] = {
        {"abc", "abc", 0},    {"abc", "abd", -1},      {"abd", "abc", 1},
        {"ab", "abc", -1},    {"", CharSequence(), 0}, {CharSequence("abcdef", 3), "abc", 0},
        {"\xC3\xA9", "z", 1}, // bytes compare unsigned
    };
    for (const Case& c : cases) {
        int order = c.a.compare(c.b);
        EXPECT_EQ(c.order, (order > 0) - (order < 0)) << c.a.str() << " vs " << c.b.str();
        EXPECT_EQ(c.order == 0, c.a == c.b);
        EXPECT_EQ(c.order != 0, c.a != c.b);
        EXPECT_EQ(c.order < 0, c.a < c.b);
        EXPECT_EQ(c.order >= 0, c.a >= c.b);
    }
}

} // namespace
