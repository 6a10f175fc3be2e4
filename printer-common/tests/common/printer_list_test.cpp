// The shared reader of the service's printer list file.
#include "UtilPrinterList.h"
#include "testkit.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

std::string group(int i, const std::string& name)
{
    return "[printer_" + std::to_string(i) + "]\nName=" + name + "\nModel=Vemo P210NW\n"
           "ConnectType=2\nPort=10.0.0." + std::to_string(i) + "\nURI=socket://10.0.0."
           + std::to_string(i) + ":9100\n";
}

// Consecutive groups 0 to count-1 named P0, P1 and so on; groups(2) gives [printer_0] with Name=P0
// and [printer_1] with Name=P1.
std::string groups(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += group(i, "P" + std::to_string(i));
    return text;
}

// The names of the list, joined by commas.
std::string names(const QList<stPrinterInfo>& list)
{
    QStringList result;
    for (const stPrinterInfo& info : list)
        result << info.strName;
    // An empty list gives "", which is the expected value of every case that reads nothing.
    return result.join(',').toStdString();
}

} // namespace

TEST(PrinterList, ReadsEveryKeyOfEachGroup)
{
    testkit::TempDir dir;
    const std::string path = dir.file("printerlist.ini");
    // The first group's name is written as UTF-8 bytes and must come back as the same two Chinese
    // characters; the second group is a USB printer of connect type 1.
    ASSERT_TRUE(testkit::writeFile(path, "[Main]\nCount=2\n" + group(0, "\xe5\x8a\x9e\xe5\x85\xac")
                                             + "[printer_1]\nName=Usb\nModel=Vemo P410N\n"
                                               "ConnectType=1\nPort=Vemo/P410N?serial=A1\n"
                                               "URI=usb://Vemo/P410N?serial=A1\n"));
    const QList<stPrinterInfo> list = ReadPrinterList(QString::fromStdString(path));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].strName, QString::fromUtf8("办公"));
    EXPECT_EQ(list[0].enType, "Vemo P210NW");
    EXPECT_EQ(list[0].iConnectType, 2);
    EXPECT_EQ(list[0].strPort, "10.0.0.0");
    EXPECT_EQ(list[0].strURI, "socket://10.0.0.0:9100");
    EXPECT_EQ(list[1].strName, "Usb");
    EXPECT_EQ(list[1].iConnectType, 1);
    EXPECT_EQ(list[1].strPort, "Vemo/P410N?serial=A1");
    EXPECT_EQ(list[1].strURI, "usb://Vemo/P410N?serial=A1");
}

// The cases show that the reader returns printer_0, printer_1 and so on up to the first missing
// group and at most Count of them, so a Count of 3 over groups 0 and 2 gives only P0; a zero,
// negative, non-numeric or missing Count, or a missing Main group, gives nothing.
TEST(PrinterList, DamagedCountsAreCutToThePrinterGroups)
{
    struct Case {
        const char* what;
        std::string content;
        const char* expected;
    } cases[] = {
        {"count matches", "[Main]\nCount=3\n" + groups(3), "P0,P1,P2"},
        {"count beyond six groups", "[Main]\nCount=8\n" + groups(6),
         "P0,P1,P2,P3,P4,P5"},
        {"huge count over one group", "[Main]\nCount=2000000000\n" + groups(1), "P0"},
        {"count below the groups", "[Main]\nCount=2\n" + groups(4), "P0,P1"},
        {"groups before Main", groups(2) + "[Main]\nCount=2\n", "P0,P1"},
        {"a group missing in the middle",
         "[Main]\nCount=3\n" + group(0, "P0") + group(2, "P2"), "P0"},
        {"first group missing", "[Main]\nCount=2\n" + group(1, "P1") + group(2, "P2"), ""},
        {"empty group", "[Main]\nCount=2\n" + group(0, "P0") + "[printer_1]\n", "P0"},
        {"count zero", "[Main]\nCount=0\n" + groups(2), ""},
        {"negative count", "[Main]\nCount=-3\n" + groups(2), ""},
        {"count not a number", "[Main]\nCount=abc\n" + groups(2), ""},
        {"no count", "[Main]\n" + groups(2), ""},
        {"no Main group", groups(2), ""},
        {"Main alone", "[Main]\nCount=4\n", ""},
        {"empty file", "", ""},
        {"not an INI file", std::string("\x00\xff\x01[\n=\n", 7), ""},
        // Qt's reader takes an unclosed group name as it stands.
        {"unclosed group", "[Main]\nCount=2\n" + group(0, "P0") + "[printer_1\nName=P1\n", "P0,P1"},
    };
    testkit::TempDir dir;
    const QString path = QString::fromStdString(dir.file("printerlist.ini"));
    // The same path is overwritten for each case.
    for (const Case& c : cases) {
        ASSERT_TRUE(testkit::writeFile(path.toStdString(), c.content));
        EXPECT_EQ(names(ReadPrinterList(path)), c.expected) << c.what;
    }
}

TEST(PrinterList, NoRegularFileGivesAnEmptyList)
{
    testkit::TempDir dir;
    const QString path = QString::fromStdString(dir.file("printerlist.ini"));
    // A file that does not exist gives an empty list.
    EXPECT_TRUE(ReadPrinterList(path).isEmpty()) << "missing";

    // A FIFO at the name: the reader must neither wait for a writer nor read
    // what one writes.
    testkit::PlantedFile fifo(path.toStdString(), testkit::Planted::Fifo, "");
    ASSERT_TRUE(fifo.planted());
    // The list starts with one entry, so an empty list afterwards proves that the reader's result
    // replaced it.
    QList<stPrinterInfo> list;
    list.append(stPrinterInfo());
    // The expectation fails if the read does not finish within runBounded's limit.
    EXPECT_TRUE(fifo.runBounded([&] { list = ReadPrinterList(path); })) << "blocked on a FIFO";
    EXPECT_TRUE(list.isEmpty());
}
