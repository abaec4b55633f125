#pragma once
// Builds an Objective-C class at run time under a name that no other class has, for the Cocoa
// bridges of the libraries: several copies of the libraries in one process then never clash.
//
// Calling order: construct the factory on the bridge's static class variable,
// generateUniqueClass, then addMemberVar, addProtocol and addMethod as needed, then doRegister;
// instances are created from the class in the variable. The factory owns the class: its
// destructor disposes the class pair and clears the variable. Bridges keep the factory in a static
// object, so the class lives until the static objects of the process are destroyed.
//
// Threads: classes are built during start-up on the main thread; the instance-variable helpers
// are called from the bridges' methods on the main thread.
#include <cstddef>
#include <cstdint>

#include <type_traits>

#include <objc/message.h>
#include <objc/runtime.h>

namespace Orvo::Vosk::OBJC {

class ClassFactory {
public:
    // Binds the factory to the variable; does not touch it.
    explicit ClassFactory(objc_class*& classVariable);
    // Disposes the class pair when the variable holds a class, then clears the variable.
    ~ClassFactory();

    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    // Allocates a subclass of the registered class `superclassName`, named `name` or, when that
    // is taken, `name` followed by a four-digit counter from 0001 ("OrvoCocoaView0001"), and
    // stores it in the variable. False, with the variable null, when no class was allocated
    // (among others when no class is named `superclassName`).
    bool generateUniqueClass(const char* name, const char* superclassName);
    // Adopts the registered protocol of that name; false when there is none or the runtime
    // refuses it.
    bool addProtocol(const char* protocolName);
    // An instance variable aligned to 2^alignment bytes; false when the runtime refuses it.
    bool addMemberVar(const char* name, size_t size, uint8_t alignment, const char* typeEncoding);
    bool addMethod(SEL selector, IMP function, const char* typeEncoding);
    // The same with the type encoding of the function's own signature, so that the method is
    // always registered with the types it is called with.
    template <class Imp> bool addMethod(SEL selector, Imp function)
    {
        return addMethod(selector, reinterpret_cast<IMP>(function),
                         objc::encodingOf<std::remove_pointer_t<Imp>>().c_str());
    }
    void doRegister();
    // The class's name, or null before a class was allocated.
    const char* getClassName() const;

private:
    objc_class*& m_classVariable;
};

// Instance variables by name, looked up in the object's class (its `class`). An absent variable
// (or a nil object) reads as zero and is not written.
id getIvarPtr(id object, const char* name);
void setIvarPtr(id object, const char* name, id value);
uint32_t getIvarUInt32(id object, const char* name);
void setIvarUInt32(id object, const char* name, uint32_t value);
float getIvarFloat(id object, const char* name);
void setIvarFloat(id object, const char* name, float value);

} // namespace Orvo::Vosk::OBJC
