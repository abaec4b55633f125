// Typed message sends: arguments and results, nil receivers, overrides and super sends, the
// fatal answers to unknown selectors and wrong signatures, and type encodings.
#include <Foundation/NSGeometry.h>
#include <Foundation/NSRange.h>
#include <objc/NSObject.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include "ObjcTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using objc_test::freshName;
using objc_test::makeClass;
using objc_test::nsObject;

// Registers C++ functions as methods of classes made at run time, sends to them with msg and
// msgSuper, and checks what comes back. The C++ types of a call make up its signature, so literals
// matter: 2 is sent as an int and 2.0 as a double. The lambdas used as methods capture nothing, so
// what they need beyond their arguments reaches them through statics. Death tests match the
// message printed as the process ends, and those about signatures exist only in builds without
// NDEBUG. The last two tests check encoding strings and their comparison directly, without a send.
struct Size2 {
    double width;
    double height;
};

// Used only through a pointer, to show that encodingOf needs no complete type behind one.
struct Opaque; // never completed

TEST(ObjcMessage, ArgumentsAndResultsTravelWithTheirTypes)
{
    Class cls = makeClass("ObjcMsgTypes");
    // Integer and floating arguments are interleaved because common 64-bit calling conventions
    // pass the two kinds in separate registers; a call made with the wrong types would scramble
    // the sum.
    objc::addMethod(cls, sel("mix:real:single:flag:wide:"),
                    [](id, SEL, int i, double d, float f, BOOL b, long l) -> double {
                        return i + d + f + (b ? 1000 : 0) + static_cast<double>(l);
                    });
    objc::addMethod(cls, sel("scaled:by:"), [](id, SEL, Size2 s, double k) {
        return Size2{s.width * k, s.height * k};
    });
    objc::addMethod(cls, sel("first:"), [](id, SEL, const char* text) -> char { return text[0]; });
    objc::addMethod(cls, sel("self"), [](id self, SEL) { return self; });

    id obj = msg<id>(cls, sel("new"));
    // 1 + 0.5 + 0.25 + 1000 + 100000000000 = 100000001001.75. The long does not fit in 32 bits, so
    // cutting it to an int would show, and YES shows as the 1000.
    EXPECT_DOUBLE_EQ(msg<double>(obj, sel("mix:real:single:flag:wide:"), 1, 0.5, 0.25f, YES, 100000000000L),
                     100000001001.75);
    Size2 s = msg<Size2>(obj, sel("scaled:by:"), Size2{3, 4}, 2.0);
    EXPECT_DOUBLE_EQ(s.width, 6);
    EXPECT_DOUBLE_EQ(s.height, 8);
    EXPECT_EQ(msg<char>(obj, sel("first:"), "xyz"), 'x');
    EXPECT_EQ(msg<id>(obj, sel("self")), obj);
    msg<void>(obj, sel("release"));
}

TEST(ObjcMessage, NilReceiverAnswersZero)
{
    int calls = 0;
    // The method below captures nothing, so it reaches the local counter through a static pointer.
    static int* s_calls = &calls;
    Class cls = makeClass("ObjcMsgNil");
    objc::addMethod(cls, sel("count"), [](id, SEL) -> int { return ++*s_calls; });
    id none = nil;

    EXPECT_EQ(msg<int>(none, sel("count")), 0);
    // Neither this selector nor the next is implemented by cls, yet a nil receiver gives zero
    // where a real object would end the process.
    EXPECT_EQ(msg<double>(none, sel("anything:"), 1.5), 0.0);
    EXPECT_EQ(msg<id>(none, sel("anything")), nil);
    // A struct result comes back with its fields zeroed, not left undefined.
    Size2 s = msg<Size2>(none, sel("size"));
    EXPECT_EQ(s.width, 0.0);
    EXPECT_EQ(s.height, 0.0);
    msg<void>(none, sel("count"));
    EXPECT_EQ(msgSuper<int>(cls, none, sel("count")), 0);
    objc_super super = {nil, cls};
    EXPECT_EQ(objc_msgSendSuper<int>(&super, sel("count")), 0);
    // Had any of the sends of "count" reached the method, the counter would have moved, even where
    // the result was ignored.
    EXPECT_EQ(calls, 0);
}

// Base answers 1, Sub answers 10 plus Base's answer through a super send; both have a class
// method built the same way.
struct ObjcMessageOverride : ::testing::Test {
    // Must stay declared before `sub`, whose initialiser uses it: members are initialised in order
    // of declaration.
    Class base = makeClass("ObjcMsgBase");
    Class sub = makeClass("ObjcMsgSub", base);
    // The class whose method makes the super send, which must be named explicitly. Starting from
    // the receiver's own class would go wrong for an instance of a subclass: for ObjcMsgLeaf the
    // superclass is Sub, so Sub's method would call itself without end.
    static Class s_sub;

    void SetUp() override
    {
        // googletest builds a new fixture, and so new classes, for each test; the static must
        // follow before anything is sent.
        s_sub = sub;
        objc::addMethod(base, sel("value"), [](id, SEL) -> int { return 1; });
        objc::addMethod(sub, sel("value"),
                        [](id self, SEL cmd) -> int { return 10 + msgSuper<int>(s_sub, self, cmd); });
        objc::addClassMethod(base, sel("kind"), [](Class, SEL) -> int { return 2; });
        // Here self is the class, and the same msgSuper call searches the class methods above
        // s_sub, so Sub answers 20 + 2 = 22.
        objc::addClassMethod(sub, sel("kind"),
                             [](Class self, SEL cmd) -> int { return 20 + msgSuper<int>(s_sub, self, cmd); });
    }
};
Class ObjcMessageOverride::s_sub = Nil;

TEST_F(ObjcMessageOverride, OverrideAndSuperSend)
{
    id b = msg<id>(base, sel("new"));
    id s = msg<id>(sub, sel("new"));
    EXPECT_EQ(msg<int>(b, sel("value")), 1);
    EXPECT_EQ(msg<int>(s, sel("value")), 11);
    EXPECT_EQ(msg<int>(sub, sel("kind")), 22);

    // objc_super names the class where the look-up begins, so `base` runs Base's method and gives
    // 1. msgSuper instead takes the class below that one and begins at its superclass.
    objc_super super = {s, base};
    EXPECT_EQ(objc_msgSendSuper<int>(&super, sel("value")), 1);
    msg<void>(b, sel("release"));
    msg<void>(s, sel("release"));
}

TEST_F(ObjcMessageOverride, MethodAddedLaterReplacesACachedLookUp)
{
    Class leaf = makeClass("ObjcMsgLeaf", sub);
    id obj = msg<id>(leaf, sel("new"));
    EXPECT_EQ(msg<int>(obj, sel("value")), 11); // cached from Sub
    // The answer cached for the leaf must give way, although the method it came from is still in
    // place in Sub.
    objc::addMethod(leaf, sel("value"), [](id, SEL) -> int { return 100; });
    EXPECT_EQ(msg<int>(obj, sel("value")), 100);
    EXPECT_TRUE(msg<BOOL>(obj, sel("respondsToSelector:"), sel("value")));

    SEL late = sel("objcMsgLate");
    EXPECT_FALSE(msg<BOOL>(obj, sel("respondsToSelector:"), late)); // cached as absent
    // Added two levels above the leaf: a change to a class has to reach what its subclasses have
    // cached, including the record that a selector is absent.
    objc::addMethod(base, late, [](id, SEL) -> int { return 5; });
    EXPECT_TRUE(msg<BOOL>(obj, sel("respondsToSelector:"), late));
    EXPECT_EQ(msg<int>(obj, late), 5);
    msg<void>(obj, sel("release"));
}

// Each N gives a separate function, so the number returned tells which method a send really
// reached.
template <int N> int ownAnswer(id, SEL)
{
    return N;
}

// A fresh selector whose name's length varies with `i`, so that the selectors spread over the
// heap, and so over a cache's slots, as unevenly as a program's do.
SEL unevenSelector(const char* base, int i)
{
    // The padding is i * 37 modulo 300 characters: 0 for i = 0, 37 for 1, and 33 for 9, where 333
    // wraps. As 37 and 300 share no factor, the lengths do not repeat within 300 steps.
    return sel((freshName(base) + std::string(static_cast<size_t>(i * 37 % 300), 'x')).c_str());
}

template <int... N> std::vector<SEL> addOwnAnswers(Class cls, std::integer_sequence<int, N...>)
{
    // The fold below runs from left to right, so sels[N] is the selector pushed just before it.
    // This holds only for a sequence that counts up from 0, as make_integer_sequence does.
    std::vector<SEL> sels;
    ((sels.push_back(unevenSelector("objcMsgOwnAnswer", N)), objc::addMethod(cls, sels[N], &ownAnswer<N>)),
     ...);
    return sels;
}

// A class's cache holding many selectors, some cached as absent, grown and probed past
// colliding slots: every send reaches its own method, an absent selector stays absent, and a
// method not cached yet is still found (for the class and a subclass, which caches separately).
TEST(ObjcMessage, ManyCachedSelectorsEachReachTheirOwnMethod)
{
    // A compile-time constant because it also sizes the sequence of ownAnswer functions. With as
    // many absent selectors as present ones, each class is asked about 80 in all.
    constexpr int kCount = 40;
    Class base = makeClass("ObjcMsgManyBase");
    Class leaf = makeClass("ObjcMsgManyLeaf", base);
    std::vector<SEL> present = addOwnAnswers(base, std::make_integer_sequence<int, kCount>());
    std::vector<SEL> absent;
    for (int i = 0; i < kCount; ++i)
        absent.push_back(unevenSelector("objcMsgAbsent", i));
    for (Class cls : {base, leaf}) {
        SCOPED_TRACE(class_getName(cls));
        id obj = msg<id>(cls, sel("new"));
        SEL responds = sel("respondsToSelector:");
        // The first round meets the selectors for the first time on this class; the second asks
        // again after all the others have been through the cache, so an entry lost or mixed up on
        // the way would show.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < kCount; ++i) {
                EXPECT_TRUE(msg<BOOL>(obj, responds, present[i])) << i;
                EXPECT_FALSE(msg<BOOL>(obj, responds, absent[i])) << i;
                // Method i returns i, so a send that landed on a neighbour's method gives a wrong
                // number.
                EXPECT_EQ(i, msg<int>(obj, present[i]));
            }
        }
        msg<void>(obj, sel("release"));
    }
}

TEST(ObjcMessage, NSObjectMessages)
{
    Class cls = makeClass("ObjcMsgNSObject");
    objc::addMethod(cls, sel("echo:"), [](id, SEL, id x) { return x; });
    // Answers its second object, so that arguments swapped or dropped by performSelector would
    // show.
    objc::addMethod(cls, sel("second:and:"), [](id, SEL, id, id y) { return y; });
    objc::addMethod(cls, sel("me"), [](id self, SEL) { return self; });
    auto* obj = static_cast<NSObject*>(msg<id>(cls, sel("new")));
    auto* other = NSObject::alloc()->init();

    EXPECT_EQ(obj->getClass(), cls);
    EXPECT_EQ(msg<Class>(cls, sel("class")), cls);
    EXPECT_TRUE(obj->isKindOfClass(nsObject()));
    EXPECT_TRUE(obj->isKindOfClass(cls));
    EXPECT_FALSE(other->isKindOfClass(cls));
    EXPECT_TRUE(obj->respondsToSelector(sel("echo:")));
    EXPECT_FALSE(other->respondsToSelector(sel("echo:")));
    EXPECT_TRUE(obj->isEqual(obj));
    EXPECT_FALSE(obj->isEqual(other));
    // The default hash is the object's address, in keeping with isEqual, which holds here only for
    // the object itself.
    EXPECT_EQ(obj->hash(), reinterpret_cast<NSUInteger>(obj));

    EXPECT_EQ(obj->performSelector(sel("me")), obj);
    EXPECT_EQ(obj->performSelector(sel("echo:"), other), other);
    EXPECT_EQ(obj->performSelector(sel("second:and:"), obj, other), other);

    // Passing through performSelector as receiver, argument and result must not leave an extra
    // retain behind.
    EXPECT_EQ(obj->retainCount(), 1u);
    other->release();
    obj->release();
}

TEST(ObjcMessageDeathTest, UnknownSelectorIsFatal)
{
    // In this style the child process runs the test again from its start, so it builds its own
    // class and object. The patterns accept any digits after the class name because makeClass
    // makes the name unique with a number.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Class cls = makeClass("ObjcMsgUnknown");
    id obj = msg<id>(cls, sel("new"));
    EXPECT_DEATH(msg<void>(obj, sel("objcMsgMissing:")),
                 "-\\[ObjcMsgUnknown[0-9]+ objcMsgMissing:\\]: unrecognized selector sent to instance");
    EXPECT_DEATH(
        msg<int>(cls, sel("objcMsgMissingClassMethod")),
        "\\+\\[ObjcMsgUnknown[0-9]+ objcMsgMissingClassMethod\\]: unrecognized selector sent to class");
    EXPECT_DEATH(static_cast<NSObject*>(obj)->performSelector(sel("objcMsgMissing")),
                 "unrecognized selector");
    EXPECT_DEATH(msgSuper<void>(cls, obj, sel("objcMsgMissing")), "unrecognized selector");
    // NSObject is a root class, so a super send from it has nowhere to begin, even for a selector
    // that NSObject itself implements.
    EXPECT_DEATH(msgSuper<void>(nsObject(), obj, sel("init")), "no superclass");
    // Still alive here: the fatal sends ran in child processes.
    objc_release(obj);
}

#ifndef NDEBUG
TEST(ObjcMessageDeathTest, SignatureMismatchIsFatalInDebugBuilds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Class cls = makeClass("ObjcMsgSignature");
    objc::addMethod(cls, sel("setScale:"), [](id, SEL, double) {});
    objc::addMethod(cls, sel("size"), [](id, SEL) { return Size2{1, 2}; });
    id obj = msg<id>(cls, sel("new"));

    msg<void>(obj, sel("setScale:"), 2.0); // matches
    // The literal is an int, and nothing converts it to the double the method takes: the call is
    // described by what was passed, "v@:i" against "v@:d".
    EXPECT_DEATH(
        msg<void>(obj, sel("setScale:"), 2),
        "setScale:\\]: signature mismatch: the method is registered as \"v@:d\", the call is \"v@:i\"");
    EXPECT_DEATH(msg<void>(obj, sel("setScale:"), 2.0, 3.0), "signature mismatch");
    // The method returns void, so there is no int for the caller to read.
    EXPECT_DEATH(msg<int>(obj, sel("setScale:"), 2.0), "signature mismatch");
    EXPECT_DEATH(msg<void>(obj, sel("size")), "signature mismatch"); // a struct result cannot be ignored
    // A string is not a selector: the argument is encoded as "r*" where the method takes ":".
    EXPECT_DEATH(msg<BOOL>(obj, sel("respondsToSelector:"), "name"), "signature mismatch");
    objc_release(obj);
}

// Geometry mix-ups: each type has a named encoding, and structs of other names do not pass.
TEST(ObjcMessageDeathTest, GeometryMixUpsAreCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Class cls = makeClass("ObjcMsgGeometry");
    objc::addMethod(cls, sel("setFrame:"), [](id, SEL, NSRect) {});
    objc::addMethod(cls, sel("setFrameSize:"), [](id, SEL, NSSize) {});
    objc::addMethod(cls, sel("setFrameOrigin:"), [](id, SEL, CGPoint) {});
    objc::addMethod(cls, sel("selectRange:"), [](id, SEL, NSRange) {});
    id obj = msg<id>(cls, sel("new"));

    msg<void>(obj, sel("setFrame:"), CGRectMake(0, 0, 10, 10)); // the CG twin is the same type
    msg<void>(obj, sel("setFrameSize:"), CGSizeMake(1, 2));
    msg<void>(obj, sel("setFrameOrigin:"), NSMakePoint(1, 2));
    msg<void>(obj, sel("selectRange:"), NSMakeRange(1, 2));
    // The dots in the pattern stand for the braces of the encodings, which are special characters
    // in a regular expression.
    EXPECT_DEATH(msg<void>(obj, sel("setFrame:"), NSMakeSize(1, 2)),
                 "registered as \"v@:.CGRect=.CGPoint=dd..CGSize=dd..\", the call is \"v@:.CGSize=dd.\"");
    // A size and a point are both two doubles, so only the struct name in the encoding tells them
    // apart.
    EXPECT_DEATH(msg<void>(obj, sel("setFrameSize:"), NSMakePoint(1, 2)), "signature mismatch");
    EXPECT_DEATH(msg<void>(obj, sel("setFrameOrigin:"), NSMakeRect(0, 0, 1, 2)), "signature mismatch");
    // Both structs are 16 bytes, but a range holds two unsigned integers and a size two doubles.
    EXPECT_DEATH(msg<void>(obj, sel("selectRange:"), NSMakeSize(1, 2)), "signature mismatch");
    objc_release(obj);
}

// performSelector: calls a method as one that takes and answers objects; a method that takes
// anything else is caught.
TEST(ObjcMessageDeathTest, PerformSelectorChecksTheTarget)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Class cls = makeClass("ObjcMsgPerform");
    objc::addMethod(cls, sel("take:"), [](id, SEL, id) {});
    objc::addMethod(cls, sel("answer"), [](id self, SEL) { return self; });
    objc::addMethod(cls, sel("validate:"), [](id, SEL, id) -> BOOL { return YES; });
    objc::addMethod(cls, sel("setScale:"), [](id, SEL, double) {});
    objc::addMethod(cls, sel("setFrame:"), [](id, SEL, NSRect) {});
    objc::addMethod(cls, sel("frame"), [](id, SEL) { return NSMakeRect(0, 0, 1, 1); });
    auto* obj = static_cast<NSObject*>(msg<id>(cls, sel("new")));

    obj->performSelector(sel("take:"), obj);
    EXPECT_EQ(obj->performSelector(sel("answer")), obj);
    // A BOOL result is let through although it is not an object; the returned value is not looked
    // at here.
    obj->performSelector(sel("validate:"), obj);
    EXPECT_DEATH(obj->performSelector(sel("setScale:"), obj), "setScale:\\]: signature mismatch");
    EXPECT_DEATH(obj->performSelector(sel("setFrame:"), obj), "signature mismatch");
    EXPECT_DEATH(obj->performSelector(sel("frame")), "signature mismatch"); // a struct result
    obj->performSelector(sel("take:"), obj, obj); // objects a method does not take are ignored
    obj->performSelector(sel("answer"), obj);
    // Too few objects is fatal, unlike too many: the method would read an argument that was never
    // passed.
    EXPECT_DEATH(obj->performSelector(sel("take:")), "signature mismatch");
    obj->release();
}
#endif

// The typed BOOL form of performSelector:withObject:withObject: reads the result as a BOOL.
TEST(ObjcMessage, TypedBoolPerformAnswersTheMethodsBool)
{
    Class cls = makeClass("ObjcMsgBoolPerform");
    objc::addMethod(cls, sel("isItem:inMenu:"), [](id self, SEL, id item, id menu) -> BOOL {
        // The two arguments are tested differently, so the YES below also shows that they arrive
        // in order: swapped, item would be nil and the answer NO.
        return item == self && menu == nil ? YES : NO;
    });
    id obj = msg<id>(cls, sel("new"));
    EXPECT_EQ(objc::performSelectorReturningBOOL(obj, sel("isItem:inMenu:"), obj, nil), YES);
    EXPECT_EQ(objc::performSelectorReturningBOOL(obj, sel("isItem:inMenu:"), nil, nil), NO);
    // With a nil receiver the method does not run, and the zero result reads as NO.
    EXPECT_EQ(objc::performSelectorReturningBOOL(nil, sel("isItem:inMenu:"), obj, nil), NO);
    objc_release(obj);
}

TEST(ObjcMessage, EncodingsOfCppTypes)
{
    struct Case {
        // Held as a std::string so that EXPECT_EQ compares the characters and not two addresses.
        std::string actual;
        const char* expected;
    };
    // A scoped enum is encoded as its underlying type, here "C" for unsigned char.
    enum class Small : unsigned char { a };
    // BOOL and bool differ ("c" and "B"), while NSInteger and long long share "q". A pointer to
    // const gets a leading "r". Size2 has no encoding of its own and becomes "{?}", whereas the
    // geometry structs spell out name and fields. A function type lists its result first and then
    // its arguments, without offsets: BOOL(id, SEL, NSInteger) is "c@:q".
    const Case cases[] = {
        {objc::encodingOf<void>(), "v"},
        {objc::encodingOf<BOOL>(), "c"},
        {objc::encodingOf<char>(), "c"},
        {objc::encodingOf<unsigned char>(), "C"},
        {objc::encodingOf<bool>(), "B"},
        {objc::encodingOf<short>(), "s"},
        {objc::encodingOf<uint16_t>(), "S"},
        {objc::encodingOf<int>(), "i"},
        {objc::encodingOf<unsigned>(), "I"},
        {objc::encodingOf<NSInteger>(), "q"},
        {objc::encodingOf<NSUInteger>(), "Q"},
        {objc::encodingOf<long long>(), "q"},
        {objc::encodingOf<float>(), "f"},
        {objc::encodingOf<double>(), "d"},
        {objc::encodingOf<Small>(), "C"},
        {objc::encodingOf<char*>(), "*"},
        {objc::encodingOf<const char*>(), "r*"},
        {objc::encodingOf<id>(), "@"},
        {objc::encodingOf<NSObject*>(), "@"},
        {objc::encodingOf<Protocol*>(), "@"},
        {objc::encodingOf<Class>(), "#"},
        {objc::encodingOf<SEL>(), ":"},
        {objc::encodingOf<void*>(), "^v"},
        {objc::encodingOf<const void*>(), "r^v"},
        {objc::encodingOf<int*>(), "^i"},
        {objc::encodingOf<Size2>(), "{?}"},
        {objc::encodingOf<CGPoint>(), "{CGPoint=dd}"},
        {objc::encodingOf<NSSize>(), "{CGSize=dd}"},
        {objc::encodingOf<NSRect>(), "{CGRect={CGPoint=dd}{CGSize=dd}}"},
        {objc::encodingOf<NSRange>(), "{_NSRange=QQ}"},
        {objc::encodingOf<const CGRect*>(), "r^{CGRect={CGPoint=dd}{CGSize=dd}}"},
        {objc::encodingOf<Size2*>(), "^{?}"},
        {objc::encodingOf<Opaque*>(), "^{?}"},
        {objc::encodingOf<void (*)(int)>(), "^?"},
        {objc::encodingOf<BOOL(id, SEL, NSInteger)>(), "c@:q"},
        {objc::encodingOf<void(NSObject*, SEL, id, Class, double)>(), "v@:@#d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(ObjcMessage, EncodingComparison)
{
    // The two sides are not interchangeable: a registered "@@:" accepts the call "v@:", which
    // ignores the result, but a registered "v@:" refuses "@@:", which expects one.
    struct Case {
        const char* registered;
        const char* call;
        bool match;
    };
    // Offsets and qualifiers are skipped, so "v24@0:8r*16" reads as "v@:*". In a call "!" stands
    // for nullptr, which fits a pointer or a selector but not an int. "{?}" matches a named
    // struct, but two different names do not match each other. Signedness and width count, except
    // that "l" accepts both "i" and "q". An empty registered encoding does not match a real call.
    const Case cases[] = {
        {"v@:", "v@:", true},
        {"v16@0:8", "v@:", true},         // offsets
        {"v24@0:8r*16", "v@:*", true},    // qualifiers
        {"c@:@", "c#:@", true},           // a class receiver
        {"v@:@", "v@:#", true},           // a class is an object
        {"v@:@\"NSView\"", "v@:@", true}, // a class name after '@'
        {"v@:@?", "v@:@", true},          // a block is an object
        {"v@:@", "v@:^{?}", true},        // a struct pointer may be an object
        {"v@:^v", "v@:^{?}", true},       // pointers match pointers
        {"v@:*", "v@:^c", true},
        {"v@:^v", "v@:!", true}, // nullptr
        {"v@::", "v@:!", true},
        {"v@:i", "v@:!", false},
        {"v@:l", "v@:i", true}, // 'l' is ambiguous
        {"v@:l", "v@:q", true},
        {"v@:Q", "v@:L", true},
        {"v@:q", "v@:Q", false},
        {"v@:i", "v@:I", false},
        {"v@:c", "v@:B", false},
        {"v@:f", "v@:d", false},
        {"v@:{CGRect={CGPoint=dd}{CGSize=dd}}", "v@:{?}", true},
        {"v@:{CGRect=dddd}", "v@:{CGSize=dd}", false},
        {"@@:", "v@:", true},            // a result may be ignored
        {"{CGSize=dd}@:", "v@:", false}, // but not a struct
        {"v@:", "@@:", false},
        {"v@:i", "v@:", false},
        {"v@:", "v@:i", false},
        {"v@:@", "v@:i", false},
        {"v@:^i", "v@:i", false},
        {"v@:?", "v@:d", true},
        {"", "v@:", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(objc::encodingsMatch(c.registered, c.call), c.match) << c.registered << " vs " << c.call;
}

} // namespace
