#pragma once
// StyleSheetSource: what the style sheets need of the library's resource manager to open a style
// sheet by name (the sheet a StyleSheet loads, and the sheets it imports by a bare or relative
// name). The resource manager implements it; it logs its own lookup failures.
#include <memory>
#include <string>

#include <Vosk/Stream.h>

namespace Orvo::Vela {

class StyleSheetSource {
public:
    virtual ~StyleSheetSource() = default;
    // A stream over the named style sheet, positioned anywhere (the reader seeks), or null when
    // none is found. The stream owns its storage.
    virtual std::unique_ptr<Vosk::Stream> openStyleSheet(const std::string& name) = 0;
};

} // namespace Orvo::Vela
