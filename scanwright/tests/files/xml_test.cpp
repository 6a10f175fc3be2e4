/*
 * Tests the XML writer helpers by building documents through the free functions, writing them out
 * with WriteToFile and comparing the printed text byte for byte. Xml_CreateDocument returns the
 * root node that later Xml_AppendNode and Xml_AppendAttribute calls hang children and attributes
 * on. Calling it again on the same reader replaces the earlier tree. Null parents and an empty
 * reader pointer give null, and writes fail on a missing folder or a capped file size.
 */
#include "ofd/Xml/XmlReader.h"

#include <string>

#include <gtest/gtest.h>

#include "file_size_limit.h"
#include "testkit.h"

namespace {

// Each call overwrites the same doc.xml in the temporary folder and returns its contents.
// EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's ASSERT macros only work in functions
// returning void.
std::string printed(XML::CXmlReader& doc, const testkit::TempDir& tmp)
{
    const std::string path = tmp.file("doc.xml");
    EXPECT_TRUE(doc.WriteToFile(path.c_str(), 0));
    return testkit::readFile(path);
}

TEST(XmlWrapper, PrintedForm)
{
    testkit::TempDir tmp;
    XML::XmlReader doc = std::make_shared<XML::CXmlReader>();
    rapidxml::xml_node<char>* root =
        XML::Xml_CreateDocument(doc, std::string("ofd:OFD").c_str(), "gb2312", "1.0");
    ASSERT_NE(root, nullptr);
    XML::Xml_AppendAttribute(root, "xmlns:ofd", "http://www.ofdspec.org/2016");
    XML::Xml_AppendAttribute(root, "Version", "1.0");
    rapidxml::xml_node<char>* body = XML::Xml_AppendNode(root, "ofd:DocBody", "");
    rapidxml::xml_node<char>* info = XML::Xml_AppendNode(body, "ofd:DocInfo", "");
    {
        // Names and values are copied: the temporaries die right away.
        std::string name = "ofd:Title";
        std::string value = "A & B <c> 'd' \"e\"";
        XML::Xml_AppendNode(info, name.c_str(), value.c_str());
    }
    rapidxml::xml_node<char>* empty = XML::Xml_AppendNode(info, "ofd:Empty", "");
    XML::Xml_AppendAttribute(empty, "ID", "1");
    XML::Xml_AppendAttribute(empty, "Quote", "say \"hi\"");
    XML::Xml_AppendNode(body, "ofd:DocRoot", "Doc_0/Document.xml");

    // Text content has all five special characters escaped. An attribute value holding double
    // quotes is printed inside single quotes instead, so nothing in it needs escaping.
    EXPECT_EQ(printed(*doc, tmp),
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
              "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.0\">\n"
              "\t<ofd:DocBody>\n"
              "\t\t<ofd:DocInfo>\n"
              "\t\t\t<ofd:Title>A &amp; B &lt;c&gt; &apos;d&apos; &quot;e&quot;</ofd:Title>\n"
              "\t\t\t<ofd:Empty ID=\"1\" Quote='say \"hi\"'/>\n"
              "\t\t</ofd:DocInfo>\n"
              "\t\t<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
              "\t</ofd:DocBody>\n"
              "</ofd:OFD>\n"
              "\n"); // the printer ends the document node with a line of its own

    // Creating again starts over; no encoding and no version: no declaration.
    root = XML::Xml_CreateDocument(*doc, "Root", nullptr, nullptr);
    XML::Xml_AppendNode(root, "Leaf", "1");
    EXPECT_EQ(printed(*doc, tmp), "<Root>\n\t<Leaf>1</Leaf>\n</Root>\n\n");

    root = XML::Xml_CreateDocument(*doc, "Root", "UTF-8", nullptr);
    // A declaration is printed when only the encoding is given, and it holds just that field; a
    // root with no children closes itself.
    EXPECT_EQ(printed(*doc, tmp), "<?xml encoding=\"UTF-8\"?>\n<Root/>\n\n");
}

TEST(XmlWrapper, NullParentsAndHooks)
{
    XML::CXmlReader doc;
    EXPECT_EQ(XML::Xml_AppendNode(nullptr, "a", "b"), nullptr);
    EXPECT_EQ(XML::Xml_AppendAttribute(nullptr, "a", "b"), nullptr);
    // An empty shared pointer stands for no document, so no root can be made.
    EXPECT_EQ(XML::Xml_CreateDocument(XML::XmlReader(), "a", nullptr, nullptr), nullptr);
    EXPECT_TRUE(doc.OnMakeXML(doc.GetDocument(), 0));
    EXPECT_TRUE(doc.OnParserXML(doc.GetDocument(), 0));
}

TEST(XmlWrapper, LargeDocumentAndFailedWrites)
{
    testkit::TempDir tmp;
    XML::CXmlReader doc;
    rapidxml::xml_node<char>* root = XML::Xml_CreateDocument(doc, "Pages", "gb2312", "1.0");
    // Well past the pool's built-in block, so the heap allocator is used.
    const std::string value(1000, 'v');
    for (int i = 0; i < 500; ++i) {
        rapidxml::xml_node<char>* page = XML::Xml_AppendNode(root, "Page", value.c_str());
        XML::Xml_AppendAttribute(page, "ID", std::to_string(i).c_str());
    }
    const std::string text = printed(doc, tmp);
    EXPECT_GT(text.size(), 500u * 1000u);
    // The last page carries ID 499 and its full 1000-character text, so nothing was cut off at the
    // end.
    EXPECT_NE(text.find("<Page ID=\"499\">" + value + "</Page>\n"), std::string::npos);

    // The folder is not created for the caller, so the write fails.
    EXPECT_FALSE(doc.WriteToFile(tmp.file("missing/doc.xml").c_str(), 0));
    FileSizeLimit limit(4096);
    // While the 4096-byte size cap is in force, writing the half-megabyte document must report
    // failure.
    EXPECT_FALSE(doc.WriteToFile(tmp.file("capped.xml").c_str(), 0));
}

} // namespace
