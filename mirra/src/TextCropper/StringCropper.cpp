/*
 * Wraps m_cropper: the mode and the replacement text go straight to it on construction.
 */
#include <Mirra/StringCropper.h>

namespace Orvo::Mirra {

StringCropper::StringCropper() = default;

StringCropper::StringCropper(Vosk::StringCropper::eCropMode eMode, const Vosk::CharSequence& replacement)
    : m_cropper(eMode, replacement)
{
}

StringCropper::~StringCropper() = default;

} // namespace Orvo::Mirra
