#pragma once
// IPCPort: a message port of the transport module. Its code is not part of this program; only the
// table of ports (IPCPort::OSImpl) is made, empty, at start-up.
namespace Orvo::Dax2 {

class IPCPort {
public:
    class OSImpl;
};

} // namespace Orvo::Dax2
