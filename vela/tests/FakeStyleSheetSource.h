#pragma once
// A style-sheet source over texts held in memory, by name, that records the names asked for.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Vosk/MemoryStream.h>

#include "Vela/StyleSheetSource.h"

namespace style_test {

// A memory stream over bytes of its own.
class OwnedMemoryStream : public Orvo::Vosk::MemoryStream {
public:
    explicit OwnedMemoryStream(std::string bytes) : m_bytes(std::move(bytes))
    {
        getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, m_bytes.data(), m_bytes.size());
    }

private:
    std::string m_bytes;
};

class FakeStyleSheetSource : public Orvo::Vela::StyleSheetSource {
public:
    std::unique_ptr<Orvo::Vosk::Stream> openStyleSheet(const std::string& name) override
    {
        m_collRequests.push_back(name);
        auto found = m_collSheets.find(name);
        if (found == m_collSheets.end())
            return nullptr;
        return std::make_unique<OwnedMemoryStream>(found->second);
    }

    // "url frames=N fixed=T,B,L,R resize=F" describes what the picture was asked with.
    Orvo::Vela::LazyPicture getImage(const std::string& url, const Orvo::Mirra::PictureProperties& p) override
    {
        return Orvo::Vela::LazyPicture(
            url + " frames=" + std::to_string(p.m_uNumAnimations) +
            " fixed=" + std::to_string(p.m_iFixedTop) + "," + std::to_string(p.m_iFixedBottom) + "," +
            std::to_string(p.m_iFixedLeft) + "," + std::to_string(p.m_iFixedRight) +
            " resize=" + std::to_string(p.m_uFlags));
    }
    // The font pointer stands for the request it was made from (see fontRequest).
    const Orvo::Mirra::Font* getFont(const Orvo::Mirra::Font::CreateData& data) override
    {
        m_collFonts.push_back(data);
        return reinterpret_cast<const Orvo::Mirra::Font*>(&m_collFonts.back());
    }
    // The library's default: resource font 1 at 12 pixels, hinting off.
    Orvo::Mirra::Font::CreateData getDefaultFontData() const override
    {
        Orvo::Mirra::Font::CreateData data;
        data.resourceNumber = 1;
        data.size = 12;
        return data;
    }

    static const Orvo::Mirra::Font::CreateData& fontRequest(const Orvo::Mirra::Font* font)
    {
        return *reinterpret_cast<const Orvo::Mirra::Font::CreateData*>(font);
    }

    std::map<std::string, std::string> m_collSheets;
    std::vector<std::string> m_collRequests;
    std::deque<Orvo::Mirra::Font::CreateData> m_collFonts;
};

} // namespace style_test
