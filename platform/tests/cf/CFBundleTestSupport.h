#pragma once
// The fixture of the bundle tests: a temporary folder to make bundles in, in the macOS layout, and
// bundle objects made for folders below it.
#include <CoreFoundation/CFBundle.h>

#include <OrvoTesting/TemporaryFolderTest.h>

#include <filesystem>
#include <string>

#include "cf/CFTestSupport.h"

namespace cf_test {

class BundleFolderTest : public orvo_test::TemporaryFolderTest {
protected:
    // Makes <root>/<name> with Contents/MacOS and Contents/Resources and answers its path.
    std::filesystem::path makeBundleFolder(const std::string& name) const
    {
        const std::filesystem::path folder = m_root / name;
        std::filesystem::create_directories(folder / "Contents/MacOS");
        std::filesystem::create_directories(folder / "Contents/Resources");
        return folder;
    }

    // The bundle of a folder (or a file, with isDirectory false); null where there is none.
    static Owned<CFBundleRef> bundleAt(const std::filesystem::path& folder, bool isDirectory = true)
    {
        auto url = own(CFURLCreateWithFileSystemPath(nullptr, str(folder.c_str()).get(), kCFURLPOSIXPathStyle,
                                                     isDirectory));
        return own(CFBundleCreate(nullptr, url.get()));
    }
};

} // namespace cf_test
