// libFuzzer harness of the style-sheet grammar and its recovery: every input must be read to its
// end without a crash. Imports of any name are served the input itself, so nested parses and the
// refusal of repeated imports run too. Build with clang and -DORVO_FUZZ=ON, then run:
//   orvo_stylesheet_fuzz -dict=vela/fuzz/stylesheet.dict -max_len=4096 <corpus folder>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <Vosk/MemoryStream.h>

#include "Vela/StyleParser2.h"
#include "Vela/StyleSheet.h"
#include "Vela/StyleSheetSource.h"

namespace {

class InputStream : public Orvo::Vosk::MemoryStream {
public:
    explicit InputStream(const std::string& bytes) : m_bytes(bytes)
    {
        getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, m_bytes.data(), m_bytes.size());
    }

private:
    std::string m_bytes;
};

class InputSource : public Orvo::Vela::StyleSheetSource {
public:
    std::unique_ptr<Orvo::Vosk::Stream> openStyleSheet(const std::string&) override
    {
        return std::make_unique<InputStream>(m_input);
    }
    Orvo::Vela::LazyPicture getImage(const std::string& url, const Orvo::Mirra::PictureProperties&) override
    {
        return Orvo::Vela::LazyPicture(url);
    }
    const Orvo::Mirra::Font* getFont(const Orvo::Mirra::Font::CreateData&) override { return nullptr; }
    Orvo::Mirra::Font::CreateData getDefaultFontData() const override { return {}; }
    std::string m_input;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputSource source;
    source.m_input.assign(reinterpret_cast<const char*>(data), size);
    Orvo::Vela::StyleSheet sheet(source);
    Orvo::Vela::StyleParser2 parser(&sheet);
    if (!parser.processString(source.m_input))
        std::abort(); // the grammar recovers from every error and always reads to the end
    sheet.transferParsedRules(parser);
    return 0;
}
