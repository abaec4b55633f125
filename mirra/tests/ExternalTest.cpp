// Opening web pages and documents: what reaches Launch Services (recorded by the headless display).
#include <Mirra/External.h>
#include <OrvoPlatform/HeadlessDisplay.h>
#include <Vosk/FileName.h>

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

namespace {

using Orvo::Mirra::External;
using orvo::platform::headless::HeadlessDisplay;

class ExternalTest : public testing::Test {
protected:
    void SetUp() override { display().reset(); }
    void TearDown() override { display().reset(); }
    static HeadlessDisplay& display() { return HeadlessDisplay::current(); }
};

TEST_F(ExternalTest, URLsOpenWhenTheyAreURLsWithAScheme)
{
    EXPECT_FALSE(External::openURL(nullptr));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(External::openURL("www.example.invalid/knowledge/")) << "no scheme";
    EXPECT_FALSE(External::openURL("http://example.invalid/a b")) << "no URL";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Open: www.example.invalid/knowledge/ could not be opened: it is no URL\n"
              "Open: http://example.invalid/a b could not be opened: it is no URL\n");
    EXPECT_TRUE(display().openedURLs().empty());

    EXPECT_TRUE(External::openURL("http://example.invalid/pelluminfo"));
    EXPECT_EQ(std::vector<std::string>{"http://example.invalid/pelluminfo"}, display().openedURLs());
    display().setURLOpensFail(true);
    EXPECT_FALSE(External::openURL("http://example.invalid/pelluminfo")) << "the failure is reported";
}

TEST_F(ExternalTest, ADocumentGoesAsOneFileURLWhateverItsName)
{
    EXPECT_FALSE(External::openDoc(Orvo::Vosk::FileName()));
    const Orvo::Vosk::FileName manual(boost::filesystem::path("/tmp/-x \"Kessa\" it's.pdf"));
    ASSERT_TRUE(External::openDoc(manual));
    ASSERT_EQ(1u, display().openedURLs().size());
    const std::string& url = display().openedURLs()[0];
    EXPECT_EQ("file:///tmp/-x%20%22Kessa%22%20it%27s.pdf", url);
}

} // namespace
