// libFuzzer harness of the container reader (see ContainerFuzzTarget.h for the input).
// Build with clang and -DORVO_FUZZ=ON, then run:
//   orvo_container_fuzz -dict=vosk/fuzz/container.dict -max_len=4096 <corpus folder>
#include "ContainerFuzzTarget.h"

#include <string>

#include <boost/filesystem.hpp>

namespace {

struct Folder {
    std::string posix;
    std::string colon;

    Folder()
    {
        const boost::filesystem::path path =
            boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("orvo-fuzz-%%%%-%%%%");
        boost::filesystem::create_directories(path);
        posix = path.string() + "/";
        colon = Orvo::Vosk::FileName(boost::filesystem::path(posix)).getFull();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Folder folder;
    ContainerFuzz::runOne(data, size, folder.posix, folder.colon);
    return 0;
}
