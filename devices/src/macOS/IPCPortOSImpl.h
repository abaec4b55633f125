#pragma once
// The system side of a message port: the table that finds a port's implementation from the Core
// Foundation message port a message arrived on.
#include <Dax2/IPCPort.h>

#include <CoreFoundation/CFBase.h>

#include <map>
#include <mutex>

namespace Orvo::Dax2 {

class IPCPort::OSImpl {
public:
    // Keyed by the CFMessagePortRef, held as its CFTypeRef. Every access holds s_mutMap.
    static std::map<CFTypeRef, OSImpl*> s_mapPort2Impl;
    static std::mutex s_mutMap;
};

} // namespace Orvo::Dax2
