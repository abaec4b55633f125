// Core Foundation's base over the object runtime: type registration, retain and release with
// finalize, equality, hashing, descriptions and allocators.
#include <CoreFoundation/CFRuntime.h>

#include <objc/NSObject.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Registers small CF types with the object runtime and checks that type ids, retain counts,
// finalize, equality, hashes and descriptions agree whether an object is reached through CF calls
// or through messages. Thing is the instance layout behind kThingClass, whose callbacks work on
// its key and count into g_finalized; the plain type has no callbacks and so shows the defaults.
// Types are registered on first use by thingType and plainType, and the fixture zeroes the
// finalize count before each test. The description callback needs g_descriptionMarker to be set
// beforehand.
struct Thing : objc_object {
    int key = 0;
    std::string text;
};

int g_finalized = 0;
// A plain object handed out where a CFStringRef is due. The tests compare its address and never
// read it as a string.
id g_descriptionMarker = nil;

// The entries in order are class name, superclass name, finalize, equal, hash and copy
// description. With a null superclass name the class comes directly under NSObject.
const CFRuntimeClass kThingClass = {
    "__CFBaseTestThing",
    nullptr,
    [](CFTypeRef cf) {
        ++g_finalized;
        // The destructor is called by hand because only the members are to be destroyed here,
        // which frees the heap buffer of text. The object's own memory is not this callback's to
        // free.
        static_cast<Thing*>(const_cast<void*>(cf))->~Thing();
    },
    [](CFTypeRef a, CFTypeRef b) -> Boolean {
        // Both sides are cast without a type check, so this relies on being called for two Things
        // only.
        return static_cast<const Thing*>(a)->key == static_cast<const Thing*>(b)->key;
    },
    [](CFTypeRef cf) -> CFHashCode { return static_cast<CFHashCode>(static_cast<const Thing*>(cf)->key); },
    [](CFTypeRef) { return static_cast<CFStringRef>(CFRetain(g_descriptionMarker)); },
};

// With no callbacks, equality is identity, the hash is the address and the description is the
// default text.
const CFRuntimeClass kPlainClass = {"__CFBaseTestPlain", nullptr, nullptr, nullptr, nullptr, nullptr};
// The superclass is given by name, so kThingClass must be registered before this one; an unknown
// name makes registration fail.
const CFRuntimeClass kDerivedClass = {
    "__CFBaseTestDerived", "__CFBaseTestThing", nullptr, nullptr, nullptr, nullptr};

CFTypeID thingType()
{
    // The static registers the type on the first call only; later calls return the stored id.
    static const CFTypeID s_type = _CFRuntimeRegisterClass(&kThingClass);
    return s_type;
}

CFTypeID plainType()
{
    static const CFTypeID s_type = _CFRuntimeRegisterClass(&kPlainClass);
    return s_type;
}

Thing* makeThing(int key)
{
    Thing* t = _CFRuntimeCreate<Thing>(thingType());
    t->key = key;
    t->text = "a text long enough to live on the heap, so that a missing finalize leaks";
    return t;
}

struct CFBase : ::testing::Test {
    void SetUp() override { g_finalized = 0; }
};

TEST_F(CFBase, TypesAreRuntimeClasses)
{
    CFTypeID type = thingType();
    ASSERT_NE(type, _kCFRuntimeNotATypeID);
    // Registering the same structure again gives back its id, whereas a different structure with a
    // taken name is refused further down.
    EXPECT_EQ(_CFRuntimeRegisterClass(&kThingClass), type);
    EXPECT_NE(plainType(), type);
    // The lookup returns the very address that was registered, so a class structure has to live as
    // long as its type; those here have static storage.
    EXPECT_EQ(_CFRuntimeGetClassWithTypeID(type), &kThingClass);
    EXPECT_EQ(_CFRuntimeGetClassWithTypeID(_kCFRuntimeNotATypeID), nullptr);
    EXPECT_EQ(_CFRuntimeGetClassWithTypeID(100000), nullptr);

    Class cls = _CFRuntimeGetObjCClass(type);
    ASSERT_NE(cls, Nil);
    EXPECT_EQ(objc_getClass("__CFBaseTestThing"), cls);
    EXPECT_EQ(class_getSuperclass(cls), NSObject::objcClass());

    Thing* t = makeThing(1);
    EXPECT_EQ(CFGetTypeID(t), type);
    EXPECT_EQ(object_getClass(t), cls);
    // Thing and NSObject are not derived from each other, so the cast goes through id, the base
    // they share.
    EXPECT_TRUE(static_cast<NSObject*>(static_cast<id>(t))->isKindOfClass(NSObject::objcClass()));
    EXPECT_EQ(CFGetTypeID(nullptr), _kCFRuntimeNotATypeID);
    CFRelease(t);

    // An instance made through the runtime carries the type id too.
    id allocated = msg<id>(cls, sel("alloc"));
    EXPECT_EQ(CFGetTypeID(allocated), type);
    object_dispose(allocated);

    // A type may name another CF type as its superclass.
    CFTypeID derived = _CFRuntimeRegisterClass(&kDerivedClass);
    ASSERT_NE(derived, _kCFRuntimeNotATypeID);
    EXPECT_EQ(class_getSuperclass(_CFRuntimeGetObjCClass(derived)), cls);

    // Both registrations must fail: the first name already belongs to a runtime class, the second
    // names a superclass that does not exist. Failure is reported as the not-a-type id.
    static const CFRuntimeClass kTakenName = {"NSObject", nullptr, nullptr, nullptr, nullptr, nullptr};
    static const CFRuntimeClass kNoSuperclass = {
        "__CFBaseTestOrphan", "CFBaseTestNoSuchClass", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(_CFRuntimeRegisterClass(&kTakenName), _kCFRuntimeNotATypeID);
    EXPECT_EQ(_CFRuntimeRegisterClass(&kNoSuperclass), _kCFRuntimeNotATypeID);
}

// The count starts at 1 and a retain makes it 2. The first release takes it back to 1 with nothing
// finalized; the second ends the object.
TEST_F(CFBase, LastReleaseFinalizesOnce)
{
    Thing* t = makeThing(1);
    EXPECT_EQ(CFGetRetainCount(t), 1);
    EXPECT_EQ(CFRetain(t), t);
    EXPECT_EQ(CFGetRetainCount(t), 2);
    CFRelease(t);
    EXPECT_EQ(g_finalized, 0);
    CFRelease(t);
    EXPECT_EQ(g_finalized, 1);

    // The release message and an autorelease pool reach the same end.
    msg<void>(makeThing(2), sel("release"));
    EXPECT_EQ(g_finalized, 2);
    // CFAutorelease gives the creation reference to this pool, so the object outlives the call:
    // the finalize count stays 2 until the pop and is 3 after it.
    void* pool = objc_autoreleasePoolPush();
    EXPECT_NE(CFAutorelease(makeThing(3)), nullptr);
    EXPECT_EQ(g_finalized, 2);
    objc_autoreleasePoolPop(pool);
    EXPECT_EQ(g_finalized, 3);

    EXPECT_EQ(CFRetain(nullptr), nullptr);
    CFRelease(nullptr);
}

TEST_F(CFBase, EqualityAndHashUseTheTypeOrTheObject)
{
    Thing* a = makeThing(5);
    Thing* sameKey = makeThing(5);
    Thing* otherKey = makeThing(6);
    CFTypeRef plain1 = _CFRuntimeCreateInstance(plainType(), sizeof(objc_object));
    CFTypeRef plain2 = _CFRuntimeCreateInstance(plainType(), sizeof(objc_object));

    // Runtime objects outside CF answer through isEqual: and hash.
    Class cls = objc_allocateClassPair(NSObject::objcClass(), "CFBaseTestAlwaysEqual", 0);
    // Two distinct objects can only compare equal, and hash to 77, if CFEqual and CFHash really
    // send these messages; identity and address would give other answers.
    objc::addMethod(cls, sel("isEqual:"), [](id, SEL, id) -> BOOL { return YES; });
    objc::addMethod(cls, sel("hash"), [](id, SEL) -> NSUInteger { return 77; });
    objc_registerClassPair(cls);
    id objc1 = msg<id>(cls, sel("new"));
    id objc2 = msg<id>(cls, sel("new"));

    struct Case {
        CFTypeRef lhs;
        CFTypeRef rhs;
        bool equal;
    };
    // The pair of a and plain1 differs in type and must be unequal without Thing's callback
    // reading a key from an object that has none. Null is tried on either side.
    const Case cases[] = {
        {a, a, true},         {a, sameKey, true},     {a, otherKey, false},
        {a, plain1, false},   {plain1, plain1, true}, {plain1, plain2, false},
        {objc1, objc2, true}, {a, nullptr, false},    {nullptr, a, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFEqual(c.lhs, c.rhs) != 0, c.equal) << c.lhs << " " << c.rhs;

    EXPECT_EQ(CFHash(a), 5u);
    EXPECT_EQ(CFHash(sameKey), CFHash(a));
    EXPECT_EQ(CFHash(plain1), reinterpret_cast<CFHashCode>(plain1));
    EXPECT_EQ(CFHash(objc1), 77u);

    // The instances go before their class pair is disposed of. Three of the seven are Things,
    // hence a finalize count of 3.
    for (CFTypeRef cf : {CFTypeRef(a), CFTypeRef(sameKey), CFTypeRef(otherKey), plain1, plain2,
                         CFTypeRef(objc1), CFTypeRef(objc2)})
        CFRelease(cf);
    EXPECT_EQ(g_finalized, 3);
    objc_disposeClassPair(cls);
}

// The string maker is a plain function pointer, so its lambda can capture nothing and leaves the
// text in this global.
std::string g_describedText;

TEST_F(CFBase, DescriptionsComeFromTheTypeOrTheStringMaker)
{
    g_descriptionMarker = msg<id>(NSObject::objcClass(), sel("new"));
    Thing* t = makeThing(1);
    CFStringRef own = CFCopyDescription(t);
    EXPECT_EQ(static_cast<CFTypeRef>(own), g_descriptionMarker);
    CFRelease(own);

    // The default text goes to the installed maker; the marker stands in for the string.
    _CFRuntimeStringMaker previous = _CFRuntimeSetStringMaker([](const char* utf8) {
        g_describedText = utf8;
        return static_cast<CFStringRef>(CFRetain(g_descriptionMarker));
    });
    CFTypeRef plain = _CFRuntimeCreateInstance(plainType(), sizeof(objc_object));
    CFStringRef made = CFCopyDescription(plain);
    // The earlier maker is put back before the checks, so a failing one cannot leave the test's
    // maker installed.
    _CFRuntimeSetStringMaker(previous);
    EXPECT_EQ(static_cast<CFTypeRef>(made), g_descriptionMarker);
    char expected[64];
    std::snprintf(expected, sizeof expected, "<__CFBaseTestPlain %p>", plain);
    EXPECT_EQ(g_describedText, expected);
    EXPECT_EQ(CFCopyDescription(nullptr), nullptr);

    CFRelease(made);
    CFRelease(plain);
    CFRelease(t);
    // The type's callback and the maker each retained the marker once, and the releases of own and
    // made gave that back. Only the reference from new may remain; a leak or an extra release
    // would change the 1.
    EXPECT_EQ(msg<NSUInteger>(g_descriptionMarker, sel("retainCount")), 1u);
    objc_release(g_descriptionMarker);
}

TEST_F(CFBase, AllocatorsUseTheHeap)
{
    EXPECT_EQ(kCFAllocatorDefault, nullptr);
    for (CFAllocatorRef allocator : {kCFAllocatorDefault, kCFAllocatorSystemDefault, kCFAllocatorMalloc}) {
        void* memory = CFAllocatorAllocate(allocator, 32, 0);
        ASSERT_NE(memory, nullptr);
        // Writing the last of the 32 bytes touches the far end of the block, where a memory
        // checker would notice one that is too short.
        static_cast<char*>(memory)[31] = 1;
        CFAllocatorDeallocate(allocator, memory);
    }
    EXPECT_EQ(CFAllocatorAllocate(kCFAllocatorNull, 32, 0), nullptr);
    EXPECT_EQ(CFAllocatorAllocate(kCFAllocatorDefault, 0, 0), nullptr);
    EXPECT_EQ(CFRetain(kCFAllocatorSystemDefault), kCFAllocatorSystemDefault);
    CFRelease(kCFAllocatorSystemDefault);
    EXPECT_NE(kCFAllocatorSystemDefault, kCFAllocatorNull);
}

} // namespace
