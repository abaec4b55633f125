#pragma once
// Opening the files the library reads without waiting on anything that is not a regular file.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Orvo::Vosk {

// Opens `path` for binary reading (close-on-exec) when it is a regular file; links are followed.
// The open never waits: a FIFO or a device at the name is opened without blocking and refused
// (errno EINVAL), and a regular file gets its blocking reads back. Null with errno set when it
// cannot be opened. `info`, when given, receives the file's status.
std::FILE* openRegularFileStream(const std::string& path, struct stat* info = nullptr);

// What readRegularFile found.
enum class FileRead { Read, Unreadable, TooLarge };

// Reads the regular file at `path` (opened as above) whole into `bytes` when it holds at most
// `maxBytes`. A larger one, by its size or by what arrives should it grow meanwhile, is TooLarge,
// and at most `maxBytes` + 1 bytes of it are read. Unreadable (errno set) when it cannot be opened
// or read; `bytes` is then empty.
FileRead readRegularFile(const std::string& path, size_t maxBytes, std::vector<unsigned char>& bytes);

} // namespace Orvo::Vosk
