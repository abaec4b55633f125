// Built-in classes with C++ state: their hooks, run-time subclasses laid out after them and
// overriding their methods, and registration ahead of ordinary static initialisers.
#include <objc/NSObject.h>
#include <objc/builtin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& hookLog()
{
    static std::vector<std::string> s_log;
    return s_log;
}

// A class of the layer: C++ state, and built-in code (paint) that sends a message that
// subclasses override.
struct ObjcTestWidget : NSObject {
    struct State {
        State() { hookLog().push_back("widget+"); }
        ~State() { hookLog().push_back("widget-"); }
        std::string label = "widget";
        std::vector<std::string> drawn;
    } widget;

    static Class objcClass();
    static ObjcTestWidget* alloc() { return msg<ObjcTestWidget*>(objcClass(), OBJC_SELECTOR("alloc")); }

    void paint()
    {
        widget.drawn.push_back("begin");
        msg<void>(this, OBJC_SELECTOR("drawContent"));
        widget.drawn.push_back("end");
    }
};

struct ObjcTestFancyWidget : ObjcTestWidget {
    struct State {
        State() { hookLog().push_back("fancy+"); }
        ~State() { hookLog().push_back("fancy-"); }
        int glow = 7;
    } fancy;

    static Class objcClass();
    static ObjcTestFancyWidget* alloc()
    {
        return msg<ObjcTestFancyWidget*>(objcClass(), OBJC_SELECTOR("alloc"));
    }
};

Class ObjcTestWidget::objcClass()
{
    static const Class s_class = [] {
        Class c = objc_registerBuiltinClass("ObjcTestWidget", NSObject::objcClass(), sizeof(ObjcTestWidget),
                                            objc::constructMember<&ObjcTestWidget::widget>,
                                            objc::destructMember<&ObjcTestWidget::widget>);
        objc::addMethod(c, sel("drawContent"),
                        [](ObjcTestWidget* self, SEL) { self->widget.drawn.push_back(self->widget.label); });
        return c;
    }();
    return s_class;
}

Class ObjcTestFancyWidget::objcClass()
{
    static const Class s_class = objc_registerBuiltinClass("ObjcTestFancyWidget", ObjcTestWidget::objcClass(),
                                                           sizeof(ObjcTestFancyWidget),
                                                           objc::constructMember<&ObjcTestFancyWidget::fancy>,
                                                           objc::destructMember<&ObjcTestFancyWidget::fancy>);
    return s_class;
}

std::string freshName(const char* base)
{
    static int s_counter = 0;
    return std::string(base) + std::to_string(++s_counter);
}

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
        EXPECT_EQ(w->widget.label, "widget");
        EXPECT_EQ(w->fancy.glow, 7);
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
        self->widget.drawn.push_back("sub");
        msgSuper<void>(s_sub, self, cmd);
    });
    objc_registerClassPair(s_sub);

    ptrdiff_t implOffset = ivar_getOffset(class_getInstanceVariable(s_sub, "pImpl"));
    ptrdiff_t scaleOffset = ivar_getOffset(class_getInstanceVariable(s_sub, "scale"));
    EXPECT_EQ(implOffset, static_cast<ptrdiff_t>(alignUp(sizeof(ObjcTestWidget), 8)));
    EXPECT_EQ(scaleOffset, implOffset + 8);
    EXPECT_EQ(class_getInstanceSize(s_sub), static_cast<size_t>(scaleOffset) + sizeof(float));

    auto* w = static_cast<ObjcTestWidget*>(msg<id>(s_sub, sel("new")));
    char* bytes = reinterpret_cast<char*>(w);
    *reinterpret_cast<void**>(bytes + implOffset) = bytes;
    *reinterpret_cast<float*>(bytes + scaleOffset) = 2.5f;

    w->paint(); // built-in code reaches the override, which reaches the built-in method
    EXPECT_EQ(w->widget.drawn, (std::vector<std::string>{"begin", "sub", "widget", "end"}));
    EXPECT_EQ(w->widget.label, "widget");
    EXPECT_EQ(object_getIvar(w, class_getInstanceVariable(s_sub, "pImpl")), w);

    ObjcTestWidget* plain = ObjcTestWidget::alloc();
    msg<id>(plain, sel("init"));
    plain->paint();
    EXPECT_EQ(plain->widget.drawn, (std::vector<std::string>{"begin", "widget", "end"}));
    plain->release();
    w->release();
}

TEST(ObjcBuiltin, RegistrationRefusals)
{
    Class widget = ObjcTestWidget::objcClass();
    EXPECT_EQ(objc_registerBuiltinClass("ObjcTestWidget", NSObject::objcClass(), sizeof(ObjcTestWidget),
                                        nullptr, nullptr),
              Nil);
    EXPECT_EQ(objc_registerBuiltinClass(freshName("ObjcBiTooSmall").c_str(), widget, sizeof(objc_object),
                                        nullptr, nullptr),
              Nil);
    Class pending = objc_allocateClassPair(widget, freshName("ObjcBiPending").c_str(), 0);
    EXPECT_EQ(objc_registerBuiltinClass(freshName("ObjcBiUnderPending").c_str(), pending,
                                        sizeof(ObjcTestWidget), nullptr, nullptr),
              Nil);
    objc_disposeClassPair(pending);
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
