#include <Dax2/Display.h>

namespace Orvo::Dax2::Display {

const Mirra::StringCropper sStringCropper(Vosk::StringCropper::CropAppend, ".");

} // namespace Orvo::Dax2::Display
