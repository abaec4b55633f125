#pragma once
// Core Foundation locales, as far as the user's language and region are asked for. They come
// from the locale environment, read at each call:
// - the preferred languages are the entries of $LANGUAGE (colon-separated), then the first set
//   of $LC_ALL, $LC_MESSAGES and $LANG; "C" and "POSIX" name none;
// - the current locale is the first set of $LC_ALL and $LANG; "C", "POSIX" or none give the
//   locale "en_US_POSIX".
// Entries lose their encoding and modifier ("de_AT.UTF-8@euro" is "de_AT"). Immutable and
// thread-safe.
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFString.h>

using CFLocaleRef = const struct __CFLocale*;
using CFLocaleIdentifier = CFStringRef;

CFTypeID CFLocaleGetTypeID();
// The user's locale (create rule).
CFLocaleRef CFLocaleCopyCurrent();
// The root locale, identifier "" (get rule: never released).
CFLocaleRef CFLocaleGetSystem();
// "<language>_<REGION>" as the environment spells it, such as "de_AT" (get rule).
CFLocaleIdentifier CFLocaleGetIdentifier(CFLocaleRef locale);
// The user's languages in order as language tags, "_" written as "-" ("de-AT"); empty when the
// environment names none (create rule).
CFArrayRef CFLocaleCopyPreferredLanguages();
