// Lazy pictures: one picture per backing scale, from the factory or scaled from scale 1.
#include <gtest/gtest.h>

#include <vector>

#include <Vela/LazyPicture.h>

#include "PaintTestSupport.h"

using Orvo::Mirra::Picture;
using Orvo::Vela::LazyPicture;

TEST(LazyPicture, PictureOfScaleOneAndItsScaledCopy)
{
    auto base = paint_test::solidPicture(2, 3, 0xFF112233);
    base->getData()[1] = 0xFF445566; // (1, 0)
    base->setFixedLeft(1);
    const LazyPicture lazy(base);
    EXPECT_EQ(lazy.resolve(1.0f), base.get());
    const Picture* twice = lazy.resolve(2.0f);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->getWidth(), 4);
    EXPECT_EQ(twice->getHeight(), 6);
    EXPECT_EQ(twice->m_iFixedLeft, 2);
    EXPECT_EQ(paint_test::pixelAt(*twice, 1, 1), 0xFF112233u);
    EXPECT_EQ(paint_test::pixelAt(*twice, 2, 1), 0xFF445566u);
    EXPECT_EQ(paint_test::pixelAt(*twice, 3, 5), 0xFF112233u);
    EXPECT_EQ(lazy.resolve(2.0f), twice);

    // A copy shares what existed and fills its own map afterwards.
    const LazyPicture copy = lazy;
    EXPECT_EQ(copy.resolve(2.0f), twice);
    const Picture* third = copy.resolve(3.0f);
    EXPECT_NE(third, nullptr);
    EXPECT_NE(lazy.resolve(3.0f), third);
}

TEST(LazyPicture, EmptyResolvesToNothing)
{
    const LazyPicture fromNull{LazyPicture::tPicturePtr()};
    EXPECT_TRUE(fromNull.empty());
    EXPECT_EQ(fromNull.resolve(1.0f), nullptr);
    EXPECT_EQ(fromNull.resolve(2.0f), nullptr);
    EXPECT_TRUE(LazyPicture::gEmptyPicture.empty());
    EXPECT_EQ(LazyPicture::gEmptyPicture.resolve(2.0f), nullptr);
}

TEST(LazyPicture, FactoryCallsPerScale)
{
    // scales: what the factory has; calls: the scales asked, in order, for resolve(2) and again.
    const struct {
        std::vector<float> has;
        std::vector<float> callsFor2;
        bool scaled; // the picture of 2 is a scaled copy of the one of 1
    } cases[] = {
        {{1.0f}, {2.0f, 1.0f}, true},
        {{1.0f, 2.0f}, {2.0f}, false},
        {{}, {2.0f, 1.0f}, false},
    };
    for (const auto& c : cases) {
        std::vector<float> calls;
        auto one = paint_test::solidPicture(1, 1, 0xFF000001);
        auto two = paint_test::solidPicture(3, 3, 0xFF000002);
        const LazyPicture lazy("p.png", [&](float scale) -> LazyPicture::tPicturePtr {
            calls.push_back(scale);
            for (float s : c.has)
                if (s == scale)
                    return scale == 1.0f ? one : two;
            return nullptr;
        });
        const Picture* result = lazy.resolve(2.0f);
        EXPECT_EQ(calls, c.callsFor2);
        EXPECT_EQ(lazy.resolve(2.0f), result);
        if (c.has.empty()) {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(calls.size(), 2 * c.callsFor2.size()) << "a missing picture is asked for again";
            continue;
        }
        EXPECT_EQ(calls, c.callsFor2) << "resolved once";
        if (c.scaled)
            EXPECT_EQ(result->getWidth(), 2);
        else
            EXPECT_EQ(result, two.get());
    }
    // Scale 1 without a picture for it: the factory is asked twice, and the result is null.
    int asked = 0;
    const LazyPicture none("none.png", [&](float) -> LazyPicture::tPicturePtr {
        ++asked;
        return nullptr;
    });
    EXPECT_EQ(none.resolve(1.0f), nullptr);
    EXPECT_EQ(asked, 2);
}
