// The XML reader beside expat, an independent reader of the same standard: whatever document Kernlist reads,
// expat reads too (with namespaces), and both read the same elements (namespace and local name), attributes
// (namespace declarations aside) and text. Kernlist may refuse more than expat (document type declarations,
// other encodings, deep nesting), never less, except where Kernlist chose otherwise on purpose:
//  - a UTF-16 document whose declaration names UTF-8 (a policy re-saved by Windows PowerShell) is read by its
//    byte order mark, where expat refuses the declaration as incorrect;
//  - names take their characters from the fifth edition of XML 1.0; expat keeps the tables of the fourth, so
//    a document with a name beyond ASCII may be refused by expat alone.

#include "framework/Utf8.h"
#include "framework/Xml.h"

#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#define XML_CHECK(condition, what)                                                                                     \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "check failed: %s (%s)\n", #condition, what);                                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

const char kSeparator = '\x01'; // between a namespace and a local name, as expat hands them

// An element as both readers give it: "namespace\x01local" or "local", attributes in document order.
struct Node {
    std::string name, text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Node> children;
};

std::string Expanded(const std::string& ns, const std::string& local) {
    return ns.empty() ? local : ns + kSeparator + local;
}

Node FromKernlist(const CXmlElement& e) {
    Node node;
    node.name = Expanded(e.ns, e.name);
    node.text = e.text;
    for (size_t i = 0; i < e.attributes.size(); ++i) {
        if (e.attributeNs[i] == kXmlnsNamespace) continue; // declarations: expat does not report them
        const std::string& name = e.attributes[i].first;
        node.attributes.emplace_back(Expanded(e.attributeNs[i], name.substr(name.find(':') + 1)),
                                     e.attributes[i].second);
    }
    for (const CXmlElement& child : e.children)
        node.children.push_back(FromKernlist(child));
    return node;
}

struct ExpatTree {
    Node root;
    std::vector<Node*> open;
};

void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    ExpatTree& tree = *static_cast<ExpatTree*>(data);
    Node* node = &tree.root;
    if (!tree.open.empty()) {
        tree.open.back()->children.emplace_back();
        node = &tree.open.back()->children.back();
    }
    node->name = name;
    for (const XML_Char** a = attributes; *a; a += 2)
        node->attributes.emplace_back(a[0], a[1]);
    tree.open.push_back(node);
}

void XMLCALL End(void* data, const XML_Char*) { static_cast<ExpatTree*>(data)->open.pop_back(); }

void XMLCALL Text(void* data, const XML_Char* text, int length) {
    ExpatTree& tree = *static_cast<ExpatTree*>(data);
    if (!tree.open.empty()) tree.open.back()->text.append(text, static_cast<size_t>(length));
}

bool NameBeyondAscii(const Node& node) {
    for (unsigned char c : node.name)
        if (c >= 0x80) return true;
    for (const auto& a : node.attributes)
        for (unsigned char c : a.first)
            if (c >= 0x80) return true;
    for (const Node& child : node.children)
        if (NameBeyondAscii(child)) return true;
    return false;
}

// A processing instruction's target beyond ASCII, in the document as UTF-8.
bool TargetBeyondAscii(const std::string& utf8) {
    for (size_t at = utf8.find("<?"); at != std::string::npos; at = utf8.find("<?", at + 2))
        for (size_t i = at + 2; i < utf8.size() && utf8[i] != ' ' && utf8[i] != '?' && utf8[i] != '\n'; ++i)
            if (static_cast<unsigned char>(utf8[i]) >= 0x80) return true;
    return false;
}

std::string AsUtf8(const std::string& document) {
    bool bigEndian = false;
    std::string out;
    size_t bad = 0;
    if (HasUtf16Mark(document, bigEndian)) Utf16ToUtf8(document.substr(2), bigEndian, out, bad);
    return out.empty() ? document : out;
}

void Compare(const Node& kernlist, const Node& expat) {
    XML_CHECK(kernlist.name == expat.name, kernlist.name.c_str());
    XML_CHECK(kernlist.text == expat.text, kernlist.name.c_str());
    XML_CHECK(kernlist.attributes == expat.attributes, kernlist.name.c_str());
    XML_CHECK(kernlist.children.size() == expat.children.size(), kernlist.name.c_str());
    for (size_t i = 0; i < kernlist.children.size(); ++i)
        Compare(kernlist.children[i], expat.children[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string document(reinterpret_cast<const char*>(bytes), size);
    CXmlElement root;
    std::string error;
    const bool read = ParseXml(document, root, error);
    if (!read) {
        XML_CHECK(error.compare(0, 5, "line ") == 0, error.c_str());
        return 0; // refusing more than expat is allowed
    }

    ExpatTree tree;
    XML_Parser parser = XML_ParserCreateNS(nullptr, kSeparator);
    XML_SetUserData(parser, &tree);
    XML_SetElementHandler(parser, Start, End);
    XML_SetCharacterDataHandler(parser, Text);
    const bool expatRead = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
    const XML_Error expatError = XML_GetErrorCode(parser);
    XML_ParserFree(parser);

    const Node mine = FromKernlist(root);
    if (!expatRead) {
        bool bigEndian = false;
        const bool utf16DeclaredUtf8 = expatError == XML_ERROR_INCORRECT_ENCODING && HasUtf16Mark(document, bigEndian);
        const bool fifthEditionNames = NameBeyondAscii(mine) || TargetBeyondAscii(AsUtf8(document));
        XML_CHECK(utf16DeclaredUtf8 || fifthEditionNames, XML_ErrorString(expatError));
        return 0;
    }
    Compare(mine, tree.root);
    return 0;
}
