#pragma once
// For death tests of assertion reports: the message box hook writes what it would show to the
// standard error stream, as "box <type>/<default>/<icon> caption=<caption>: <text>", on one line
// (newlines of the text written as "|"), and answers the default button.
#include <cstdio>
#include <string>

#include "Vosk/Message.h"

inline void writeMessagesToStderr()
{
    using Orvo::Vosk::Message;
    Message::s_showMessageFunctor = [](const Orvo::Vosk::CharSequence& text, Message::eType type,
                                       Message::eButton defaultButton, Message::eIcon icon,
                                       const char* caption) {
        std::string line = text.str();
        for (char& c : line)
            if (c == '\n')
                c = '|';
        std::fprintf(stderr, "box %d/%d/%d caption=%s: %s\n", type, defaultButton, icon,
                     caption ? caption : "(none)", line.c_str());
        return defaultButton;
    };
}
