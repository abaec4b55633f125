#pragma once
// resolveHiDPIUrl: the file name of a picture's variant for a backing scale factor. At scale 1 the
// path as given; at any other scale (also one that is not a number) the name gains "@2x" before
// its extension: parent folder / stem + "@2x" + extension, split and joined by the rules of
// boost.filesystem's path (the extension runs from the file name's last dot; "a.tar.gz" gives
// "a.tar@2x.gz", a name without a dot just gets "@2x").
#include <string>

namespace Orvo::Mirra {

std::string resolveHiDPIUrl(const std::string& path, float scale);

} // namespace Orvo::Mirra
