// Core Foundation objects are instances of their toll-free Foundation classes and compare by value.
#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <Foundation/NSTimer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cf/CFTestSupport.h"

namespace {

using cf_test::own;
using cf_test::str;

// The base URL is null, so the text has to be a complete URL. The temporary string lives until the
// return statement ends, long enough for the create call. The caller owns the result and wraps it
// in own().
CFURLRef url(const char* text)
{
    return CFURLCreateWithString(nullptr, str(text).get(), nullptr);
}

CFNumberRef number(int value)
{
    return CFNumberCreate(nullptr, kCFNumberIntType, &value);
}

// The length comes from strlen, so the terminator is not part of the data: "ab" gives 2 bytes and
// "abc" gives 3. A zero byte inside the text would end the data early.
CFDataRef data(const char* bytes)
{
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), static_cast<CFIndex>(strlen(bytes)));
}

// The CFType callbacks make the array retain its element, so a caller may pass str("a").get() and
// let that temporary go. They also compare elements with CFEqual, which is what lets two arrays
// holding different but equal strings be equal.
CFArrayRef array(CFTypeRef element)
{
    return CFArrayCreate(nullptr, &element, 1, &kCFTypeArrayCallBacks);
}

// As with array(), the callbacks retain key and value and compare them by value. Null callbacks
// would compare pointers, and two dictionaries with separately made "k" keys would differ.
CFDictionaryRef dictionary(CFTypeRef key, CFTypeRef value)
{
    return CFDictionaryCreate(nullptr, &key, &value, 1, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
}

// Creating a timer takes a callout, but the timer made with it is not added to a run loop, so this
// has nothing to do.
void ignoreTimer(CFRunLoopTimerRef, void*) {}

BOOL isKind(CFTypeRef object, const char* className)
{
    return msg<BOOL>((id)object, OBJC_SELECTOR("isKindOfClass:"), objc_getClass(className));
}

// The pool is pushed before the test body and popped after it, so objects autoreleased by
// Foundation calls, such as the timer from timerWithTimeInterval, have a pool to go to.
class FoundationTollFree : public ::testing::Test {
protected:
    void SetUp() override { m_pool = objc_autoreleasePoolPush(); }
    void TearDown() override { objc_autoreleasePoolPop(m_pool); }
    void* m_pool = nullptr;
};

// Crosses eight objects with seven class names, 56 checks, and expects YES for just one name per
// object. A number and a boolean both count as NSNumber.
TEST_F(FoundationTollFree, EachBridgedObjectIsAnInstanceOfItsFoundationClassOnly)
{
    const std::vector<const char*> classes = {"NSString",     "NSURL",  "NSNumber", "NSArray",
                                              "NSDictionary", "NSData", "NSTimer"};
    struct Case {
        cf_test::Owned<CFTypeRef> object;
        const char* foundationClass;
    };
    Case cases[] = {
        {own<CFTypeRef>(CFStringCreateWithCString(nullptr, "Kessa", kCFStringEncodingUTF8)), "NSString"},
        {own<CFTypeRef>(url("file:///tmp/a")), "NSURL"},
        {own<CFTypeRef>(number(4)), "NSNumber"},
        {own<CFTypeRef>(CFRetain(kCFBooleanTrue)), "NSNumber"},
        {own<CFTypeRef>(array(kCFBooleanTrue)), "NSArray"},
        {own<CFTypeRef>(dictionary(kCFBooleanTrue, kCFBooleanFalse)), "NSDictionary"},
        {own<CFTypeRef>(data("ab")), "NSData"},
        {own<CFTypeRef>(CFRunLoopTimerCreate(nullptr, 0, 0, 0, 0, &ignoreTimer, nullptr)), "NSTimer"},
    };
    for (const Case& c : cases) {
        // The names are compared as std::string because two equal literals need not share an
        // address.
        for (const char* cls : classes)
            EXPECT_EQ(isKind(c.object.get(), cls), std::string(cls) == c.foundationClass ? YES : NO)
                << object_getClassName((id)c.object.get()) << " as " << cls;
        // NSObject is left out of the class list because it is the shared root: every row would
        // match it as well as its own class.
        EXPECT_TRUE(isKind(c.object.get(), "NSObject"));
    }

    // The same question from the other side: this timer is made by the Foundation class, not by a
    // Core Foundation create call. It follows the autorelease convention, so it is not released
    // here.
    id timer = NSTimer::timerWithTimeInterval(1.0, nil, nullptr, nil, NO);
    EXPECT_TRUE(msg<BOOL>(timer, OBJC_SELECTOR("isKindOfClass:"), NSTimer::objcClass()));
}

TEST_F(FoundationTollFree, EqualBridgedObjectsAnswerIsEqualAndHashAlike)
{
    struct Case {
        const char* what;
        cf_test::Owned<CFTypeRef> object, equal, different;
    };
    Case cases[] = {
        {"string", own<CFTypeRef>(CFStringCreateWithCString(nullptr, "Kessa", kCFStringEncodingUTF8)),
         own<CFTypeRef>(CFStringCreateWithCString(nullptr, "Kessa", kCFStringEncodingUTF8)),
         own<CFTypeRef>(CFStringCreateWithCString(nullptr, "kessa", kCFStringEncodingUTF8))},
        {"URL", own<CFTypeRef>(url("file:///Applications/Kessa.app/")),
         own<CFTypeRef>(url("file:///Applications/Kessa.app/")),
         own<CFTypeRef>(url("file:///Applications/Other.app/"))},
        {"number", own<CFTypeRef>(number(7)), own<CFTypeRef>(number(7)), own<CFTypeRef>(number(8))},
        {"array", own<CFTypeRef>(array(str("a").get())), own<CFTypeRef>(array(str("a").get())),
         own<CFTypeRef>(array(str("b").get()))},
        {"dictionary", own<CFTypeRef>(dictionary(str("k").get(), kCFBooleanTrue)),
         own<CFTypeRef>(dictionary(str("k").get(), kCFBooleanTrue)),
         own<CFTypeRef>(dictionary(str("k").get(), kCFBooleanFalse))},
        {"data", own<CFTypeRef>(data("ab")), own<CFTypeRef>(data("ab")), own<CFTypeRef>(data("abc"))},
    };
    for (const Case& c : cases) {
        id object = (id)c.object.get();
        id equal = (id)c.equal.get();
        // If both calls had handed out one object, the checks below could pass on identity alone
        // and say nothing about comparing by value.
        ASSERT_NE(object, equal) << c.what << ": two objects";
        EXPECT_TRUE(msg<BOOL>(object, OBJC_SELECTOR("isEqual:"), equal)) << c.what;
        // Hashed collections need equal objects to hash alike. The hash of the different object is
        // not compared, since unequal objects may collide.
        EXPECT_EQ(msg<NSUInteger>(object, OBJC_SELECTOR("hash")),
                  msg<NSUInteger>(equal, OBJC_SELECTOR("hash")))
            << c.what;
        EXPECT_FALSE(msg<BOOL>(object, OBJC_SELECTOR("isEqual:"), (id)c.different.get())) << c.what;
        EXPECT_FALSE(msg<BOOL>(object, OBJC_SELECTOR("isEqual:"), nil)) << c.what;
    }
    // Values of different types are never equal.
    EXPECT_FALSE(msg<BOOL>((id)str("7").get(), OBJC_SELECTOR("isEqual:"), (id)own(number(7)).get()));
}

TEST_F(FoundationTollFree, ContainsObjectFindsAnEqualElement)
{
    CFStringRef types[] = {CFSTR("public.file-url"), CFSTR("org.orvo.channel")};
    auto registered =
        own(CFArrayCreate(nullptr, reinterpret_cast<const void**>(types), 2, &kCFTypeArrayCallBacks));
    // The cast converts nothing and takes no reference; registered stays the owner and has to
    // outlive the use of array.
    auto* array = (NSArray*)registered.get();
    EXPECT_TRUE(array->containsObject((id)str("org.orvo.channel").get())) << "an equal string, not the same";
    EXPECT_FALSE(array->containsObject((id)str("org.orvo.other").get()));
    EXPECT_FALSE(array->containsObject(nil));
}

} // namespace
