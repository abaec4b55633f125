// The static objects of the MIDI and transport modules.
#include <Dax2/IPCConnection.h>
#include <Dax2/MIDICI.h>

#include "macOS/IPCPortOSImpl.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Orvo::Dax2::IPCConnection;
using Orvo::Dax2::IPCPort;

TEST(AbsentModules, MIDIProtocolTestDataIsALeadingZeroAndTheBytesUpTo0x2F)
{
    const std::vector<uint8_t>& data = Orvo::Dax2::MIDI::CI::sNewProtocolTestData;
    ASSERT_EQ(49u, data.size());
    EXPECT_EQ(0x00, data[0]);
    for (size_t i = 1; i < data.size(); ++i)
        EXPECT_EQ(i - 1, data[i]) << i;
}

TEST(AbsentModules, TransportStartsWithItsPortNameAndNothingElse)
{
    EXPECT_EQ("OrvoHWMainHandler", IPCConnection::s_strDefaultConnectionPort);
    {
        std::lock_guard<std::mutex> lock(IPCPort::OSImpl::s_mutMap);
        EXPECT_TRUE(IPCPort::OSImpl::s_mapPort2Impl.empty());
    }
    auto unset = [] {
        return IPCConnection::s_tssIsIPCReceiveThread.get() == nullptr &&
               IPCConnection::s_tssIsZMQReceiveThread.get() == nullptr;
    };
    EXPECT_TRUE(unset());
    bool unsetElsewhere = false;
    std::thread([&] { unsetElsewhere = unset(); }).join();
    EXPECT_TRUE(unsetElsewhere);
}

} // namespace
