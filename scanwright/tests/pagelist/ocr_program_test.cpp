// The OCR program interface: shell quoting, the exact arguments the program
// gets (checked with a fake program that records them), and the real
// Tesseract on a rendered Chinese page.
#include "imageprcess/OcrProgram.h"
#include "ocr_fixtures.h"
#include "testkit.h"

#include <QImage>
#include <gtest/gtest.h>

using vemo::OcrPaths;
using vemo::OcrProgram;

// Single quotes keep every shell character literal; a quote inside is written as '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s', and the empty value still yields a word, ''.
TEST(ShellQuote, QuotesEveryValueForTheShell)
{
    struct Case {
        std::string value, quoted;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"with space", "'with space'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"$(rm -rf x) `y` ; | & > \\ \"z\"", "'$(rm -rf x) `y` ; | & > \\ \"z\"'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vemo::shellQuote(c.value), c.quoted) << c.value;

    // What the shell makes of it is the value again, byte for byte.
    testkit::TempDir dir;
    // systemsh takes a printf-style format, so %% reaches the shell as one %; printf '%s' then
    // writes the value with nothing added, and the empty value gives an empty file.
    for (const Case& c : cases) {
        std::string out = dir.file("echo");
        ASSERT_EQ(vemo::systemsh("printf '%%s' %s >%s", vemo::shellQuote(c.value).c_str(),
                                 vemo::shellQuote(out).c_str()),
                  0);
        EXPECT_EQ(testkit::readFile(out), c.value);
    }
}

// The program and its language data where the install step puts them; every
// other test builds its own root through the same function.
TEST(OcrPaths, ProgramAndDataUnderTheInstallRoot)
{
    const OcrPaths installed = OcrPaths::installed();
    EXPECT_EQ(installed.program, "/opt/vemo/vemo-printer-t580/bin/vemoocr");
    EXPECT_EQ(installed.dataDir, "/opt/vemo/vemo-printer-t580/data/vemotessdata");
    EXPECT_EQ(installed.tmpDir, "/opt/vemo/vemo-printer-t580/scan/tmp");
}

// Per the cases, only a line starting exactly with "Rotate: " and holding a whole integer counts:
// the lowercase line is skipped for the later 180, a leading blank, trailing letters or an
// overflowing number give 0, a \r before the newline is accepted, the first matching line wins,
// and a missing final newline does no harm.
TEST(OrientationFile, FirstRotateLineGivesTheAngle)
{
    struct Case {
        const char* content;
        int angle;
    } cases[] = {
        {"Page number: 0\nRotate: 90\nRotate: 180\nScript: Han\n", 90},
        {"Page number: 0\nOrientation in degrees: 270\n", 0},
        {"Rotate: 270", 270},
        {"Rotate: abc\n", 0},
        {"rotate: 90\nRotate: 180\n", 180},
        {" Rotate: 90\n", 0},
        {"Rotate: 99999999999999999999\n", 0},
        {"Rotate: 90abc\n", 0},
        {"Rotate: 90\r\n", 90},
        {"Rotate: Rotate: 180\n", 180},
        {"Rotate: RoRotate: tate: 90\n", 0},
        {"", 0},
    };
    testkit::TempDir dir;
    for (const Case& c : cases) {
        ASSERT_TRUE(testkit::writeFile(dir.file("page.osd"), c.content));
        EXPECT_EQ(vemo::readOrientationAngle(dir.file("page.osd")), c.angle) << c.content;
    }
    // A file that does not exist gives 0, the same as a file without a Rotate line.
    EXPECT_EQ(vemo::readOrientationAngle(dir.file("missing.osd")), 0);
}

// Paths with blanks, quotes and shell characters, both for the program and
// for the caller's output file.
class FakeOcrTest : public ::testing::Test {
protected:
    // The root holds a blank, an apostrophe and $HOME, so any unquoted use of the program or data
    // path would break the command or expand; members are built in declaration order, so dir
    // exists before fake creates its folders and ocr gets fake's paths.
    FakeOcrTest() : fake(dir.path() + "/fake ocr's $HOME"), ocr(fake.paths) {}

    testkit::TempDir dir;
    FakeOcr fake;
    OcrProgram ocr;
};

// The version is the first output line with its newline; the second line the script prints is not
// part of it.
TEST_F(FakeOcrTest, ProbeAndLanguages)
{
    QString version;
    ASSERT_TRUE(ocr.probe(version, ">"));
    EXPECT_EQ(version, "fake-ocr 1.0\n");
    // The probe passes the data folder first and -v third, which is the position the script tests
    // for its modes.
    EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{
                                {"--tessdata-dir", fake.paths.dataDir, "-v"}}));

    // The header line of --list-langs is not in the result, only the names after it.
    EXPECT_EQ(ocr.languages(), (QStringList{"chi_sim", "osd"}));
    EXPECT_TRUE(fake.noRunFilesLeft());

    fake.failWith(2);
    // With the program failing, probe returns false and leaves version as it was.
    EXPECT_FALSE(ocr.probe(version, "1>"));
    EXPECT_EQ(version, "fake-ocr 1.0\n");
}

// The output folder and the language both carry shell commands that must stay text; the checks at
// the end look for the file those commands would create in the working folder, the test folder and
// the run folder.
TEST_F(FakeOcrTest, RecognitionWritesOrAppendsToTheCallersPath)
{
    const std::string out = dir.path() + "/out dir 'x' $(touch pwned)/ocr \"1\".txt";
    // The folder is made here because recognize only writes the file into an existing folder, as
    // the last call of this test shows.
    ASSERT_EQ(system(("mkdir -p " + vemo::shellQuote(dir.path() + "/out dir 'x' $(touch pwned)")).c_str()), 0);
    const QString outFile = QString::fromStdString(out);
    QImage page(40, 30, QImage::Format_RGB32);
    page.fill(Qt::white);

    fake.setText("first\n");
    ASSERT_TRUE(ocr.recognize(page, 100, outFile, "chi_sim'; touch pwned; '", false));
    EXPECT_EQ(testkit::readFile(out), "first\n");
    ASSERT_EQ(fake.calls().size(), 1u);
    std::vector<std::string> args = fake.calls()[0];
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "--tessdata-dir");
    EXPECT_EQ(args[1], fake.paths.dataDir);
    // Image and output base both lie in the run folder; rfind with position 0 is a prefix test.
    EXPECT_EQ(args[2].rfind(fake.paths.tmpDir + "/", 0), 0u) << args[2];
    EXPECT_EQ(args[3].rfind(fake.paths.tmpDir + "/", 0), 0u) << args[3];
    EXPECT_EQ(args[4], "-l");
    EXPECT_EQ(args[5], "chi_sim'; touch pwned; '");
    // The page reaches the program at its own 40x30 size, with no scaling for the 100 dpi passed.
    EXPECT_EQ(fake.imageSizeSeen(), QSize(40, 30));

    fake.setText("second\n");
    ASSERT_TRUE(ocr.recognize(page, 100, outFile, "chi_sim", true));
    // With append true the new text goes after the old; false replaces the file.
    EXPECT_EQ(testkit::readFile(out), "first\nsecond\n");
    ASSERT_TRUE(ocr.recognize(page, 100, outFile, "chi_sim", false));
    EXPECT_EQ(testkit::readFile(out), "second\n");

    // A failing program leaves the output file as it was.
    fake.failWith(1);
    EXPECT_FALSE(ocr.recognize(page, 100, outFile, "chi_sim", false));
    EXPECT_EQ(testkit::readFile(out), "second\n");

    // A NUL byte cannot be quoted for the shell: nothing runs.
    const size_t runs = fake.calls().size();
    // QString can hold a NUL; recognize returns false before any run, which the unchanged call
    // count and file content confirm.
    EXPECT_FALSE(ocr.recognize(page, 100, outFile + QChar(0) + "x", "chi_sim", false));
    EXPECT_FALSE(ocr.recognize(page, 100, outFile, QString("chi_sim") + QChar(0), false));
    EXPECT_EQ(fake.calls().size(), runs);
    EXPECT_EQ(testkit::readFile(out), "second\n");

    // A folder that does not exist: the copy fails.
    fake.failWith(0);
    // failWith(0) makes the program succeed again, so the false result comes only from writing
    // into a folder that does not exist.
    EXPECT_FALSE(ocr.recognize(page, 100, QString::fromStdString(dir.file("no/such/file")),
                               "chi_sim", false));

    EXPECT_TRUE(fake.noRunFilesLeft());
    EXPECT_FALSE(testkit::fileExists("pwned"));
    EXPECT_FALSE(testkit::fileExists(dir.file("pwned")));
    EXPECT_FALSE(testkit::fileExists(fake.paths.tmpDir + "/pwned"));
}

// The red pixel marks the top-left corner, so its new place shows the turn: Rotate: 90 turns the
// 60x20 page clockwise into 20x60 with the corner at (19, 0), 180 moves it to (59, 19), and no
// Rotate line or a failing orientation run leaves the page as it was.
TEST_F(FakeOcrTest, OrientationFollowsTheRotateLine)
{
    QImage page(60, 20, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setPixel(0, 0, qRgb(255, 0, 0)); // top left corner

    struct Case {
        const char* osd;
        int exitCode;
        QSize size;
        QPoint red;
    } cases[] = {
        {"Page number: 0\nRotate: 90\nRotate: 180\n", 0, QSize(20, 60), QPoint(19, 0)},
        {"Page number: 0\nRotate: 180\n", 0, QSize(60, 20), QPoint(59, 19)},
        {"Page number: 0\nScript: Han\n", 0, QSize(60, 20), QPoint(0, 0)},
        {"Rotate: 90\n", 1, QSize(60, 20), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        fake.setOsd(c.osd);
        // Each case sets both failure files, so a code left from the previous case cannot leak
        // into the next.
        fake.failWith(0);
        fake.failOsdWith(c.exitCode);
        QImage image = page.copy();
        ocr.correctOrientation(&image);
        EXPECT_EQ(image.size(), c.size) << c.osd;
        EXPECT_EQ(image.pixel(c.red), qRgb(255, 0, 0)) << c.osd;
    }
    std::vector<std::string> last = fake.calls().back();
    // The orientation run adds --psm 0 and the osd language after the image and output base.
    ASSERT_EQ(last.size(), 8u);
    EXPECT_EQ(last[4], "--psm");
    EXPECT_EQ(last[5], "0");
    EXPECT_EQ(last[6], "-l");
    EXPECT_EQ(last[7], "osd");
    EXPECT_TRUE(fake.noRunFilesLeft());

    // A program that fails its probe is not asked for the orientation.
    size_t before = fake.calls().size();
    fake.failWith(3);
    QImage image = page.copy();
    ocr.correctOrientation(&image);
    EXPECT_EQ(image, page);
    // The single new run is the probe; no orientation run follows it.
    EXPECT_EQ(fake.calls().size(), before + 1);
    // A null image pointer is accepted and the call returns.
    ocr.correctOrientation(nullptr);
}

TEST(OcrProgramMissing, EveryOperationFailsCleanly)
{
    testkit::TempDir dir;
    OcrProgram ocr(OcrPaths::underRoot(dir.path()));
    QString version;
    // Without the run folder the probe fails, and it still fails once the folder exists, because
    // no program is there.
    EXPECT_FALSE(ocr.probe(version, ">")); // no scan/tmp either
    ASSERT_EQ(system(("mkdir -p " + vemo::shellQuote(dir.file("scan/tmp"))).c_str()), 0);
    EXPECT_FALSE(ocr.probe(version, ">"));
    QImage page(10, 10, QImage::Format_RGB32);
    page.fill(Qt::white);
    EXPECT_FALSE(ocr.recognize(page, 100, QString::fromStdString(dir.file("out.txt")), "chi_sim", false));
    // A failed recognition creates no output file.
    EXPECT_FALSE(testkit::fileExists(dir.file("out.txt")));
    QImage image = page.copy();
    ocr.correctOrientation(&image);
    EXPECT_EQ(image, page);
}

// The real program, run as few times as possible: it is slow. (Recognition
// runs through the page list, in its own test.)
class TesseractTest : public ::testing::Test {
protected:
    // tesseractPaths creates scan/tmp under dir, which is built first as the first declared
    // member.
    TesseractTest() : ocr(tesseractPaths(dir.path())) {}

    testkit::TempDir dir;
    OcrProgram ocr;
};

TEST_F(TesseractTest, ProbeListsChineseAndOrientationData)
{
    QString version;
    ASSERT_TRUE(ocr.probe(version, ">"));
    EXPECT_TRUE(version.startsWith("tesseract ")) << version.toStdString();
    QStringList languages = ocr.languages();
    EXPECT_TRUE(languages.contains("chi_sim"));
    EXPECT_TRUE(languages.contains("osd"));
}

TEST_F(TesseractTest, TurnsAPageUpright)
{
    const QImage upright = renderChinesePage();
    // QTransform rotations are clockwise on screen; after the correction the page must have the
    // upright size again and a mean gray difference below 2, which holds only if it is turned back
    // exactly, not by a further 180 degrees.
    for (int turn : {90, 270}) {
        QImage page = upright.transformed(QTransform().rotate(turn));
        ocr.correctOrientation(&page);
        ASSERT_EQ(page.size(), upright.size()) << turn;
        EXPECT_LT(meanDifference(page, upright), 2.0) << turn;
    }

    // A blank page has no orientation: it stays as it is.
    QImage blank(upright.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage page = blank.copy();
    ocr.correctOrientation(&page);
    EXPECT_EQ(page, blank);
    EXPECT_TRUE(noRunFilesLeft(dir.path() + "/scan/tmp"));
}
