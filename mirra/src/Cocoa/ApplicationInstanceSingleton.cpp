// Whether another copy of the program runs: more than one running application with the main
// bundle's identifier.
#include "Mirra/Application.h"

#include <AppKit/NSRunningApplication.h>
#include <Foundation/NSBundle.h>

namespace Orvo::Mirra {

bool ApplicationInstanceSingleton::hasConflictingInstance(const std::string& name, Mode)
{
    if (name.empty())
        return false;
    void* pool = objc_autoreleasePoolPush();
    NSBundle* main = NSBundle::mainBundle();
    NSString* identifier = main ? main->bundleIdentifier() : nil;
    NSArray* running = NSRunningApplication::runningApplicationsWithBundleIdentifier(identifier);
    const bool conflicting = running && running->count() > 1;
    objc_autoreleasePoolPop(pool);
    return conflicting;
}

} // namespace Orvo::Mirra
