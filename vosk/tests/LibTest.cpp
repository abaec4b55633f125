// Lib: the core library's start-up and shut-down, a start that fails half-way and a second start.
#include "Vosk/Lib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MessageCapture.h"
#include "Vosk/Application.h"
#include "Vosk/Authentication.h"
#include "Vosk/CriticalSection.h"
#include "Vosk/DebugTrace.h"
#include "Vosk/DeviceNotification.h"
#include "Vosk/FileTypeManager.h"
#include "Vosk/GetTextLoader.h"
#include "Vosk/RegularAllocator.h"
#include "Vosk/TLS.h"
#include "Vosk/VolumeManager.h"

using namespace Orvo::Vosk;

namespace {

constexpr FileTypeMacMagic kControlPanel = 0x4F564350; // 'OVCP'

bool volumeListEmpty()
{
    std::lock_guard<std::recursive_mutex> lock(volumeInfoMutex);
    return VolumeManager::s_collVolumeInfos.empty();
}

// Which services run, by the state each keeps.
struct Services {
    bool tls, pool, fileTypes, deviceNotifications, platformListener, volumes, volumeList, authentication;

    static Services now()
    {
        return {TLS::m_bIsInit,
                CriticalSection::s_heap.isStarted(),
                FileTypeManager::getStdType(FileTypeManager::eStdUnknown) != nullptr,
                DeviceNotification::m_bInit,
                OrvoDeviceNotificationListener::s_pNSListener != nil,
                VolumeManager::s_bInit,
                !volumeListEmpty(),
                Authentication::s_bInited};
    }
    bool all(bool running) const
    {
        for (bool service : {tls, pool, fileTypes, deviceNotifications, platformListener, volumes, volumeList,
                             authentication}) {
            if (service != running)
                return false;
        }
        return true;
    }
};

class LibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(m_savedName, Application::s_pAppName, sizeof m_savedName);
        m_savedSignature = Application::s_appSignature;
        Lib::deInit();
    }
    void TearDown() override
    {
        Lib::deInit();
        OrvoDeviceNotificationListener::theClass = m_savedClass;
        Lib::s_bInitializeDeviceNotifications = true;
        std::memcpy(Application::s_pAppName, m_savedName, sizeof m_savedName);
        Application::s_appSignature = m_savedSignature;
    }

    char m_savedName[sizeof Application::s_pAppName] = {};
    FileTypeMacMagic m_savedSignature = 0;
    const Class m_savedClass = OrvoDeviceNotificationListener::theClass;
};

TEST_F(LibTest, StartsTheServicesAndStopsThemAgainAndAgain)
{
    ASSERT_TRUE(Services::now().all(false));
    ASSERT_TRUE(Lib::init(kControlPanel, "Kessa Control Panel"));
    EXPECT_TRUE(Lib::s_bInitialized);
    EXPECT_STREQ(Application::s_pAppName, "Kessa Control Panel");
    EXPECT_EQ(Application::s_appSignature, kControlPanel);
    EXPECT_TRUE(Services::now().all(true));

    DebugTrace::enabledGroups().insert("audio");
    Lib::deInit();
    EXPECT_FALSE(Lib::s_bInitialized);
    EXPECT_TRUE(Services::now().all(false));
    EXPECT_TRUE(DebugTrace::enabledGroups().empty());

    ASSERT_TRUE(Lib::init(kControlPanel, "Kessa Control Panel"));
    EXPECT_TRUE(Services::now().all(true));
    Lib::deInit();
    Lib::deInit(); // stopping what is stopped is harmless
    EXPECT_TRUE(Services::now().all(false));
}

TEST_F(LibTest, ANullNameKeepsTheApplicationName)
{
    Application::setName("Earlier Name");
    ASSERT_TRUE(Lib::init(kControlPanel, nullptr));
    EXPECT_STREQ(Application::s_pAppName, "Earlier Name");
    EXPECT_EQ(Application::s_appSignature, kControlPanel);
}

TEST_F(LibTest, DeviceNotificationsThatCannotStartUndoTheWholeStart)
{
    // Without its Cocoa class the platform listener cannot be made.
    OrvoDeviceNotificationListener::theClass = nullptr;
    EXPECT_FALSE(Lib::init(kControlPanel, "Kessa Control Panel"));
    EXPECT_FALSE(Lib::s_bInitialized);
    EXPECT_TRUE(Services::now().all(false));

    // The start may be tried again.
    OrvoDeviceNotificationListener::theClass = m_savedClass;
    ASSERT_TRUE(Lib::init(kControlPanel, "Kessa Control Panel"));
    EXPECT_TRUE(Services::now().all(true));
}

TEST_F(LibTest, WithDeviceNotificationsSwitchedOffTheVolumeListIsStillKept)
{
    Lib::s_bInitializeDeviceNotifications = false;
    OrvoDeviceNotificationListener::theClass = nullptr; // not needed then
    ASSERT_TRUE(Lib::init(kControlPanel, "Kessa Control Panel"));
    const Services services = Services::now();
    EXPECT_FALSE(services.deviceNotifications);
    EXPECT_TRUE(services.volumes);
    EXPECT_TRUE(services.volumeList);
    EXPECT_TRUE(services.authentication);
}

TEST_F(LibTest, InitLocaleChoosesTheInterfaceLanguage)
{
    char saved[sizeof GetTextLoader::s_Locale];
    std::memcpy(saved, GetTextLoader::s_Locale, sizeof saved);
    Lib::initLocale("de");
    EXPECT_STREQ(GetTextLoader::s_Locale, "DEU");
    std::memcpy(GetTextLoader::s_Locale, saved, sizeof saved);
}

TEST(LibDeathTest, ASecondInitIsAFailedAssertion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((writeMessagesToStderr(), Lib::init(kControlPanel, "Kessa Control Panel"),
                 Lib::init(kControlPanel, "Kessa Control Panel")),
                ::testing::ExitedWithCode(1), "Error [^|]*Lib\\.cpp:[0-9]+\n");
}

} // namespace
