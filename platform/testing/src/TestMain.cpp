// The main() of every test executable of the project.
#include <OrvoPlatform/DisplayBackend.h>
#include <OrvoPlatform/HeadlessDisplay.h>

#include <memory>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests run without a screen, whatever the environment says; USB back-ends are theirs to install.
    orvo::platform::display::installDisplayBackend(
        std::make_unique<orvo::platform::headless::HeadlessDisplay>());
    return RUN_ALL_TESTS();
}
