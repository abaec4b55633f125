#include <Mirra/HiDPIUrl.h>

#include <boost/filesystem/path.hpp>

namespace Orvo::Mirra {

std::string resolveHiDPIUrl(const std::string& path, float scale)
{
    if (scale == 1.0f)
        return path;
    const boost::filesystem::path name(path);
    return (name.parent_path() / (name.stem().string() + "@2x" + name.extension().string())).string();
}

} // namespace Orvo::Mirra
