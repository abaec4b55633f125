// The application module: the current module, attaching and destroying the application, the
// start-up and the version text.
#include <Mirra/AppModule.h>
#include <Mirra/Application.h>
#include <Mirra/ResourceFacade.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Orvo::Mirra::AppModule;
using Orvo::Mirra::IApplication;
using Orvo::Mirra::TimerHandle;

// An application that records its calls; `initResult` decides its init.
class RecordingApp : public IApplication {
public:
    RecordingApp(std::vector<std::string>& log, bool initResult) : m_log(log), m_bInit(initResult) {}
    ~RecordingApp() override { m_log.push_back("deleted"); }
    void setModuleOwner(AppModule* module) override { m_log.push_back(module ? "owner" : "no owner"); }
    int run() override { return -1; }
    bool init() override
    {
        m_log.push_back("init");
        return m_bInit;
    }
    void deInit(bool result) override { m_log.push_back(result ? "deInit(true)" : "deInit(false)"); }
    void postQuit() override {}
    void executeOnMainThread(std::function<void()>) override {}
    void setMasterTimerTimeout(unsigned) override {}
    unsigned getMasterTimerTimeout() override { return 40; }
    TimerHandle executeAfter(std::chrono::microseconds, std::function<void()>) override { return 0; }
    void cancelTimer(TimerHandle) override {}

private:
    // A reference, so the log must outlive the application, whose destructor still writes to it.
    std::vector<std::string>& m_log;
    bool m_bInit;
};

class TestModule : public AppModule {
public:
    // With appInit false the application's init fails, while the module's own steps stay the same.
    explicit TestModule(bool appInit = true) : m_bAppInit(appInit) {}
    bool init() override
    {
        log.push_back("module init");
        return attachApplication(new RecordingApp(log, m_bAppInit));
    }
    void deInit(bool result) override
    {
        log.push_back(result ? "module deInit(true)" : "module deInit(false)");
        destroyApplication();
    }
    std::vector<std::string> log;

private:
    bool m_bAppInit;
};

using Log = std::vector<std::string>;

// Both modules live at once here, and the current one must be the one made first. At the end of
// the block second is destroyed before first, and no current module may remain. The opening check
// needs every earlier test to have destroyed its module.
TEST(AppModule, TheFirstModuleStaysCurrentWhileItLives)
{
    EXPECT_EQ(nullptr, AppModule::getCurrentModule());
    EXPECT_FALSE(Orvo::Mirra::DETAIL::AppModuleStartup::init()) << "no module";
    {
        TestModule first;
        TestModule second;
        EXPECT_EQ(&first, AppModule::getCurrentModule());
    }
    EXPECT_EQ(nullptr, AppModule::getCurrentModule()) << "never a dangling module";
}

// The logs pin the order: the application learns its owner before its init runs, and on shut-down
// it is deinitialized before it loses its owner and is deleted.
TEST(AppModule, StartUpAndShutDownRunTheModuleAndItsApplication)
{
    TestModule module;
    static const unsigned char bytes[] = {1};
    auto inner = std::make_unique<Orvo::Mirra::ResourceMap::tInnerMap>();
    (*inner)[1] = {bytes, 1};
    // One entry in the global resource map, so that the emptiness check at the end shows that
    // deInit cleared it.
    Orvo::Mirra::g_theResourceMap.m_mapTypes[1] = std::move(inner);
    ASSERT_TRUE(Orvo::Mirra::DETAIL::AppModuleStartup::init());
    EXPECT_TRUE(module.getInitResult());
    EXPECT_EQ((Log{"module init", "owner", "init"}), module.log);
    module.log.clear();

    Orvo::Mirra::DETAIL::AppModuleStartup::deInit();
    EXPECT_EQ((Log{"module deInit(true)", "deInit(true)", "no owner", "deleted"}), module.log);
    EXPECT_EQ(nullptr, module.getApplication());
    EXPECT_TRUE(Orvo::Mirra::g_theResourceMap.m_mapTypes.empty()) << "the resource map goes last";
}

TEST(AppModule, ASecondApplicationIsRefusedAndLeftAlone)
{
    TestModule module;
    Log log;
    ASSERT_TRUE(module.attachApplication(new RecordingApp(log, true)));
    // On the stack, so the module must neither keep nor delete it after refusing it. The log is
    // compared while second is still alive, before its destructor adds a line.
    RecordingApp second(log, true);
    EXPECT_FALSE(module.attachApplication(&second));
    EXPECT_EQ((Log{"owner", "init"}), log);
    // Ends the first application while log still exists; log is declared after module and so is
    // destroyed before it.
    module.destroyApplication();
}

// A failed init brings the application's deInit(false) within create(), yet leaves the application
// attached. The module's deInit then runs it a second time before the owner is cleared and the
// application deleted, so an application's deInit must bear two calls.
TEST(AppModule, AFailedApplicationInitIsUndoneTwice)
{
    Log log;
    {
        TestModule module(false);
        EXPECT_FALSE(module.create());
        EXPECT_EQ((Log{"module init", "owner", "init", "deInit(false)"}), module.log);
        module.log.clear();
        module.deInit(module.getInitResult());
        EXPECT_EQ((Log{"module deInit(false)", "deInit(false)", "no owner", "deleted"}), module.log);
    }
}

TEST(AppModule, VersionWithoutABundleIsUnknown)
{
    std::string version = "v";
    EXPECT_FALSE(AppModule::getVersionInfo(version)) << "the test program has no bundle";
    // A failure still fills in a placeholder text.
    EXPECT_EQ("v?.??.???", version);
    EXPECT_EQ(0, *Orvo::Mirra::AppTarget::instance());
}

} // namespace
