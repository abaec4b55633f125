// The choice of the display and USB back-ends from the environment.
#include <OrvoPlatform/BackendChoice.h>

#include <OrvoTesting/ScopedEnv.h>

#include <gtest/gtest.h>

namespace {

using namespace orvo::platform;

// Sets the variables for the length of a test, and puts back the back-ends the tests run with.
class BackendChoice : public ::testing::Test {
protected:
    // GoogleTest calls this even when an ASSERT has ended the test early, so neither the variables
    // nor the chosen back-ends leak into the next test.
    void TearDown() override
    {
        m_env.restore();
        usb::installBackend(nullptr);
        // The display test ends with no display back-end installed, so a fresh headless one has to
        // be put in here, while USB goes back to none.
        display::installDisplayBackend(display::makeBackend(display::BackendChoice::Headless));
    }

    orvo_test::ScopedEnv m_env;
};

TEST_F(BackendChoice, DisplayIsX11UnlessTheHeadlessOneIsAskedFor)
{
    using display::BackendChoice;
    // An empty variable counts as unset. Names must match exactly, so "X11" and "headless " with
    // its trailing space give None. DISPLAY has no say in the choice: with both unset the answer
    // is still X11.
    const struct {
        const char* variable; // ORVO_DISPLAY_BACKEND; null: unset
        const char* display;  // DISPLAY
        BackendChoice choice;
    } cases[] = {
        {nullptr, nullptr, BackendChoice::X11},      {"", "", BackendChoice::X11},
        {nullptr, ":0", BackendChoice::X11},         {"", ":1", BackendChoice::X11},
        {"headless", ":0", BackendChoice::Headless}, {"x11", nullptr, BackendChoice::X11},
        {"X11", ":0", BackendChoice::None},          {"headless ", nullptr, BackendChoice::None},
    };
    for (const auto& c : cases) {
        // Both variables are set on each pass, null meaning unset, so no row inherits a value from
        // the row before.
        m_env.set("ORVO_DISPLAY_BACKEND", c.variable);
        m_env.set("DISPLAY", c.display);
        EXPECT_EQ(c.choice, display::backendChoiceFromEnvironment())
            << (c.variable ? c.variable : "(unset)") << " / " << (c.display ? c.display : "(unset)");
    }

    // The last row left DISPLAY unset, so this also shows that the headless back-end installs
    // without one.
    m_env.set("ORVO_DISPLAY_BACKEND", "headless");
    display::DisplayBackend* installed = display::installBackendFromEnvironment();
    ASSERT_NE(nullptr, installed);
    EXPECT_EQ(installed, display::installedDisplayBackend());
    EXPECT_STREQ("headless", installed->name());
    // Making the X11 back-end works with DISPLAY unset; it is installing it that fails, as the
    // rows below show.
    EXPECT_STREQ("x11", display::makeBackend(display::BackendChoice::X11)->name());
    EXPECT_EQ(nullptr, display::makeBackend(display::BackendChoice::None));

    // A display that cannot be opened, or no back-end named, leaves none installed: never a
    // silent run without a screen.
    const struct {
        const char* variable;
        const char* display;
    } failing[] = {
        {nullptr, nullptr}, {"", ""}, {"x11", "garbage\x01"}, {nullptr, "/nonexistent/x:0"}, {"bogus", ":0"}};
    // The headless back-end from above is still installed when the first row runs, so that row
    // also proves that a failed installation removes the earlier back-end.
    for (const auto& c : failing) {
        m_env.set("ORVO_DISPLAY_BACKEND", c.variable);
        m_env.set("DISPLAY", c.display);
        EXPECT_EQ(nullptr, display::installBackendFromEnvironment()) << (c.display ? c.display : "(unset)");
        EXPECT_EQ(nullptr, display::installedDisplayBackend());
    }
}

TEST_F(BackendChoice, UsbIsLibusbUnlessTheSimulatedBusIsAskedFor)
{
    using usb::BackendChoice;
    const struct {
        const char* value; // null: unset
        BackendChoice choice;
    } cases[] = {
        {nullptr, BackendChoice::Libusb}, {"", BackendChoice::Libusb},  {"libusb", BackendChoice::Libusb},
        {"sim", BackendChoice::Sim},      {"SIM", BackendChoice::None}, {"sim ", BackendChoice::None},
        {"x11", BackendChoice::None},
    };
    for (const auto& c : cases) {
        m_env.set("ORVO_USB_BACKEND", c.value);
        EXPECT_EQ(c.choice, usb::backendChoiceFromEnvironment()) << (c.value ? c.value : "(unset)");
    }

    m_env.set("ORVO_USB_BACKEND", "sim");
    usb::UsbBackend* sim = usb::installBackendFromEnvironment();
    ASSERT_NE(nullptr, sim);
    EXPECT_EQ(sim, usb::installedBackend());
    EXPECT_STREQ("sim", sim->name());
    // The simulated bus is still installed here, and an unknown name must remove it as well as
    // return null.
    m_env.set("ORVO_USB_BACKEND", "bogus");
    EXPECT_EQ(nullptr, usb::installBackendFromEnvironment());
    EXPECT_EQ(nullptr, usb::installedBackend());
}

} // namespace
