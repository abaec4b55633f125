#pragma once
// Display: what the display module offers this program: the cropper it fits texts with, in append
// mode with the replacement ".". Nothing in this program crops with it.
#include <Mirra/StringCropper.h>

namespace Orvo::Dax2::Display {

extern const Mirra::StringCropper sStringCropper;

} // namespace Orvo::Dax2::Display
