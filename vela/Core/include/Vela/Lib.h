#pragma once
// Lib: starts and stops the widget library and holds its switches. init creates the library's one
// resource manager (which owns the style-sheet manager); a second init without deInit is an
// assertion failure. Set the switches before the first resource request or canvas. Main thread
// only.
namespace Orvo::Vela {

class ManagerContainer;

class Lib {
public:
    static bool init();
    static void deInit();
    // Search a "skin" folder outside the bundle for resources; read at the first resource request.
    static void setSearchSkinDirectory(bool search) { s_searchSkinDirectory = search; }

    // The library's resource manager; null while the library is stopped.
    static ManagerContainer* getManagerContainer() { return s_managerContainer; }

    static ManagerContainer* s_managerContainer;
    static bool s_initialized;
    static bool s_searchSkinDirectory;
    // Canvas buffers use the pictures' legacy compositing.
    static bool s_useLegacyAlphaCompositing;
    // The default font is hinted.
    static bool s_useFontHinting;
};

} // namespace Orvo::Vela
