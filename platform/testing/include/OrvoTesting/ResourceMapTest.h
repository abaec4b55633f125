#pragma once
// A test fixture with an application bundle in a fresh temporary folder: the test writes the files
// of the bundle's resource map, then opens the map as the current one; after the test the map is
// closed and the bundle released.
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <filesystem>
#include <string>

namespace orvo_test {

class ResourceMapTest : public TemporaryFolderTest {
protected:
    std::filesystem::path bundleFolder() const { return m_root / "Test.app"; }
    // The folder of the resource map, rsrc/<KIND>/<number>[.<name>] files below it.
    std::filesystem::path resourceMapFolder() const { return bundleFolder() / "Contents/Resources/rsrc"; }

    // Makes the bundle and opens its resource map as the current map.
    void openResourceMap()
    {
        const std::string path = bundleFolder().string();
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8*>(path.c_str()), static_cast<CFIndex>(path.size()), true);
        m_bundle = CFBundleCreate(nullptr, url);
        CFRelease(url);
        ASSERT_NE(m_bundle, nullptr);
        m_map = CFBundleOpenBundleResourceMap(m_bundle);
        ASSERT_GE(m_map, 0);
    }

    void TearDown() override
    {
        if (m_bundle) {
            CFBundleCloseBundleResourceMap(m_bundle, m_map);
            CFRelease(m_bundle);
            m_bundle = nullptr;
        }
        TemporaryFolderTest::TearDown();
    }

    CFBundleRef m_bundle = nullptr;
    CFBundleRefNum m_map = -1;
};

} // namespace orvo_test
