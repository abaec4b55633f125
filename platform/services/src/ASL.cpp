// The system log of asl.h over syslog(3).
#include <asl.h>

#include <syslog.h>

#include <atomic>
#include <cstdio>

namespace {

constexpr size_t kMessageBytes = 1024; // with the terminating zero

void writeToSyslog(int level, const char* text)
{
    syslog(level, "%s", text);
}

std::atomic<_asl_writer>& writer()
{
    static std::atomic<_asl_writer> current{&writeToSyslog};
    return current;
}

} // namespace

int asl_vlog(aslclient /*client*/, aslmsg /*msg*/, int level, const char* format, va_list ap)
{
    if (!format)
        return -1;
    if (level < ASL_LEVEL_EMERG || level > ASL_LEVEL_DEBUG)
        level = ASL_LEVEL_DEBUG;
    char text[kMessageBytes];
    if (std::vsnprintf(text, sizeof(text), format, ap) < 0)
        text[0] = '\0';
    writer().load()(level, text);
    return 0;
}

int asl_log(aslclient client, aslmsg msg, int level, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int result = asl_vlog(client, msg, level, format, ap);
    va_end(ap);
    return result;
}

_asl_writer _asl_set_writer(_asl_writer replacement)
{
    return writer().exchange(replacement ? replacement : &writeToSyslog);
}
