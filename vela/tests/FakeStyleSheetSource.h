#pragma once
// A style-sheet source over texts held in memory, by name, that records the names asked for.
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

    std::map<std::string, std::string> m_collSheets;
    std::vector<std::string> m_collRequests;
};

} // namespace style_test
