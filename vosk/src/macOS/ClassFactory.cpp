#include "Vosk/ClassFactory.h"

#include <objc/message.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace Orvo::Vosk::OBJC {

ClassFactory::ClassFactory(objc_class*& classVariable) : m_classVariable(classVariable) {}

ClassFactory::~ClassFactory()
{
    if (m_classVariable) {
        objc_disposeClassPair(m_classVariable);
        m_classVariable = nullptr;
    }
}

bool ClassFactory::generateUniqueClass(const char* name, const char* superclassName)
{
    if (!name)
        return false;
    Class superclass = objc_getClass(superclassName);
    // A missing superclass would make the class a new root class without NSObject's methods.
    if (!superclass) {
        m_classVariable = nullptr;
        return false;
    }

    void* pool = objc_autoreleasePoolPush();
    std::string candidate = name;
    for (long counter = 1; objc_lookUpClass(candidate.c_str()); ++counter) {
        char text[32];
        std::snprintf(text, sizeof text, "%04ld", counter);
        candidate = std::string(name) + text;
    }
    m_classVariable = objc_allocateClassPair(superclass, candidate.c_str(), 0);
    objc_autoreleasePoolPop(pool);
    return m_classVariable != nullptr;
}

bool ClassFactory::addProtocol(const char* protocolName)
{
    Protocol* protocol = objc_getProtocol(protocolName);
    return protocol && class_addProtocol(m_classVariable, protocol);
}

bool ClassFactory::addMemberVar(const char* name, size_t size, uint8_t alignment, const char* typeEncoding)
{
    return class_addIvar(m_classVariable, name, size, alignment, typeEncoding);
}

bool ClassFactory::addMethod(SEL selector, IMP function, const char* typeEncoding)
{
    return class_addMethod(m_classVariable, selector, function, typeEncoding);
}

void ClassFactory::doRegister()
{
    objc_registerClassPair(m_classVariable);
}

const char* ClassFactory::getClassName() const
{
    return m_classVariable ? class_getName(m_classVariable) : nullptr;
}

namespace {

Ivar ivarOf(id object, const char* name)
{
    Class cls = msg<Class>(object, OBJC_SELECTOR("class"));
    return cls ? class_getInstanceVariable(cls, name) : nullptr;
}

template <class T> T readAt(id object, Ivar ivar)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + ivar_getOffset(ivar), sizeof value);
    return value;
}

template <class T> void writeAt(id object, Ivar ivar, T value)
{
    std::memcpy(reinterpret_cast<char*>(object) + ivar_getOffset(ivar), &value, sizeof value);
}

} // namespace

id getIvarPtr(id object, const char* name)
{
    Ivar ivar = ivarOf(object, name);
    return ivar ? object_getIvar(object, ivar) : nil;
}

void setIvarPtr(id object, const char* name, id value)
{
    if (Ivar ivar = ivarOf(object, name))
        object_setIvar(object, ivar, value);
}

uint32_t getIvarUInt32(id object, const char* name)
{
    Ivar ivar = ivarOf(object, name);
    return ivar ? readAt<uint32_t>(object, ivar) : 0;
}

void setIvarUInt32(id object, const char* name, uint32_t value)
{
    if (Ivar ivar = ivarOf(object, name))
        writeAt(object, ivar, value);
}

float getIvarFloat(id object, const char* name)
{
    Ivar ivar = ivarOf(object, name);
    return ivar ? readAt<float>(object, ivar) : 0.0f;
}

void setIvarFloat(id object, const char* name, float value)
{
    if (Ivar ivar = ivarOf(object, name))
        writeAt(object, ivar, value);
}

} // namespace Orvo::Vosk::OBJC
