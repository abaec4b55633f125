#pragma once
// Opening the files the program reads, without waiting on anything that is not a regular file.
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace orvo::platform {

// Opens `path` for reading (close-on-exec) when it is a regular file; links are followed. The open
// never waits: a FIFO or a device at the name is not waited on (O_NONBLOCK, cleared once the file
// is known to be a regular one). -1 with errno set when it cannot be opened, and with errno EINVAL
// when it is there but is no regular file. `info`, when given, receives the file's status.
int openRegularFile(const std::string& path, struct stat* info = nullptr);

// openRegularFile as a stream for binary reading; null with errno set.
std::FILE* openRegularFileStream(const std::string& path, struct stat* info = nullptr);

// What readRegularFile found.
enum class FileRead { Read, Unreadable, TooLarge };

// Reads the regular file at `path` (opened as openRegularFile does) whole into `bytes` when it
// holds at most `maxBytes`. A larger one, by its size or by what arrives should it grow meanwhile,
// is TooLarge, and at most `maxBytes` + 1 bytes of it are read. Unreadable, with errno set, when
// it cannot be opened or read. `bytes` is empty unless the file was read.
FileRead readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes);

} // namespace orvo::platform
