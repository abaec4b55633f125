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

} // namespace orvo::platform
