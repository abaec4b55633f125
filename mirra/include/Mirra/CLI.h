#pragma once
// CLI: the process arguments and a file handed over by the system, fed to a parse target that the
// program derives from CommandLineInfo. The arguments reach the target only while
// s_bProcessCommandLineArguments is set (nothing in this program sets it); otherwise only the
// stored file does. Main thread.
#include <string>

namespace Orvo::Vosk {
class FileName;
} // namespace Orvo::Vosk

namespace Orvo::Mirra::CLI {

class CommandLineInfo {
public:
    // What the command line asks for; flags are OR-ed in.
    enum eShellCommand : int {
        kNothing = 0,
        kRegister = 1,
        kUnregister = 2,
        kInitial = 4,
        kOpenFile = 8,
        kPrint = 16,
        kPrintTo = 32,
    };

    CommandLineInfo() = default;
    // Not virtual: a target is not deleted through this class.
    ~CommandLineInfo() = default;

    // One argument: `param` without its leading '-' when `isFlag`; `isLast` for the final one.
    // False for a surplus print-to parameter or a parameter after (un)register.
    virtual bool parseParam(const char* param, bool isFlag, bool isLast);

    int m_nShellCommand = kInitial;
    int m_nLastFlag = 0;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;
};

// Keeps the arguments (not copied: the caller keeps them alive).
void setCommandLineArguments(int argc, char** argv);
// Keeps the file's path text as the file to open.
void setCommandLineFile(const Vosk::FileName& file);
void parseCommandLine(CommandLineInfo& info);

extern int s_argc;
extern char** s_argv;
extern std::string s_strOpenFileName;
extern bool s_bProcessCommandLineArguments;

} // namespace Orvo::Mirra::CLI
