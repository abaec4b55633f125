#pragma once
// What the X11 back-end takes from the application's bundle: its name (for WM_CLASS and the task
// list) and pictures among its resources (the window icon, the status image), read with libpng.
#include <cstdint>
#include <string>
#include <vector>

namespace orvo::platform::x11 {

// A picture as 0xAARRGGBB pixels, rows top-down, alpha not premultiplied.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    // The pixel nearest to (x, y) of a copy of `size` by `size` pixels, the picture centred in it.
    uint32_t sampleSquare(int x, int y, int size) const;
};

// The executable's file name (WM_CLASS's instance name).
std::string executableName();
// The main bundle's name (CFBundleName), else the executable's file name.
std::string applicationName();
// The main bundle's identifier, else the application's name.
std::string applicationIdentifier();
// The PNG picture of `name`'s stem among the main bundle's resources ("name", "name.png" and
// "name.icns" are name.png); empty when there is none or it cannot be read.
Picture bundlePicture(const std::string& name);
// The pictures of `name` at several sizes: bundlePicture(name), then those of "<stem>_<size>"
// for the usual icon sizes, where the bundle has them.
std::vector<Picture> bundlePictures(const std::string& name);
// The main bundle's icon (CFBundleIconFile, as a PNG picture); empty when there is none.
Picture applicationIcon();
// A PNG file; empty when it cannot be read.
Picture readPng(const std::string& path);

} // namespace orvo::platform::x11
