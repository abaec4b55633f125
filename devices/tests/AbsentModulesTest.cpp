// The static objects of the display, MIDI and transport modules.
#include <Dax2/Display.h>
#include <Dax2/IPCConnection.h>
#include <Dax2/MIDICI.h>

#include "macOS/IPCPortOSImpl.h"

#include <Mirra/Font.h>

#include <Vosk/MemoryStream.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <thread>

namespace {

using Orvo::Dax2::IPCConnection;
using Orvo::Dax2::IPCPort;

TEST(AbsentModules, DisplayCropperAppendsAFullStopToWhatFits)
{
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(ORVO_DEFAULT_FONT, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Orvo::Vosk::MemoryStream stream;
    stream.getMemoryStorage().init(Orvo::Vosk::IStorage::eAccessRead, bytes.data(), bytes.size());
    Orvo::Mirra::Font::CreateData data;
    data.name = "AbsentModules-display";
    data.size = 12;
    data.engine = Orvo::Mirra::getSystemFontEngine().handle();
    const Orvo::Mirra::Font font(stream, data);
    ASSERT_GT(font.getStringWidth("Channel A", -1), 0);

    const Orvo::Mirra::StringCropper& cropper = Orvo::Dax2::Display::sStringCropper;
    const int full = font.getStringWidth("Channel A", -1);
    EXPECT_EQ(cropper.cropString("Channel A", font, full), "Channel A");
    const int width = font.getStringWidth("Chan.", -1);
    EXPECT_EQ(cropper.cropString("Channel A", font, width), "Chan.");
    EXPECT_EQ(cropper.cropString("Channel A", font, width - 1), "Cha.");
}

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
