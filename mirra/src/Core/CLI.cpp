/*
 * Keeps the process arguments and an optional file to open, then replays them into a
 * CommandLineInfo one parameter at a time. The setters have to run before parseCommandLine, which
 * reads what they stored; the argv pointer is kept as it is, so the array must outlive the
 * parsing. Arguments count only while s_bProcessCommandLineArguments is set, and the stored file
 * is used only when no argument was passed on.
 */
#include "Mirra/CLI.h"

#include <Vosk/FileName.h>

#include <cstring>

namespace Orvo::Mirra::CLI {

int s_argc = 0;
char** s_argv = nullptr;
std::string s_strOpenFileName;
bool s_bProcessCommandLineArguments = false;

namespace {
// The process serial number the system may pass.
constexpr const char kProcessSerialNumberPrefix[] = "-psn_0_";
} // namespace

bool CommandLineInfo::parseParam(const char* param, bool isFlag, bool isLast)
{
    if (isFlag) {
        // Reset first, so an unknown flag ends the previous one's hold and a plain parameter after
        // it is taken as the file name.
        m_nLastFlag = 0;
        int flag = 0;
        if (!std::strcmp(param, "register") || !std::strcmp(param, "regserver"))
            flag = kRegister;
        else if (!std::strcmp(param, "unregister") || !std::strcmp(param, "unregserver"))
            flag = kUnregister;
        else if (!std::strcmp(param, "p"))
            flag = kPrint;
        else if (!std::strcmp(param, "pt"))
            flag = kPrintTo;
        if (flag) {
            m_nLastFlag = flag;
            // Commands accumulate here, while m_nLastFlag keeps just the latest flag.
            m_nShellCommand |= flag;
        }
    } else {
        switch (m_nLastFlag) {
        case 0:
        case kPrint:
            m_strFileName = param;
            break;
        case kPrintTo:
            // The first field still empty takes the parameter: printer, then driver, then port. A
            // fourth one is refused.
            if (m_strPrinterName.empty())
                m_strPrinterName = param;
            else if (m_strDriverName.empty())
                m_strDriverName = param;
            else if (m_strPortName.empty())
                m_strPortName = param;
            else
                return false;
            break;
        case kRegister:
        case kUnregister:
            return false;
        default:
            break;
        }
    }
    if (isLast && m_nShellCommand == kInitial)
        m_nShellCommand = m_strFileName.empty() ? kNothing : kOpenFile;
    return true;
}

void setCommandLineArguments(int argc, char** argv)
{
    s_argc = argc;
    s_argv = argv;
}

void setCommandLineFile(const Vosk::FileName& file)
{
    s_strOpenFileName = file.getFull();
}

void parseCommandLine(CommandLineInfo& info)
{
    if (s_bProcessCommandLineArguments && s_argc > 1 && s_argv) {
        bool passed = false;
        for (int i = 1; i < s_argc; ++i) {
            const char* argument = s_argv[i];
            // The size less one leaves out the terminating null, which makes this a prefix
            // comparison.
            if (!std::strncmp(argument, kProcessSerialNumberPrefix, sizeof kProcessSerialNumberPrefix - 1))
                continue;
            const bool isFlag = argument[0] == '-';
            info.parseParam(isFlag ? argument + 1 : argument, isFlag, i == s_argc - 1);
            passed = true;
        }
        if (passed)
            return;
    }
    if (!s_strOpenFileName.empty())
        info.parseParam(s_strOpenFileName.c_str(), false, true);
}

} // namespace Orvo::Mirra::CLI
