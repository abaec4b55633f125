// Tests the high-resolution variants of picture names: the scale suffix before the extension.
#include <Mirra/HiDPIUrl.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Orvo::Mirra::resolveHiDPIUrl;

// Of these scales only exactly 1.0 leaves the path alone; 1.5 and 3.0 give the same @2x as 2.0.
// NAN compares unequal to 1.0, so it takes the suffix too.
TEST(HiDPIUrl, NameGainsTheSuffixBeforeItsExtensionAtEveryScaleButOne)
{
    const struct {
        const char* path;
        float scale;
        const char* expected;
    } cases[] = {
        {"skin/pictures/button.png", 2.0f, "skin/pictures/button@2x.png"},
        {"skin/pictures/button.png", 1.0f, "skin/pictures/button.png"},
        {"skin/pictures/button.png", 1.5f, "skin/pictures/button@2x.png"},
        {"skin/pictures/button.png", NAN, "skin/pictures/button@2x.png"},
        {"skin/pictures/button", 2.0f, "skin/pictures/button@2x"},
        {"a.tar.gz", 2.0f, "a.tar@2x.gz"},
        {"/abs/knob.tga", 3.0f, "/abs/knob@2x.tga"},
        {"odd name.v1/face.jpg", 2.0f, "odd name.v1/face@2x.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveHiDPIUrl(c.path, c.scale), c.expected) << c.path << " at " << c.scale;
}

} // namespace
