// The main() of every test executable of the project.
#include <OrvoPlatform/HeadlessDisplay.h>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests run without a screen; USB back-ends are theirs to install.
    orvo::platform::display::installDisplayBackend(std::make_unique<orvo::platform::headless::HeadlessDisplay>());
    return RUN_ALL_TESTS();
}
