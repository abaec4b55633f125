// Registers a built-in class and protocol the way the layer does; ObjcBuiltinTest.cpp, linked
// before this file, looks them up from its static initialisers.
#include <objc/NSObject.h>
#include <objc/builtin.h>

namespace {

OBJC_BUILTIN_INITIALIZER void registerEarlyBuiltins()
{
    objc_registerBuiltinClass("ObjcTestEarlyBuiltin", NSObject::objcClass(), nullptr, nullptr);
    objc_registerBuiltinProtocol("ObjcTestEarlyProtocol");
}

} // namespace
