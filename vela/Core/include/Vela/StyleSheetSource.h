#pragma once
// StyleSheetSource: what the style sheets need of the library's resource manager: style sheets by
// name (the sheet a StyleSheet loads, and the sheets it imports by a bare or relative name), and
// the pictures and fonts that the rule transfer builds from declarations. The resource manager
// implements it and logs its own lookup failures; whatever it returns is stored as it is.
// Main thread only.
#include <memory>
#include <string>

#include <Mirra/Font.h>
#include <Mirra/PictureProperties.h>
#include <Vosk/Stream.h>

#include "Vela/LazyPicture.h"

namespace Orvo::Vela {

class StyleSheetSource {
public:
    virtual ~StyleSheetSource() = default;
    // A stream over the named style sheet, positioned anywhere (the reader seeks), or null when
    // none is found. The stream owns its storage.
    virtual std::unique_ptr<Vosk::Stream> openStyleSheet(const std::string& name) = 0;
    // The picture of the file name with the given drawing properties.
    virtual LazyPicture getImage(const std::string& url, const Mirra::PictureProperties& properties) = 0;
    // The font of the description.
    virtual const Mirra::Font* getFont(const Mirra::Font::CreateData& data) = 0;
    // The description a rule's font declarations start from.
    virtual Mirra::Font::CreateData getDefaultFontData() const = 0;
};

} // namespace Orvo::Vela
