#pragma once
// Core Foundation error objects. No call of the layer creates one yet: calls that take a
// CFErrorRef* out-parameter set it to NULL and report failure through their result.
#include <CoreFoundation/CFBase.h>

using CFErrorRef = struct __CFError*;
