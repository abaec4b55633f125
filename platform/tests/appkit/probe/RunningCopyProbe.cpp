// A starting copy of a program as the running applications' tests need a fresh process for one:
// it takes the single-instance step for the identifier given and prints on standard output what
// it found, "others <pid>..." or, when it runs alone, "folder <the lock folder>" (empty when there
// is none); then it counts its own copies, as a running program may. With "hold" it then runs until
// it is ended.
#include <OrvoPlatform/RunningApplications.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    using namespace orvo::platform::appkit;
    const std::vector<RunningCopy> others = registerUnlessAnotherRuns(argv[1]);
    if (others.empty()) {
        runningProcessesWithBundleIdentifier(argv[1], argv[1]);
        std::printf("folder %s\n", runningApplicationsFolder().c_str());
    } else {
        std::printf("others");
        for (const RunningCopy& copy : others)
            std::printf(" %d", static_cast<int>(copy.pid));
        std::printf("\n");
    }
    std::fflush(stdout);
    if (argc > 2 && std::strcmp(argv[2], "hold") == 0)
        for (;;)
            pause();
    return 0;
}
