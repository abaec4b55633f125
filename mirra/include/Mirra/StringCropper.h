#pragma once
// StringCropper: crops UTF-8 text to a pixel width measured with a Font. The core cropper
// (Vosk::StringCropper) decides where to cut; the font says how wide things are: a string is
// measured with getStringWidth up to its first NUL or newline, and the part that fits a width is
// found with getCharPos rounding down. So a multi-line text is measured by its first line only.
//
// The width is in pixels at the font's current backing scale; the caller selects the scale first.
// A value like the core cropper, read-only while it crops; main thread only, as fonts are.
//
// The cropper is a unit of its own (target orvo_mirra_cropper) so that libraries that only hold
// one need not link the framework; cropString, which measures, is defined here with the font.
#include <Mirra/Font.h>

#include <Vosk/CharSequence.h>
#include <Vosk/StringCropper.h>

#include <string>

namespace Orvo::Mirra {

class StringCropper {
public:
    // No cropping, no replacement.
    StringCropper();
    StringCropper(Vosk::StringCropper::eCropMode eMode, const Vosk::CharSequence& replacement);
    ~StringCropper();

    std::string cropString(const Vosk::CharSequence& text, const Font& font, int width) const
    {
        return m_cropper.cropString(
            text, width, [&font](const char* s) { return font.getStringWidth(s, -1); },
            [&font](const char* s, int w) { return font.getCharPos(s, w, Font::RoundDown); });
    }

private:
    Vosk::StringCropper m_cropper;
};

} // namespace Orvo::Mirra
