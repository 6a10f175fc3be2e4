/*
 * Builds an OFD package from queued JPEG pages. init_context makes the ofd_document,
 * add_jpeg_image and add_jpeg_buffer read each image's pixel size and resolution and queue a page,
 * and add_customdata queues DocInfo items. create_document numbers the pages with unit IDs and
 * makes a private temporary tree holding Doc_0/Res. It then writes each page's image and
 * Context.xml, then DocumentRes.xml, Document.xml and OFD.xml, zips the tree into the output and
 * removes the tree. Each operation records its result in lasterror, and stages and errors go to
 * the optional callback.
 */
#include "ofd/ofd.h"

#include "InstallLayout.h"
#include "UniqueHandles.h"
#include "ofd/Xml/XmlReader.h"
#include "ofd/ofd_jpeg.h"
#include "sdk/zip_compress.h"
#include "utils.h"

#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <ftw.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ofd {

const char* const default_tmp_dir = layout::kScanTempDir;

namespace {

const char* const kNamespace = "http://www.ofdspec.org/2016";
const char* const kEncoding = "gb2312";
const char* const kXmlVersion = "1.0";

// Where a page's bytes come from: SOURCE_FILE copies the file at file_path, SOURCE_BUFFER writes
// the caller's buffer.
enum { SOURCE_FILE = 0, SOURCE_BUFFER = 1 };

struct ofd_custom_item {
    std::string name, value, type;
};

// One queued page. width and height are pixels and box_width and box_height millimetres. The IDs,
// base_loc and media_file stay empty until assignUnitIds runs in create_document.
struct ofd_page {
    int source_kind = SOURCE_FILE;
    std::string file_path;
    const unsigned char* buffer = nullptr;
    unsigned int buffer_size = 0;
    uint16_t width = 0, height = 0;
    double xdpi = 0, ydpi = 0;
    float box_width = 0, box_height = 0;
    std::string media_file;
    std::string base_loc;
    uint32_t page_index = 0;
    uint32_t page_id = 0, media_id = 0, layer_id = 0, image_object_id = 0;
};

} // namespace

// State behind an ofd_context. max_unit_id only grows as IDs are handed out, and lasterror holds
// the code of the last operation.
struct ofd_document {
    std::string creator, creator_version;
    float page_area_width = 0, page_area_height = 0;
    uint16_t dpi_x = 0, dpi_y = 0;
    uint32_t max_unit_id = 0;
    std::vector<ofd_custom_item> custom_items;
    std::vector<ofd_page> pages;
    ofd_callback* callback = nullptr;
    int lasterror = 0;
    std::string tmp_dir;
};

namespace {

using Node = rapidxml::xml_node<char>;

void message(ofd_document* doc, const char* text, int code)
{
    // With no callback, stages and error texts are dropped; the codes still reach lasterror.
    if (doc->callback)
        doc->callback->showMessage(text, code);
}

// Records the code, reports the text as an error (code -1) and returns the code, so callers can
// return it directly.
int fail(ofd_document* doc, int code, const char* text)
{
    doc->lasterror = code;
    message(doc, text, -1);
    return code;
}

// Six decimals with a point, whatever the process locale says.
std::string fixed6(double value)
{
    char buffer[64];
    // For example, 210 becomes "210.000000".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

std::string box(float width, float height)
{
    // For example, 210 by 297 gives "0 0 210.000000 297.000000".
    return "0 0 " + fixed6(width) + " " + fixed6(height);
}

const char* const kHexDigits = "0123456789abcdef";

std::string hexByte(unsigned int value)
{
    // Two hex digits of the value's low byte; for example, 171 gives "ab".
    return {kHexDigits[(value >> 4) & 0xF], kHexDigits[value & 0xF]};
}

// A version 4 style identifier: 32 lower-case hex digits.
std::string makeDocId(std::mt19937& random)
{
    // Sixteen digit pairs make 32 digits. Pair 7 starts with the version digit '4' and pair 9 with
    // a variant digit from 8, 9, a or b, as in a version 4 UUID without dashes.
    static const char variants[] = {'8', '9', 'a', 'b'};
    std::string id;
    for (int pair = 1; pair <= 16; ++pair) {
        if (pair == 7) {
            id += '4';
            id += kHexDigits[(random() % 255) % 15];
        } else if (pair == 9) {
            id += variants[random() % 4];
            id += kHexDigits[(random() % 255) % 15];
        } else {
            id += hexByte(random() % 255);
        }
    }
    return id;
}

bool isJpegStart(const unsigned char* data, size_t size)
{
    // A JPEG begins with the FF D8 start marker followed by the FF of the next marker; the size
    // test keeps the reads inside the data.
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Fills the page's size and box from the JPEG bytes; false when unusable.
bool readPageInfo(ofd_page& page, const unsigned char* data, size_t size)
{
    if (!isJpegStart(data, size))
        return false;
    unsigned int width = 0, height = 0;
    int components = 0;
    double xdpi = 0, ydpi = 0;
    if (!get_jpeg_info(data, size, &width, &height, &components, &xdpi, &ydpi))
        return false;
    page.width = uint16_t(width);
    page.height = uint16_t(height);
    page.xdpi = xdpi;
    page.ydpi = ydpi;
    // Millimetres are pixels × 25.4 / dpi; for example, 2480 pixels at 300 dpi give 2480 × 25.4 /
    // 300 ≈ 209.97 mm.
    page.box_width = float(page.width * 25.4 / xdpi);
    page.box_height = float(page.height * 25.4 / ydpi);
    return true;
}

bool readWholeFile(const char* path, std::vector<unsigned char>& data)
{
    const vemo::UniqueFile file(std::fopen(path, "rb"));
    // A folder opens too, and its end offset is no size.
    struct stat st;
    if (!file || fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)
        || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long size = std::ftell(file.get());
    // An empty file, or one whose size cannot be read, counts as unusable.
    if (size <= 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    data.resize(size_t(size));
    return std::fread(data.data(), 1, data.size(), file.get()) == data.size();
}

// Creates a fresh, private temporary tree below `parent`; never reuses an
// existing folder. Empty when none could be made.
std::string createTree(const std::string& parent, std::mt19937& random)
{
    helper::create_directory(parent.c_str());
    // Each try names the folder with 16 hex digits from 8 random bytes. Mode 0700 limits it to the
    // owner. EEXIST means the name was taken, so another is tried; any other error ends the
    // search.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name;
        for (int i = 0; i < 8; ++i)
            name += hexByte(random() % 255);
        const std::string tree = helper::combine_path_file(parent.c_str(), name.c_str());
        if (mkdir(tree.c_str(), 0700) == 0)
            return tree;
        if (errno != EEXIST)
            break;
    }
    return {};
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    // With FTW_DEPTH a folder is reported as FTW_DP only after its contents, so rmdir finds it
    // empty; everything else is unlinked.
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    // Returning 0 keeps the walk going even when one removal fails.
    return 0;
}

// Removes the tree depth first; symbolic links are removed, never followed.
void removeTree(const std::string& tree)
{
    // 16 caps the number of file descriptors nftw keeps open at once.
    nftw(tree.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

XML::XmlReader newDocument(const char* root, Node*& rootNode)
{
    // Every part file gets the same XML declaration and an ofd namespace attribute on its root;
    // the root comes back through rootNode.
    XML::XmlReader doc = std::make_shared<XML::CXmlReader>();
    rootNode = XML::Xml_CreateDocument(doc, root, kEncoding, kXmlVersion);
    XML::Xml_AppendAttribute(rootNode, "xmlns:ofd", kNamespace);
    return doc;
}

XML::XmlReader buildDocumentXml(const ofd_document* doc)
{
    Node* root = nullptr;
    XML::XmlReader xml = newDocument("ofd:Document", root);
    Node* common = XML::Xml_AppendNode(root, "ofd:CommonData", "");
    // max_unit_id is read here, so this must run after assignUnitIds has raised it.
    XML::Xml_AppendNode(common, "ofd:MaxUnitID", std::to_string(doc->max_unit_id).c_str());
    Node* area = XML::Xml_AppendNode(common, "ofd:PageArea", "");
    XML::Xml_AppendNode(area, "ofd:PhysicalBox",
                        box(doc->page_area_width, doc->page_area_height).c_str());
    XML::Xml_AppendNode(common, "ofd:DocumentRes", "DocumentRes.xml");
    Node* pages = XML::Xml_AppendNode(root, "ofd:Pages", "");
    for (const ofd_page& page : doc->pages) {
        Node* node = XML::Xml_AppendNode(pages, "ofd:Page", "");
        XML::Xml_AppendAttribute(node, "ID", std::to_string(page.page_id).c_str());
        // BaseLoc is the same path writePages uses to place the page's Context.xml below Doc_0.
        XML::Xml_AppendAttribute(node, "BaseLoc", page.base_loc.c_str());
    }
    return xml;
}

XML::XmlReader buildDocumentResXml(const ofd_document* doc)
{
    Node* root = nullptr;
    XML::XmlReader xml = newDocument("ofd:Res", root);
    // BaseLoc "Res" makes each MediaFile name relative to Doc_0/Res, where writePages stores the
    // images.
    XML::Xml_AppendAttribute(root, "BaseLoc", "Res");
    Node* medias = XML::Xml_AppendNode(root, "ofd:MultiMedias", "");
    for (const ofd_page& page : doc->pages) {
        Node* media = XML::Xml_AppendNode(medias, "ofd:MultiMedia", "");
        XML::Xml_AppendAttribute(media, "ID", std::to_string(page.media_id).c_str());
        XML::Xml_AppendAttribute(media, "Type", "Image");
        XML::Xml_AppendNode(media, "ofd:MediaFile", page.media_file.c_str());
    }
    return xml;
}

XML::XmlReader buildPageXml(const ofd_page& page)
{
    Node* root = nullptr;
    XML::XmlReader xml = newDocument("ofd:Page", root);
    Node* area = XML::Xml_AppendNode(root, "ofd:Area", "");
    XML::Xml_AppendNode(area, "ofd:PhysicalBox", box(page.box_width, page.box_height).c_str());
    Node* content = XML::Xml_AppendNode(root, "ofd:Content", "");
    Node* layer = XML::Xml_AppendNode(content, "ofd:Layer", "");
    XML::Xml_AppendAttribute(layer, "ID", std::to_string(page.layer_id).c_str());
    Node* image = XML::Xml_AppendNode(layer, "ofd:ImageObject", "");
    const std::string width = fixed6(page.box_width);
    const std::string height = fixed6(page.box_height);
    XML::Xml_AppendAttribute(image, "ID", std::to_string(page.image_object_id).c_str());
    // The CTM scales the image's unit square to the page box in millimetres, so the image fills
    // the whole page.
    XML::Xml_AppendAttribute(image, "CTM", (width + " 0 0 " + height + " 0 0").c_str());
    XML::Xml_AppendAttribute(image, "Boundary", box(page.box_width, page.box_height).c_str());
    // Points at the MultiMedia entry with the same ID in DocumentRes.xml.
    XML::Xml_AppendAttribute(image, "ResourceID", std::to_string(page.media_id).c_str());
    return xml;
}

XML::XmlReader buildOfdXml(const ofd_document* doc, std::mt19937& random)
{
    Node* root = nullptr;
    XML::XmlReader xml = newDocument("ofd:OFD", root);
    XML::Xml_AppendAttribute(root, "DocType", "OFD");
    XML::Xml_AppendAttribute(root, "Version", "1.1");
    Node* body = XML::Xml_AppendNode(root, "ofd:DocBody", "");
    Node* info = XML::Xml_AppendNode(body, "ofd:DocInfo", "");
    XML::Xml_AppendNode(info, "ofd:DocID", makeDocId(random).c_str());
    // CreationDate carries only the day; ModDate also carries the time.
    XML::Xml_AppendNode(info, "ofd:CreationDate", generic_time(false).c_str());
    XML::Xml_AppendNode(info, "ofd:ModDate", generic_time(true).c_str());
    XML::Xml_AppendNode(info, "ofd:Creator", doc->creator.c_str());
    XML::Xml_AppendNode(info, "ofd:CreatorVersion", doc->creator_version.c_str());
    if (!doc->custom_items.empty()) {
        Node* datas = XML::Xml_AppendNode(info, "ofd:CustomDatas", "");
        for (const ofd_custom_item& item : doc->custom_items) {
            Node* data = XML::Xml_AppendNode(datas, "ofd:CustomData", item.value.c_str());
            XML::Xml_AppendAttribute(data, "Name", item.name.c_str());
            XML::Xml_AppendAttribute(data, "Type", item.type.c_str());
        }
    }
    // Matches the Doc_0 folder create_document makes inside the tree.
    XML::Xml_AppendNode(body, "ofd:DocRoot", "Doc_0/Document.xml");
    return xml;
}

void assignUnitIds(ofd_document* doc)
{
    // Each page takes four consecutive IDs after the current maximum. Starting from 0, page 0 gets
    // 1 to 4 with media file "image_2.jpg", page 1 gets 5 to 8, and max_unit_id ends at 8.
    for (size_t i = 0; i < doc->pages.size(); ++i) {
        ofd_page& page = doc->pages[i];
        page.page_index = uint32_t(i);
        page.page_id = ++doc->max_unit_id;
        page.media_id = ++doc->max_unit_id;
        page.layer_id = ++doc->max_unit_id;
        page.image_object_id = ++doc->max_unit_id;
        page.base_loc = "Pages/Page_" + std::to_string(i) + "/Context.xml";
        page.media_file = "image_" + std::to_string(page.media_id) + ".jpg";
    }
}

// Puts every page's image and Context.xml into the tree; stops at the first
// failure or a cancel.
void writePages(ofd_document* doc, const std::string& docDir, const std::string& resDir)
{
    const long long total = (long long)doc->pages.size();
    long long position = 0;
    for (const ofd_page& page : doc->pages) {
        ++position;
        if (doc->callback) {
            bool cancel = false;
            // Asked before the page is written, so a cancel skips it; cancel sets lasterror
            // without sending a message.
            doc->callback->onPosChanging(total, position, cancel);
            if (cancel) {
                doc->lasterror = OFD_ERR_CANCELLED;
                return;
            }
        }
        const std::string image = helper::combine_path_file(resDir.c_str(), page.media_file.c_str());
        if (page.source_kind == SOURCE_FILE) {
            if (!helper::copy_file(page.file_path.c_str(), image.c_str(), true)) {
                fail(doc, OFD_ERR_PAGE_IMAGE, "page image copy failed!");
                return;
            }
        } else if (!helper::write_buffer_to_file(image.c_str(), page.buffer, page.buffer_size)) {
            fail(doc, OFD_ERR_PAGE_IMAGE, "page image create error!");
            return;
        }
        const std::string context = helper::combine_path_file(docDir.c_str(), page.base_loc.c_str());
        // Creates the Pages/Page_N folder that the page's Context.xml goes into.
        if (!helper::create_file_directory(context.c_str())) {
            fail(doc, OFD_ERR_DIRECTORY, "create page context direcotry error");
            return;
        }
        if (!buildPageXml(page)->WriteToFile(context.c_str())) {
            fail(doc, OFD_ERR_XML, "create page context xml file error");
            return;
        }
        if (doc->callback)
            doc->callback->onPosChanged(total, position);
    }
}

// Writes the three document files and packs the tree into `out`.
void finishPackage(ofd_document* doc, const std::string& tree, const std::string& docDir,
                   const XML::XmlReader& documentXml, const XML::XmlReader& resXml,
                   const XML::XmlReader& ofdXml, const char* out)
{
    // OFD.xml goes at the tree root and the other two inside Doc_0; any write failure stops the
    // work before zipping.
    if (!resXml->WriteToFile(helper::combine_path_file(docDir.c_str(), "DocumentRes.xml").c_str())) {
        fail(doc, OFD_ERR_XML, "create res xml file error");
        return;
    }
    if (!documentXml->WriteToFile(helper::combine_path_file(docDir.c_str(), "Document.xml").c_str())
        || !ofdXml->WriteToFile(helper::combine_path_file(tree.c_str(), "OFD.xml").c_str())) {
        fail(doc, OFD_ERR_XML, "create root xml file error");
        return;
    }
    message(doc, "compress files", 0);
    // A nonzero result from zip_compress counts as failure.
    if (zip::zip_compress(tree.c_str(), out, true) != 0)
        fail(doc, OFD_ERR_ZIP, "compress out file error");
}

} // namespace

ofd_context init_context(const ofd_docinfo* info, ofd_callback* callback, const char* tmp_dir)
{
    assert(info);
    auto* doc = new ofd_document;
    // Null creator strings become empty; the callback is kept as a pointer, not copied.
    doc->creator = info->creator ? info->creator : "";
    doc->creator_version = info->creator_version ? info->creator_version : "";
    doc->page_area_width = info->paper_width;
    doc->page_area_height = info->paper_height;
    doc->dpi_x = info->dpi;
    doc->dpi_y = info->dpi;
    doc->callback = callback;
    doc->tmp_dir = tmp_dir ? tmp_dir : default_tmp_dir;
    return doc;
}

int add_jpeg_image(ofd_context context, const char* path)
{
    assert(context && path);
    ofd_page page;
    page.source_kind = SOURCE_FILE;
    page.file_path = path;
    std::vector<unsigned char> data;
    // The file is read here only to check it; create_document copies it again by path, so it must
    // still exist then.
    if (!readWholeFile(path, data) || !readPageInfo(page, data.data(), data.size()))
        return context->lasterror = OFD_ERR_BAD_JPEG;
    context->pages.push_back(std::move(page));
    return context->lasterror = OFD_OK;
}

int add_jpeg_buffer(ofd_context context, const unsigned char* buffer, unsigned int size)
{
    assert(context && buffer && size);
    ofd_page page;
    page.source_kind = SOURCE_BUFFER;
    // The pointer is stored as it is; writePages writes those bytes when the document is created.
    page.buffer = buffer;
    page.buffer_size = size;
    if (!readPageInfo(page, buffer, size))
        return context->lasterror = OFD_ERR_BAD_JPEG;
    context->pages.push_back(std::move(page));
    return context->lasterror = OFD_OK;
}

int add_customdata(ofd_context context, const char* name, const char* value, const char* type)
{
    assert(context);
    // Null arguments become empty strings; items are written in this order into CustomDatas.
    context->custom_items.push_back({name ? name : "", value ? value : "", type ? type : ""});
    return context->lasterror = OFD_OK;
}

int create_document(ofd_context doc, const char* out)
{
    assert(doc && out);
    if (doc->pages.empty())
        return doc->lasterror = OFD_ERR_NO_PAGES;
    message(doc, "init", 0);
    // lasterror is reset here. Each later step sets it through fail or a cancel, and the following
    // steps run only while it stays OK.
    doc->lasterror = OFD_OK;
    assignUnitIds(doc);

    // Seeded afresh on each call; it supplies both the tree's folder name and the DocID.
    std::mt19937 random{std::random_device{}()};
    const std::string tree = createTree(doc->tmp_dir, random);
    const std::string docDir = tree + "/Doc_0";
    const std::string resDir = docDir + "/Res";
    // When createTree returned empty, the short-circuit skips both mkdir calls.
    if (tree.empty() || mkdir(docDir.c_str(), 0700) != 0 || mkdir(resDir.c_str(), 0700) != 0) {
        fail(doc, OFD_ERR_DIRECTORY, "create res directory error");
    } else {
        // Both XML files are built after assignUnitIds, since they read the page IDs and
        // max_unit_id.
        const XML::XmlReader documentXml = buildDocumentXml(doc);
        const XML::XmlReader resXml = buildDocumentResXml(doc);
        message(doc, "copy image files", 0);
        writePages(doc, docDir, resDir);
        if (doc->lasterror == OFD_OK) {
            const XML::XmlReader ofdXml = buildOfdXml(doc, random);
            message(doc, "create ofd document xml files", 0);
            finishPackage(doc, tree, docDir, documentXml, resXml, ofdXml, out);
        }
    }
    message(doc, "cleaup tmp files", 0);
    // Reached after success, failure and cancel alike, so the temporary tree is removed on every
    // path where one was made.
    if (!tree.empty())
        removeTree(tree);
    return doc->lasterror;
}

void destory_context(ofd_context context)
{
    // delete on a null pointer does nothing.
    delete context;
}

int get_lasterror(ofd_context context)
{
    return context ? context->lasterror : OFD_ERR_NO_CONTEXT;
}

std::string generic_time(bool with_time)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills this local tm rather than a shared static one.
    localtime_r(&now, &local);
    char text[64];
    if (with_time)
        std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    else
        std::snprintf(text, sizeof text, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
    return text;
}

} // namespace ofd
