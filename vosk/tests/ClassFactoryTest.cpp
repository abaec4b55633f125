// Tests the class factory: class names, disposal, superclasses, overrides, ivars and protocols.
#include "Vosk/ClassFactory.h"

#include <objc/message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo::Vosk::OBJC;

namespace {

TEST(ClassFactory, TakenNamesGetACounter)
{
    const char* name = "ComOrvoCocoaClassFactoryProbe";
    ASSERT_EQ(objc_lookUpClass(name), Nil);
    objc_class* classes[3] = {};
    std::vector<std::unique_ptr<ClassFactory>> factories;
    for (objc_class*& cls : classes) {
        factories.push_back(std::make_unique<ClassFactory>(cls));
        EXPECT_EQ(factories.back()->getClassName(), nullptr);
        ASSERT_TRUE(factories.back()->generateUniqueClass(name, "NSObject"));
        factories.back()->doRegister();
    }
    EXPECT_STREQ(factories[0]->getClassName(), "ComOrvoCocoaClassFactoryProbe");
    EXPECT_STREQ(factories[1]->getClassName(), "ComOrvoCocoaClassFactoryProbe0001");
    EXPECT_STREQ(factories[2]->getClassName(), "ComOrvoCocoaClassFactoryProbe0002");
    EXPECT_EQ(objc_getClass("ComOrvoCocoaClassFactoryProbe0001"), classes[1]);
    EXPECT_EQ(class_getSuperclass(classes[2]), objc_getClass("NSObject"));
}

TEST(ClassFactory, DestroyingTheFactoryDisposesTheClass)
{
    objc_class* registered = nullptr;
    objc_class* unregistered = nullptr;
    {
        ClassFactory first(registered);
        ClassFactory second(unregistered);
        ASSERT_TRUE(first.generateUniqueClass("ComOrvoClassFactoryDisposed", "NSObject"));
        first.doRegister();
        ASSERT_TRUE(second.generateUniqueClass("ComOrvoClassFactoryNeverRegistered", "NSObject"));
    }
    EXPECT_EQ(registered, nullptr);
    EXPECT_EQ(unregistered, nullptr);
    EXPECT_EQ(objc_lookUpClass("ComOrvoClassFactoryDisposed"), Nil);

    // Both names are free again.
    objc_class* again = nullptr;
    ClassFactory third(again);
    ASSERT_TRUE(third.generateUniqueClass("ComOrvoClassFactoryDisposed", "NSObject"));
    EXPECT_STREQ(third.getClassName(), "ComOrvoClassFactoryDisposed");
    objc_class* again2 = nullptr;
    ClassFactory fourth(again2);
    ASSERT_TRUE(fourth.generateUniqueClass("ComOrvoClassFactoryNeverRegistered", "NSObject"));
    EXPECT_STREQ(fourth.getClassName(), "ComOrvoClassFactoryNeverRegistered");
}

TEST(ClassFactory, UnknownSuperclassIsRefused)
{
    objc_class* cls = nullptr;
    ClassFactory factory(cls);
    EXPECT_FALSE(factory.generateUniqueClass("ComOrvoClassFactoryOrphan", "ComOrvoNoSuchSuperclass"));
    EXPECT_EQ(cls, nullptr);
    EXPECT_EQ(factory.getClassName(), nullptr);
}

// A listener in the shape of the bridges: ivars of each kind, `init` and `dealloc` overriding
// NSObject's, reached from NSObject's own +new and -release.
struct ClassFactoryListener : ::testing::Test {
    static objc_class* s_class;
    static std::vector<std::string> s_log;
    std::unique_ptr<ClassFactory> factory;

    static id init(id self, SEL cmd)
    {
        self = msgSuper<id>(s_class, self, cmd);
        setIvarUInt32(self, "count", 1);
        s_log.push_back("init");
        return self;
    }
    static void dealloc(id self, SEL cmd)
    {
        s_log.push_back("dealloc");
        msgSuper<void>(s_class, self, cmd);
    }

    void SetUp() override
    {
        s_log.clear();
        factory = std::make_unique<ClassFactory>(s_class);
        ASSERT_TRUE(factory->generateUniqueClass("ComOrvoClassFactoryListener", "NSObject"));
        ASSERT_TRUE(factory->addMemberVar("bridge", sizeof(void*), 3, "^v"));
        ASSERT_TRUE(factory->addMemberVar("count", sizeof(uint32_t), 2, "I"));
        ASSERT_TRUE(factory->addMemberVar("interval", sizeof(float), 2, "f"));
        EXPECT_FALSE(factory->addMemberVar("count", sizeof(uint32_t), 2, "I"));
        ASSERT_TRUE(factory->addMethod(sel("init"), reinterpret_cast<IMP>(&init),
                                       objc::encodingOf<id(id, SEL)>().c_str()));
        ASSERT_TRUE(factory->addMethod(sel("dealloc"), reinterpret_cast<IMP>(&dealloc),
                                       objc::encodingOf<void(id, SEL)>().c_str()));
        EXPECT_FALSE(factory->addMethod(sel("dealloc"), reinterpret_cast<IMP>(&dealloc), "v@:"));
    }
    void TearDown() override { factory.reset(); }
};
objc_class* ClassFactoryListener::s_class = nullptr;
std::vector<std::string> ClassFactoryListener::s_log;

TEST_F(ClassFactoryListener, OverridesAreReachedFromNSObject)
{
    factory->doRegister();
    id listener = msg<id>(s_class, sel("new"));
    ASSERT_NE(listener, nil);
    EXPECT_EQ(s_log, (std::vector<std::string>{"init"}));
    EXPECT_EQ(getIvarUInt32(listener, "count"), 1u);
    msg<void>(listener, sel("release"));
    EXPECT_EQ(s_log, (std::vector<std::string>{"init", "dealloc"}));
}

TEST_F(ClassFactoryListener, IvarsByNameAtTheirOffsets)
{
    factory->doRegister();
    id listener = msg<id>(s_class, sel("new"));
    char* bytes = reinterpret_cast<char*>(listener);
    auto offsetOf = [&](const char* name) {
        return ivar_getOffset(class_getInstanceVariable(s_class, name));
    };

    setIvarPtr(listener, "bridge", listener);
    setIvarUInt32(listener, "count", 0xDEADBEEF);
    setIvarFloat(listener, "interval", 0.04f);
    EXPECT_EQ(getIvarPtr(listener, "bridge"), listener);
    EXPECT_EQ(getIvarUInt32(listener, "count"), 0xDEADBEEFu);
    EXPECT_FLOAT_EQ(getIvarFloat(listener, "interval"), 0.04f);

    id storedPtr;
    uint32_t storedCount;
    float storedInterval;
    std::memcpy(&storedPtr, bytes + offsetOf("bridge"), sizeof storedPtr);
    std::memcpy(&storedCount, bytes + offsetOf("count"), sizeof storedCount);
    std::memcpy(&storedInterval, bytes + offsetOf("interval"), sizeof storedInterval);
    EXPECT_EQ(storedPtr, listener);
    EXPECT_EQ(storedCount, 0xDEADBEEFu);
    EXPECT_EQ(storedInterval, 0.04f);

    // Absent variables read as zero and are not written.
    std::vector<char> before(bytes, bytes + class_getInstanceSize(s_class));
    EXPECT_EQ(getIvarFloat(listener, "missing"), 0.0f);
    EXPECT_EQ(getIvarUInt32(listener, "missing"), 0u);
    EXPECT_EQ(getIvarPtr(listener, "missing"), nil);
    setIvarUInt32(listener, "missing", 7);
    setIvarFloat(listener, "missing", 7.0f);
    setIvarPtr(listener, "missing", listener);
    EXPECT_EQ(std::vector<char>(bytes, bytes + class_getInstanceSize(s_class)), before);
    EXPECT_EQ(getIvarUInt32(nil, "count"), 0u);

    msg<void>(listener, sel("release"));
}

TEST_F(ClassFactoryListener, MissingProtocolIsRefusedAndTheClassStaysUsable)
{
    EXPECT_FALSE(factory->addProtocol("NoSuchProtocol"));
    Protocol* known = objc_allocateProtocol("ComOrvoClassFactoryProtocol");
    if (known)
        objc_registerProtocol(known);
    EXPECT_TRUE(factory->addProtocol("ComOrvoClassFactoryProtocol"));
    EXPECT_FALSE(factory->addProtocol("ComOrvoClassFactoryProtocol")); // already adopted
    factory->doRegister();

    id listener = msg<id>(s_class, sel("new"));
    EXPECT_TRUE(
        msg<BOOL>(listener, sel("conformsToProtocol:"), objc_getProtocol("ComOrvoClassFactoryProtocol")));
    EXPECT_EQ(getIvarUInt32(listener, "count"), 1u);
    msg<void>(listener, sel("release"));
}

} // namespace
