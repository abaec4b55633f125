#include "Vosk/Assertion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Vosk/CharSequence.h"
#include "Vosk/Message.h"

namespace Orvo::Vosk {

bool Assertion::s_bThrowException = false;
Assertion::PreAssertionHandler Assertion::s_PreAssertionHandler = nullptr;
Assertion::TerminationHandler Assertion::s_TerminationHandler = nullptr;
bool Assertion::s_bSilent = false;
std::atomic<int32_t> s_iAssertReenter{1};
FILE* s_fErr = nullptr;

namespace {

constexpr size_t kMaxTextBytes = 1024;

// The text itself when it is ASCII and shorter than 1024 bytes; null otherwise. Reads at most
// 1024 bytes of it.
const char* checked(const char* text)
{
    if (!text)
        return nullptr;
    size_t length = strnlen(text, kMaxTextBytes);
    if (length >= kMaxTextBytes)
        return nullptr;
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return nullptr;
    return text;
}

const char* printable(const char* text)
{
    return text ? text : "(null)";
}

// "Error <file>:<line>", then an empty line and the text when there is one; at most 1023 bytes.
void formatReport(char (&buffer)[kMaxTextBytes], const char* file, int line, const char* text)
{
    if (text)
        std::snprintf(buffer, sizeof(buffer), "Error %s:%d\n\n%s", printable(file), line, text);
    else
        std::snprintf(buffer, sizeof(buffer), "Error %s:%d", printable(file), line);
}

} // namespace

Assertion::exception::~exception() = default;

const char* Assertion::exception::what() const noexcept
{
    static char szWhat[1024];
    if (m_pText)
        std::snprintf(szWhat, sizeof(szWhat), "Assertion in %s:%d %s", printable(m_pFile), m_iLine, m_pText);
    else
        std::snprintf(szWhat, sizeof(szWhat), "Assertion in %s:%d", printable(m_pFile), m_iLine);
    return szWhat;
}

void Assertion::DoFail(const char* file, int line, const char* text)
{
    const char* checkedFile = checked(file);
    const char* checkedText = checked(text);
    if (s_bThrowException)
        throw exception(checkedFile, line, checkedText);

    char message[kMaxTextBytes];
    formatReport(message, checkedFile, line, checkedText);

    if (s_iAssertReenter.fetch_sub(1, std::memory_order_acq_rel) <= 0) {
        // A report is under way and will end the process; this one must not show a second box
        // nor wait for the first (it may come from inside it). Leave a trace and end at once.
        s_iAssertReenter.fetch_add(1, std::memory_order_acq_rel);
        std::fprintf(stderr, "%s\n", message);
        _exit(1);
    }

    if (s_PreAssertionHandler)
        s_PreAssertionHandler(file, line);
    Message::show(CharSequence(message), Message::kOK, Message::kButtonNone, Message::kIconInformation,
                  nullptr);
    if (s_TerminationHandler)
        s_TerminationHandler();
    fcloseall();
    std::exit(1);
}

void fcloseall()
{
    if (s_fErr) {
        std::fclose(s_fErr);
        s_fErr = nullptr;
    }
}

} // namespace Orvo::Vosk
