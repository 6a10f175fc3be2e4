// The model table lookups and the fresh records.
#include "PrinterInfo.h"

#include <gtest/gtest.h>

TEST(ModelTable, VidPidLookup)
{
    // Each case gives a port string, the row set to search, whether a match is expected, and the
    // product id a match must yield.
    struct Case {
        const char* port;
        stModelRows rows;
        bool found;
        int pid;
    } cases[] = {
        {"Vemo/P210NW?serial=X1", c_stModelRowsService, true, 0x2005},
        {"Vemo/P210N?serial=X1", c_stModelRowsService, true, 0x2006},
        {"Vemo/P410W?serial=X1", c_stModelRowsService, true, 0x200A},
        {"192.168.1.20", c_stModelRowsService, false, 0},
        {"Vemo/P210NW", c_stModelRowsService, false, 0},
        {"vemo/p210nw?serial=x1", c_stModelRowsService, false, 0},
        // Row 6 belongs to the tray's rows only; the updater carries row 4.
        {"Vemo/KVR5260MX?serial=1", c_stModelRowsService, false, 0},
        {"Vemo/KVR5260MX?serial=1", c_stModelRowsTray, true, 0x2021},
        {"Vemo/P210NW?serial=1", c_stModelRowsUpdater, false, 0},
        {"Vemo/P410N?serial=1", c_stModelRowsUpdater, true, 0x2009},
    };
    // Only the "Vemo/<model>?serial=" form matches: an address, a port without the query part, or
    // a lowercase port are all refused, and the same port can match in one row set and not in
    // another.
    for (const Case& c : cases) {
        // Both outputs start at -1, so a found case proves the lookup wrote both of them.
        int vid = -1;
        int pid = -1;
        EXPECT_EQ(GetPrinterVidPid(c.port, vid, pid, c.rows), c.found) << c.port;
        if (c.found) {
            // Every match yields the same vendor id.
            EXPECT_EQ(vid, VEMO_PRINTER_USB_VID) << c.port;
            EXPECT_EQ(pid, c.pid) << c.port;
        }
    }
}

TEST(ModelTable, ModelNameLookupIgnoresCase)
{
    // Names match regardless of case but must be whole: "Vemo P210" does not match P210NW, and the
    // default rows lack KVR5260MX, which the tray's rows carry.
    ASSERT_NE(FindModelByName("vemo p210nw"), nullptr);
    EXPECT_EQ(FindModelByName("vemo p210nw")->strModel, "P210NW");
    EXPECT_EQ(FindModelByName("Vemo KVR5260MX"), nullptr);
    EXPECT_NE(FindModelByName("Vemo KVR5260MX", c_stModelRowsTray), nullptr);
    EXPECT_EQ(FindModelByName("Vemo P210"), nullptr);
}

TEST(ModelTable, FreshRecords)
{
    stPrinterState state;
    // Each field is set away from its fresh value so that the reset is proven field by field; a
    // reset status is 2.
    state.enCurrentStatus = 8;
    state.listError << enErrorStatus(3);
    state.dwBlackInkRemainer = 9;
    state.iFailCount = 4;
    InitStPrinterState(state);
    EXPECT_EQ(state.enCurrentStatus, 2);
    EXPECT_TRUE(state.listError.isEmpty());
    EXPECT_TRUE(state.listWarning.isEmpty());
    EXPECT_EQ(state.dwBlackInkRemainer, 0u);
    EXPECT_EQ(state.iFailCount, 0);

    stPrinterInfo info;
    info.strName = "Office";
    info.iConnectType = 2;
    InitStPrinterInfo(info);
    EXPECT_TRUE(info.strName.isEmpty());
    EXPECT_EQ(info.iConnectType, 0);

    // A default-constructed row already holds fresh values: querying off, no jobs, and a state
    // whose status is 2.
    stPrinterManager row;
    EXPECT_FALSE(row.bQueryEnable);
    EXPECT_TRUE(row.listJobState.isEmpty());
    EXPECT_EQ(row.stState.enCurrentStatus, 2);
}
