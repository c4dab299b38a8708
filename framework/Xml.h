#pragma once
// A small, strict XML 1.0 reader with namespaces, for the policy documents that users hand to Kernlist. It reads
// elements, attributes, text, CDATA sections, the five predefined entities and character references, comments,
// processing instructions and the XML declaration, in UTF-8 (with or without a byte order mark) or UTF-16 with
// a byte order mark, and refuses whatever is not well formed. It refuses document type declarations, so no
// entity is ever expanded and nothing outside the document is read.
//
// Where the standard leaves a choice: a declared encoding must be UTF-8, or UTF-16 for a document that has the
// UTF-16 byte order mark; a UTF-16 document whose declaration still names UTF-8 (what re-saving a policy in
// Windows PowerShell leaves) is read by its byte order mark, as Windows' own XML reader does.

#include <string>
#include <utility>
#include <vector>

struct CXmlElement {
    std::string name;                                            // local name: the namespace prefix resolved
    std::string ns;                                              // namespace name (URI); empty for none
    int line = 0;                                                // where its start tag begins, from 1
    std::vector<std::pair<std::string, std::string>> attributes; // as written, in document order, values
                                                                 // normalised (UTF-8); xmlns declarations too
    std::vector<std::string> attributeNs; // the namespace of each attribute: empty when unprefixed
    std::string text;                     // its character data and CDATA sections, line ends as LF
    std::vector<CXmlElement> children;

    // The attribute's value by its name as written, or null when the element has none of that name.
    const std::string* Attribute(const char* attribute) const;
};

// The namespace of the xmlns declarations and the one that the prefix xml stands for.
extern const char kXmlnsNamespace[];
extern const char kXmlNamespace[];

// Whether a document is XML by its start: after a byte order mark (UTF-8, or UTF-16 of either order) and
// white space, '<'.
bool LooksLikeXml(const std::string& document);

// Parses a whole document into root. FALSE with error "line N: what is wrong" when it is not well formed.
bool ParseXml(const std::string& document, CXmlElement& root, std::string& error);
