// The simulated Kessa: its descriptors, its vendor request table and its flash file.
#include <OrvoPlatform/KessaFlash.h>
#include <OrvoPlatform/SimKessa.h>
#include <OrvoTesting/FifoAtName.h>
#include <OrvoTesting/TemporaryFolderTest.h>

#include <IOKit/usb/USB.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using orvo::platform::usb::KessaChannelSettings;
using orvo::platform::usb::KessaSettings;
using orvo::platform::usb::SetupPacket;
using orvo::platform::usb::SimKessa;
using orvo::platform::usb::SimKessaConfig;
using Bytes = std::vector<uint8_t>;
using Wire = std::array<uint8_t, 8>;

// The two bytes differ, so a swapped byte order shows up in the descriptor, where they must appear
// as E1 F0.
constexpr uint16_t kTestVendor = 0xF0E1;

// Each value comes back in some answer: the release number 0x0123 as bytes 23 01 of the device
// descriptor, the serial number as string 3, and the revision through vendor request 0xB3.
// Revision 1 refuses the Multicore Cable requests.
SimKessaConfig kessaConfig(uint8_t revision)
{
    SimKessaConfig config;
    config.vendorId = kTestVendor;
    config.releaseNumber = 0x0123;
    config.hardwareRevision = revision;
    config.serialNumber = "K42";
    return config;
}

// Flash: channel B Direct Thru on, channel C Phono, channel D Multicore Cable on.
KessaSettings sampleFlash()
{
    // Indexes 0 to 3 are channels A to D. Three channels each have a different setting changed and
    // A has none, so a mixed-up channel or field gives a visible difference.
    KessaSettings flash;
    flash[1].directThru = true;
    flash[2].inputMode = 1;
    flash[3].multicoreCable = true;
    return flash;
}

struct Reply {
    IOReturn status;
    Bytes data;
};

// Sends the setup packet given as its eight wire bytes; the data buffer has wLength bytes.
Reply send(SimKessa& kessa, const Wire& wire)
{
    SetupPacket setup;
    setup.bmRequestType = wire[0];
    setup.bRequest = wire[1];
    // Fields of two bytes arrive low byte first, so 00 01 becomes 0x0100. The shift widens to int,
    // hence the cast back.
    setup.wValue = static_cast<uint16_t>(wire[2] | wire[3] << 8);
    setup.wIndex = static_cast<uint16_t>(wire[4] | wire[5] << 8);
    setup.wLength = static_cast<uint16_t>(wire[6] | wire[7] << 8);
    // The filler makes bytes visible that the device counts as done without having written them.
    Bytes buffer(setup.wLength, 0xEE);
    // Starts above zero, so a refused request that leaves the count alone is noticed: it breaks
    // the bound below or returns filler bytes.
    uint32_t done = 99;
    const IOReturn status = kessa.handleRequest(setup, buffer.empty() ? nullptr : buffer.data(), done);
    EXPECT_LE(done, setup.wLength);
    // The smaller value is taken so that a count beyond the buffer is reported by the check above
    // and does not make the reply grow.
    buffer.resize(std::min<size_t>(done, buffer.size()));
    return {status, buffer};
}

// Builds a string descriptor: total length, type 3, then two bytes for each character, low byte
// first. "K42" gives 2 + 2 * 3 = 8, so 8, 3, 'K', 0, '4', 0, '2', 0. This works for ASCII only, as
// the high byte is always 0.
Bytes utf16(const std::string& ascii)
{
    Bytes bytes{static_cast<uint8_t>(2 + 2 * ascii.size()), 3};
    for (char c : ascii) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

TEST(UsbSimKessa, AnswersDeviceDescriptor)
{
    SimKessa kessa(kessaConfig(2));
    const Reply full = send(kessa, {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01});
    ASSERT_EQ(kIOReturnSuccess, full.status);
    // Vendor, product and release number are stored low byte first. The 1, 2, 3 near the end are
    // the numbers of the manufacturer, product and serial strings, which the next test reads.
    const Bytes expected{18, 1, 0x00, 0x02, 0, 0, 0, 64, 0xE1, 0xF0, 0x21, 0x10, 0x23, 0x01, 1, 2, 3, 1};
    EXPECT_EQ(expected, full.data);

    // With wLength 8 the answer is cut and still succeeds. Its first byte stays 18, which lets a
    // host learn the full length from a short read.
    const Reply shortRead = send(kessa, {0x80, 0x06, 0x00, 0x01, 0x00, 0x00, 0x08, 0x00});
    EXPECT_EQ(kIOReturnSuccess, shortRead.status);
    EXPECT_EQ(Bytes(expected.begin(), expected.begin() + 8), shortRead.data);

    const auto description = kessa.description();
    EXPECT_EQ(kTestVendor, description.vendorId);
    EXPECT_EQ(0x1021, description.productId);
    EXPECT_EQ(0x0123, description.releaseNumber);
}

TEST(UsbSimKessa, AnswersStringDescriptors)
{
    SimKessa kessa(kessaConfig(2));
    // In the setup bytes the third is the string number, the fourth the descriptor type, and the
    // fifth and sixth the language. String 0 lists the one language, 0x0409; the others answer to
    // that language or to 0, and 0x0407 is refused. In the cut "Kessa" the length byte remains 2 +
    // 2 * 5 = 12 although only 4 bytes are sent.
    struct Case {
        Wire setup;
        IOReturn status;
        Bytes data;
    } cases[] = {
        {{0x80, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02}, kIOReturnSuccess, {4, 3, 0x09, 0x04}},
        {{0x80, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x02}, kIOReturnSuccess, utf16("Orvo")},
        {{0x80, 0x06, 0x02, 0x03, 0x00, 0x00, 0x00, 0x02}, kIOReturnSuccess, utf16("Kessa")},
        {{0x80, 0x06, 0x03, 0x03, 0x00, 0x00, 0x00, 0x02}, kIOReturnSuccess, utf16("K42")},
        {{0x80, 0x06, 0x03, 0x03, 0x09, 0x04, 0x00, 0x02}, kIOReturnSuccess, utf16("K42")},
        {{0x80, 0x06, 0x02, 0x03, 0x00, 0x00, 0x04, 0x00}, kIOReturnSuccess, Bytes{12, 3, 'K', 0}},
        {{0x80, 0x06, 0x04, 0x03, 0x00, 0x00, 0x00, 0x02}, kIOUSBPipeStalled, {}}, // no string 4
        {{0x80, 0x06, 0x01, 0x03, 0x07, 0x04, 0x00, 0x02}, kIOUSBPipeStalled, {}}, // another language
        {{0x80, 0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}, kIOUSBPipeStalled, {}}, // configuration
        {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}, kIOUSBPipeStalled, {}}, // GET_STATUS
    };
    for (const Case& c : cases) {
        const Reply reply = send(kessa, c.setup);
        EXPECT_EQ(c.status, reply.status) << "request " << int(c.setup[2]) << "/" << int(c.setup[3]);
        EXPECT_EQ(c.data, reply.data) << "request " << int(c.setup[2]) << "/" << int(c.setup[3]);
    }
}

TEST(UsbSimKessa, VendorRequestTable)
{
    SimKessa kessa(kessaConfig(2), sampleFlash());
    // Plugging in loads both settings pages from the flash, so the rows below can expect the
    // values of sampleFlash on either page.
    kessa.pluggedIn();
    constexpr IOReturn ok = kIOReturnSuccess;
    constexpr IOReturn stall = kIOUSBPipeStalled;
    // The low byte of the index selects the channel, 3, 5, 7 and 9 for A to D, and the high byte
    // the page, 0 for live and 1 for start-up. A read needs value 0 and length 1. So request 2
    // with index bytes 07 01 reads the input mode of C on the start-up page and gives 1. The
    // refused rows mostly differ from a valid request in one field.
    struct Case {
        const char* what;
        Wire setup;
        IOReturn status;
        Bytes data;
    } cases[] = {
        {"hardware revision", {0xC0, 0xB3, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}, ok, {2}},
        {"Direct Thru A live", {0xC0, 0x01, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00}, ok, {0}},
        {"Direct Thru B live", {0xC0, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00}, ok, {1}},
        {"Direct Thru B start-up", {0xC0, 0x01, 0x00, 0x00, 0x05, 0x01, 0x01, 0x00}, ok, {1}},
        {"input mode C start-up", {0xC0, 0x02, 0x00, 0x00, 0x07, 0x01, 0x01, 0x00}, ok, {1}},
        {"input mode D live", {0xC0, 0x02, 0x00, 0x00, 0x09, 0x00, 0x01, 0x00}, ok, {0}},
        {"Multicore Cable D live", {0xC0, 0x03, 0x00, 0x00, 0x09, 0x00, 0x01, 0x00}, ok, {1}},
        {"revision written", {0x40, 0xB3, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}, stall, {}},
        {"revision at index 0", {0xC0, 0xB3, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, stall, {}},
        {"read of two bytes", {0xC0, 0x01, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00}, stall, {}},
        {"read of no byte", {0xC0, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}, stall, {}},
        {"read with a value", {0xC0, 0x01, 0x01, 0x00, 0x05, 0x00, 0x01, 0x00}, stall, {}},
        {"page 2", {0xC0, 0x01, 0x00, 0x00, 0x05, 0x02, 0x01, 0x00}, stall, {}},
        {"channel 1", {0xC0, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}, stall, {}},
        {"channel 4", {0xC0, 0x01, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00}, stall, {}},
        {"channel 11", {0xC0, 0x01, 0x00, 0x00, 0x0B, 0x00, 0x01, 0x00}, stall, {}},
        {"unknown request 4", {0xC0, 0x04, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00}, stall, {}},
        {"write of value 2", {0x40, 0x01, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00}, stall, {}},
        {"write with a data byte", {0x40, 0x01, 0x01, 0x00, 0x05, 0x00, 0x01, 0x00}, stall, {}},
        {"flash read", {0xC0, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, stall, {}},
        {"flash with a value", {0x40, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, stall, {}},
        {"flash with an index", {0x40, 0x10, 0x00, 0x00, 0x05, 0x01, 0x00, 0x00}, stall, {}},
        {"class request", {0xA0, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00}, stall, {}},
        {"to the interface", {0xC1, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00}, stall, {}},
    };
    // All rows go to the same device, so a refused write that did take effect would show up in the
    // comparisons after the loop.
    for (const Case& c : cases) {
        const Reply reply = send(kessa, c.setup);
        EXPECT_EQ(c.status, reply.status) << c.what;
        EXPECT_EQ(c.data, reply.data) << c.what;
    }
    EXPECT_EQ(sampleFlash(), kessa.settings(0)) << "refused requests change nothing";
    EXPECT_EQ(sampleFlash(), kessa.settings(1));
    EXPECT_EQ(sampleFlash(), kessa.flash());
}

TEST(UsbSimKessa, PagesAndFlash)
{
    SimKessa kessa(kessaConfig(2), sampleFlash());
    kessa.pluggedIn();

    // Live page: Direct Thru A on; start-up page: channel A Phono, Multicore Cable B on.
    EXPECT_EQ(kIOReturnSuccess, send(kessa, {0x40, 0x01, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00}).status);
    // Start-up page writes differ from live ones only in the high index byte, here 01. The two
    // pages get different edits, so that one leaking into the other is seen.
    EXPECT_EQ(kIOReturnSuccess, send(kessa, {0x40, 0x02, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00}).status);
    EXPECT_EQ(kIOReturnSuccess, send(kessa, {0x40, 0x03, 0x01, 0x00, 0x05, 0x01, 0x00, 0x00}).status);

    KessaSettings live = sampleFlash();
    live[0].directThru = true;
    KessaSettings startup = sampleFlash();
    startup[0].inputMode = 1;
    startup[1].multicoreCable = true;
    EXPECT_EQ(live, kessa.settings(0));
    EXPECT_EQ(startup, kessa.settings(1));
    // Writes to either page leave the flash alone; only the store request changes it.
    EXPECT_EQ(sampleFlash(), kessa.flash());
    // Reads the edit back by request as well, so the request path and settings() are known to look
    // at the same page.
    EXPECT_EQ(Bytes{1}, send(kessa, {0xC0, 0x02, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00}).data);

    // Unplugged without storing: the start-up edits are lost at the next plug-in.
    kessa.pluggedIn();
    EXPECT_EQ(sampleFlash(), kessa.settings(1));

    EXPECT_EQ(kIOReturnSuccess, send(kessa, {0x40, 0x02, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00}).status);
    // Switches Direct Thru B off on the live page only. It is on in the flash, so storing the
    // wrong page would lose it there.
    EXPECT_EQ(kIOReturnSuccess, send(kessa, {0x40, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}).status);
    // The store request must have value, index and length all zero; the request table test shows
    // it refused otherwise.
    EXPECT_EQ(kIOReturnSuccess, send(kessa, {0x40, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}).status);
    startup = sampleFlash();
    startup[0].inputMode = 1;
    EXPECT_EQ(startup, kessa.flash()) << "the start-up page is stored, not the live one";

    kessa.pluggedIn();
    // Direct Thru B is on again here: the live edit was dropped and both pages were loaded from
    // the stored flash.
    EXPECT_EQ(startup, kessa.settings(0));
    EXPECT_EQ(startup, kessa.settings(1));
}

TEST(UsbSimKessa, RevisionOneHasNoMulticoreCable)
{
    // The flash has Multicore Cable on for channel D, yet revision 1 stalls both reading and
    // writing it. The last check shows that the other requests still work on the start-up page.
    SimKessa kessa(kessaConfig(1), sampleFlash());
    kessa.pluggedIn();
    EXPECT_EQ(Bytes{1}, send(kessa, {0xC0, 0xB3, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}).data);
    EXPECT_EQ(kIOUSBPipeStalled, send(kessa, {0xC0, 0x03, 0x00, 0x00, 0x09, 0x00, 0x01, 0x00}).status);
    EXPECT_EQ(kIOUSBPipeStalled, send(kessa, {0x40, 0x03, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00}).status);
    EXPECT_EQ(kIOReturnSuccess, send(kessa, {0x40, 0x01, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00}).status);
}

class KessaFlashFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/kessa-flash-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
        // Only the name is set here. Each test starts without a file at this path.
        m_path = m_dir + "/flash.bin";
    }
    // Results are ignored, as either entry may be missing. The entries have to go before the
    // folder, because rmdir removes only empty ones. The remove call also takes away the empty
    // directory that one test leaves at m_path.
    void TearDown() override
    {
        std::remove(m_path.c_str());
        std::remove((m_path + ".tmp").c_str());
        rmdir(m_dir.c_str());
    }
    // Replaces what was there; no bytes give an empty file and not a missing one, a difference the
    // loader tests depend on.
    void writeFile(const Bytes& bytes)
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string m_dir;
    std::string m_path;
};

TEST_F(KessaFlashFile, RoundTrip)
{
    // Four header bytes, the last being the version, are followed by three bytes for each channel:
    // Direct Thru, input mode, Multicore Cable. So A is 0 0 0, B is 1 0 0, C is 0 1 0 and D is 0 0
    // 1, which makes 4 + 4 * 3 = 16 bytes.
    const Bytes expected{'K', 'S', 'F', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(expected, orvo::platform::usb::encodeKessaFlash(sampleFlash()));
    ASSERT_TRUE(orvo::platform::usb::saveKessaFlashFile(m_path, sampleFlash()));
    EXPECT_EQ(sampleFlash(), orvo::platform::usb::loadKessaFlashFile(m_path));

    KessaSettings changed = sampleFlash();
    changed[0].inputMode = 1;
    ASSERT_TRUE(orvo::platform::usb::saveKessaFlashFile(m_path, changed));
    EXPECT_EQ(changed, orvo::platform::usb::loadKessaFlashFile(m_path)) << "an existing file is replaced";

    // The function does not create missing folders. It reports failure and leaves that step to its
    // caller.
    EXPECT_FALSE(orvo::platform::usb::saveKessaFlashFile(m_dir + "/missing/flash.bin", changed));
}

TEST_F(KessaFlashFile, MalformedFilesLoadFactorySettings)
{
    const Bytes good = orvo::platform::usb::encodeKessaFlash(sampleFlash());
    Bytes tooLong = good;
    tooLong.push_back(0);
    Bytes badMagic = good;
    badMagic[0] = 'X';
    Bytes badVersion = good;
    badVersion[3] = 2;
    Bytes badValue = good;
    // Byte 5 is the input mode of channel A, where only 0 and 1 are valid.
    badValue[5] = 2;
    // Each case differs from the good file in one way: no bytes, 15 bytes, 17 bytes, a wrong first
    // letter, an unknown version, a value out of range. Nothing is taken from such a file, not
    // even the channels that would still decode.
    const Bytes cases[] = {{}, Bytes(good.begin(), good.end() - 1), tooLong, badMagic, badVersion, badValue};
    for (const Bytes& bytes : cases) {
        writeFile(bytes);
        std::string unreadable;
        // The loader tells two troubles apart: a file that could be read but makes no sense sets
        // this flag, while one that could not be read gives a reason in the string.
        bool malformed = false;
        EXPECT_EQ(KessaSettings{}, orvo::platform::usb::loadKessaFlashFile(m_path, &unreadable, &malformed))
            << bytes.size() << " bytes";
        EXPECT_EQ(unreadable, "");
        // An empty file holds nothing to keep aside.
        EXPECT_EQ(malformed, !bytes.empty()) << bytes.size() << " bytes";
    }
    writeFile(good);
    // Starts as true to show that a successful load clears it. The reason may be passed as null
    // when it is not wanted.
    bool malformed = true;
    EXPECT_EQ(sampleFlash(), orvo::platform::usb::loadKessaFlashFile(m_path, nullptr, &malformed));
    EXPECT_FALSE(malformed);
    std::remove(m_path.c_str());
    std::string unreadable;
    EXPECT_EQ(KessaSettings{}, orvo::platform::usb::loadKessaFlashFile(m_path, &unreadable, &malformed))
        << "missing file";
    EXPECT_EQ(unreadable, "") << "a missing file is no file to keep";
    EXPECT_FALSE(malformed);
}

// A flash file that is there but cannot be read gives the factory settings and the reason, so that
// the demo leaves it as it is.
TEST_F(KessaFlashFile, FilesThatCannotBeReadAreTold)
{
    std::string unreadable;
    {
        // Opening a FIFO for reading normally waits for a writer, so the loader has to notice what
        // kind of file it is or this test would hang.
        orvo_test::FifoAtName fifo(m_path);
        EXPECT_EQ(KessaSettings{}, orvo::platform::usb::loadKessaFlashFile(m_path, &unreadable));
        EXPECT_EQ(unreadable, "not a regular file") << "a FIFO";
    }
    // Cleared so that the second check cannot pass on the text left by the first.
    unreadable.clear();
    std::remove(m_path.c_str());
    std::filesystem::create_directory(m_path);
    EXPECT_EQ(KessaSettings{}, orvo::platform::usb::loadKessaFlashFile(m_path, &unreadable));
    EXPECT_EQ(unreadable, "not a regular file") << "a folder";
}

// The demo's flash file as the simulated interface keeps it: written when the interface stores its
// start-up settings, never through a planted link, a failure said.
class SimKessaFlashFile : public orvo_test::TemporaryFolderTest {
protected:
    // An empty flashFile means that no file is kept, as the last test shows; with a path the
    // simulated interface saves there.
    SimKessaConfig config(const std::filesystem::path& file) const
    {
        SimKessaConfig c = kessaConfig(2);
        c.flashFile = file.string();
        return c;
    }
    // Turns Direct Thru of channel A on in the start-up settings and stores them.
    static void storeDirectThruOnA(SimKessa& kessa)
    {
        // Channel byte 3 is A and page byte 1 is start-up. The edit alone would stay in the page,
        // so the store request has to follow it.
        EXPECT_EQ(send(kessa, {0x40, SimKessa::kRequestDirectThru, 1, 0, 3, 1, 0, 0}).status,
                  kIOReturnSuccess);
        EXPECT_EQ(send(kessa, {0x40, SimKessa::kRequestStoreStartup, 0, 0, 0, 0, 0, 0}).status,
                  kIOReturnSuccess);
    }
    // Runs `body` in a child process with its standard error in a pipe; its status and what it said.
    static std::pair<int, std::string> inChild(const std::function<int()>& body)
    {
        int channel[2];
        if (::pipe(channel) != 0)
            return {-1, ""};
        const pid_t child = ::fork();
        // The child leaves with _exit, so it neither runs the exit handlers of the test program
        // nor flushes output buffers copied by fork.
        if (child == 0) {
            ::close(channel[0]);
            ::dup2(channel[1], STDERR_FILENO);
            ::_exit(body());
        }
        ::close(channel[1]);
        // The parent has closed its own write end by now; otherwise the read loop would never see
        // the end of the pipe.
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<size_t>(n));
        ::close(channel[0]);
        // Waiting comes after reading to the end. The other way round, a child with more to say
        // than the pipe holds would block and never finish.
        int status = -1;
        ::waitpid(child, &status, 0);
        return {status, said};
    }
};

TEST_F(SimKessaFlashFile, StoringWritesTheFileAtOnceSoAKilledProcessKeepsIt)
{
    // Neither folder above the file exists yet, so storing has to create both.
    const std::filesystem::path file = m_root / "state" / "orvo-kessa-control-panel" / "flash";
    const auto [status, said] = inChild([&] {
        // The kill below runs no destructors, so a file found afterwards must have been written by
        // the store request itself.
        SimKessa kessa(config(file));
        storeDirectThruOnA(kessa);
        ::raise(SIGKILL);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status << said;
    EXPECT_EQ(said, "");
    // There was no file to load, so everything except the stored change has its factory value.
    KessaSettings expected;
    expected[0].directThru = true;
    EXPECT_EQ(orvo::platform::usb::loadKessaFlashFile(file.string()), expected);
    // Every folder that was created must be open to its owner only, the outer one included.
    for (const std::filesystem::path& folder : {m_root / "state", file.parent_path()}) {
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(SimKessaFlashFile, LinksPlantedBesideTheFileAreNotFollowed)
{
    const std::filesystem::path file = m_root / "flash";
    const std::filesystem::path target = m_root / "victim";
    std::ofstream(target) << "precious";
    // These are names a writer could plausibly use for a temporary file next to the flash. Opening
    // one for writing through the link would overwrite the target.
    for (const char* name : {"flash.tmp", ".flash.tmp", "flash.new"})
        std::filesystem::create_symlink(target, m_root / name);
    SimKessa kessa(config(file));
    storeDirectThruOnA(kessa);
    EXPECT_EQ(orvo_test::readText(target), "precious");
    // The save must also succeed with those names taken, not just leave the target alone.
    EXPECT_EQ(orvo::platform::usb::loadKessaFlashFile(file.string())[0].directThru, true);
}

TEST_F(SimKessaFlashFile, AFlashThatCannotBeWrittenIsSaid)
{
    // A full disk, as a file size limit makes it.
    const std::filesystem::path file = m_root / "flash";
    const auto [status, said] = inChild([&] {
        // Going over the file size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, the write fails with an error that the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Two bytes are fewer than the 16 of a flash file, so the write cannot complete.
        const rlimit limit{2, 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        SimKessa kessa(config(file));
        // The store request is expected to succeed even though the file cannot be written: the
        // simulated device has stored its settings, and the failed save is only told on standard
        // error.
        storeDirectThruOnA(kessa);
        return kessa.saveFlashFile() ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    // The expected text stops after "/.flash.", so the rest of the temporary file's name is left
    // open.
    const std::string line =
        "Demo: the interface's flash memory was not saved: cannot write " + m_root.string() + "/.flash.";
    // Searching backwards from position 0 can match only there, so this checks that the output
    // starts with the line.
    EXPECT_EQ(said.rfind(line, 0), 0u) << said;
    // The store request and the direct call each fail once. The end of the first message followed
    // by the start of the second proves that both were said.
    EXPECT_NE(said.find("File too large\n" + line), std::string::npos) << "each failed save is said\n"
                                                                       << said;
    // A failed save leaves nothing under the real name, not even the two bytes that fit.
    EXPECT_FALSE(std::filesystem::exists(file));

    // A folder that cannot be made.
    std::ofstream(m_root / "blocked") << "a file, not a folder";
    // "blocked" is a regular file, so no folder can be made beneath it. The message names that
    // path, the one in the way, and not the whole folder path.
    SimKessa blocked(config(m_root / "blocked" / "state" / "flash"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(blocked.saveFlashFile());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Demo: the interface's flash memory was not saved: cannot create the folder " +
                  (m_root / "blocked").string() + ": Not a directory\n");

    // Without a path there is nothing to save, which counts as success, so callers need not ask
    // first whether a file is configured.
    SimKessa none(kessaConfig(2));
    EXPECT_TRUE(none.saveFlashFile()) << "no file to keep";
}

} // namespace
