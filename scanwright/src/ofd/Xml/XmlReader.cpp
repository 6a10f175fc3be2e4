/*
 * Implements the in-memory XML document. The constructor points the document's rapidxml memory
 * pool at malloc and free. The Xml_ helpers build a declaration, a root element, child elements
 * and attributes, copying every name and value into that pool. WriteToFile prints the finished
 * tree with rapidxml's printer into a string and writes that string out.
 */
#include "ofd/Xml/XmlReader.h"

#include "SafeOpen.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include <rapidxml_print.hpp>

namespace XML {

namespace {

// Matches rapidxml's allocation hook; the pool calls it for each block it needs beyond its
// built-in static buffer.
void* pool_allocate(std::size_t size)
{
    return std::malloc(size);
}

// Releases blocks handed out by pool_allocate; the pool calls it when the document is cleared or
// destroyed.
void pool_free(void* block)
{
    std::free(block);
}

// Copies the zero-terminated text into the document's pool, so the node points at pool memory
// rather than the caller's string; the copy lives until the document is cleared.
char* copy_string(rapidxml::xml_document<char>& document, const char* text)
{
    return document.allocate_string(text);
}

} // namespace

CXmlReader::CXmlReader()
{
    // rapidxml accepts a new allocator only while the pool has handed nothing out, so this has to
    // run before any node is made.
    m_document.set_allocator(pool_allocate, pool_free);
}

CXmlReader::~CXmlReader()
{
    // free on a null pointer does nothing, so this also holds when no text was ever parsed.
    std::free(m_pBuffer);
    m_document.clear();
}

bool CXmlReader::OnParserXML(rapidxml::xml_node<char>&, int)
{
    return true;
}

bool CXmlReader::OnMakeXML(rapidxml::xml_document<char>&, int)
{
    return true;
}

bool CXmlReader::WriteToFile(const char* path, int)
{
    if (!path)
        return false;
    safeopen::UniqueFile file(std::fopen(path, "wb"));
    if (!file)
        return false;
    // The whole tree is printed into memory first and then written with one fwrite.
    std::string text;
    rapidxml::print(std::back_inserter(text), m_document);
    bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    written = std::fflush(file.get()) == 0 && written;
    // release() hands the handle to fclose so UniqueFile does not close it a second time; the
    // close result counts because buffered bytes may still fail there.
    return std::fclose(file.release()) == 0 && written;
}

rapidxml::xml_node<char>* Xml_CreateDocument(CXmlReader& reader, const char* rootName,
                                             const char* encoding, const char* version)
{
    rapidxml::xml_document<char>& document = reader.GetDocument();
    // Drops every earlier node and pool block, so nodes returned by earlier calls on this document
    // must not be used afterwards.
    document.clear();
    if (encoding || version) {
        rapidxml::xml_node<char>* declaration =
            document.allocate_node(rapidxml::node_declaration);
        // Version is appended before encoding, so the declaration prints its attributes in that
        // order.
        if (version)
            declaration->append_attribute(document.allocate_attribute(
                "version", copy_string(document, version)));
        if (encoding)
            declaration->append_attribute(document.allocate_attribute(
                "encoding", copy_string(document, encoding)));
        document.append_node(declaration);
    }
    rapidxml::xml_node<char>* root =
        document.allocate_node(rapidxml::node_element, copy_string(document, rootName));
    document.append_node(root);
    return root;
}

rapidxml::xml_node<char>* Xml_CreateDocument(const XmlReader& reader, const char* rootName,
                                             const char* encoding, const char* version)
{
    // An empty shared pointer yields null, so the callers' Xml_Append calls on that root also
    // return null.
    if (!reader)
        return nullptr;
    return Xml_CreateDocument(*reader, rootName, encoding, version);
}

rapidxml::xml_node<char>* Xml_AppendNode(rapidxml::xml_node<char>* parent, const char* name,
                                         const char* value)
{
    // document() is found by walking up to the root; a node not yet appended under a document has
    // none, so there is no pool to copy the strings into.
    if (!parent || !parent->document())
        return nullptr;
    rapidxml::xml_document<char>& document = *parent->document();
    rapidxml::xml_node<char>* node = document.allocate_node(
        rapidxml::node_element, copy_string(document, name), copy_string(document, value));
    parent->append_node(node);
    return node;
}

rapidxml::xml_attribute<char>* Xml_AppendAttribute(rapidxml::xml_node<char>* node,
                                                   const char* name, const char* value)
{
    if (!node || !node->document())
        return nullptr;
    rapidxml::xml_document<char>& document = *node->document();
    rapidxml::xml_attribute<char>* attribute =
        document.allocate_attribute(copy_string(document, name), copy_string(document, value));
    node->append_attribute(attribute);
    return attribute;
}

} // namespace XML
