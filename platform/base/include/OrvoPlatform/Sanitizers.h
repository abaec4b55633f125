#pragma once
// Whether the code is built with AddressSanitizer or ThreadSanitizer: gcc defines
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang answers __has_feature(address_sanitizer) and
// __has_feature(thread_sanitizer) instead.
#if defined(__SANITIZE_ADDRESS__)
#define ORVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ORVO_ADDRESS_SANITIZER
#define ORVO_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define ORVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVO_THREAD_SANITIZER 1
#endif
#endif
#ifndef ORVO_THREAD_SANITIZER
#define ORVO_THREAD_SANITIZER 0
#endif

namespace orvo::platform {

constexpr bool kAddressSanitizer = ORVO_ADDRESS_SANITIZER != 0;
constexpr bool kThreadSanitizer = ORVO_THREAD_SANITIZER != 0;

} // namespace orvo::platform
