// Built-in classes with C++ state: their hooks, run-time subclasses laid out after them and
// overriding their methods, and registration ahead of ordinary static initialisers.
#include <objc/NSObject.h>
#include <objc/builtin.h>

#include <gtest/gtest.h>

#include "ObjcTestSupport.h"

#include <string>
#include <vector>

namespace {

using objc_test::freshName;

std::vector<std::string>& hookLog()
{
    static std::vector<std::string> s_log;
    return s_log;
}

// A class of the layer: C++ state, and built-in code (paint) that sends a message that
// subclasses override.
struct ObjcTestWidgetState {
    ObjcTestWidgetState() { hookLog().push_back("widget+"); }
    ~ObjcTestWidgetState() { hookLog().push_back("widget-"); }
    std::string label = "widget";
    std::vector<std::string> drawn;
};

struct ObjcTestWidget : NSObject {
    static Class objcClass();
    static ObjcTestWidget* alloc() { return msg<ObjcTestWidget*>(objcClass(), OBJC_SELECTOR("alloc")); }

    ObjcTestWidgetState& widget() { return objc::stateOf<ObjcTestWidgetState>(this); }
    void paint()
    {
        widget().drawn.push_back("begin");
        msg<void>(this, OBJC_SELECTOR("drawContent"));
        widget().drawn.push_back("end");
    }
};

struct ObjcTestFancyWidgetState {
    ObjcTestFancyWidgetState() { hookLog().push_back("fancy+"); }
    ~ObjcTestFancyWidgetState() { hookLog().push_back("fancy-"); }
    int glow = 7;
};

struct ObjcTestFancyWidget : ObjcTestWidget {
    static Class objcClass();
    static ObjcTestFancyWidget* alloc()
    {
        return msg<ObjcTestFancyWidget*>(objcClass(), OBJC_SELECTOR("alloc"));
    }
    ObjcTestFancyWidgetState& fancy() { return objc::stateOf<ObjcTestFancyWidgetState>(this); }
};

OBJC_BUILTIN_CLASS(ObjcTestWidget, NSObject, ObjcTestWidgetState)
{
    objc::addMethod(cls, sel("drawContent"),
                    [](ObjcTestWidget* self, SEL) { self->widget().drawn.push_back(self->widget().label); });
}

OBJC_BUILTIN_CLASS(ObjcTestFancyWidget, ObjcTestWidget, ObjcTestFancyWidgetState) {}

size_t alignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

TEST(ObjcBuiltin, HooksRunFromTheRootDownAndBackUp)
{
    Class runtimeSub =
        objc_allocateClassPair(ObjcTestFancyWidget::objcClass(), freshName("ObjcBiFancySub").c_str(), 0);
    objc_registerClassPair(runtimeSub);

    using Log = std::vector<std::string>;
    for (Class cls : {ObjcTestFancyWidget::objcClass(), runtimeSub}) {
        hookLog().clear();
        auto* w = static_cast<ObjcTestFancyWidget*>(msg<id>(cls, sel("new")));
        EXPECT_EQ(hookLog(), (Log{"widget+", "fancy+"}));
        EXPECT_EQ(w->widget().label, "widget");
        EXPECT_EQ(w->fancy().glow, 7);
        w->release();
        EXPECT_EQ(hookLog(), (Log{"widget+", "fancy+", "fancy-", "widget-"}));
    }
}

TEST(ObjcBuiltin, RuntimeSubclassAddsIvarsAfterTheBuiltinStateAndOverrides)
{
    static Class s_sub = Nil;
    s_sub = objc_allocateClassPair(ObjcTestWidget::objcClass(), freshName("ObjcBiWidgetSub").c_str(), 0);
    ASSERT_NE(s_sub, Nil);
    ASSERT_TRUE(class_addIvar(s_sub, "pImpl", sizeof(void*), 3, "^v"));
    ASSERT_TRUE(class_addIvar(s_sub, "scale", sizeof(float), 2, "f"));
    objc::addMethod(s_sub, sel("drawContent"), [](ObjcTestWidget* self, SEL cmd) {
        self->widget().drawn.push_back("sub");
        msgSuper<void>(s_sub, self, cmd);
    });
    objc_registerClassPair(s_sub);

    ptrdiff_t implOffset = ivar_getOffset(class_getInstanceVariable(s_sub, "pImpl"));
    ptrdiff_t scaleOffset = ivar_getOffset(class_getInstanceVariable(s_sub, "scale"));
    EXPECT_EQ(implOffset,
              static_cast<ptrdiff_t>(alignUp(class_getInstanceSize(ObjcTestWidget::objcClass()), 8)));
    EXPECT_EQ(scaleOffset, implOffset + 8);
    EXPECT_EQ(class_getInstanceSize(s_sub), static_cast<size_t>(scaleOffset) + sizeof(float));

    auto* w = static_cast<ObjcTestWidget*>(msg<id>(s_sub, sel("new")));
    char* bytes = reinterpret_cast<char*>(w);
    *reinterpret_cast<void**>(bytes + implOffset) = bytes;
    *reinterpret_cast<float*>(bytes + scaleOffset) = 2.5f;

    w->paint(); // built-in code reaches the override, which reaches the built-in method
    EXPECT_EQ(w->widget().drawn, (std::vector<std::string>{"begin", "sub", "widget", "end"}));
    EXPECT_EQ(w->widget().label, "widget");
    EXPECT_EQ(object_getIvar(w, class_getInstanceVariable(s_sub, "pImpl")), w);

    ObjcTestWidget* plain = ObjcTestWidget::alloc();
    msg<id>(plain, sel("init"));
    plain->paint();
    EXPECT_EQ(plain->widget().drawn, (std::vector<std::string>{"begin", "widget", "end"}));
    plain->release();
    w->release();
}

// Values written to every part of an instance: the state of a built-in class, the state of its
// built-in subclass and the ivars of a run-time subclass under both.
TEST(ObjcBuiltin, StateOfEachClassInAChainKeepsItsValues)
{
    Class sub = objc_allocateClassPair(ObjcTestFancyWidget::objcClass(), freshName("ObjcBiChain").c_str(), 0);
    ASSERT_TRUE(class_addIvar(sub, "count", sizeof(long), 3, "q"));
    ASSERT_TRUE(class_addIvar(sub, "flag", sizeof(char), 0, "c"));
    objc_registerClassPair(sub);
    ptrdiff_t countOffset = ivar_getOffset(class_getInstanceVariable(sub, "count"));
    ptrdiff_t flagOffset = ivar_getOffset(class_getInstanceVariable(sub, "flag"));

    auto* w = static_cast<ObjcTestFancyWidget*>(msg<id>(sub, sel("new")));
    char* bytes = reinterpret_cast<char*>(w);
    w->widget().label = "a label long enough to live on the heap";
    w->widget().drawn.assign(3, "x");
    w->fancy().glow = -12345;
    *reinterpret_cast<long*>(bytes + countOffset) = 0x0123456789ABCDEF;
    bytes[flagOffset] = 'k';

    EXPECT_EQ(w->widget().label, "a label long enough to live on the heap");
    EXPECT_EQ(w->widget().drawn, (std::vector<std::string>{"x", "x", "x"}));
    EXPECT_EQ(w->fancy().glow, -12345);
    EXPECT_EQ(*reinterpret_cast<long*>(bytes + countOffset), 0x0123456789ABCDEF);
    EXPECT_EQ(bytes[flagOffset], 'k');

    // Each part lies after the one its superclass holds.
    auto offsetOf = [](Class cls) { return ivar_getOffset(class_getInstanceVariable(cls, "_state")); };
    ptrdiff_t widgetOffset = offsetOf(ObjcTestWidget::objcClass());
    ptrdiff_t fancyOffset = offsetOf(ObjcTestFancyWidget::objcClass());
    EXPECT_GE(widgetOffset, static_cast<ptrdiff_t>(sizeof(objc_object)));
    EXPECT_GE(fancyOffset, widgetOffset + static_cast<ptrdiff_t>(sizeof(ObjcTestWidgetState)));
    EXPECT_GE(countOffset, fancyOffset + static_cast<ptrdiff_t>(sizeof(ObjcTestFancyWidgetState)));
    w->release();
}

TEST(ObjcBuiltin, RegistrationRefusals)
{
    Class widget = ObjcTestWidget::objcClass();
    // A name in use.
    EXPECT_EQ(objc_registerBuiltinClass("ObjcTestWidget", NSObject::objcClass(), nullptr, nullptr), Nil);
    // A state that already belongs to a class.
    EXPECT_EQ(objc::registerBuiltinClass<ObjcTestWidgetState>(freshName("ObjcBiSameState").c_str(), widget,
                                                              nullptr),
              Nil);
    // An alignment that is not a power of two.
    const objc_builtin_state odd{8, 3, nullptr, nullptr};
    EXPECT_EQ(objc_registerBuiltinClass(freshName("ObjcBiOdd").c_str(), widget, &odd, nullptr), Nil);
    // A superclass that is not registered yet.
    Class pending = objc_allocateClassPair(widget, freshName("ObjcBiPending").c_str(), 0);
    EXPECT_EQ(objc_registerBuiltinClass(freshName("ObjcBiUnderPending").c_str(), pending, nullptr, nullptr),
              Nil);
    objc_disposeClassPair(pending);
    // Fixed-layout fields where the superclass's state lies.
    EXPECT_EQ(objc_registerFixedLayoutClass(freshName("ObjcBiOverlap").c_str(), widget, sizeof(objc_object),
                                            sizeof(objc_object) + 8),
              Nil);
    EXPECT_NE(objc_registerFixedLayoutClass(freshName("ObjcBiAfter").c_str(), widget,
                                            class_getInstanceSize(widget), class_getInstanceSize(widget) + 8),
              Nil);
    // Built-in classes are never disposed.
    objc_disposeClassPair(widget);
    EXPECT_EQ(objc_getClass("ObjcTestWidget"), widget);
}

// Looked up by ordinary static initialisers of this file, which the linker places before the
// file that registers them (ObjcEarlyRegistrationTest.cpp): OBJC_BUILTIN_INITIALIZER functions run
// first wherever they are.
const Class s_earlyClassSeenByStaticInit = objc_getClass("ObjcTestEarlyBuiltin");
Protocol* const s_earlyProtocolSeenByStaticInit = objc_getProtocol("ObjcTestEarlyProtocol");

TEST(ObjcBuiltin, BuiltinInitializersRunBeforeStaticInitialisers)
{
    EXPECT_NE(s_earlyClassSeenByStaticInit, Nil);
    EXPECT_NE(s_earlyProtocolSeenByStaticInit, nullptr);
}

} // namespace
