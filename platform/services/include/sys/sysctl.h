#pragma once
// sysctlbyname as BSD offers it, for the names the libraries read. Linux has no such call (and
// glibc, since 2.32, no <sys/sysctl.h>: this header takes its place): the values come from
// /proc/cpuinfo and, for the frequency, /sys/devices/system/cpu/cpu0/cpufreq.
//
//   "hw.logicalcpu"            int32  processors online
//   "hw.physicalcpu"           int32  cores (distinct physical id and core id pairs; the processor
//                                     count where /proc/cpuinfo tells no cores apart)
//   "machdep.cpu.core_count"   int32  cores per package ("cpu cores"; x86 only)
//   "machdep.cpu.brand_string" text   the processor's brand text with its NUL ("model name")
//   "hw.cpufrequency_max"      int64  highest frequency in Hz (cpufreq's maximum, else the
//                                     highest "cpu MHz" of /proc/cpuinfo)
//
// Reads only: with `oldp` NULL, *oldlenp receives the size of the value; otherwise the value is
// copied when *oldlenp is large enough, and *oldlenp receives its size. Returns 0, or -1 with
// errno: ENOENT for an unknown name or a fact this machine does not report, ENOMEM for a buffer
// that is too small (nothing copied), EPERM when `newp` is not NULL, EINVAL for a NULL name or
// length. Thread-safe.
#include <cstddef>

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);
