#pragma once
// Whether the calling thread is the process's main thread (the one that ran main, whose thread id
// is the process id). Asked on every pass of a run loop, so each thread asks the kernel once.
namespace orvo::platform {

bool isMainThread();

} // namespace orvo::platform
