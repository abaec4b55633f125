// The test executable started by hand outside its bundle with an XML report: the cases that need
// the bundle run from its copy, and the one report file holds the results of every process.
#include <OrvoTesting/ChildProgram.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

class TestReport : public orvo_test::TemporaryFolderTest {};

TEST_F(TestReport, OneFileHoldsTheSuitesOfEveryProcess)
{
    const fs::path self = fs::canonical("/proc/self/exe");
    ASSERT_EQ(self.string().find("/Contents/MacOS/"), std::string::npos)
        << "runs the executable outside its bundle, as a developer does";
    const struct {
        const char* filter;
        std::set<std::string> suites;
    } cases[] = {
        // This process's cases first, then the bundled suite from the copy.
        {"CompiledResourcesTest.*:BundleLayoutTest.*", {"CompiledResourcesTest", "BundleLayoutTest"}},
        // Only the copy's: a report left at the name by an earlier run is replaced.
        {"BundleLayoutTest.*", {"BundleLayoutTest"}},
    };
    const fs::path report = m_root / "report.xml";
    orvo_test::writeText(report, "<testsuites tests=\"9\"><testsuite name=\"Stale\"/></testsuites>\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        orvo_test::ChildProgram run(
            self.string(),
            {std::string("--gtest_filter=") + c.filter, "--gtest_output=xml:" + report.string()}, {},
            (m_root / "log").string());
        EXPECT_TRUE(orvo_test::ChildProgram::exitedWith(run.wait(std::chrono::seconds(120)), 0)) << run.log();
        const std::string xml = orvo_test::readText(report);

        std::set<std::string> suites;
        static const std::regex suite("<testsuite name=\"([^\"]*)\"");
        for (std::sregex_iterator it(xml.begin(), xml.end(), suite), end; it != end; ++it)
            suites.insert((*it)[1]);
        EXPECT_EQ(suites, c.suites) << xml;

        static const std::regex total("<testsuites tests=\"([0-9]+)\" failures=\"0\"");
        std::smatch header;
        ASSERT_TRUE(std::regex_search(xml, header, total)) << xml;
        size_t listed = 0;
        for (size_t at = xml.find("<testcase "); at != std::string::npos; at = xml.find("<testcase ", at + 1))
            ++listed;
        EXPECT_EQ(std::stoul(header[1]), listed) << "the total counts every process's cases";
    }
}

} // namespace
