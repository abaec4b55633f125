#pragma once
// The shipped skin from the test bundle's Resources/skin as the widget library reads it: a style
// sheet source that opens DefaultStyles.txt there and records the pictures asked for.
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "FakeStyleSheetSource.h"

namespace {

const std::string kSkin = std::string(CONTROLPANEL_TEST_BUNDLE) + "/Contents/Resources/skin/";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sheets from the bundle's skin; it records the pictures asked for, by file name and frame count.
class SkinSource : public style_test::FakeStyleSheetSource {
public:
    std::unique_ptr<Orvo::Vosk::Stream> openStyleSheet(const std::string& name) override
    {
        std::ifstream probe(kSkin + "stylesheets/" + name);
        if (!probe)
            return nullptr;
        return std::make_unique<style_test::OwnedMemoryStream>(readFile(kSkin + "stylesheets/" + name));
    }
    Orvo::Vela::LazyPicture getImage(const std::string& url, const Orvo::Mirra::PictureProperties& p) override
    {
        m_collPictures[url].insert(p.m_uNumAnimations);
        return FakeStyleSheetSource::getImage(url, p);
    }

    std::map<std::string, std::set<uint32_t>> m_collPictures; // url -> frame counts asked for
};

} // namespace
