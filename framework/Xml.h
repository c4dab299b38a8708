#pragma once
// A small, strict XML reader for the policy documents that users hand to Kernlist. It reads elements,
// attributes, the five predefined entities and character references, comments, processing instructions and
// the XML declaration, in UTF-8 (with or without a byte order mark) or UTF-16 with a byte order mark. It
// refuses document type declarations, so no entity is ever expanded and nothing outside the document is
// read. Text content is checked and dropped: the policy documents keep everything in attributes.

#include <string>
#include <utility>
#include <vector>

struct CXmlElement {
    std::string name;                                            // local name: a namespace prefix is dropped
    int line = 0;                                                // where its start tag begins, from 1
    std::vector<std::pair<std::string, std::string>> attributes; // in document order, values UTF-8
    std::vector<CXmlElement> children;

    // The attribute's value, or null when the element has none of that name.
    const std::string* Attribute(const char* attribute) const;
};

// Parses a whole document into root. FALSE with error "line N: what is wrong" when it is not well formed.
bool ParseXml(const std::string& document, CXmlElement& root, std::string& error);
