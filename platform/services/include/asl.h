#pragma once
// The system log, written to syslog(3).
//
// asl_log and asl_vlog format a printf-style message (at most 1023 bytes; a longer one is cut) and
// hand it to syslog at the priority of the same number (ASL_LEVEL_ERR is LOG_ERR, and so on), with
// the process's syslog identity and facility (openlog's, or syslog's defaults). The formatted text is
// passed as a plain argument, so a '%' in it means nothing to syslog. Any thread.
#include <cstdarg>

// Levels, most severe first, with the numbers of syslog's priorities.
#define ASL_LEVEL_EMERG 0
#define ASL_LEVEL_ALERT 1
#define ASL_LEVEL_CRIT 2
#define ASL_LEVEL_ERR 3
#define ASL_LEVEL_WARNING 4
#define ASL_LEVEL_NOTICE 5
#define ASL_LEVEL_INFO 6
#define ASL_LEVEL_DEBUG 7

// A client connection and a message record. There is one log here: callers pass null for both,
// and any value given is ignored.
using aslclient = struct __aslclient*;
using aslmsg = struct __aslmsg*;

// Writes one message at `level` (a level outside 0 to 7 counts as ASL_LEVEL_DEBUG). Returns 0, or
// -1 for a null format (nothing is written then).
int asl_log(aslclient client, aslmsg msg, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int asl_vlog(aslclient client, aslmsg msg, int level, const char* format, va_list ap)
    __attribute__((format(printf, 4, 0)));

// For tests: replaces syslog as the place the formatted messages go (null: syslog again), and
// answers the writer installed before. The writer is called on the logging thread with the level
// and the text.
using _asl_writer = void (*)(int level, const char* text);
_asl_writer _asl_set_writer(_asl_writer writer);
