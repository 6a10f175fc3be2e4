// Unpacks an OFD package with the real zip tools and checks its structure:
// entries, stored method, XML that parses, unique ids, resolvable references.
#pragma once

#include "export_test_util.h"
#include "testkit.h"

#include <gtest/gtest.h>
#include <rapidxml.hpp>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace exporttest {

// One parsed XML file of a package; the text must outlive the document.
struct XmlFile {
    // The raw first line is kept because rapidxml with flags 0 builds no declaration node. The
    // declaration can only be checked as text.
    std::string firstLine;
    // Null-terminated buffer that rapidxml parses in place. Node names and values point into it.
    std::vector<char> text;
    rapidxml::xml_document<> doc;
    // With no declaration node, the first node is the root element.
    rapidxml::xml_node<>* root() { return doc.first_node(); }
};

// Null nodes and absent attributes both give "", so lookups chained through missing elements
// compare as empty instead of crashing.
inline std::string attr(rapidxml::xml_node<>* node, const char* name)
{
    auto* a = node ? node->first_attribute(name) : nullptr;
    return a ? std::string(a->value(), a->value_size()) : std::string();
}

inline std::string text(rapidxml::xml_node<>* node)
{
    return node ? std::string(node->value(), node->value_size()) : std::string();
}

inline rapidxml::xml_node<>* child(rapidxml::xml_node<>* node, const char* name)
{
    return node ? node->first_node(name) : nullptr;
}

// Same-named siblings in document order. The list is empty for a null parent.
inline std::vector<rapidxml::xml_node<>*> children(rapidxml::xml_node<>* node, const char* name)
{
    std::vector<rapidxml::xml_node<>*> out;
    for (auto* n = node ? node->first_node(name) : nullptr; n; n = n->next_sibling(name))
        out.push_back(n);
    return out;
}

// An unpacked package.
struct OfdPackage {
    std::string dir; // where it was unpacked
    // Every entry in the archive, from the zip listing, not from the unpacked folder.
    std::map<std::string, int> entries; // name -> compression method
    // Only .xml entries that parsed. A missing key means the entry was absent, not XML, or
    // unparseable.
    std::map<std::string, std::unique_ptr<XmlFile>> xml;

    std::string path(const std::string& entry) const { return dir + "/" + entry; }
    // at() throws std::out_of_range for an entry not in xml, so callers check xml.count first.
    XmlFile& file(const std::string& entry) { return *xml.at(entry); }
};

// Unpacks `archive` into `into`; the checks that apply to every package are
// made here as test assertions.
inline void unpackOfd(const std::string& archive, const std::string& into, OfdPackage& pkg)
{
    pkg.dir = into;
    // Archive integrity is tested before anything else. ASSERT returns from this void function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
    const auto test = run("unzip -tq " + quote(archive));
    ASSERT_EQ(test.status, 0) << test.output;
    // A small Python script prints each entry's compress_type and name. Python's zipfile reports 0
    // for stored entries.
    const std::string script = into + ".list.py";
    testkit::writeFile(script,
                       "import sys, zipfile\n"
                       "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                       "    print(i.compress_type, i.filename)\n");
    const auto list = run("python3 " + quote(script) + " " + quote(archive));
    ASSERT_EQ(list.status, 0) << list.output;
    std::istringstream lines(list.output);
    int method;
    std::string name;
    while (lines >> method >> name)
        pkg.entries[name] = method;
    const auto unpack = run("unzip -q " + quote(archive) + " -d " + quote(into));
    ASSERT_EQ(unpack.status, 0) << unpack.output;

    for (const auto& entry : pkg.entries) {
        // Every entry must be stored (method 0), not deflated.
        EXPECT_EQ(entry.second, 0) << entry.first << " is not stored";
        if (entry.first.size() < 4 || entry.first.compare(entry.first.size() - 4, 4, ".xml") != 0)
            continue;
        auto file = std::make_unique<XmlFile>();
        const std::string content = testkit::readFile(pkg.path(entry.first));
        file->firstLine = content.substr(0, content.find('\n'));
        file->text.assign(content.begin(), content.end());
        file->text.push_back('\0');
        try {
            // A parse error skips this entry, so later lookups of it fail through the count checks
            // rather than reading a broken document.
            file->doc.parse<0>(file->text.data());
        } catch (const rapidxml::parse_error& e) {
            ADD_FAILURE() << entry.first << " does not parse: " << e.what();
            continue;
        }
        EXPECT_EQ(file->firstLine, "<?xml version=\"1.0\" encoding=\"gb2312\"?>") << entry.first;
        EXPECT_EQ(attr(file->root(), "xmlns:ofd"), "http://www.ofdspec.org/2016") << entry.first;
        // Moving the unique_ptr leaves the XmlFile in place, so the doc's pointers into text stay
        // valid.
        pkg.xml[entry.first] = std::move(file);
    }
}

// Checks ids and references of a package whose pages were made in order;
// returns the media file entry of each page.
inline std::vector<std::string> checkReferences(OfdPackage& pkg)
{
    // The walk follows the chain OFD.xml → DocRoot → DocumentRes → media, then each page. At each
    // broken link it reports a failure and returns the media found so far.
    std::vector<std::string> media;
    if (!pkg.xml.count("OFD.xml")) {
        ADD_FAILURE() << "no OFD.xml";
        return media;
    }
    auto* body = child(pkg.file("OFD.xml").root(), "ofd:DocBody");
    const std::string docRoot = text(child(body, "ofd:DocRoot"));
    EXPECT_EQ(docRoot, "Doc_0/Document.xml");
    if (!pkg.xml.count(docRoot)) {
        ADD_FAILURE() << "DocRoot does not resolve";
        return media;
    }
    auto* document = pkg.file(docRoot).root();
    auto* common = child(document, "ofd:CommonData");
    // DocumentRes and page BaseLoc values are relative to Doc_0. Media files are further relative
    // to the Res BaseLoc, e.g. "Doc_0/Res/" + "image_2.jpg".
    const std::string resName = "Doc_0/" + text(child(common, "ofd:DocumentRes"));
    if (!pkg.xml.count(resName)) {
        ADD_FAILURE() << "DocumentRes does not resolve";
        return media;
    }
    auto* res = pkg.file(resName).root();
    const std::string resBase = "Doc_0/" + attr(res, "BaseLoc") + "/";

    // One set for media, page, layer and image ids, so an id reused across kinds also counts as a
    // duplicate.
    std::set<unsigned long> ids;
    auto addId = [&](const std::string& id) {
        EXPECT_FALSE(id.empty());
        // std::stoul throws on an empty or non-numeric id, which ends the test with an exception.
        EXPECT_TRUE(ids.insert(std::stoul(id)).second) << "duplicate id " << id;
    };
    std::map<std::string, std::string> mediaById;
    for (auto* m : children(child(res, "ofd:MultiMedias"), "ofd:MultiMedia")) {
        addId(attr(m, "ID"));
        EXPECT_EQ(attr(m, "Type"), "Image");
        const std::string file = resBase + text(child(m, "ofd:MediaFile"));
        EXPECT_TRUE(pkg.entries.count(file)) << file << " does not resolve";
        mediaById[attr(m, "ID")] = file;
    }
    for (auto* page : children(child(document, "ofd:Pages"), "ofd:Page")) {
        addId(attr(page, "ID"));
        const std::string loc = "Doc_0/" + attr(page, "BaseLoc");
        if (!pkg.xml.count(loc)) {
            ADD_FAILURE() << loc << " does not resolve";
            continue;
        }
        auto* layer = child(child(pkg.file(loc).root(), "ofd:Content"), "ofd:Layer");
        addId(attr(layer, "ID"));
        auto* image = child(layer, "ofd:ImageObject");
        addId(attr(image, "ID"));
        const std::string resource = attr(image, "ResourceID");
        EXPECT_TRUE(mediaById.count(resource)) << "ResourceID " << resource << " does not resolve";
        // operator[] gives "" for an unresolved ResourceID, so media keeps exactly one entry per
        // page.
        media.push_back(mediaById[resource]);
    }
    // MaxUnitID must equal the number of distinct ids, and the largest id must equal that count.
    // Three pages with one image each give 12 ids, MaxUnitID "12", and a largest id of 12.
    EXPECT_EQ(text(child(common, "ofd:MaxUnitID")), std::to_string(ids.size()));
    if (!ids.empty())
        EXPECT_EQ(*ids.rbegin(), ids.size()) << "ids are not 1..n";
    return media;
}

} // namespace exporttest
