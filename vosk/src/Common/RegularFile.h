#pragma once
// Opening the files the library reads without waiting on anything that is not a regular file.
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace Orvo::Vosk {

// Opens `path` for binary reading (close-on-exec) when it is a regular file; links are followed.
// The open never waits: a FIFO or a device at the name is opened without blocking and refused
// (errno EINVAL), and a regular file gets its blocking reads back. Null with errno set when it
// cannot be opened. `info`, when given, receives the file's status.
std::FILE* openRegularFileStream(const std::string& path, struct stat* info = nullptr);

} // namespace Orvo::Vosk
