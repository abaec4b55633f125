#pragma once
// File-system path styles of CFURL: conversion between a path written in a style and the POSIX
// path (UTF-8 bytes) that a file URL carries. Only the POSIX style is supported yet; each other
// style is one case in each of the two functions.
#include <CoreFoundation/CFURL.h>

#include <string>

namespace orvo::cf::pathstyle {

// The POSIX path of `path`; false when the style is not supported or `path` is not valid in it.
bool toPOSIX(CFStringRef path, CFURLPathStyle style, std::string& posix);

// The POSIX path `posix` (decoded bytes, no trailing "/" but for the root) written in `style`;
// NULL when the style is not supported or the path has no form in it.
CFStringRef fromPOSIX(const std::string& posix, CFURLPathStyle style);

} // namespace orvo::cf::pathstyle
