// The Chinese catalogue as start-up loads it from the resources, Qt's own
// catalogue next to it, and the embedded font that must draw every text.
#include "resources/UiResources.h"
#include "ui_mainwindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFontInfo>
#include <QMainWindow>
#include <QRawFont>
#include <QTranslator>
#include <QXmlStreamReader>

#include <vector>

namespace {

// One message of the catalogue's source, with its context, as readCatalogSource collects it.
struct Message {
    QString context;
    QString source;
    QString translation; // empty: not translated
};

// The catalogue's source file, read independently of lrelease.
std::vector<Message> readCatalogSource()
{
    std::vector<Message> messages;
    QFile file(SCANWRIGHT_CATALOG_SOURCE);
    // If the source can't be opened the list is empty. The tests that use it then fail on the
    // count or on emptiness rather than passing with nothing checked.
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    // context carries over between messages: each name element sets it, and every later message
    // takes it until the next name.
    QString context;
    // message is filled in pieces. It is reset at a message element, gets its source, and is
    // pushed only when its translation element is read, so a message without a translation element
    // is never collected.
    Message message;
    while (!xml.atEnd()) {
        // readNextStartElement skips ahead to the next start element at any depth. When it returns
        // false (an end element or the end of the document), the loop simply continues until
        // atEnd.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            message = Message{context, QString(), QString()};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute must be read before readElementText, which leaves the reader at the
            // end element, where the start element's attributes are no longer available.
            const bool unfinished = xml.attributes().value("type") == QLatin1String("unfinished");
            message.translation = xml.readElementText();
            // An unfinished entry counts as untranslated, so the comparison in
            // CarriesEveryTranslationOfItsSource expects an empty result for it.
            if (unfinished)
                message.translation.clear();
            messages.push_back(message);
        }
    }
    return messages;
}

class Catalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiresources::init();
        // A fatal failure in SetUp keeps the test body from running, so no lookup runs against an
        // empty translator.
        ASSERT_TRUE(translator.load(uiresources::kUiCatalog));
    }

    QTranslator translator;
};

TEST_F(Catalog, TranslatesSourcesExactlyInTheirContext)
{
    struct Lookup {
        const char* context;
        const char* source;
        const char* expected; // "" when the text stays English
    };
    // Lookups match exactly: a trailing space or another context makes a different message, as
    // with "Config " against "Config" and "preview" in MainWindow against BgWidget. An empty
    // expected string means translate finds no entry.
    const Lookup lookups[] = {
        {"MainWindow", "Config ", "配置"},
        {"MainWindow", "Config", ""},
        {"MainWindow", " pages", "张"},
        {"MainWindow", "Has been scaned ", "已扫描"},
        {"MainWindow", "Width ", "宽度"},
        {"MainWindow", "Width", ""},
        {"MainWindow", "mm", "单位"},
        {"MainWindow", "scanner list was changed could not find a scanner with name：",
         "扫描仪列表改变，找不到打印机『"},
        {"MainWindow", ",please do it again.", "』,请重试."},
        {"MainWindow", "OCR", "Ocr提取(dpi小于150时不可用)"},
        {"MainWindow", "PushButton", ""},
        {"MainWindow", " ", ""},
        {"MainWindow", "preview", ""},
        {"BgWidget", "preview", "预览"},
        {"AddFunctionDialog", "Dialog", "裁剪"},
        {"AddFunctionDialog", "Save", "保存"},
        {"ImgDetailWidget", "scanner", "扫描仪"},
        {"ImgDetailWidget", "Detail", ""},
        {"QObject", "Last configuration (default)", "最后使用(默认)"},
        {"QObject", "ADF", "自动进纸器"},
        {"QObject", "Color", "彩色"},
        {"ProcessControlDialog", "Cancel", ""},
    };
    for (const Lookup& lookup : lookups)
        EXPECT_EQ(translator.translate(lookup.context, lookup.source), QString::fromUtf8(lookup.expected))
            << lookup.context << " / \"" << lookup.source << "\"";
}

TEST_F(Catalog, CarriesEveryTranslationOfItsSource)
{
    const std::vector<Message> messages = readCatalogSource();
    int translated = 0;
    for (const Message& message : messages) {
        // Each source entry is looked up in its own context; for an unfinished entry the expected
        // value is the empty string.
        EXPECT_EQ(translator.translate(message.context.toUtf8(), message.source.toUtf8()),
                  message.translation)
            << message.context.toStdString() << " / \"" << message.source.toStdString() << "\"";
        translated += !message.translation.isEmpty();
    }
    // Of the 111 messages read, 109 carry a finished translation, so exactly two stay
    // untranslated.
    EXPECT_EQ(translated, 109);
    EXPECT_EQ(messages.size(), 111u);
}

TEST_F(Catalog, GivesTheFormItsChineseTexts)
{
    // The translator is installed only while setupUi runs. setupUi ends by calling retranslateUi,
    // which fetches the texts through QCoreApplication::translate; the texts stay set after the
    // translator is removed.
    QCoreApplication::installTranslator(&translator);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(window.windowTitle(), "扫描仪");
    EXPECT_EQ(ui.lbl_configure->text(), "配置");
    EXPECT_EQ(ui.cbx_paperUnit->itemText(0), "单位");
    EXPECT_EQ(ui.gpx_bgFade->title(), "高级功能");
    EXPECT_EQ(ui.upperBtn->toolTip(), "图片上移");
    // "PushButton" has no translation in MainWindow (see the lookups above), so the English text
    // stays.
    EXPECT_EQ(ui.pb_coverLeft->text(), "PushButton");
    EXPECT_TRUE(ui.changeBgColorCheck->text().isEmpty());
}

TEST(QtCatalog, TranslatesQtsOwnDialogTexts)
{
    uiresources::init();
    QTranslator qt;
    // Qt's own catalogue, loaded separately from the program's catalogue.
    ASSERT_TRUE(qt.load(uiresources::kQtCatalog));
    EXPECT_EQ(qt.translate("QPlatformTheme", "OK"), "确定");
    EXPECT_EQ(qt.translate("QPlatformTheme", "&Yes"), "是(&Y)");
}

TEST(AppFont, HasAGlyphForEveryChineseText)
{
    uiresources::init();
    QFile file(uiresources::kAppFont);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw font is built from the resource bytes at pixel size 12; isValid is false if those
    // bytes are not a usable font.
    const QRawFont font(file.readAll(), 12);
    ASSERT_TRUE(font.isValid());
    EXPECT_EQ(font.familyName(), "WenQuanYi Zen Hei");

    const std::vector<Message> messages = readCatalogSource();
    ASSERT_FALSE(messages.empty());
    for (const Message& message : messages) {
        // toUcs4 joins surrogate pairs into single code points, so a character outside the Basic
        // Multilingual Plane is checked once, as itself. Empty translations contribute no
        // characters.
        const QVector<uint> characters = message.translation.toUcs4();
        for (uint character : characters)
            EXPECT_TRUE(font.supportsCharacter(character))
                << "U+" << std::hex << character << " in \"" << message.translation.toStdString() << "\"";
    }

    // registerAppFont returns the family name it registered. The next check expects the family the
    // forms request to resolve to that same font.
    EXPECT_EQ(uiresources::registerAppFont(), "WenQuanYi Zen Hei");
    // The forms' "SimHei" draws with it.
    EXPECT_EQ(QFontInfo(QFont("SimHei")).family(), "WenQuanYi Zen Hei");
}

} // namespace
