// The class registry: classes, instance variables, methods, protocols and instances.
#include "RuntimeImpl.h"

#include <OrvoPlatform/Sanitizers.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

using orvo::platform::runtime::ClassState;
using orvo::platform::runtime::ProtocolRecord;
using orvo::platform::runtime::Runtime;

// Registry ---------------------------------------------------------------------------------

Runtime& Runtime::get()
{
    // Allocated with new and not deleted here, so that code running late, such as a thread's
    // PoolStack destructor that releases objects at exit, still finds the registry.
    static Runtime& s_runtime = *new Runtime;
    // The acquire load pairs with the release store at the end of boot: a thread that reads true
    // also sees the built-in classes. The booting thread itself still reads false here and gets
    // through by boot's early return.
    if (!s_runtime.m_booted.load(std::memory_order_acquire))
        boot(s_runtime);
    return s_runtime;
}

void Runtime::boot(Runtime& rt)
{
    // Recursive, because registerNSObject calls get(), which enters boot again on this thread.
    // Other threads wait here until the built-in classes are in place, then leave by the m_booted
    // test.
    std::lock_guard<std::recursive_mutex> guard(rt.m_bootLock);
    if (rt.m_booted.load(std::memory_order_relaxed) || rt.m_bootingThread == std::this_thread::get_id())
        return;
    rt.m_bootingThread = std::this_thread::get_id();
    // NSObject goes first: registerNSAutoreleasePool looks it up by name as its superclass, and a
    // Nil answer there would make a second root class.
    registerNSObject();
    registerNSAutoreleasePool();
    rt.m_booted.store(true, std::memory_order_release);
}

namespace {

objc_class_data* dataOf(Class cls)
{
    return cls->_data;
}

size_t alignUp(size_t value, size_t alignment)
{
    // Rounds up by integer division, so the alignment must not be 0. For value 20 and alignment 8:
    // 27 / 8 is 3, times 8 gives 24; 24 itself stays 24.
    return (value + alignment - 1) / alignment * alignment;
}

// The class or nullptr; the caller holds the lock.
Class findClassLocked(Runtime& rt, const char* name, bool registeredOnly)
{
    if (!name)
        return Nil;
    auto it = rt.classesByName.find(name);
    if (it == rt.classesByName.end())
        return Nil;
    // With registeredOnly false, a class that is allocated but not yet registered is found too.
    // The name checks rely on that to keep two unfinished classes from sharing a name.
    if (registeredOnly && dataOf(it->second)->state != ClassState::Registered)
        return Nil;
    return it->second;
}

bool isRegistered(Class cls)
{
    return cls && dataOf(cls)->state == ClassState::Registered;
}

// Class and metaclass for `name` under `superclass`; the caller holds the lock exclusively and
// has checked the name.
Class makeClassPairLocked(Runtime& rt, Class superclass, const char* name)
{
    Class cls = orvo::platform::runtime::makeClassObject(name, false);
    Class meta = orvo::platform::runtime::makeClassObject(name, true);
    cls->isa = meta;
    cls->_superclass = superclass;
    objc_class_data* data = dataOf(cls);
    if (superclass) {
        objc_class_data* superData = dataOf(superclass);
        // superclass->isa is the superclass's metaclass, and the isa of that is the root metaclass
        // at any depth, since the root metaclass is its own isa.
        meta->isa = superclass->isa->isa; // the root metaclass
        meta->_superclass = superclass->isa;
        // The layout starts where the superclass's ends, so new variables land behind the
        // inherited ones. Size, alignment, type ID and state hooks are copied as they stand now; a
        // later objc_setClassCFTypeID on the superclass does not reach this class.
        data->instanceSize = superData->instanceSize;
        data->instanceAlignment = superData->instanceAlignment;
        data->cfType = superData->cfType;
        data->states = superData->states;
    } else {
        meta->isa = meta;
        // The root metaclass inherits from the root class itself, so a class message that no
        // metaclass implements falls back to the root's instance methods.
        meta->_superclass = cls;
        data->instanceSize = sizeof(objc_object);
    }
    rt.classesByName.emplace(name, cls);
    return cls;
}

void bumpEpoch(Runtime& rt)
{
    // Caches carry the epoch they were made in, and cachedMethod ignores one with another number.
    // One step thus invalidates the caches of all classes, which is needed because a subclass may
    // have cached an inherited method or kNoMethod for the selector just added.
    rt.epoch.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace

Class orvo::platform::runtime::makeClassObject(const std::string& name, bool isMeta)
{
    auto* cls = new objc_class();
    // Classes are not reference counted: the immortal count keeps a retain or release sent to a
    // class from ever leading to dealloc.
    cls->_rc.store(OBJC_RC_IMMORTAL, std::memory_order_relaxed);
    cls->_data = new objc_class_data();
    cls->_data->name = name;
    cls->_data->isMeta = isMeta;
    // The instance of a metaclass is a class object, hence the larger size. For an ordinary class
    // this is a starting value that makeClassPairLocked sets again.
    cls->_data->instanceSize = isMeta ? sizeof(objc_class) : sizeof(objc_object);
    return cls;
}

// Classes ----------------------------------------------------------------------------------

Class objc_getClass(const char* name)
{
    return objc_lookUpClass(name);
}

Class objc_lookUpClass(const char* name)
{
    Runtime& rt = Runtime::get();
    std::shared_lock<std::shared_mutex> guard(rt.lock);
    return findClassLocked(rt, name, true);
}

Class objc_allocateClassPair(Class superclass, const char* name, size_t /*extraBytes*/)
{
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    if (!name || !*name || findClassLocked(rt, name, false))
        return Nil;
    // The superclass must be registered because its size is copied: an allocated one could still
    // gain variables, and they would overlap those of the subclass.
    if (superclass && (!isRegistered(superclass) || dataOf(superclass)->isMeta))
        return Nil;
    return makeClassPairLocked(rt, superclass, name);
}

void objc_registerClassPair(Class cls)
{
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    // Allocated to Registered is the one step made here; a second call, or a call on a disposed
    // class, changes nothing.
    if (!cls || dataOf(cls)->isMeta || dataOf(cls)->state != ClassState::Allocated)
        return;
    // From here on objc_lookUpClass finds the class and class_addIvar refuses it, while
    // class_addMethod still accepts it.
    dataOf(cls)->state = ClassState::Registered;
    dataOf(cls->isa)->state = ClassState::Registered;
}

void objc_disposeClassPair(Class cls)
{
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    if (!cls || dataOf(cls)->isMeta || dataOf(cls)->builtin || dataOf(cls)->state == ClassState::Disposed)
        return;
    // Frees the name for a new class. The class object is kept in disposedClasses instead of being
    // deleted, as instances and subclasses may still point to it.
    rt.classesByName.erase(dataOf(cls)->name);
    rt.disposedClasses.push_back(cls);
    dataOf(cls)->state = ClassState::Disposed;
    dataOf(cls->isa)->state = ClassState::Disposed;
}

namespace {

// A built-in class under `superclass`, registered at once; the caller holds the lock exclusively.
Class registerBuiltinLocked(Runtime& rt, const char* name, Class superclass)
{
    Class cls = makeClassPairLocked(rt, superclass, name);
    // The flag makes objc_disposeClassPair refuse the class.
    dataOf(cls)->builtin = true;
    dataOf(cls)->state = ClassState::Registered;
    dataOf(cls->isa)->builtin = true;
    dataOf(cls->isa)->state = ClassState::Registered;
    return cls;
}

bool canRegisterLocked(Runtime& rt, const char* name, Class superclass)
{
    if (!name || !*name || findClassLocked(rt, name, false))
        return false;
    return !superclass || (isRegistered(superclass) && !dataOf(superclass)->isMeta);
}

} // namespace

Class objc_registerBuiltinClass(const char* name, Class superclass, const objc_builtin_state* state,
                                ptrdiff_t* stateOffset)
{
    // A power of two shares no bit with its predecessor: 16 & 15 is 0 and passes, 24 & 23 is 16
    // and is refused.
    if (state && (state->alignment == 0 || (state->alignment & (state->alignment - 1)) != 0))
        return Nil;
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    if (!canRegisterLocked(rt, name, superclass))
        return Nil;
    Class cls = registerBuiltinLocked(rt, name, superclass);
    if (!state)
        return cls;
    // The state is an instance variable of the class itself, after all that the superclass holds.
    objc_class_data* data = dataOf(cls);
    auto* ivar = new objc_ivar();
    ivar->name = "_state";
    // With 20 bytes inherited and a state of 40 bytes aligned to 16, the offset is 32 and the
    // instance size becomes 72.
    ivar->offset = static_cast<ptrdiff_t>(alignUp(data->instanceSize, state->alignment));
    ivar->size = state->size;
    data->ivars.push_back(ivar);
    data->instanceSize = static_cast<size_t>(ivar->offset) + state->size;
    if (state->alignment > data->instanceAlignment)
        data->instanceAlignment = state->alignment;
    // Appended behind the hooks copied from the superclass. This order makes construction run from
    // the root down and, walked backwards, destruction from the subclass up.
    data->states.push_back({ivar->offset, state->construct, state->destruct});
    // Written only when a state was laid out; a refused registration or a class without state
    // leaves the caller's variable as it was.
    if (stateOffset)
        *stateOffset = ivar->offset;
    return cls;
}

Class objc_registerFixedLayoutClass(const char* name, Class superclass, size_t fieldsOffset,
                                    size_t instanceSize)
{
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    if (!canRegisterLocked(rt, name, superclass))
        return Nil;
    size_t held = superclass ? dataOf(superclass)->instanceSize : 0;
    // The fields may begin neither inside the superclass's bytes nor inside the object header, and
    // the instance must reach at least to where they begin. Equal sizes are fine: a class may add
    // no fields.
    if (fieldsOffset < held || fieldsOffset < sizeof(objc_object) || instanceSize < fieldsOffset)
        return Nil;
    Class cls = registerBuiltinLocked(rt, name, superclass);
    dataOf(cls)->instanceSize = instanceSize;
    return cls;
}

void objc_setClassCFTypeID(Class cls, uint32_t typeID)
{
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    if (cls && !dataOf(cls)->isMeta) {
        dataOf(cls)->cfType = typeID;
        // Sends the next class_createInstance through its locked path, where it reads the new
        // type. Instances that exist already keep the type copied into them.
        dataOf(cls)->layoutFixed.store(false, std::memory_order_release);
    }
}

const char* class_getName(Class cls)
{
    // Answers a printable string even for Nil, so the diagnostics can pass the result straight to
    // %s.
    return cls ? dataOf(cls)->name.c_str() : "nil";
}

Class class_getSuperclass(Class cls)
{
    return cls ? cls->_superclass : Nil;
}

BOOL class_isMetaClass(Class cls)
{
    return cls && dataOf(cls)->isMeta ? YES : NO;
}

size_t class_getInstanceSize(Class cls)
{
    if (!cls)
        return 0;
    Runtime& rt = Runtime::get();
    std::shared_lock<std::shared_mutex> guard(rt.lock);
    return dataOf(cls)->instanceSize;
}

Class object_getClass(id obj)
{
    // For a class object this is its metaclass, which is why class methods are looked up like
    // instance methods.
    return obj ? obj->isa : Nil;
}

const char* object_getClassName(id obj)
{
    return class_getName(object_getClass(obj));
}

// Instance variables -------------------------------------------------------------------------

BOOL class_addIvar(Class cls, const char* name, size_t size, uint8_t alignment, const char* types)
{
    // The alignment is an exponent, not a byte count: 3 means 8 bytes, and the limit of 12 means
    // 4096.
    if (!cls || !name || alignment > 12)
        return NO;
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    objc_class_data* data = dataOf(cls);
    // Once registered, a class may have instances and subclasses laid out by its present size, so
    // variables are added before that.
    if (data->isMeta || data->state != ClassState::Allocated)
        return NO;
    // Only the class's own variables are compared; a name used by a superclass may be used again.
    for (const objc_ivar* ivar : data->ivars)
        if (ivar->name == name)
            return NO;
    size_t align = size_t(1) << alignment;
    auto* ivar = new objc_ivar();
    ivar->name = name;
    ivar->types = types ? types : "";
    ivar->offset = static_cast<ptrdiff_t>(alignUp(data->instanceSize, align));
    ivar->size = size;
    // The end is not rounded up; padding is put in front of the next variable when that needs it.
    // From size 20, an 8-byte variable aligned to 8 goes to 24 and ends at 32.
    data->instanceSize = static_cast<size_t>(ivar->offset) + size;
    if (align > data->instanceAlignment)
        data->instanceAlignment = align;
    data->ivars.push_back(ivar);
    return YES;
}

Ivar class_getInstanceVariable(Class cls, const char* name)
{
    if (!name)
        return nullptr;
    Runtime& rt = Runtime::get();
    std::shared_lock<std::shared_mutex> guard(rt.lock);
    // Starts at the class itself, so its variable hides one of the same name further up. A Nil
    // class skips the loop and yields null.
    for (Class c = cls; c; c = c->_superclass)
        for (objc_ivar* ivar : dataOf(c)->ivars)
            if (ivar->name == name)
                return ivar;
    return nullptr;
}

const char* ivar_getName(Ivar ivar)
{
    return ivar ? ivar->name.c_str() : nullptr;
}

const char* ivar_getTypeEncoding(Ivar ivar)
{
    return ivar ? ivar->types.c_str() : nullptr;
}

[[gnu::hot]] ptrdiff_t ivar_getOffset(Ivar ivar)
{
    // Variables start behind the object header, so 0 cannot be a real variable's offset.
    return ivar ? ivar->offset : 0;
}

[[gnu::hot]] id object_getIvar(id obj, Ivar ivar)
{
    if (!obj || !ivar)
        return nil;
    id value;
    // Copied bytewise, as a variable added with alignment 0 may sit at any address. The variable
    // must belong to the object's class and hold a pointer; neither is checked.
    std::memcpy(&value, reinterpret_cast<char*>(obj) + ivar->offset, sizeof value);
    return value;
}

[[gnu::hot]] void object_setIvar(id obj, Ivar ivar, id value)
{
    if (!obj || !ivar)
        return;
    // Neither retains the new value nor releases the old one; reference counting is left to the
    // caller.
    std::memcpy(reinterpret_cast<char*>(obj) + ivar->offset, &value, sizeof value);
}

// Methods ----------------------------------------------------------------------------------

BOOL class_addMethod(Class cls, SEL name, IMP imp, const char* types)
{
    if (!cls || !name || !imp)
        return NO;
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    objc_class_data* data = dataOf(cls);
    // Looks in this class's own table alone: overriding an inherited method is allowed, replacing
    // one the class already has is not.
    if (data->state == ClassState::Disposed || data->methods.count(name))
        return NO;
    // The encoding is copied, so the caller's string may go away. An empty encoding makes
    // checkSend skip its signature check.
    auto* m = new objc_method{name, strdup(types ? types : ""), imp};
    data->methods.emplace(name, m);
    // Must follow the insertion. lookUpUncached reads the epoch before it searches: if it read 5
    // and missed this method, remember then finds 6 and does not cache the outdated answer.
    bumpEpoch(rt);
    return YES;
}

Method class_getInstanceMethod(Class cls, SEL name)
{
    if (!cls || !name)
        return nullptr;
    Runtime& rt = Runtime::get();
    std::shared_lock<std::shared_mutex> guard(rt.lock);
    // Searches the tables directly and leaves the method caches untouched.
    for (Class c = cls; c; c = c->_superclass) {
        auto it = dataOf(c)->methods.find(name);
        if (it != dataOf(c)->methods.end())
            return it->second;
    }
    return nullptr;
}

Method class_getClassMethod(Class cls, SEL name)
{
    return cls ? class_getInstanceMethod(cls->isa, name) : nullptr;
}

IMP class_getMethodImplementation(Class cls, SEL name)
{
    // Uses the same cached look-up as a send, but a missing method gives null here where a send
    // would abort.
    const objc_method* m = cls ? orvo::platform::runtime::lookUpMethod(cls, name) : nullptr;
    return m ? m->imp : nullptr;
}

BOOL class_respondsToSelector(Class cls, SEL name)
{
    return cls && name && orvo::platform::runtime::lookUpMethod(cls, name) ? YES : NO;
}

SEL method_getName(Method m)
{
    return m ? m->name : nullptr;
}

IMP method_getImplementation(Method m)
{
    return m ? m->imp : nullptr;
}

const char* method_getTypeEncoding(Method m)
{
    return m ? m->types : nullptr;
}

// Protocols --------------------------------------------------------------------------------

namespace {

ProtocolRecord* newProtocolLocked(Runtime& rt, const char* name)
{
    auto* proto = new ProtocolRecord();
    // protocolClass must be set by now; registerNSObject therefore registers the class "Protocol"
    // before its first protocol.
    proto->isa = rt.protocolClass;
    proto->_rc.store(OBJC_RC_IMMORTAL, std::memory_order_relaxed);
    proto->name = name;
    rt.protocolsByName.emplace(name, proto);
    return proto;
}

ProtocolRecord* recordOf(Protocol* proto)
{
    // An unchecked downcast: it holds because protocols are created as ProtocolRecord by
    // newProtocolLocked.
    return static_cast<ProtocolRecord*>(proto);
}

} // namespace

Protocol* objc_getProtocol(const char* name)
{
    if (!name)
        return nullptr;
    Runtime& rt = Runtime::get();
    std::shared_lock<std::shared_mutex> guard(rt.lock);
    auto it = rt.protocolsByName.find(name);
    // A protocol that is allocated but not registered stays hidden, though its name is already
    // taken for objc_allocateProtocol.
    return it != rt.protocolsByName.end() && it->second->registered ? it->second : nullptr;
}

Protocol* objc_allocateProtocol(const char* name)
{
    if (!name || !*name)
        return nullptr;
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    if (rt.protocolsByName.count(name))
        return nullptr;
    return newProtocolLocked(rt, name);
}

void objc_registerProtocol(Protocol* proto)
{
    if (!proto)
        return;
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    recordOf(proto)->registered = true;
}

Protocol* objc_registerBuiltinProtocol(const char* name)
{
    if (!name || !*name)
        return nullptr;
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    auto it = rt.protocolsByName.find(name);
    // Reuses a protocol of that name, so callers share one pointer; conformance is decided by
    // comparing pointers.
    ProtocolRecord* proto = it != rt.protocolsByName.end() ? it->second : newProtocolLocked(rt, name);
    proto->registered = true;
    return proto;
}

const char* protocol_getName(Protocol* proto)
{
    return proto ? recordOf(proto)->name.c_str() : nullptr;
}

BOOL class_addProtocol(Class cls, Protocol* proto)
{
    if (!cls || !proto)
        return NO;
    Runtime& rt = Runtime::get();
    std::unique_lock<std::shared_mutex> guard(rt.lock);
    if (!recordOf(proto)->registered)
        return NO;
    std::vector<Protocol*>& adopted = dataOf(cls)->protocols;
    for (Protocol* p : adopted)
        if (p == proto)
            return NO;
    adopted.push_back(proto);
    return YES;
}

BOOL class_conformsToProtocol(Class cls, Protocol* proto)
{
    if (!cls || !proto)
        return NO;
    Runtime& rt = Runtime::get();
    std::shared_lock<std::shared_mutex> guard(rt.lock);
    // Covers what this class adopted itself; chainConformsTo walks the superclasses by calling
    // this for each.
    for (Protocol* p : dataOf(cls)->protocols)
        if (p == proto)
            return YES;
    return NO;
}

// Instances --------------------------------------------------------------------------------

namespace {

// A class keeps the block of its last disposed instance for its next one: the timer made anew at
// every tick of the master timer then allocates nothing. Under AddressSanitizer every block is
// freed, so that a use after free is still found.
constexpr bool kKeepsSpares = !orvo::platform::kAddressSanitizer;

// The class's spare block when it holds `size` bytes; null otherwise.
void* takeSpare(Class cls, size_t size)
{
    if (!kKeepsSpares)
        return nullptr;
    // The exchange hands the block to a single thread; another one creating an instance at the
    // same moment gets null and allocates.
    void* spare = dataOf(cls)->spare.exchange(nullptr, std::memory_order_acquire);
    // Sizes can differ within a class through extraBytes: a block made without them may be too
    // small for a request that has them.
    if (spare && malloc_usable_size(spare) < size) {
        std::free(spare);
        spare = nullptr;
    }
    return spare;
}

// Keeps a disposed instance's block as its class's spare, freeing the one kept before.
void keepSpare(Class cls, void* block)
{
    objc_class_data* data = dataOf(cls);
    // Blocks with a stricter alignment are not kept, since class_createInstance asks for a spare
    // only in its ordinary-alignment branch.
    if (!kKeepsSpares || data->instanceAlignment > alignof(std::max_align_t)) {
        std::free(block);
        return;
    }
    // Mostly the class's latest instance took the spare kept before: nothing to free then.
    if (void* before = data->spare.exchange(block, std::memory_order_acq_rel))
        std::free(before);
}

} // namespace

[[gnu::hot]] id class_createInstance(Class cls, size_t extraBytes)
{
    if (!cls)
        return nil;
    size_t size;
    size_t alignment;
    uint32_t cfType;
    const std::vector<orvo::platform::runtime::StateHooks>* states; // fixed when the class was made
    objc_class_data* data = dataOf(cls);
    // Pairs with the release store below. The metaclass test is not repeated on this path, because
    // the flag is set only after that test has passed.
    if (data->layoutFixed.load(std::memory_order_acquire)) {
        size = data->instanceSize + extraBytes;
        alignment = data->instanceAlignment;
        cfType = data->cfType;
        states = &data->states;
    } else {
        Runtime& rt = Runtime::get();
        std::shared_lock<std::shared_mutex> guard(rt.lock);
        if (data->isMeta)
            return nil;
        size = data->instanceSize + extraBytes;
        alignment = data->instanceAlignment;
        cfType = data->cfType;
        states = &data->states;
        // A registered class gains no instance variable; from its first instance on, the next
        // ones read its layout without the lock.
        if (data->state == ClassState::Registered)
            data->layoutFixed.store(true, std::memory_order_release);
    }
    void* memory = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        if (void* spare = takeSpare(cls, size)) {
            // A spare still holds the old instance's bytes; clearing it gives the same zeroed
            // start as calloc.
            std::memset(spare, 0, size);
            memory = spare;
        } else {
            memory = std::calloc(1, size);
        }
    } else if (posix_memalign(&memory, alignment, size) == 0) {
        std::memset(memory, 0, size);
    } else {
        memory = nullptr;
    }
    if (!memory)
        return nil;
    id obj = static_cast<id>(memory);
    obj->isa = cls;
    // The stored count is one less than the number of references: 0 means one owner, retainCount
    // reports 1, and the next release deallocates.
    obj->_rc.store(0, std::memory_order_relaxed);
    obj->_cfType = cfType;
    // The superclass's state is constructed first, with the header already filled in and the other
    // bytes zero.
    for (const orvo::platform::runtime::StateHooks& state : *states)
        if (state.construct)
            state.construct(reinterpret_cast<char*>(obj) + state.offset);
    return obj;
}

[[gnu::hot]] id object_dispose(id obj)
{
    if (!obj)
        return nil;
    // Fixed when the class was made: no lock needed.
    const std::vector<orvo::platform::runtime::StateHooks>& states = dataOf(obj->isa)->states;
    // Backwards, so a subclass's state is destroyed while the superclass state it may rely on
    // still exists.
    for (auto state = states.rbegin(); state != states.rend(); ++state)
        if (state->destruct)
            state->destruct(reinterpret_cast<char*>(obj) + state->offset);
    // The block may be freed or reused by another thread from here on, so obj must not be touched
    // afterwards.
    keepSpare(obj->isa, obj);
    return nil;
}
