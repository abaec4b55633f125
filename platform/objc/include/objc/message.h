#pragma once
// Typed message sends and type encodings.
//
//   id timer = msg<id>(msg<id>(objc_getClass("MyTimer"), sel("alloc")), sel("initWithInterval:"), 0.5);
//   msg<void>(view, OBJC_SELECTOR("setNeedsDisplay:"), YES);
//   BOOL ok = msgSuper<BOOL>(myClass, self, _cmd, sender);   // inside a method of myClass
//
// msg<R>(receiver, selector, args...) looks the method up along the receiver's class chain (cached
// per class and selector; any thread), casts its implementation to R(*)(id, SEL, Args...) and
// calls it. A nil receiver calls nothing and answers a value-initialised R (0, NO, nil, an
// all-zero struct). A selector that nothing in the class chain implements is fatal, as
// doesNotRecognizeSelector: is: class and selector go to stderr and the process aborts.
//
// In debug builds (NDEBUG not defined) each send also checks the call's C++ signature against the
// method's registered type encoding and aborts with both encodings on a mismatch, because a
// mismatch is otherwise silent undefined behaviour. The argument types are those of the
// arguments as written: pass `NSInteger(5)` to an NSInteger parameter, `YES` to a BOOL, `0.5f`
// to a float. The comparison ignores offsets and qualifiers and is lenient where encodings are
// ambiguous:
//   - '@' (id, any pointer to a type derived from objc_object) and '#' (Class) match each other
//     and any pointer to a struct ("^{...}", e.g. a CF reference whose struct is incomplete);
//   - pointers ('^...', '*') match each other whatever they point to;
//   - 'l'/'L' (long) match both the 32-bit 'i'/'I' and the 64-bit 'q'/'Q';
//   - structs match unless both name their struct and the names differ;
//   - a nullptr argument matches any pointer; '?' matches anything;
//   - a call that expects void may ignore any result that is not a struct or a long double.
#include <cstddef>
#include <string>
#include <type_traits>

#include <objc/runtime.h>

// Selectors ---------------------------------------------------------------------------------

// sel("name:") is sel_registerName: one look-up in the selector table per call.
inline SEL sel(const char* name)
{
    return sel_registerName(name);
}
// OBJC_SELECTOR("name:") looks the selector up once per place it is written (a function-level
// static), like @selector: use it on hot paths.
#define OBJC_SELECTOR(name)                                                                                  \
    ([]() -> SEL {                                                                                           \
        static const SEL s_selector = sel_registerName(name);                                                \
        return s_selector;                                                                                   \
    }())

namespace objc {

// The encoding of a struct passed by value is "{?}" unless TypeEncoding is specialised for it:
//   template <> struct objc::TypeEncoding<NSRect> {
//       static std::string get() { return "{CGRect={CGPoint=dd}{CGSize=dd}}"; }
//   };
template <class T> struct TypeEncoding {
};

namespace detail {

template <class T, class = void> struct HasCustomEncoding : std::false_type {
};
template <class T>
struct HasCustomEncoding<T, std::void_t<decltype(TypeEncoding<T>::get())>> : std::true_type {
};

template <class T, class = void> struct IsComplete : std::false_type {
};
template <class T> struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {
};

template <class T> std::string encode();

template <class P> std::string encodePointer()
{
    using U = std::remove_cv_t<P>;
    if constexpr (std::is_same_v<U, objc_class>)
        return "#";
    else if constexpr (std::is_same_v<U, char>)
        return std::is_const_v<P> ? "r*" : "*";
    else if constexpr (std::is_function_v<P>)
        return "^?";
    else if constexpr (std::is_class_v<U> && !HasCustomEncoding<U>::value && IsComplete<U>::value) {
        if constexpr (std::is_base_of_v<objc_object, U>)
            return "@";
        else
            return std::string(std::is_const_v<P> ? "r^" : "^") + "{?}";
    } else if constexpr (std::is_class_v<U> && !HasCustomEncoding<U>::value)
        return std::string(std::is_const_v<P> ? "r^" : "^") + "{?}";
    else
        return std::string(std::is_const_v<P> ? "r^" : "^") + encode<P>();
}

template <class T> std::string encode()
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_reference_v<T>)
        return std::string("^") + encode<U>();
    else if constexpr (HasCustomEncoding<U>::value)
        return TypeEncoding<U>::get();
    else if constexpr (std::is_void_v<U>)
        return "v";
    else if constexpr (std::is_same_v<U, bool>)
        return "B";
    else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>)
        return "c";
    else if constexpr (std::is_same_v<U, unsigned char>)
        return "C";
    else if constexpr (std::is_same_v<U, short>)
        return "s";
    else if constexpr (std::is_same_v<U, unsigned short> || std::is_same_v<U, char16_t>)
        return "S";
    else if constexpr (std::is_same_v<U, int> || std::is_same_v<U, wchar_t>)
        return "i";
    else if constexpr (std::is_same_v<U, unsigned int> || std::is_same_v<U, char32_t>)
        return "I";
    else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, long long>)
        return "q";
    else if constexpr (std::is_same_v<U, unsigned long> || std::is_same_v<U, unsigned long long>)
        return "Q";
    else if constexpr (std::is_same_v<U, float>)
        return "f";
    else if constexpr (std::is_same_v<U, double>)
        return "d";
    else if constexpr (std::is_same_v<U, long double>)
        return "D";
    else if constexpr (std::is_enum_v<U>)
        return encode<std::underlying_type_t<U>>();
    else if constexpr (std::is_same_v<U, std::nullptr_t>)
        return "!"; // a nullptr argument: any pointer
    else if constexpr (std::is_same_v<U, SEL>)
        return ":";
    else if constexpr (std::is_pointer_v<U>)
        return encodePointer<std::remove_pointer_t<U>>();
    else if constexpr (std::is_union_v<U>)
        return "(?)";
    else if constexpr (std::is_class_v<U>)
        return "{?}";
    else
        return "?";
}

template <class T> struct Signature {
    static std::string get() { return encode<T>(); }
};
template <class R, class... A> struct Signature<R(A...)> {
    static std::string get()
    {
        std::string s = encode<R>();
        ((s += encode<A>()), ...);
        return s;
    }
};

} // namespace detail

// The type encoding of a C++ type, or of a function type as the runtime records a method:
// return type, then each parameter. encodingOf<BOOL(id, SEL, NSInteger)>() is "c@:q".
template <class T> std::string encodingOf()
{
    return detail::Signature<T>::get();
}

// Whether a method registered with `registered` may be called as `call` (the rules above).
bool encodingsMatch(const char* registered, const char* call);

// class_addMethod with the encoding derived from the implementation's C++ type. The receiver
// parameter may be id, Class or a pointer to a wrapper type. A lambda without captures may be
// given as it is: objc::addMethod(cls, sel("count"), [](id, SEL) -> NSUInteger { return 3; }).
template <class R, class Self, class... A> BOOL addMethod(Class cls, SEL op, R (*imp)(Self, SEL, A...))
{
    static_assert(std::is_pointer_v<Self>, "the receiver of a method is a pointer");
    return class_addMethod(cls, op, reinterpret_cast<IMP>(imp), encodingOf<R(Self, SEL, A...)>().c_str());
}
template <class Lambda, class = std::enable_if_t<std::is_class_v<Lambda>>>
BOOL addMethod(Class cls, SEL op, Lambda imp)
{
    return addMethod(cls, op, +imp);
}
// The same for a class method (added to the metaclass).
template <class Imp> BOOL addClassMethod(Class cls, SEL op, Imp imp)
{
    return addMethod(object_getClass(cls), op, imp);
}

namespace detail {

template <class T> struct Passed {
    using type = T;
};
template <> struct Passed<std::nullptr_t> {
    using type = id;
};

// The method a send of `op` to `receiver` calls, looked up from `cls` (the cache first). Fatal when
// there is none.
Method methodForSend(Class cls, SEL op, id receiver);
// The same for a super send from a method of `current`: the look-up starts at its superclass
// (its metaclass's superclass when the receiver is a class).
Method methodForSuperSend(Class current, SEL op, id receiver);
// Fatal when the method cannot be called with the call's encoding.
void checkSend(id receiver, Method m, const char* callEncoding);

template <class R, class... A> const char* sendEncoding()
{
    static const std::string s_encoding = encodingOf<R(id, SEL, A...)>();
    return s_encoding.c_str();
}

template <class R, class... A> R call(Method m, id self, SEL op, A... args)
{
#ifndef NDEBUG
    checkSend(self, m, sendEncoding<R, A...>());
#endif
    using Fn = R (*)(id, SEL, typename Passed<A>::type...);
    return reinterpret_cast<Fn>(m->imp)(self, op, args...);
}

} // namespace detail
} // namespace objc

// Sends ------------------------------------------------------------------------------------

template <class R = void, class... A> R msg(id self, SEL op, A... args)
{
    if (!self)
        return R();
    return objc::detail::call<R>(objc::detail::methodForSend(self->isa, op, self), self, op, args...);
}

// A send to the superclass of `currentClass`, the class whose method is running (pass the class
// itself in a class method too).
template <class R = void, class... A> R msgSuper(Class currentClass, id self, SEL op, A... args)
{
    if (!self)
        return R();
    return objc::detail::call<R>(objc::detail::methodForSuperSend(currentClass, op, self), self, op, args...);
}

// The platform's form of a super send: the look-up starts at `super_class`.
struct objc_super {
    id receiver;
    Class super_class;
};

template <class R = void, class... A> R objc_msgSendSuper(const objc_super* super, SEL op, A... args)
{
    if (!super || !super->receiver)
        return R();
    return objc::detail::call<R>(objc::detail::methodForSend(super->super_class, op, super->receiver),
                                 super->receiver, op, args...);
}
