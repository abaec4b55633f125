// The transport module's static objects, made in this order: the default port name, the table of
// ports with its mutex, the receive-thread flags.
#include <Dax2/IPCConnection.h>

#include "macOS/IPCPortOSImpl.h"

namespace Orvo::Dax2 {

const std::string IPCConnection::s_strDefaultConnectionPort = "OrvoHWMainHandler";

std::map<CFTypeRef, IPCPort::OSImpl*> IPCPort::OSImpl::s_mapPort2Impl;
std::mutex IPCPort::OSImpl::s_mutMap;

boost::thread_specific_ptr<int> IPCConnection::s_tssIsIPCReceiveThread;
boost::thread_specific_ptr<int> IPCConnection::s_tssIsZMQReceiveThread;

} // namespace Orvo::Dax2
