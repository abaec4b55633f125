#include "Vosk/Application.h"

#include <cstring>

namespace Orvo::Vosk {

char Application::s_pAppName[256] = "Orvo";
FileTypeMacMagic Application::s_appSignature = 0x3F3F3F3F;

void Application::setName(const char* name)
{
    size_t length = name ? strnlen(name, sizeof(s_pAppName) - 1) : 0;
    std::memcpy(s_pAppName, name ? name : "", length);
    s_pAppName[length] = '\0';
}

} // namespace Orvo::Vosk
