#pragma once
// StyleSheetSource: what the style sheets need of the library's resource manager: style sheets by
// name (the sheet a StyleSheet loads, and the sheets it imports by a bare or relative name), and
// the pictures and fonts that the rule transfer builds from declarations. The resource manager
// implements it and logs its own lookup failures; whatever it returns is stored as it is.
// Main thread only.
#include <memory>
#include <string>

#include <Mirra/PictureProperties.h>
#include <Vosk/Stream.h>

#include "Vela/LazyPicture.h"

namespace Orvo::Mirra {
class Font;
}

namespace Orvo::Vela {

class StyleSheetSource {
public:
    // A font description: a named font file (or family, with style flag 8), else a font resource
    // by number; pixel size; style flags (bold 1, italic 2, underline 4, family 8, hinting 0x10).
    struct tFontRequest {
        std::string name;
        int resourceId = 1;
        int size = 12;
        unsigned style = 0;
        friend bool operator==(const tFontRequest& a, const tFontRequest& b)
        {
            return a.name == b.name && a.resourceId == b.resourceId && a.size == b.size && a.style == b.style;
        }
    };

    virtual ~StyleSheetSource() = default;
    // A stream over the named style sheet, positioned anywhere (the reader seeks), or null when
    // none is found. The stream owns its storage.
    virtual std::unique_ptr<Vosk::Stream> openStyleSheet(const std::string& name) = 0;
    // The picture of the file name with the given drawing properties.
    virtual LazyPicture getImage(const std::string& url, const Mirra::PictureProperties& properties) = 0;
    // The font of the description.
    virtual const Mirra::Font* getFont(const tFontRequest& request) = 0;
    // The description a rule's font declarations start from.
    virtual tFontRequest getDefaultFontData() const = 0;
};

} // namespace Orvo::Vela
