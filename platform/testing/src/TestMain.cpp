// The main() of every test executable of the project.
#include <OrvoPlatform/BackendChoice.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Tests run without a screen, whatever the environment says; USB back-ends are theirs to install.
    orvo::platform::display::installDisplayBackend(
        orvo::platform::display::makeBackend(orvo::platform::display::BackendChoice::Headless));
    return RUN_ALL_TESTS();
}
