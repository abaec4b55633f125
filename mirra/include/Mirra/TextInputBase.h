#pragma once
// TextInputBase: the text-input client that the code editing a text hands to its window
// (WindowBase::m_pTextInput) while the text is being edited. The window's content view calls it
// while the system's input method composes text; the operations run on the main thread, from
// inside the key and text-input handling of the view.
#include <cstdint>

#include <Vosk/Rect.h>

namespace Orvo::Mirra {

// A range of characters of the edited text; location -1 means no range.
struct TextRange {
    int32_t location = -1;
    int64_t length = 0;
};

class TextInputBase {
public:
    virtual ~TextInputBase() = default;
    // Whether the client is editing at the moment (the view does not ask).
    virtual bool isActive() const { return true; }
    // The text being edited, UTF-8 (the view does not ask).
    virtual const char* getText() const { return ""; }

    virtual TextRange getSelectedRange() const = 0;
    virtual void selectAll() = 0;
    // The rectangle of the range's first character, in screen coordinates (top-left origin of the
    // first screen, y downward).
    virtual Vosk::Rect getCharacterRect(const TextRange& range) const = 0;
    virtual void setMarkedRange(const TextRange& range) = 0;
    virtual TextRange getMarkedRange() const = 0;
};

} // namespace Orvo::Mirra
