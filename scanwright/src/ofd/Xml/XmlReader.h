// An XML document held in memory, built with the free functions below and
// printed to a file. Every name and value is copied into the document's own
// memory pool, so callers may pass temporary strings.
#pragma once

#include <memory>

#include <rapidxml.hpp>

namespace XML {

class CXmlReader {
public:
    CXmlReader();
    virtual ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // Hooks for derived readers and makers; this class accepts everything.
    virtual bool OnParserXML(rapidxml::xml_node<char>& node, int flags);
    virtual bool OnMakeXML(rapidxml::xml_document<char>& document, int flags);

    // Prints the whole document into `path` (replacing it). False when the
    // file cannot be opened or the text cannot be written completely.
    bool WriteToFile(const char* path, int flags = 0);

    rapidxml::xml_document<char>& GetDocument() { return m_document; }
    const rapidxml::xml_document<char>& GetDocument() const { return m_document; }

private:
    char* m_pBuffer = nullptr; // parsed text, if any (malloc'd)
    rapidxml::xml_document<char> m_document;
};

using XmlReader = std::shared_ptr<CXmlReader>;

// Clears `document` and gives it an XML declaration (when `encoding` or
// `version` is given) and a root element named `rootName`; returns the root.
rapidxml::xml_node<char>* Xml_CreateDocument(CXmlReader& document, const char* rootName,
                                             const char* encoding, const char* version);
rapidxml::xml_node<char>* Xml_CreateDocument(const XmlReader& document, const char* rootName,
                                             const char* encoding, const char* version);

// Appends a child element with `value` as its text ("" for none) to `parent`;
// null when `parent` is null or not part of a document.
rapidxml::xml_node<char>* Xml_AppendNode(rapidxml::xml_node<char>* parent, const char* name,
                                         const char* value);

// Appends an attribute after the element's others; null when `node` is null or
// not part of a document.
rapidxml::xml_attribute<char>* Xml_AppendAttribute(rapidxml::xml_node<char>* node,
                                                   const char* name, const char* value);

} // namespace XML
