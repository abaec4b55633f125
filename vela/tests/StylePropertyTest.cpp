// Truth readings of declared values, as readers of truth-valued properties see them.
#include <gtest/gtest.h>

#include <Vela/StyleParser2.h>

using Orvo::Vela::Property;
using Orvo::Vela::StyleParser2;

TEST(StylePropertyTest, TruthReadings)
{
    struct Case {
        const char* value;
        int truth; // -1 none, 0 false, 1 true
    } cases[] = {
        {"1", 1},    {"0", 0},           {"0px", -1},   {"yes", 1}, {"Yes", -1},
        {"true", 1}, {"false", 0},       {"no", 0},     {"No", -1}, {"#000000", -1},
        {"1.0", -1}, {"url('yes')", -1}, {"maybe", -1}, {"-3", 1},  {"2%", -1},
    };
    for (const Case& c : cases) {
        StyleParser2 parser;
        parser.processString(std::string("A { draw_foreground: ") + c.value + " }");
        ASSERT_EQ(parser.getRules().size(), 1u) << c.value;
        const bool* truth = parser.getRules()[0].properties[0].getBoolValue();
        EXPECT_EQ(truth ? int(*truth) : -1, c.truth) << c.value;
    }
    // An unsigned value without unit has a truth reading too (colours carry their own unit).
    Property colour(Property::makeValue<Property::eUnsigned>(5u), orvo::symbol(), Property::eUnitNone);
    ASSERT_NE(colour.getBoolValue(), nullptr);
    EXPECT_TRUE(*colour.getBoolValue());
    EXPECT_TRUE(Property(Property::makeValue<Property::eString>(std::string("no")), orvo::symbol(),
                         Property::eUnitIdentifier)
                    .isNo());
    EXPECT_FALSE(Property(Property::makeValue<Property::eString>(std::string("no")), orvo::symbol(),
                          Property::eUnitURL)
                     .isNo());
}
