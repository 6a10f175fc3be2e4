// Device search, string descriptors and transfers over the device nodes.
#include "usbrig.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <cstdio>
#include <vector>

using usbsim::Bytes;
using usbsim::Scanner;

namespace {

// Counts entries in /proc/self/fd whose names do not start with a dot, which skips "." and "..".
// The descriptor that opendir holds for the listing is counted too, but it is there on every call,
// so the tests only ever compare the difference between two counts.
int openFdCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* e = readdir(dir))
        count += e->d_name[0] != '.';
    closedir(dir);
    return count;
}

// Packs each of the first count records into one key, with the vendor in the high half and the
// product in the low half, so 0xF3A1 and 0x0580 become 0xF3A10580. A multiset keeps two equal
// devices on different buses as two entries.
std::multiset<uint32_t> foundIds(const std::vector<VEMO_USB_DEV>& devs, int count)
{
    std::multiset<uint32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.insert(static_cast<uint32_t>(devs[i].dev_des.idVendor) << 16 | devs[i].dev_des.idProduct);
    return ids;
}

// Closes the descriptors the search left open in the first count records, so the next case starts
// from the same descriptor count.
void closeFound(const std::vector<VEMO_USB_DEV>& devs, int count)
{
    for (int i = 0; i < count; ++i)
        close(devs[i].fd);
}

} // namespace

TEST(UsbShim, IsPreloaded)
{
    const char* preload = getenv("LD_PRELOAD");
    ASSERT_NE(preload, nullptr);
    EXPECT_NE(std::string(preload).find("usbsim_preload"), std::string::npos);
}

// Four nodes differ only in bus, product or vendor. The usb3 folder, the x10 node and the devices
// file each hold a descriptor that would match, so reading any of them would raise the counts
// below.
TEST(UsbDeviceSearch, MatchesVendorAndProductOverSeveralBusesSkippingOtherEntries)
{
    UsbRig rig;
    rig.plainNode("001", "002", Scanner::descriptor(0xF3A1, 0x0580, 0, 0, 0));
    rig.plainNode("001", "003", Scanner::descriptor(0xF3A1, 0x0581, 0, 0, 0));
    rig.plainNode("002", "007", Scanner::descriptor(0xF3A1, 0x0580, 0, 0, 0));
    rig.plainNode("002", "008", Scanner::descriptor(0x04B8, 0x0580, 0, 0, 0));
    // Only entries that begin with a digit count.
    rig.plainNode("usb3", "001", Scanner::descriptor(0xF3A1, 0x0580, 0, 0, 0));
    rig.plainNode("001", "x10", Scanner::descriptor(0xF3A1, 0x0580, 0, 0, 0));
    testkit::writeFile(rig.devRoot() + "/devices", "not a bus");

    struct Case {
        uint16_t vid;
        uint16_t pid;
        // When comparePid is false the pid passed is 0 and the expected set still holds
        // 0xF3A10581, so the product id is not checked at all.
        bool comparePid;
        std::multiset<uint32_t> want;
    };
    const Case cases[] = {
        {0xF3A1, 0x0580, true, {0xF3A10580, 0xF3A10580}},
        {0xF3A1, 0x0000, false, {0xF3A10580, 0xF3A10581, 0xF3A10580}},
        {0x04B8, 0x0580, true, {0x04B80580}},
        {0x1234, 0x0580, false, {}},
    };
    for (const Case& c : cases) {
        // Taken per case, so a descriptor leaked by one case shows up in that case only.
        const int before = openFdCount();
        std::vector<VEMO_USB_DEV> devs(kMaxUsbDevices);
        const int count = vemo_find_device(c.vid, c.pid, devs.data(), c.comparePid);
        // A failing case is labelled with its ids in hexadecimal.
        EXPECT_EQ(count, static_cast<int>(c.want.size())) << std::hex << c.vid << ":" << c.pid;
        EXPECT_EQ(foundIds(devs, count), c.want);
        // Kept devices stay open, every other node is closed again.
        EXPECT_EQ(openFdCount(), before + count);
        // Every kept record must carry a descriptor above 0.
        for (int i = 0; i < count; ++i)
            EXPECT_GT(devs[i].fd, 0);
        closeFound(devs, count);
    }
}

// With no nodes under either root the search returns -1, and a null result array also gives -1.
// Once a node exists only under the second root, the search still finds it there.
TEST(UsbDeviceSearch, FallsBackToSecondRootAndFailsWithoutAny)
{
    UsbRig rig;
    std::vector<VEMO_USB_DEV> devs(kMaxUsbDevices);
    EXPECT_EQ(vemo_find_device(0xF3A1, 0x0580, devs.data(), true), -1);
    EXPECT_EQ(vemo_find_device(0xF3A1, 0x0580, nullptr, true), -1);

    // underDev false puts the node under procRoot_, which UsbRig installs as usbpath[1].
    rig.plug(UsbRig::scanner(), "003", "004", /*underDev=*/false);
    const int count = vemo_find_device(0xF3A1, 0x0580, devs.data(), true);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(devs[0].dev_des.idProduct, 0x0580);
    closeFound(devs, count);
}

TEST(UsbDeviceSearch, StopsAtTheDeviceLimit)
{
    UsbRig rig;
    // Creates six more matching nodes than the limit, odd numbers on bus 001 and even ones on bus
    // 002, each named with three zero-padded digits, so 7 becomes "007".
    for (int i = 1; i <= kMaxUsbDevices + 6; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%03d", i);
        rig.plainNode(i % 2 ? "001" : "002", name, Scanner::descriptor(0xF3A1, 0x0580, 0, 0, 0));
    }
    const int before = openFdCount();
    std::vector<VEMO_USB_DEV> devs(kMaxUsbDevices + 1);
    // The slot just past the limit is filled with 0x5A, so any byte the search writes there would
    // differ.
    std::memset(&devs[kMaxUsbDevices], 0x5A, sizeof devs[0]);
    const int count = vemo_find_device(0xF3A1, 0x0580, devs.data(), true);
    EXPECT_EQ(count, kMaxUsbDevices);
    // Nodes beyond the limit must not stay open: there is exactly one new descriptor per returned
    // record.
    EXPECT_EQ(openFdCount(), before + kMaxUsbDevices);
    // Nothing is written past the caller's 64 slots.
    const auto* past = reinterpret_cast<const uint8_t*>(&devs[kMaxUsbDevices]);
    for (size_t i = 0; i < sizeof devs[0]; ++i)
        ASSERT_EQ(past[i], 0x5A);
    closeFound(devs, count);
}

TEST(UsbDeviceSearch, ShortDescriptorDoesNotInheritOldSlotBytes)
{
    UsbRig rig;
    // Ten bytes: the vendor id arrives, the product id does not.
    Bytes shortDesc = Scanner::descriptor(0xF3A1, 0xABAB, 0, 0, 0);
    shortDesc.resize(10);
    rig.plainNode("001", "002", shortDesc);
    std::vector<VEMO_USB_DEV> devs(kMaxUsbDevices);
    // Every slot starts as 0xAB bytes, so a record that kept old bytes past the ten read would
    // show product 0xABAB and match the first search.
    std::memset(devs.data(), 0xAB, devs.size() * sizeof devs[0]);
    // The first search asks for that product with comparePid true and must find nothing.
    EXPECT_EQ(vemo_find_device(0xF3A1, 0xABAB, devs.data(), true), 0);

    // A vendor-only search finds the node. Its product and serial-number index must read 0 in
    // place of the bytes the short file did not supply.
    const int count = vemo_find_device(0xF3A1, 0, devs.data(), false);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(devs[0].dev_des.idProduct, 0);
    EXPECT_EQ(devs[0].dev_des.iSerialNumber, 0);
    closeFound(devs, count);
}

TEST(UsbStrings, DeviceRecordCarriesBoundedAsciiStrings)
{
    UsbRig rig;
    usbsim::DeviceInfo info = UsbRig::scanner();
    // The product becomes "T580 " plus two non-ASCII characters, and each of them comes back as
    // one '?'.
    info.product = u"T580 \u626b\u63cf";
    const int device = rig.plug(info);
    // This descriptor is opened before the search and kept, so the string reads below still have
    // an open node after closeFound closes the search's own descriptors.
    Fd fd(rig.open(0));
    ASSERT_GE(fd.get(), 0);
    std::vector<VEMO_USB_DEV> devs(kMaxUsbDevices);
    const int count = vemo_find_device(0xF3A1, 0x0580, devs.data(), true);
    ASSERT_EQ(count, 1);
    // The three names must come back as read through the search's descriptor, using the string
    // indexes in its device record.
    const USBFindDevRes res = converToDevRes(devs[0].fd, devs[0].dev_des);
    EXPECT_EQ(res.fd, devs[0].fd);
    EXPECT_EQ(res.vid, 0xF3A1);
    EXPECT_EQ(res.pid, 0x0580);
    EXPECT_STREQ(res.Manufacturer, "Vemo");
    EXPECT_STREQ(res.Product, "T580 ??");
    EXPECT_STREQ(res.SerialNumber, "SN0001");
    closeFound(devs, count);

    char buf[8];
    // Filled with 'x' so that a missing terminator would show in the comparisons.
    std::memset(buf, 'x', sizeof buf);
    rig.sim().clearTransfers(device);
    // A size of 4 leaves room for three characters and the terminator, so "Vemo" is cut to "Vem"
    // and the call returns 3, the number of characters copied.
    EXPECT_EQ(vemo_get_string_simple(fd.get(), 1, buf, 4), 3);
    // The language list first, then the string in the listed language.
    EXPECT_EQ(describe(rig.sim().transfers(device)),
              (std::vector<std::string>{"ctl 0300 0000 255 t1000", "ctl 0301 0409 255 t1000"}));
    EXPECT_STREQ(buf, "Vem");
    // A size of 1 holds only the terminator: 0 characters and an empty string.
    EXPECT_EQ(vemo_get_string_simple(fd.get(), 1, buf, 1), 0);
    EXPECT_STREQ(buf, "");
}

TEST(UsbStrings, BadDescriptorsLeaveTheFieldEmpty)
{
    UsbRig rig;
    const int device = rig.plug(UsbRig::scanner());
    // Manufacturer claims more bytes than it has; product has the wrong type;
    // the serial number has no descriptor at all.
    rig.sim().setRawString(device, 1, {40, 3, 'V', 0, 'e', 0});
    rig.sim().setRawString(device, 2, {6, 2, 'T', 0, '5', 0});
    rig.sim().setRawString(device, 3, {});
    Fd fd(rig.open(0));
    char buf[64];
    // Each fault has its own result: -27 for the overlong length, -5 for the wrong type, and any
    // negative value for the missing descriptor.
    EXPECT_EQ(vemo_get_string_simple(fd.get(), 1, buf, sizeof buf), -27);
    EXPECT_EQ(vemo_get_string_simple(fd.get(), 2, buf, sizeof buf), -5);
    EXPECT_LT(vemo_get_string_simple(fd.get(), 3, buf, sizeof buf), 0);

    // Only the vendor and the three string indexes are set. Each read fails as above, so every
    // name field must come back empty rather than partly filled.
    usb_device_descriptor des{};
    des.idVendor = 0xF3A1;
    des.iManufacturer = 1;
    des.iProduct = 2;
    des.iSerialNumber = 3;
    const USBFindDevRes res = converToDevRes(fd.get(), des);
    EXPECT_STREQ(res.Manufacturer, "");
    EXPECT_STREQ(res.Product, "");
    EXPECT_STREQ(res.SerialNumber, "");

    // A language list too short to hold a language id.
    rig.sim().setRawString(device, 0, {2, 3});
    // String 1 now gives -5 instead of -27, so the failure comes from the language list and not
    // from the overlong string.
    EXPECT_EQ(vemo_get_string_simple(fd.get(), 1, buf, sizeof buf), -5);
}

TEST(UsbBulk, ReadsInPiecesAndStopsAtShortPacket)
{
    UsbRig rig;
    const int device = rig.plug(UsbRig::scanner());
    Fd fd(rig.open(0));
    rig.sim().queueIn(device, Bytes(512, 1));
    rig.sim().queueIn(device, Bytes(88, 2));
    rig.sim().queueIn(device, Bytes(10, 3));
    std::vector<uint8_t> buf(1000);
    rig.sim().clearTransfers(device);
    // The first piece asks for 512 bytes and gets them. The second asks for the remaining 488 and
    // gets only 88, and that short packet ends the read at 600. The 10-byte packet stays queued
    // for the next call.
    EXPECT_EQ(vemo_bulk_read(fd.get(), buf.data(), 1000, 5000), 600);
    EXPECT_EQ(describe(rig.sim().transfers(device)),
              (std::vector<std::string>{"in 512 t5000", "in 488 t5000"}));
    // Byte 511 ends the first packet, and bytes 512 to 599 hold the second.
    EXPECT_EQ(buf[511], 1);
    EXPECT_EQ(buf[512], 2);
    EXPECT_EQ(buf[599], 2);
    EXPECT_EQ(vemo_bulk_read(fd.get(), buf.data(), 1000, 5000), 10);

    // Written in pieces, arriving whole: a command header with 1092 bytes.
    Bytes command = {0x1B, 0x53, 0x7E, 0, 0x44, 0x04, 0x80, 0};
    // Pads the request to 1100 bytes: the 8-byte header plus the data size it announces.
    command.resize(1100, 0x11);
    rig.sim().clearTransfers(device);
    // Sent as 512 + 512 + 76 = 1100 bytes, yet the simulator must record one whole command equal
    // to the buffer.
    EXPECT_EQ(vemo_bulk_write(fd.get(), command.data(), 1100, 5000), 1100);
    EXPECT_EQ(describe(rig.sim().transfers(device)),
              (std::vector<std::string>{"out 512 t5000", "out 512 t5000", "out 76 t5000"}));
    ASSERT_EQ(rig.sim().commands(device).size(), 1u);
    EXPECT_EQ(rig.sim().commands(device)[0], command);
}

TEST(UsbBulk, FailedTransferIsZeroWhileDeviceAnswersNegativeWhenGone)
{
    UsbRig rig;
    const int device = rig.plug(UsbRig::scanner());
    Fd fd(rig.open(0));
    uint8_t buf[64];
    // Nothing queued: the read times out at once, the device still answers.
    rig.sim().clearTransfers(device);
    EXPECT_EQ(vemo_bulk_read(fd.get(), buf, sizeof buf, 30000), 0);
    // The failed piece is followed by a probe for the language list.
    EXPECT_EQ(describe(rig.sim().transfers(device)),
              (std::vector<std::string>{"in 64 t30000", "ctl 0300 0000 256 t1000"}));
    // Descriptor 0 is not a device node and gives exactly -1, as does a null write buffer.
    EXPECT_EQ(vemo_bulk_read(0, buf, sizeof buf, 1000), -1);
    EXPECT_EQ(vemo_bulk_write(fd.get(), nullptr, 8, 1000), -1);

    rig.sim().vanish(device);
    // After vanish the bulk calls give negative values, while the two endpoint calls give 9.
    EXPECT_LT(vemo_bulk_read(fd.get(), buf, sizeof buf, 30000), 0);
    EXPECT_LT(vemo_bulk_write(fd.get(), buf, 8, 5000), 0);
    EXPECT_EQ(vemo_clear_halt(fd.get(), kUsbBulkIn), 9);
    EXPECT_EQ(vemo_resetep(fd.get(), kUsbBulkIn), 9);

    // A descriptor that is not a device node fails too.
    testkit::TempDir dir;
    // An ordinary file of 18 zero bytes, opened read-write.
    testkit::writeFile(dir.file("plain"), std::string(18, '\0'));
    Fd plain(::open(dir.file("plain").c_str(), O_RDWR));
    EXPECT_LT(vemo_bulk_read(plain.get(), buf, sizeof buf, 1000), 0);
}

TEST(UsbEndpoints, ClearHaltResetAndDeviceReset)
{
    UsbRig rig;
    const int device = rig.plug(UsbRig::scanner());
    Fd fd(rig.open(0));
    // Each endpoint call and the device reset return 0 and are counted once by the simulator.
    // vemo_init afterwards still returns 0.
    EXPECT_EQ(vemo_clear_halt(fd.get(), kUsbBulkOut), 0);
    EXPECT_EQ(vemo_resetep(fd.get(), kUsbBulkIn), 0);
    EXPECT_EQ(vemo_reset_device(fd.get()), 0);
    EXPECT_EQ(rig.sim().clearHalts(device), 1);
    EXPECT_EQ(rig.sim().resetEps(device), 1);
    EXPECT_EQ(rig.sim().resets(device), 1);
    EXPECT_EQ(vemo_init(fd.get()), 0);
}
