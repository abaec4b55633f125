#pragma once
// Screenshots of an X server for tests: a window, or the whole screen, as a PNG file.
#include <string>

struct _XDisplay;

namespace orvo_test {

// Writes what `window` shows (0: the whole root window) as an 8-bit RGB PNG at `path`. Answers
// false, with nothing written, when the window cannot be read or the file cannot be written.
bool writeScreenshot(_XDisplay* display, unsigned long window, const std::string& path);

// The folder below the build folder where tests keep their screenshots (made when missing).
std::string screenshotFolder();

} // namespace orvo_test
