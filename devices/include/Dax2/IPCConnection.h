#pragma once
// IPCConnection: what the transport module offers this program: the name of the default port of the
// maker's hardware service, and the flags that mark the transport's receive threads. Made by static
// initialisation; no code of this program connects.
#include <boost/thread/tss.hpp>

#include <string>

namespace Orvo::Dax2 {

class IPCConnection {
public:
    static const std::string s_strDefaultConnectionPort; // "OrvoHWMainHandler"

    // Per-thread flags, unset (null) on every thread: one marks an IPC receive thread, one a
    // ZeroMQ receive thread.
    static boost::thread_specific_ptr<int> s_tssIsIPCReceiveThread;
    static boost::thread_specific_ptr<int> s_tssIsZMQReceiveThread;
};

} // namespace Orvo::Dax2
