// Classes made at run time: lifecycle, instance variables, methods, protocols, selectors.
#include <objc/NSObject.h>
#include <objc/builtin.h>
#include <objc/runtime.h>

#include <OrvoPlatform/Sanitizers.h>

#include <gtest/gtest.h>

#include "ObjcTestSupport.h"

#include <string>

namespace {

using objc_test::freshName;
using objc_test::nsObject;

// Instance variables go in between allocation and registration, and the one instance is released
// before its class is disposed, because the object still points at that class.
TEST(ObjcRuntime, ClassPairLifecycle)
{
    std::string name = freshName("ObjcRtLifecycle");
    Class cls = objc_allocateClassPair(nsObject(), name.c_str(), 0);
    ASSERT_NE(cls, Nil);
    EXPECT_STREQ(class_getName(cls), name.c_str());
    EXPECT_EQ(class_getSuperclass(cls), nsObject());
    // Allocation makes two classes: `cls` and its metaclass, which object_getClass returns. The
    // metaclass descends from NSObject's metaclass, which is how class messages such as `new` are
    // inherited.
    EXPECT_TRUE(class_isMetaClass(object_getClass(cls)));
    EXPECT_FALSE(class_isMetaClass(cls));
    EXPECT_EQ(class_getSuperclass(object_getClass(cls)), object_getClass(nsObject()));

    // Allocated but not registered: not found, yet the name is taken.
    EXPECT_EQ(objc_getClass(name.c_str()), Nil);
    EXPECT_EQ(objc_allocateClassPair(nsObject(), name.c_str(), 0), Nil);

    // The alignment argument is a power of two given as its exponent, so 2 asks for 4 bytes, which
    // suits an int.
    EXPECT_TRUE(class_addIvar(cls, "value", sizeof(int), 2, "i"));
    objc_registerClassPair(cls);
    EXPECT_EQ(objc_getClass(name.c_str()), cls);
    EXPECT_EQ(objc_lookUpClass(name.c_str()), cls);
    // Registration settles the instance layout, so the same call that succeeded on the pending
    // class is refused now.
    EXPECT_FALSE(class_addIvar(cls, "late", sizeof(int), 2, "i"));

    // Instances inherit NSObject's behaviour.
    id obj = msg<id>(cls, sel("new"));
    ASSERT_NE(obj, nil);
    EXPECT_EQ(object_getClass(obj), cls);
    EXPECT_STREQ(object_getClassName(obj), name.c_str());
    EXPECT_TRUE(msg<BOOL>(obj, sel("isKindOfClass:"), nsObject()));
    // `new` returned an owned reference; this release gives it up so that no instance is left when
    // the class goes.
    msg<void>(obj, sel("release"));

    objc_disposeClassPair(cls);
    EXPECT_EQ(objc_getClass(name.c_str()), Nil);
    // Disposal gives the name back, so a second allocation under it succeeds. This pair is
    // disposed without ever being registered, which is allowed too.
    Class again = objc_allocateClassPair(nsObject(), name.c_str(), 0);
    EXPECT_NE(again, Nil);
    objc_disposeClassPair(again);
}

TEST(ObjcRuntime, AllocationRefusals)
{
    // Left unregistered on purpose: the next check offers it as a superclass and expects a
    // refusal, so a parent has to be registered before a child is allocated.
    Class pending = objc_allocateClassPair(nsObject(), freshName("ObjcRtPending").c_str(), 0);
    ASSERT_NE(pending, Nil);
    EXPECT_EQ(objc_allocateClassPair(pending, freshName("ObjcRtUnderPending").c_str(), 0), Nil);
    // A metaclass is refused as a superclass, even that of a registered class.
    EXPECT_EQ(objc_allocateClassPair(object_getClass(nsObject()), freshName("ObjcRtUnderMeta").c_str(), 0),
              Nil);
    // A null name, an empty name and the name of an existing class each yield Nil, so callers have
    // to check the result before using it.
    EXPECT_EQ(objc_allocateClassPair(nsObject(), nullptr, 0), Nil);
    EXPECT_EQ(objc_allocateClassPair(nsObject(), "", 0), Nil);
    EXPECT_EQ(objc_allocateClassPair(nsObject(), "NSObject", 0), Nil);
    objc_disposeClassPair(pending);

    // Built-in classes are never disposed.
    objc_disposeClassPair(nsObject());
    // The lookup must still succeed, as every other test gets its root class through the same
    // name.
    EXPECT_NE(objc_getClass("NSObject"), Nil);
}

TEST(ObjcRuntime, IvarsAreLaidOutInOrderWithAlignment)
{
    struct Case {
        const char* name;
        size_t size;
        // An exponent, not a byte count: 0 means 1 byte, 3 means 8 and 4 means 16.
        uint8_t alignment;
        // Expected distance from the start of the object: the end of the previous variable,
        // rounded up to this one's alignment. `flag` ends at 17, so `count` moves up to 20; `tag`
        // ends at 33, so `target` moves up to 40; `target` ends at 48, already a multiple of 16,
        // so `wide` starts there.
        ptrdiff_t offset;
    };
    // The object header is 16 bytes.
    const Case cases[] = {
        {"flag", 1, 0, 16}, {"count", 4, 2, 20},           {"ratio", 8, 3, 24},
        {"tag", 1, 0, 32},  {"target", sizeof(id), 3, 40}, {"wide", 16, 4, 48},
    };
    Class cls = objc_allocateClassPair(nsObject(), freshName("ObjcRtIvars").c_str(), 0);
    for (const Case& c : cases)
        ASSERT_TRUE(class_addIvar(cls, c.name, c.size, c.alignment, "?")) << c.name;
    EXPECT_FALSE(class_addIvar(cls, "count", 4, 2, "i")); // the name is taken
    // An exponent of 13 would be 8192 bytes; the size of 1 is fine, so the alignment alone causes
    // the refusal.
    EXPECT_FALSE(class_addIvar(cls, "huge", 1, 13, "c")); // alignment beyond 4 KiB
    // The metaclass takes no variables, although the pair is still unregistered and `cls` itself
    // would accept one.
    EXPECT_FALSE(class_addIvar(object_getClass(cls), "meta", 4, 2, "i"));
    // Has to come before the subclass is allocated, since a pending class is refused as a
    // superclass.
    objc_registerClassPair(cls);
    // `wide` starts at 48 and takes 16 bytes, which gives 64 with no padding at the end.
    EXPECT_EQ(class_getInstanceSize(cls), 64u);

    // A subclass finds its superclass's variables and places its own after them.
    Class sub = objc_allocateClassPair(cls, freshName("ObjcRtIvarsSub").c_str(), 0);
    ASSERT_TRUE(class_addIvar(sub, "extra", 2, 1, "s"));
    objc_registerClassPair(sub);
    // The lookups go through `sub`, so they show both that the search climbs to `cls` and that
    // subclassing leaves the inherited offsets unchanged.
    for (const Case& c : cases) {
        Ivar ivar = class_getInstanceVariable(sub, c.name);
        ASSERT_NE(ivar, nullptr) << c.name;
        EXPECT_EQ(ivar_getOffset(ivar), c.offset) << c.name;
        EXPECT_STREQ(ivar_getName(ivar), c.name);
    }
    // The superclass ends at 64, which already satisfies the 2-byte alignment, so there is no gap.
    EXPECT_EQ(ivar_getOffset(class_getInstanceVariable(sub, "extra")), 64);
    EXPECT_STREQ(ivar_getTypeEncoding(class_getInstanceVariable(sub, "extra")), "s");
    EXPECT_EQ(class_getInstanceVariable(sub, "missing"), nullptr);
    // The search goes up the chain and not down: a superclass does not see its subclass's
    // variables.
    EXPECT_EQ(class_getInstanceVariable(cls, "extra"), nullptr);

    // Objects are stored without retain; the memory starts zeroed.
    id obj = class_createInstance(sub, 0);
    Ivar target = class_getInstanceVariable(sub, "target");
    EXPECT_EQ(object_getIvar(obj, target), nil);
    // A class is itself an object, so NSObject can serve as the stored value without another
    // instance being made.
    object_setIvar(obj, target, nsObject());
    EXPECT_EQ(object_getIvar(obj, target), nsObject());
    // Reads the slot directly at offset 40, the table's value for `target`, to tie the accessor to
    // the reported layout.
    EXPECT_EQ(*reinterpret_cast<id*>(reinterpret_cast<char*>(obj) + 40), nsObject());
    object_dispose(obj);
}

// A disposed instance's block is freed under AddressSanitizer, not kept for its class's next
// instance, so that a use after free of an object is reported with either compiler.
TEST(ObjcRuntimeDeathTest, AnInstanceUsedAfterItsDisposeIsReportedUnderAddressSanitizer)
{
    // Without the sanitizer the read below would be undefined behaviour with no report to match,
    // so the test is skipped.
    if (!orvo::platform::kAddressSanitizer)
        GTEST_SKIP() << "needs an AddressSanitizer build";
    Class cls = objc_allocateClassPair(nsObject(), freshName("ObjcRtDisposed").c_str(), 0);
    ASSERT_NE(cls, Nil);
    objc_registerClassPair(cls);
    // The statement runs in a child process, so the abort does not end the test program, and the
    // report is matched in the child's error output. The volatile read keeps the compiler from
    // dropping the load.
    EXPECT_DEATH(
        {
            id obj = class_createInstance(cls, 0);
            object_dispose(obj);
            Class volatile seen = *reinterpret_cast<Class volatile*>(obj);
            (void)seen;
        },
        "heap-use-after-free");
}

TEST(ObjcRuntime, MethodsAreFoundAlongTheClassChain)
{
    Class base = objc_allocateClassPair(nsObject(), freshName("ObjcRtMethodBase").c_str(), 0);
    objc_registerClassPair(base);
    Class sub = objc_allocateClassPair(base, freshName("ObjcRtMethodSub").c_str(), 0);
    objc_registerClassPair(sub);

    // The unary plus turns the lambda into a plain function pointer, whose address can then be
    // compared with the IMP the runtime returns.
    auto answer = +[](id, SEL) -> int { return 42; };
    SEL op = sel("objcRtAnswer");
    EXPECT_FALSE(class_respondsToSelector(sub, op));
    // Added to `base` after both classes are registered and after `sub` has just missed the
    // selector, so the later hits through `sub` also show that an earlier miss does not stick.
    ASSERT_TRUE(objc::addMethod(base, op, answer));
    EXPECT_FALSE(objc::addMethod(base, op, answer)); // once per class

    Method m = class_getInstanceMethod(sub, op);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(method_getName(m), op);
    // No encoding is passed in; it is derived from the function's signature: `i` for the int
    // result, `@` for the receiver, `:` for the selector.
    EXPECT_STREQ(method_getTypeEncoding(m), "i@:");
    EXPECT_EQ(method_getImplementation(m), reinterpret_cast<IMP>(answer));
    EXPECT_EQ(class_getMethodImplementation(sub, op), reinterpret_cast<IMP>(answer));
    EXPECT_TRUE(class_respondsToSelector(sub, op));
    // An unknown selector gives a null implementation rather than a forwarding function, so a
    // caller must check before calling it.
    EXPECT_EQ(class_getMethodImplementation(sub, sel("objcRtNothing")), nullptr);

    // Class methods live on the metaclass.
    SEL make = sel("objcRtMake");
    ASSERT_TRUE(objc::addClassMethod(base, make, [](Class, SEL) -> int { return 7; }));
    EXPECT_NE(class_getClassMethod(sub, make), nullptr);
    EXPECT_EQ(class_getInstanceMethod(sub, make), nullptr);
    // `sub` has no such method itself; it is found because the metaclasses form a chain parallel
    // to that of the classes.
    EXPECT_EQ(msg<int>(sub, make), 7);
    // Sent to a class, respondsToSelector: asks about class methods and
    // instancesRespondToSelector: about instance methods, so the answers for `make` and `op` are
    // mirrored.
    EXPECT_TRUE(msg<BOOL>(sub, sel("respondsToSelector:"), make));
    EXPECT_FALSE(msg<BOOL>(sub, sel("respondsToSelector:"), op));
    EXPECT_TRUE(msg<BOOL>(sub, sel("instancesRespondToSelector:"), op));
    EXPECT_FALSE(msg<BOOL>(sub, sel("instancesRespondToSelector:"), make));
}

TEST(ObjcRuntime, Protocols)
{
    EXPECT_EQ(objc_getProtocol("ObjcRtNoSuchProtocol"), nullptr);

    std::string name = freshName("ObjcRtProtocol");
    Protocol* proto = objc_allocateProtocol(name.c_str());
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(objc_allocateProtocol(name.c_str()), nullptr);
    EXPECT_EQ(objc_getProtocol(name.c_str()), nullptr); // not registered yet

    Class base = objc_allocateClassPair(nsObject(), freshName("ObjcRtAdopter").c_str(), 0);
    // The class is ready but the protocol is not registered, so adoption fails. The same call
    // succeeds after registration, and a repeat returns false because the protocol is already
    // adopted.
    EXPECT_FALSE(class_addProtocol(base, proto));
    objc_registerProtocol(proto);
    EXPECT_EQ(objc_getProtocol(name.c_str()), proto);
    EXPECT_STREQ(protocol_getName(proto), name.c_str());
    EXPECT_TRUE(class_addProtocol(base, proto));
    EXPECT_FALSE(class_addProtocol(base, proto));
    objc_registerClassPair(base);
    Class sub = objc_allocateClassPair(base, freshName("ObjcRtAdopterSub").c_str(), 0);
    objc_registerClassPair(sub);

    // class_conformsToProtocol asks the class itself, the message its superclasses too.
    EXPECT_TRUE(class_conformsToProtocol(base, proto));
    EXPECT_FALSE(class_conformsToProtocol(sub, proto));
    id obj = msg<id>(sub, sel("new"));
    EXPECT_TRUE(msg<BOOL>(obj, sel("conformsToProtocol:"), proto));
    EXPECT_TRUE(msg<BOOL>(sub, sel("conformsToProtocol:"), proto));
    EXPECT_TRUE(msg<BOOL>(obj, sel("conformsToProtocol:"), objc_getProtocol("NSObject")));
    // Adoption by a subclass does not spread upward to NSObject.
    EXPECT_FALSE(msg<BOOL>(nsObject(), sel("conformsToProtocol:"), proto));
    msg<void>(obj, sel("release"));

    // Built-in protocols: registered on first mention, the same object afterwards.
    std::string builtinName = freshName("ObjcRtBuiltinProtocol");
    // Unlike objc_allocateProtocol, a repeated name returns the existing protocol instead of null,
    // and no separate registration step is needed.
    Protocol* builtin = objc_registerBuiltinProtocol(builtinName.c_str());
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(objc_registerBuiltinProtocol(builtinName.c_str()), builtin);
    EXPECT_EQ(objc_getProtocol(builtinName.c_str()), builtin);
    // Protocols are objects that retain and release leave alone.
    EXPECT_EQ(objc_retain(builtin), builtin);
    objc_release(builtin);
    EXPECT_STREQ(object_getClassName(builtin), "Protocol");
}

TEST(ObjcRuntime, SelectorsAreUnique)
{
    std::string name = "objcRtSelector:with:";
    SEL a = sel_registerName(name.c_str());
    // The temporary string has its own buffer, so equal results show that selectors are matched by
    // their characters and not by the address passed in.
    SEL b = sel_registerName(std::string(name).c_str());
    EXPECT_EQ(a, b);
    EXPECT_EQ(sel_getUid(name.c_str()), a);
    EXPECT_TRUE(sel_isEqual(a, b));
    // Every keyword and colon counts: a leading part of a selector's name is a different selector.
    EXPECT_NE(a, sel_registerName("objcRtSelector:"));
    EXPECT_STREQ(sel_getName(a), "objcRtSelector:with:");
    EXPECT_EQ(sel("objcRtSelector:with:"), a);
    EXPECT_EQ(OBJC_SELECTOR("objcRtSelector:with:"), a);
    EXPECT_EQ(sel_registerName(nullptr), nullptr);
}

} // namespace
