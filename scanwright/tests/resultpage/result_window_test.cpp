// The result page, saving and text recognition: the window in this process,
// in the sandbox, scanning from the simulated backend at its fixed path,
// saving into real folders and recognising with the real OCR program.
#include "../pagelist/ocr_fixtures.h"
#include "mainwindow/mainwindow.h"
#include "message_boxes.h"
#include "resources/UiResources.h"
#include "testkit.h"
#include "ui_mainwindow.h"
#include "widgets/AddFunctionDialog.h"
#include "widgets/ImgDetailWidget.h"
#include "widgets/PaintingWidget.h"
#include "widgets/PreviewWidget.h"
#include "widgets/BgWidget.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

// Googletest uses this overload when it prints a QString in a failed expectation, so the value
// shows as quoted text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using windowtest::kRoot;
// The stem that the rule scan_%datetime% yields at the save time openWindow fixes (2026-12-13
// 23:05:09), as the FileRule test checks. Saved files are this stem plus a page, variant or
// duplicate suffix and an extension.
const char* const kStamp = "scan_26-12-13-23-05-09";

// Answers every message box and file dialog that opens: message boxes through
// `boxes` (OK unless told otherwise), file dialogs with the next of `files`
// (cancelled when none is left). Remembers what each showed.
class DialogAnswerer {
public:
    // Polling every 5 ms lets it answer dialogs opened with exec() inside a click, because the
    // nested event loop still fires this timer.
    DialogAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (!widget->isVisible())
                    continue;
                // A dialog that has been answered stays visible until its queued accept runs.
                // Without this set, the next tick would hand it a second file.
                if (handled.contains(widget))
                    continue;
                if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
                    handled << dialog;
                    // Forgetting the dialog once it finishes or is destroyed lets a later dialog,
                    // possibly at the same address, be answered again.
                    QObject::connect(dialog, &QObject::destroyed, [this, dialog] { handled.remove(dialog); });
                    QObject::connect(dialog, &QDialog::finished, [this, dialog] { handled.remove(dialog); });
                    // Recorded before a file is selected, so the entry holds the title and the
                    // name the window proposed, e.g. "save
                    // as|<folder>/scan_26-12-13-23-05-09.jpg".
                    dialogs << dialog->windowTitle() + "|" + dialog->selectedFiles().value(0);
                    // An empty queue cancels the dialog, which is how the tests act out a user who
                    // gives up.
                    if (files.isEmpty()) {
                        dialog->reject();
                    } else {
                        dialog->selectFile(files.takeFirst());
                        // Queued: it may ask before replacing, a box of its own.
                        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                    }
                }
            }
        });
        timer.start(5);
    }

    // Tests set its default answer before a click that asks a question. Its titledTexts() lists
    // "title|text" for each box in the order shown.
    testkit::MessageBoxAnswerer boxes;
    // One "title|proposed file" entry per file dialog seen, in order of appearance.
    QStringList dialogs;
    // Files to pick, taken from the front, one per dialog.
    QStringList files;

private:
    QTimer timer;
    QSet<QWidget*> handled;
};

// Sorted, so a listing can be compared with an expected vector whatever order the directory
// yields. The iterator throws if the folder does not exist.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the command's whole standard output; stderr is included only where the command
// redirects it. If popen fails the result is empty, and validFile's tool checks then fail for the
// page counts used here.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Whether a saved file is whole and of its type; `pages` for documents.
::testing::AssertionResult validFile(const std::string& path, int pages = 1)
{
    const QString file = QString::fromStdString(path);
    // Quoted because saveFolder contains a space ("my scans") and the path goes through the shell.
    const std::string quoted = vemo::shellQuote(path);
    if (file.endsWith(".pdf")) {
        const std::string info = run("pdfinfo " + quoted + " 2>&1");
        // pdfinfo prints a line such as "Pages:           3". atoi starts just past the 7
        // characters of "\nPages:", skips the spaces and reads 3.
        const size_t at = info.find("\nPages:");
        if (at == std::string::npos || std::atoi(info.c_str() + at + 7) != pages)
            return ::testing::AssertionFailure() << path << ": " << info;
    } else if (file.endsWith(".ofd")) {
        // unzip -tq reports "No errors" only when every member tests good. Anything else means a
        // broken or truncated archive.
        if (run("unzip -tq " + quoted + " 2>&1").find("No errors") == std::string::npos)
            return ::testing::AssertionFailure() << path << " is no whole archive";
        const std::string list = run("unzip -Z1 " + quoted);
        // Page folders are numbered from 0, so a three-page OFD must list Page_0, Page_1 and
        // Page_2.
        for (int page = 0; page < pages; ++page)
            if (list.find("Pages/Page_" + std::to_string(page) + "/Context.xml") == std::string::npos)
                return ::testing::AssertionFailure() << path << " lacks page " << page << ":\n" << list;
    } else if (file.endsWith(".tif")) {
        const std::string info = run("tiffinfo " + quoted + " 2>/dev/null");
        int directories = 0;
        // tiffinfo prints one "TIFF Directory" header per image, so a three-page TIFF counts 3 and
        // a one-page TIFF counts 1.
        for (size_t at = info.find("TIFF Directory"); at != std::string::npos;
             at = info.find("TIFF Directory", at + 1))
            ++directories;
        if (directories != pages)
            return ::testing::AssertionFailure() << path << ": " << directories << " pages";
    } else if (QImage(file).isNull()) {
        return ::testing::AssertionFailure() << path << " cannot be read as an image";
    }
    return ::testing::AssertionSuccess();
}

// Average 8-bit gray level, from 0 for black to 255 for white. For example, two pixels of 0 and
// 255 give 127.5.
double meanGray(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x)
            sum += gray.constScanLine(y)[x];
    return sum / (double(gray.width()) * gray.height());
}

// The file-system identity of the calling (GUI) thread for a while: a
// non-root user without root's right to write everywhere.
class ActAsUser {
public:
    // Only this thread's filesystem identity changes, so file permission checks behave as for that
    // user while the process keeps root otherwise. The group is set first and restored last.
    ActAsUser()
    {
        setfsgid(65534);
        setfsuid(65534);
    }
    ~ActAsUser()
    {
        setfsuid(0);
        setfsgid(0);
    }
};

// Windows come from openWindow, so saves land in saveFolder under kStamp unless a test retypes the
// folder.
class ResultWindowTest : public windowtest::WindowTest {
protected:
    // Pages come without pauses; a recognition may take its time.
    ResultWindowTest()
    {
        backendDefaults = windowtest::kQuickPages;
        runLimit = std::chrono::seconds(120);
    }

    static void SetUpTestSuite()
    {
        // The base suite setup runs first. ASSERT_NO_FATAL_FAILURE stops this setup if the base
        // one failed, since an ASSERT only returns from its own function.
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUpTestSuite());
        // The OCR program and its data where the install step links them.
        fs::create_directories(kRoot + "/bin");
        fs::create_directories(kRoot + "/data");
        // Removed first because create_symlink throws when the link name already exists, as it
        // does after an earlier run.
        fs::remove(kRoot + "/bin/vemoocr");
        fs::remove(kRoot + "/data/vemotessdata");
        fs::create_symlink(VEMO_TESSERACT_PROGRAM, kRoot + "/bin/vemoocr");
        fs::create_symlink(VEMO_TESSDATA_DIR, kRoot + "/data/vemotessdata");
    }

    void SetUp() override
    {
        // Deleting the saved profile before the base setup makes each test start from a fresh
        // configuration.
        fs::remove(kRoot + "/scan/scanwright.conf");
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        // A printer list with an empty Main section; TearDown removes it again.
        ASSERT_TRUE(testkit::writeFile(kRoot + "/cfg/printerlist.ini", "[Main]\n"));
        // Made from the member's initial value. A test that changes saveFolder later gets a folder
        // that does not exist yet, which the window has to create.
        fs::create_directories(saveFolder);
    }

    void TearDown() override { fs::remove(kRoot + "/cfg/printerlist.ini"); }

    // A window with its discovery thread stopped, the scanner listed, saving
    // by the rule scan_%datetime% at a fixed time into the save folder.
    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = makeWindow();
        listScanner(*window);
        // With the time fixed, the saves in one test share the stem, so a second save in the same
        // folder shows up as (1), a third as (2).
        window->fixedSaveTime = QDateTime(QDate(2026, 12, 13), QTime(23, 5, 9));
        window->ui->txt_saveFlieName->setText("scan_%datetime%");
        window->ui->txt_saveFilePath->setText(QString::fromStdString(saveFolder));
        return window;
    }

    // Scans from the flatbed (one page) or the feeder (three pages) and
    // ends on the result page.
    void scanPages(MainWindow& window, bool feeder, int resolutionRow = 0)
    {
        Ui_MainWindow& ui = *window.ui;
        ui.cbx_scanSource->setCurrentIndex(feeder ? 1 : 0);
        ui.cbx_resolution->setCurrentIndex(resolutionRow); // 75 dpi unless asked
        ui.pb_scan->click();
        // Both must be done: the window's scanning flag and the scanner thread.
        ASSERT_TRUE(runUntil([&] { return !window.scanning && !window.pScanSDK->isRunning(); }));
        // Runs the queued slots of the job's last signals before the result page is checked.
        QApplication::processEvents();
        // A multi-page save type ends on the continue question instead of the result page;
        // pb_coverRight_2 is its finish button there.
        if (!ui.cover_widget->isHidden() && !ui.pb_coverRight_2->isHidden())
            ui.pb_coverRight_2->click(); // "finish" after a multi-page type
        ASSERT_FALSE(ui.widget_imageProcess->isHidden());
        ASSERT_EQ(window.imageprocess.getImageCount(), feeder ? 3 : 1);
    }

    // Result-page thumbnails in child order, which the tests take as page order.
    static QList<PreviewWidget*> strip(MainWindow& window)
    {
        return window.ui->scrollAreaWidgetContents->findChildren<PreviewWidget*>();
    }

    // True after a good save: the pages are cleared, the result page is hidden and the main frame
    // is shown again.
    static bool savedAndBack(MainWindow& window)
    {
        return window.imageprocess.getImageCount() == 0 && window.ui->widget_imageProcess->isHidden()
            && !window.ui->widget_mainFrame->isHidden();
    }

    std::string saveFolder = dir.path() + "/my scans";
};

// Only the lower-case token is replaced, at every occurrence, by yy-MM-dd-hh-mm-ss digits. Text
// without the token passes unchanged.
TEST(FileRule, DatetimeIsExpandedEverywhereAndOnlyInLowerCase)
{
    const QDateTime at(QDate(2026, 12, 13), QTime(23, 5, 9));
    EXPECT_EQ(MainWindow::expandFileRule("scan_%datetime%", at), "scan_26-12-13-23-05-09");
    EXPECT_EQ(MainWindow::expandFileRule("%datetime%/%datetime%", at), "26-12-13-23-05-09/26-12-13-23-05-09");
    EXPECT_EQ(MainWindow::expandFileRule("scan", at), "scan");
    EXPECT_EQ(MainWindow::expandFileRule("scan_%DATETIME%", at), "scan_%DATETIME%");
}

TEST_F(ResultWindowTest, SaveInEachFormatAndColourVariantByTheRule)
{
    // A file of the user's named like the folder probe's stays.
    ASSERT_TRUE(testkit::writeFile(saveFolder + "/test", "mine"));
    // saveType is the row of cbx_saveType, files are suffixes appended to kStamp, and pages is the
    // page count each file must hold. For example, row 0 with the feeder writes one JPG per page
    // (_0 to _2), while rows 3 and 5 put all three feeder pages into a single TIF or OFD.
    struct Case {
        int saveType;
        bool feeder;
        bool variants;
        std::vector<std::string> files;
        int pages;
    } cases[] = {
        {0, true, false, {"_0.jpg", "_1.jpg", "_2.jpg"}, 1},
        {1, false, false, {".png"}, 1},
        {2, false, true, {"_color.bmp", "_gray.bmp", "_mono.bmp"}, 1},
        {3, true, false, {".tif"}, 3},
        {4, false, false, {".pdf"}, 1},
        {5, true, true, {"_color.ofd", "_gray.ofd", "_mono.ofd"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveType);
        // Clears the previous case's output but keeps the user's test file, which must survive all
        // six saves.
        for (const std::string& name : filesIn(saveFolder))
            if (name != "test")
                fs::remove(saveFolder + "/" + name);
        auto window = openWindow();
        Ui_MainWindow& ui = *window->ui;
        DialogAnswerer dialogs;
        ui.cbx_colorFormat->setCurrentIndex(0);
        ui.cbx_saveType->setCurrentIndex(c.saveType);
        // With all three variant boxes checked, a save writes one file per variant, suffixed
        // _color, _gray and _mono.
        ui.ckb_colorOut->setChecked(c.variants);
        ui.ckb_grayOut->setChecked(c.variants);
        ui.ckb_monoOut->setChecked(c.variants);
        scanPages(*window, c.feeder);
        ui.btn_widget_imageprocess_save->click();
        EXPECT_TRUE(savedAndBack(*window));
        EXPECT_EQ(dialogs.boxes.titledTexts(), QStringList{"Save Finish|save Finished"});

        std::vector<std::string> expected{"test"};
        for (const std::string& suffix : c.files)
            expected.push_back(kStamp + suffix);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(saveFolder), expected);
        for (const std::string& suffix : c.files)
            EXPECT_TRUE(validFile(saveFolder + "/" + kStamp + suffix, c.pages));
        // lastOperation names the stem without page or variant suffix, using the extension of the
        // first file, e.g. .../scan_26-12-13-23-05-09.jpg for row 0.
        const QString ext = QString::fromStdString(c.files.front()).section('.', -1);
        EXPECT_EQ(window->lastOperation.file, QString::fromStdString(saveFolder + "/" + kStamp + ".") + ext);
        EXPECT_EQ(window->lastOperation.time, "26-12-13-23-05-09");
        EXPECT_EQ(window->lastOperation.result, "save success");
        // Only the BMP case checks pixels: the gray variant must be all gray and the colour one
        // not.
        if (c.variants && c.saveType == 2) {
            EXPECT_TRUE(QImage(QString::fromStdString(saveFolder + "/" + kStamp + "_gray.bmp")).allGray());
            EXPECT_FALSE(QImage(QString::fromStdString(saveFolder + "/" + kStamp + "_color.bmp")).allGray());
        }
    }
    EXPECT_EQ(testkit::readFile(saveFolder + "/test"), "mine");
    // Opened to nobody else.
    struct stat st {};
    ASSERT_EQ(stat(saveFolder.c_str(), &st), 0);
    // 0002 is the write bit for others; it must be clear on the save folder afterwards.
    EXPECT_EQ(st.st_mode & 0002, 0u);
}

TEST_F(ResultWindowTest, TwoSavesInOneSecondKeepBothAndAMissingFolderIsMade)
{
    saveFolder = dir.path() + "/new/deeper";
    // Two windows save within the same fixed second, so the second PNG is named with (1).
    for (int round = 0; round < 2; ++round) {
        auto window = openWindow();
        DialogAnswerer dialogs;
        window->ui->cbx_saveType->setCurrentIndex(1);
        scanPages(*window, false);
        window->ui->btn_widget_imageprocess_save->click();
        EXPECT_TRUE(savedAndBack(*window));
    }
    EXPECT_EQ(filesIn(saveFolder), (std::vector<std::string>{std::string(kStamp) + "(1).png", std::string(kStamp) + ".png"}));
    struct stat st {};
    ASSERT_EQ(stat(saveFolder.c_str(), &st), 0);
    // SetUp made the earlier saveFolder, not new/deeper, so saving created both levels, with mode
    // 0755.
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // From the continue question after a multi-page type, "save" saves.
    auto window = openWindow();
    DialogAnswerer dialogs;
    window->ui->cbx_saveType->setCurrentIndex(4);
    window->ui->cbx_scanSource->setCurrentIndex(0);
    window->ui->cbx_resolution->setCurrentIndex(0);
    window->ui->pb_scan->click();
    ASSERT_TRUE(runUntil([&] { return !window->scanning && !window->pScanSDK->isRunning(); }));
    ASSERT_TRUE(runUntil([&] { return !window->ui->cover_widget->isHidden(); }));
    // pb_coverRight_1 on the continue question saves. The expected (2) shows that the counter goes
    // on from the PNG names even though no PDF of this stem exists yet.
    window->ui->pb_coverRight_1->click();
    EXPECT_TRUE(savedAndBack(*window));
    EXPECT_TRUE(validFile(saveFolder + "/" + kStamp + "(2).pdf"));
}

TEST_F(ResultWindowTest, SaveAsStripsOnlyTheFileNameAndReplacesOnlyTheConfirmedFile)
{
    const std::string target = dir.path() + "/my_color scans";
    fs::create_directories(target);
    ASSERT_TRUE(testkit::writeFile(target + "/a.jpg", "the user's"));
    {
        auto window = openWindow();
        DialogAnswerer dialogs;
        // The picked name carries the _gray variant suffix, which Save As strips before writing.
        dialogs.files << QString::fromStdString(target + "/a_gray.jpg");
        scanPages(*window, false);
        window->ui->btn_widget_imageprocess_saveAs->click();
        EXPECT_TRUE(savedAndBack(*window));
        EXPECT_TRUE(window->saveSucceeded);
        // The dialog proposes the default folder and stem, with the save type's extension (jpg for
        // row 0).
        EXPECT_EQ(dialogs.dialogs, QStringList{"save as|" + QString::fromStdString(saveFolder + "/" + kStamp + ".jpg")});
        EXPECT_EQ(dialogs.boxes.titledTexts(), QStringList{"Save Finish|save Finished"});
        // a_gray.jpg becomes a.jpg, which is not replaced unasked.
        EXPECT_EQ(testkit::readFile(target + "/a.jpg"), "the user's");
        // The existing a.jpg keeps its content, so the page goes to a(1).jpg instead.
        EXPECT_TRUE(validFile(target + "/a(1).jpg"));
        EXPECT_EQ(window->lastOperation.file, QString::fromStdString(target + "/a(1).jpg"));
    }
    {
        // A name confirmed in the dialog is replaced; PDF is offered as .pdf.
        auto window = openWindow();
        DialogAnswerer dialogs;
        // Yes answers the dialog's own replace question, so a.jpg is overwritten.
        dialogs.boxes.setDefaultAnswer(QMessageBox::Yes);
        dialogs.files << QString::fromStdString(target + "/a.jpg");
        scanPages(*window, false);
        window->ui->btn_widget_imageprocess_saveAs->click();
        EXPECT_TRUE(savedAndBack(*window));
        EXPECT_TRUE(validFile(target + "/a.jpg"));
        // No third file appears: only the replaced a.jpg and the earlier a(1).jpg.
        EXPECT_EQ(filesIn(target), (std::vector<std::string>{"a(1).jpg", "a.jpg"}));
    }
    {
        // Cancelled: the pages and the result page stay.
        auto window = openWindow();
        DialogAnswerer dialogs;
        window->ui->cbx_saveType->setCurrentIndex(4);
        scanPages(*window, false);
        // No file is queued, so the dialog is rejected.
        window->ui->btn_widget_imageprocess_saveAs->click();
        EXPECT_EQ(dialogs.dialogs, QStringList{"save as|" + QString::fromStdString(saveFolder + "/" + kStamp + ".pdf")});
        EXPECT_EQ(window->imageprocess.getImageCount(), 1);
        EXPECT_FALSE(window->ui->widget_imageProcess->isHidden());
        EXPECT_FALSE(window->saveSucceeded);
        // Closing with pages on the result page asks first; No closes.
        dialogs.boxes.setDefaultAnswer(QMessageBox::No);
        // No means close without saving, so close() returns true.
        EXPECT_TRUE(window->close());
        EXPECT_EQ(dialogs.boxes.titledTexts(), QStringList{" |save before quit?"});
        // The quit question opened no further file dialog.
        EXPECT_EQ(dialogs.dialogs.size(), 1);
        // Cancel on the result page returns to the initial state.
        window->ui->btn_widget_imageprocess_cancel->click();
        EXPECT_EQ(window->imageprocess.getImageCount(), 0);
        EXPECT_TRUE(window->ui->widget_imageProcess->isHidden());
        EXPECT_FALSE(window->ui->widget_mainFrame->isHidden());
        // -1 is the window's value for no selected page; the recognition test uses it too.
        EXPECT_EQ(window->selectedIndex, -1);
    }
}

TEST_F(ResultWindowTest, AnUnusableFolderFallsBackAndSavesNothing)
{
    // The test folder is reachable for the user; this folder is root's.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string readOnly = dir.path() + "/read only";
    fs::create_directories(readOnly);
    // Root-owned with mode 0755, so the user can read it but not write to it.
    ASSERT_EQ(chmod(readOnly.c_str(), 0755), 0);
    // A regular file, so a folder below it cannot exist.
    const std::string aFile = dir.file("a file");
    ASSERT_TRUE(testkit::writeFile(aFile, "x"));
    const std::string writable = dir.path() + "/writable";
    fs::create_directories(writable);
    // Mode 0777 makes a picked writable folder usable; the test still expects nothing to be
    // written there.
    ASSERT_EQ(chmod(writable.c_str(), 0777), 0);
    // The folder the window falls back to when no usable one is given.
    const QString fallback = QString::fromStdString(vemo::get_default_vemo_scan_doucments_directory());

    // folder is typed into the path field, asUser runs the click as the non-root user, picked is
    // what the select-folder dialog returns, folderAfter is the path expected afterwards, and
    // boxes lists the expected box texts in order.
    struct Case {
        std::string folder;
        bool asUser;
        QString picked;
        QString folderAfter;
        QStringList boxes;
    } cases[] = {
        {readOnly, true, QString::fromStdString(readOnly), fallback,
         {"path cant reach|path cant reach,reset save path", "path cant reach|path cant reach"}},
        {"", false, QString::fromStdString(writable), QString::fromStdString(writable),
         {"path cant reach|path cant reach,reset save path"}},
        {"relative/folder", false, QString(), fallback, {"path cant reach|path cant reach,reset save path"}},
        {aFile + "/below", false, QString(), fallback, {"path cant reach|path cant reach,reset save path"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        auto window = openWindow();
        Ui_MainWindow& ui = *window->ui;
        DialogAnswerer dialogs;
        if (!c.picked.isEmpty())
            dialogs.files << c.picked;
        ui.txt_saveFilePath->setText(QString::fromStdString(c.folder));
        scanPages(*window, false);
        {
            // nullptr when asUser is false, so only the first case clicks under the changed
            // identity, and only for this one click.
            std::unique_ptr<ActAsUser> user(c.asUser ? new ActAsUser : nullptr);
            ui.btn_widget_imageprocess_save->click();
        }
        EXPECT_EQ(dialogs.boxes.titledTexts(), c.boxes);
        ASSERT_EQ(dialogs.dialogs.size(), 1);
        EXPECT_TRUE(dialogs.dialogs[0].startsWith("select folder|"));
        EXPECT_EQ(ui.txt_saveFilePath->text(), c.folderAfter);
        // The fallback or picked folder is written to the profile as well as the text field.
        EXPECT_EQ(window->profile.config.save_directory, c.folderAfter.toStdString());
        EXPECT_EQ(window->imageprocess.getImageCount(), 1);
        EXPECT_FALSE(ui.widget_imageProcess->isHidden());
    }
    EXPECT_TRUE(filesIn(readOnly).empty());
    EXPECT_TRUE(filesIn(writable).empty());
    // The relative path was not created in the working directory.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(ResultWindowTest, AFailedSaveKeepsThePagesAndTheResultPage)
{
    // A full disk: a small file system of its own in this private namespace.
    const std::string small = dir.path() + "/small";
    fs::create_directories(small);
    // A 64 KiB file system cannot hold the BMP of save type row 2, so the write fails.
    ASSERT_EQ(mount("vemo-small", small.c_str(), "tmpfs", 0, "size=64k"), 0);
    {
        auto window = openWindow();
        DialogAnswerer dialogs;
        window->ui->txt_saveFilePath->setText(QString::fromStdString(small));
        window->ui->cbx_saveType->setCurrentIndex(2);
        scanPages(*window, false);
        window->ui->btn_widget_imageprocess_save->click();
        EXPECT_EQ(dialogs.boxes.titledTexts(), QStringList{"ERROR|save unFinished"});
        EXPECT_EQ(window->lastOperation.result, "save faile");
        EXPECT_EQ(window->imageprocess.getImageCount(), 1);
        EXPECT_FALSE(window->ui->widget_imageProcess->isHidden());
        EXPECT_EQ(strip(*window).size(), 1);
    }
    // The window is destroyed at the end of the block before the file system is unmounted.
    EXPECT_EQ(umount(small.c_str()), 0);
}

TEST_F(ResultWindowTest, PageToolsChangeTheSavedPages)
{
    auto window = openWindow();
    Ui_MainWindow& ui = *window->ui;
    DialogAnswerer dialogs;
    ui.cbx_saveType->setCurrentIndex(1);
    scanPages(*window, true);

    // Three thumbnails, the last selected with its values in the tools.
    QList<PreviewWidget*> frames = strip(*window);
    ASSERT_EQ(frames.size(), 3);
    // After a scan the last page is selected; its thumbnail's style sheet carries the red
    // selection frame.
    EXPECT_EQ(window->selectedIndex, 2);
    EXPECT_EQ(frames[2]->imageLabel->styleSheet().contains("red"), true) << frames[2]->imageLabel->styleSheet().toStdString();
    EXPECT_FALSE(frames[0]->imageLabel->styleSheet().contains("red"));

    // Page 1: brightness down, its values come back when it is selected again.
    frames[0]->sendSignal();
    EXPECT_EQ(window->selectedIndex, 0);
    ui.lightnessSlider->setValue(-100);
    EXPECT_EQ(window->imageprocess.getBrightness(0), -100);
    frames[1]->sendSignal();
    // Each page keeps its own brightness, so the slider shows 0 for page 2.
    EXPECT_EQ(ui.lightnessSlider->value(), 0);
    frames[0]->sendSignal();
    EXPECT_EQ(ui.lightnessSlider->value(), -100);

    // Gamma through the spin box; a turn resets the fine angle.
    ui.spx_gamma->setValue(1.5);
    // The slider holds gamma times ten, so 1.5 becomes 15.
    EXPECT_EQ(ui.sldr_gamma->value(), 15);
    EXPECT_EQ(window->imageprocess.getGamma(0), 15);
    ui.jiupianSlider->setValue(10);
    EXPECT_EQ(window->imageprocess.getFineAngle(0), 10);
    ui.turnRightBtn->click();
    // Turning right resets the fine angle to 0 in both the page settings and the slider.
    EXPECT_EQ(window->imageprocess.getFineAngle(0), 0);
    EXPECT_EQ(ui.jiupianSlider->value(), 0);

    // Up on the first page changes nothing; down moves it to the second place.
    ui.upperBtn->click();
    EXPECT_EQ(window->selectedIndex, 0);
    ui.downBtn->click();
    EXPECT_EQ(window->selectedIndex, 1);
    // The page's settings move with it: brightness -100 is now found at index 1.
    EXPECT_EQ(window->imageprocess.getBrightness(1), -100);
    ui.downBtn->click();
    // The first of these moves the page to index 2; the second, at the last place, leaves it
    // there.
    ui.downBtn->click();
    EXPECT_EQ(window->selectedIndex, 2);

    // Delete: No keeps the page, Yes removes it and selects the last one.
    frames = strip(*window);
    // Index 0 is now the second scanned page; it is the one deleted.
    frames[0]->sendSignal();
    dialogs.boxes.setDefaultAnswer(QMessageBox::No);
    ui.delete_current_page_btn->click();
    EXPECT_EQ(window->imageprocess.getImageCount(), 3);
    dialogs.boxes.setDefaultAnswer(QMessageBox::Yes);
    ui.delete_current_page_btn->click();
    // Both clicks asked the same confirmation, and only the Yes one removed a page.
    EXPECT_EQ(dialogs.boxes.titledTexts(), (QStringList{"tip|confirm_operation", "tip|confirm_operation"}));
    frames = strip(*window);
    ASSERT_EQ(frames.size(), 2);
    // The remaining thumbnails are renumbered 1 and 2.
    EXPECT_EQ(frames[1]->numberLabel->text(), "2");
    EXPECT_EQ(window->selectedIndex, 1);

    // Manual crop of the first page: closing without Save switches it off,
    // Save crops to the rectangle.
    frames[0]->sendSignal();
    int cropDialogs = 0;
    bool saveCrop = false;
    QRect cropped;
    QTimer cropper;
    // The crop dialog is modal, so setChecked returns only after this timer has answered it.
    // cropDialogs counts the answers.
    QObject::connect(&cropper, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* crop = qobject_cast<AddFunctionDialog*>(widget);
            if (!crop || !crop->isVisible())
                continue;
            ++cropDialogs;
            if (saveCrop) {
                // Corners (10,20) and (109,79) in the dialog's view. toPageRect scales them by the
                // dialog's width and height rates into page pixels, and the saved first page must
                // match that size.
                crop->bgWidget->paintingWidget->rect = RectWithBorder(QPoint(10, 20), QPoint(109, 79));
                cropped = AddFunctionDialog::toPageRect(crop->bgWidget->paintingWidget->rect, crop->widthRate,
                                                        crop->heightRate);
                crop->findChild<QPushButton*>("AddFunction_SaveBtn")->click();
            } else {
                crop->findChild<QPushButton*>("ADDfunction_CancelBtn")->click();
            }
        }
    });
    cropper.start(5);
    ui.ckb_ElimBorder->setChecked(true);
    EXPECT_EQ(cropDialogs, 1);
    // Cancel unchecks the box again and leaves the page uncropped.
    EXPECT_FALSE(ui.ckb_ElimBorder->isChecked());
    EXPECT_FALSE(window->imageprocess.getElimBorder(0));
    saveCrop = true;
    ui.ckb_ElimBorder->setChecked(true);
    EXPECT_EQ(cropDialogs, 2);
    EXPECT_TRUE(window->imageprocess.getElimBorder(0));
    cropper.stop();

    // The saved pages: page 1 cropped, page 2 the turned, darkened one.
    ui.btn_widget_imageprocess_save->click();
    EXPECT_TRUE(savedAndBack(*window));
    // Two pages in PNG give the files _0 and _1.
    const QImage first(QString::fromStdString(saveFolder + "/" + kStamp + "_0.png"));
    const QImage second(QString::fromStdString(saveFolder + "/" + kStamp + "_1.png"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_FALSE(cropped.isEmpty());
    EXPECT_EQ(first.size(), cropped.size());
    EXPECT_EQ(window->lastOperation.result, "save success");
    // The right turn leaves the second page wider than it is tall.
    EXPECT_GT(second.width(), second.height());
    // Brightness -100 leaves it more than 50 gray levels darker than the first page.
    EXPECT_LT(meanGray(second), meanGray(first) - 50);
}

TEST_F(ResultWindowTest, DetailViewerHidesRotateAt1200Dpi)
{
    auto window = openWindow();
    Ui_MainWindow& ui = *window->ui;
    scanPages(*window, false);
    for (const int row : {0, 6}) {
        ui.cbx_resolution->setCurrentIndex(row);
        bool rotateShown = false;
        QTimer viewer;
        // The viewer is modal. The timer records the rotate button's state and closes the viewer,
        // so the click returns.
        QObject::connect(&viewer, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ImgDetailWidget*>(widget);
                if (dialog && dialog->isVisible()) {
                    if (auto* button = dialog->findChild<QWidget*>("roat90"))
                        rotateShown = !button->isHidden();
                    dialog->reject();
                }
            }
        });
        viewer.start(5);
        ui.pb_viewDetail->click();
        // Rotate must be shown for row 0 and hidden for row 6.
        EXPECT_EQ(rotateShown, row != 6) << row;
    }
    // The viewer's rotate button turns the page and renews all three views.
    QSize big, thumbnail, small;
    // Sizes are taken from the three signals a rotation emits; after the turn the big image must
    // be landscape.
    QObject::connect(window.get(), &MainWindow::changeBGImage, [&](QImage image) { big = image.size(); });
    QObject::connect(window.get(), &MainWindow::previewImageChanged,
                     [&](QImage image, int) { thumbnail = image.size(); });
    QObject::connect(window.get(), &MainWindow::bigImageChanged, [&](QImage image, int) { small = image.size(); });
    window->roatBigPic(0);
    EXPECT_GT(big.width(), big.height());
    EXPECT_FALSE(thumbnail.isEmpty());
    EXPECT_FALSE(small.isEmpty());
    {
    }
}

TEST_F(ResultWindowTest, RecognisesAChinesePageIntoTheChosenFile)
{
    // The page: the Chinese lines on an A4 sheet at 150 dpi.
    QImage sheet(1240, 1754, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        // Drawn at (100,100) on a white sheet, so the text has a margin.
        painter.drawImage(100, 100, renderChinesePage());
    }
    const std::string pagePath = dir.file("chinese.png");
    ASSERT_TRUE(sheet.save(QString::fromStdString(pagePath)));
    // The backend now returns this file as its scanned image.
    setBackend("images = " + pagePath + "\n");

    // A link planted at the result file's name is not followed.
    const std::string victim = dir.file("victim");
    ASSERT_TRUE(testkit::writeFile(victim, "keep"));
    // Any earlier ocr.txt is removed so that the link can be created.
    fs::remove(kRoot + "/scan/ocr.txt");
    fs::create_symlink(victim, kRoot + "/scan/ocr.txt");

    auto window = openWindow();
    Ui_MainWindow& ui = *window->ui;
    DialogAnswerer dialogs;
    const std::string chosen = saveFolder + "/text.txt";
    dialogs.files << QString::fromStdString(chosen);
    // Resolution row 2 instead of the 75 dpi default.
    scanPages(*window, false, 2);

    // The button is hidden while pages are listed; its handler runs when called.
    window->on_pb_ocr_clicked();
    EXPECT_FALSE(ui.cover_widget->isHidden());
    EXPECT_EQ(ui.cover_text_center->text(), "dealing...");
    // close() returns false and the window stays open.
    EXPECT_FALSE(window->close()); // refused while the recognition runs
    // Finished when the thread pointer is cleared and the chosen file exists.
    ASSERT_TRUE(runUntil([&] { return !window->ocrThread && fs::exists(chosen); }));
    EXPECT_TRUE(ui.cover_widget->isHidden());
    // The dialog proposes kStamp with .txt in the save folder.
    EXPECT_EQ(dialogs.dialogs, QStringList{"save as|" + QString::fromStdString(saveFolder + "/" + kStamp + ".txt")});
    EXPECT_EQ(withoutWhiteSpace(testkit::readFile(chosen)), withoutWhiteSpace(kChineseText));
    EXPECT_EQ(testkit::readFile(victim), "keep");
    struct stat st {};
    ASSERT_EQ(lstat((kRoot + "/scan/ocr.txt").c_str(), &st), 0);
    // The link was replaced by a regular file rather than written through, so the victim keeps its
    // text.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(window->imageprocess.getImageCount(), 1);

    // A second recognition runs once more and leaves no thread behind.
    fs::remove(chosen);
    dialogs.files << QString::fromStdString(chosen);
    window->on_pb_ocr_clicked();
    ASSERT_TRUE(runUntil([&] { return !window->ocrThread && fs::exists(chosen); }));
    EXPECT_EQ(dialogs.dialogs.size(), 2);
    EXPECT_EQ(withoutWhiteSpace(testkit::readFile(chosen)), withoutWhiteSpace(kChineseText));

    // Without a selection nothing runs.
    window->selectedIndex = -1;
    window->on_pb_ocr_clicked();
    EXPECT_EQ(window->ocrThread, nullptr);
    EXPECT_TRUE(ui.cover_widget->isHidden());
}

} // namespace
