// Paper sizes and units, preset name rules and the scan settings record,
// without a window.
#include "mainwindow/folderprobe.h"
#include "mainwindow/papersize.h"
#include "mainwindow/presetrules.h"
#include "mainwindow/scansettings.h"

#include "testkit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

using vemo::unit_cm;
using vemo::unit_inch;
using vemo::unit_mm;

struct ConvertCase {
    const char* text;
    vemo::vemo_paper_unit from;
    vemo::vemo_paper_unit to;
    const char* expected;
};

// Rows pin the output format for each pair of units. Results in mm are whole numbers, cut rather
// than rounded: 21.59 cm is 215.9 mm and is expected as 215, and 8.5 inch also gives 215. From mm,
// cm keeps two decimals and inch keeps three. From inch, cm is a whole number: 11 inch is 27.94 cm
// and is expected as 27. An overflowing value is held at 2147483647, and a unit outside the enum
// gives an empty string.
const ConvertCase kConvertCases[] = {
    {"210", unit_mm, unit_mm, "210"},
    {"210.00", unit_mm, unit_cm, "21.00"},
    {"210", unit_mm, unit_inch, "8.268"},
    {"297.00", unit_mm, unit_inch, "11.693"},
    {"21.59", unit_cm, unit_mm, "215"},
    {"29.7", unit_cm, unit_mm, "297"},
    {"21", unit_cm, unit_inch, "8.268"},
    {"8.5", unit_inch, unit_mm, "215"},
    {"8.5", unit_inch, unit_cm, "21"},
    {"11.00", unit_inch, unit_cm, "27"},
    {"12.5cm", unit_cm, unit_mm, "125"},  // reading stops at the first other character
    {"  7.5", unit_cm, unit_mm, "75"},
    {"-1.5", unit_cm, unit_mm, "-15"},
    {".5", unit_cm, unit_mm, "5"},
    {"abc", unit_cm, unit_mm, "0"},       // not a number reads as 0
    {"", unit_mm, unit_cm, "0.00"},
    {"21,5", unit_cm, unit_mm, "210"},    // a comma is not a decimal sign
    {"1e9999", unit_inch, unit_mm, "25"}, // no exponent: reads 1
    {"99999999999", unit_cm, unit_mm, "2147483647"},
    {"210", unit_mm, vemo::vemo_paper_unit(3), ""},
    {"210", vemo::vemo_paper_unit(-1), unit_cm, ""},
};

TEST(PaperSize, UnitConvertTable)
{
    // The streamed text names the failing row, since every row shares this one EXPECT.
    for (const ConvertCase& c : kConvertCases)
        EXPECT_EQ(unit_convert(c.text, c.from, c.to), c.expected)
            << c.text << " from " << c.from << " to " << c.to;
}

TEST(PaperSize, PaperTableStartsWithA4B5AndCustom)
{
    // Default sizes in mm, width then the height. The clamping test below overwrites the custom
    // row and restores it to exactly these values.
    EXPECT_EQ(def_vemo_papers[paper_a4][0], 210);
    EXPECT_EQ(def_vemo_papers[paper_a4][1], 297);
    EXPECT_EQ(def_vemo_papers[paper_b5][0], 176);
    EXPECT_EQ(def_vemo_papers[paper_b5][1], 250);
    EXPECT_EQ(def_vemo_papers[paper_custom][0], 209);
    EXPECT_EQ(def_vemo_papers[paper_custom][1], 297);
}

// A C library locale with a decimal comma must not change reading or writing.
TEST(PaperSize, ConversionIgnoresTheDecimalCommaOfTheLocale)
{
    // localedef compiles a German locale into a temporary folder and LOCPATH makes the C library
    // search there, so the machine needs no installed locale.
    testkit::TempDir locales("vemo-locale");
    const std::string command = "localedef -i de_DE -f UTF-8 " + locales.file("de_DE.UTF-8") +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    setenv("LOCPATH", locales.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // This check proves the comma locale is really active. Without it, the checks below could pass
    // under the C locale and test nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    EXPECT_EQ(unit_convert("210", unit_mm, unit_cm), "21.00");
    EXPECT_EQ(unit_convert("210", unit_mm, unit_inch), "8.268");
    EXPECT_EQ(unit_convert("21.59", unit_cm, unit_mm), "215");
    EXPECT_EQ(unit_convert("8.5", unit_inch, unit_cm), "21");

    // Restores the C locale and the search path, so later tests in the same process read and print
    // with a dot.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

TEST(PresetRules, NewNamesAreMadeUnique)
{
    // Names of the built-in rows that a user preset may not take.
    const QStringList fixed = {"Picture", "Document", "Last configuration (default)", "add policy"};
    struct Case {
        QString name;
        QStringList saved;
        QString expected;
    } const cases[] = {
        {"a", {}, "a"},
        {"a", {"b"}, "a"},
        {"a", {"a"}, "a#1"},
        {"a", {"a", "a#1"}, "a#2#2"},
        {"a", {"a", "a#1", "a#2#2"}, "a#3#3#3"},
        {"Document", {}, "Document#1"},
        {"Document", {"Document#1"}, "Document#1#1"},
        {"add policy", {}, "add policy#1"},
        {"picture", {}, "picture"}, // the comparison is exact
    };
    // avoidFixedRowNames first adds "#1" to a name equal to a fixed row. recursivePolicyList then
    // adds suffixes while the name still matches a saved one. The cases pin the exact strings: "a"
    // against "a" and "a#1" gives "a#2#2".
    for (const Case& c : cases) {
        const QString name = presetrules::avoidFixedRowNames(c.name, fixed);
        EXPECT_EQ(recursivePolicyList(name, c.saved, name, 0), c.expected) << c.name.toStdString();
    }
}

TEST(PresetRules, NameLengthAndResolutionTable)
{
    using presetrules::NameProblem;
    // The limit is ten characters, counted as QString characters. Ten Chinese characters, 30 bytes
    // in UTF-8, still pass.
    EXPECT_EQ(presetrules::checkName(""), NameProblem::Empty);
    EXPECT_EQ(presetrules::checkName("0123456789"), NameProblem::None);
    EXPECT_EQ(presetrules::checkName("0123456789a"), NameProblem::TooLong);
    EXPECT_EQ(presetrules::checkName(QString::fromUtf8("扫描文档预设一二三四")), NameProblem::None);

    // Pairs of dpi and list index. An unlisted value such as 250 or 0 falls back to index 3, the
    // 200 dpi entry. This matches resolutionAt, which gives 200 for indexes outside 0 to 6.
    const std::pair<int, int> dpiToIndex[] = {{75, 0}, {100, 1}, {150, 2}, {200, 3}, {300, 4},
                                              {600, 5}, {1200, 6}, {250, 3}, {0, 3}};
    for (const auto& [dpi, index] : dpiToIndex)
        EXPECT_EQ(presetrules::resolutionIndex(dpi), index) << dpi;
    EXPECT_EQ(presetrules::resolutionAt(6), 1200);
    EXPECT_EQ(presetrules::resolutionAt(-1), 200);
    EXPECT_EQ(presetrules::resolutionAt(7), 200);
    // Spaces and the percent sign around the number are ignored.
    EXPECT_EQ(presetrules::qualityValue(" 90% "), 90);
}

// The four corner fields of a record, copied out so that each coordinate is compared and reported
// on its own.
struct Area {
    int xStart, yStart, xEnd, yEnd;
};

Area areaOf(const tagSettingInfo& info)
{
    return {info.xStart, info.yStart, info.xEnd, info.yEnd};
}

void expectArea(const tagSettingInfo& info, Area expected, const char* what)
{
    const Area got = areaOf(info);
    EXPECT_EQ(got.xStart, expected.xStart) << what;
    EXPECT_EQ(got.yStart, expected.yStart) << what;
    EXPECT_EQ(got.xEnd, expected.xEnd) << what;
    EXPECT_EQ(got.yEnd, expected.yEnd) << what;
}

TEST(ScanSettings, RecordFromPaperOrCropArea)
{
    using namespace scansettings;
    vemo::policy preset; // flatbed, colour, JPG, 300 dpi
    // A4 with no crop covers the whole paper from the origin, in mm.
    tagSettingInfo info = buildSettingInfo(preset, paper_a4, nullptr, kPreviewXScale, kFlatbedYScale);
    expectArea(info, {0, 0, 210, 297}, "A4");
    EXPECT_EQ(info.resolution, 300);
    EXPECT_EQ(info.colorMode, 2);
    EXPECT_EQ(info.feederEnabled, 0);
    EXPECT_EQ(info.option5Value, 3);
    EXPECT_EQ(info.option6Value, 3);

    expectArea(buildSettingInfo(preset, paper_b5, nullptr, kPreviewXScale, kFlatbedYScale),
               {0, 0, 176, 250}, "B5");

    // A crop is given in preview pixels and is turned back into mm with the two scales, so
    // (10,20)-(100,200) becomes 8,16 to 81,160.
    const QRect crop(QPoint(10, 20), QPoint(100, 200));
    expectArea(buildSettingInfo(preset, paper_a4, &crop, kPreviewXScale, kFlatbedYScale),
               {8, 16, 81, 160}, "crop");

    // Category 1 switches the feeder on, and the feeder's scale is passed with it.
    preset.category = 1;
    preset.dpi = 200;
    info = buildSettingInfo(preset, paper_a4, nullptr, kPreviewXScale, kFeederYScale);
    EXPECT_EQ(info.feederEnabled, 1);
    EXPECT_EQ(info.resolution, 200);

    // makePreview rewrites the record in place: the glass width 216 by 297, at 75 dpi with the
    // feeder off, whatever the record held before.
    makePreview(info);
    expectArea(info, {0, 0, 216, 297}, "preview");
    EXPECT_EQ(info.resolution, 75);
    EXPECT_EQ(info.feederEnabled, 0);
}

// Areas that would leave the glass are held on it.
TEST(ScanSettings, AreaIsClampedToTheGlass)
{
    using namespace scansettings;
    // def_vemo_papers is shared global state. The custom row is saved here and put back below, so
    // the other tests see the default sizes.
    const int customWidth = def_vemo_papers[paper_custom][0];
    const int customHeight = def_vemo_papers[paper_custom][1];
    def_vemo_papers[paper_custom][0] = 216;
    def_vemo_papers[paper_custom][1] = 356;

    vemo::policy preset;
    // On the flatbed the height is held at 297, while categories 1 and 2 keep the full 356.
    expectArea(buildSettingInfo(preset, paper_custom, nullptr, kPreviewXScale, kFlatbedYScale),
               {0, 0, 216, 297}, "custom paper longer than the flatbed");
    preset.category = 1;
    expectArea(buildSettingInfo(preset, paper_custom, nullptr, kPreviewXScale, kFeederYScale),
               {0, 0, 216, 356}, "the same paper through the feeder");
    preset.category = 2;
    expectArea(buildSettingInfo(preset, paper_custom, nullptr, kPreviewXScale, kFeederYScale),
               {0, 0, 216, 356}, "automatic source");
    def_vemo_papers[paper_custom][0] = customWidth;
    def_vemo_papers[paper_custom][1] = customHeight;

    preset.category = 0;
    // A crop past every edge is held to 0 to 216 across and 0 to 297 down.
    const QRect outside(QPoint(-5, -9), QPoint(300, 400));
    expectArea(buildSettingInfo(preset, paper_a4, &outside, kPreviewXScale, kFlatbedYScale),
               {0, 0, 216, 297}, "crop past every edge");
    // A crop from the feeder's longer scale, scanned on the flatbed.
    const QRect edge(QPoint(0, 360), QPoint(267, 370));
    // The feeder's scale maps this crop below the glass. It is held to the strip from 296 to 297,
    // with the right edge at 215.
    expectArea(buildSettingInfo(preset, paper_a4, &edge, kPreviewXScale, kFeederYScale),
               {0, 296, 215, 297}, "crop at the bottom edge");
    // Row 7 is past the table and gives the A4 size.
    expectArea(buildSettingInfo(preset, 7, nullptr, kPreviewXScale, kFlatbedYScale),
               {0, 0, 210, 297}, "unknown paper row");
}

TEST(ScanSettings, PreviewPixelsNeedAKnownScale)
{
    using namespace scansettings;
    // A zero scale gives 0 pixels. usableScale replaces a zero first argument with the fallback in
    // its second.
    EXPECT_EQ(previewPixels(216, kPreviewXScale), 268);
    EXPECT_EQ(previewPixels(297, kFlatbedYScale), 371);
    EXPECT_EQ(previewPixels(297, 0), 0);
    EXPECT_DOUBLE_EQ(usableScale(0, kFlatbedYScale), kFlatbedYScale);
    EXPECT_DOUBLE_EQ(usableScale(kFeederYScale, kFlatbedYScale), kFeederYScale);
}

TEST(ScanSettings, ErrorTextsByStatus)
{
    // Status codes with their texts. Code 9 gets a "sane_start err:" prefix and -1 gives an empty
    // text. Any other unlisted code, 0 included, reads "unknown error:" followed by the number.
    const std::pair<int, const char*> cases[] = {
        {2, "Operation was cancelled"},
        {3, "Device busy"},
        {6, "Document feeder jammed"},
        {7, "feeder is out"},
        {9, "sane_start err:Error during device I/O"},
        {-1, ""},
        {4, "unknown error:4"},
        {11, "unknown error:11"},
        {0, "unknown error:0"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(scansettings::errorText(code).toStdString(), text) << code;
}

// The save-folder probe leaves nothing behind and never touches a file or a
// link of the user's that carries the probe's name.
TEST(FolderProbe, CreatesAndRemovesItsOwnFileOnly)
{
    // canWrite probes by creating a file named "test" in the folder. The check below shows nothing
    // is left afterwards.
    testkit::TempDir folder("vemo-probe");
    const QString path = QString::fromStdString(folder.path());
    EXPECT_TRUE(folderprobe::canWrite(path));
    EXPECT_FALSE(testkit::fileExists(folder.file("test")));

    // Here "test" holds a user file and "test.1" links to a missing target. The probe must keep
    // the file's content, must not create the link's target, and must leave no "test.2".
    ASSERT_TRUE(testkit::writeFile(folder.file("test"), "the user's"));
    testkit::TempDir elsewhere("vemo-probe-target");
    ASSERT_EQ(symlink(elsewhere.file("target").c_str(), folder.file("test.1").c_str()), 0);
    EXPECT_TRUE(folderprobe::canWrite(path));
    EXPECT_EQ(testkit::readFile(folder.file("test")), "the user's");
    EXPECT_FALSE(testkit::fileExists(elsewhere.file("target")));
    EXPECT_FALSE(testkit::fileExists(folder.file("test.2")));

    // A missing folder and an empty path both report false.
    EXPECT_FALSE(folderprobe::canWrite(path + "/missing"));
    EXPECT_FALSE(folderprobe::canWrite(""));
}

} // namespace
