// Every widget holds regions: the region item pool runs for the whole test program.
#include <gtest/gtest.h>

#include <Vosk/Region.h>

namespace {

class RegionPoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Orvo::Vosk::Region::init(); }
    void TearDown() override { Orvo::Vosk::Region::deInit(); }
};

const auto* const s_pEnvironment = ::testing::AddGlobalTestEnvironment(new RegionPoolEnvironment);

} // namespace
