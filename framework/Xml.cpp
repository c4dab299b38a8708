// The XML reader: the document's bytes to UTF-8 checked character by character, then elements, attributes and
// text by the productions of XML 1.0 (fifth edition) and of Namespaces in XML 1.0.

#include "framework/Xml.h"

#include "framework/Mbcs.h"
#include "framework/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";
const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

namespace {

const int kMaxDepth = 64; // far beyond any policy document; keeps the recursion bounded

// Char: what a document may hold at all.
bool IsChar(unsigned c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// NameStartChar and NameChar.
bool IsNameStart(unsigned c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(unsigned c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int LineAt(const std::string& text, size_t end) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

std::string LineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// The document as UTF-8 without a byte order mark, line ends made LF (CR LF and a lone CR alike), every
// character one that XML allows. utf16 tells the encoding it came in.
bool Prepare(const std::string& document, std::string& text, bool& utf16, std::string& error) {
    bool bigEndian = false;
    std::string decoded;
    const std::string* source = &document;
    size_t start = 0;
    utf16 = HasUtf16Mark(document, bigEndian);
    if (utf16) {
        size_t bad = 0;
        if (!Utf16ToUtf8(document.substr(2), bigEndian, decoded, bad)) {
            error = LineError(LineAt(decoded, decoded.size()), "the UTF-16 text is malformed");
            return false;
        }
        source = &decoded;
    } else if (document.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
    }
    const std::string& s = *source;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    text.clear();
    text.reserve(s.size() - start);
    int line = 1;
    for (size_t i = start; i < s.size();) {
        unsigned c = p[i];
        size_t length = 1;
        if (c >= 0x80 && (length = DecodeUtf8(p + i, s.size() - i, c)) == 0) {
            error = LineError(line, "bytes that are not UTF-8");
            return false;
        }
        if (c == 0) {
            error = LineError(line, "a zero byte (UTF-16 without a byte order mark?)");
            return false;
        }
        if (!IsChar(c)) {
            char what[64];
            std::snprintf(what, sizeof what, "character U+%04X is not allowed in XML", c);
            error = LineError(line, what);
            return false;
        }
        if (c == '\r') {
            text += '\n';
            ++line;
            i += i + 1 < s.size() && p[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        line += c == '\n';
        text.append(s, i, length);
        i += length;
    }
    return true;
}

class Parser {
public:
    Parser(const std::string& text, bool utf16) : m_s(text), m_utf16(utf16) {
        m_bindings.emplace_back("xml", kXmlNamespace);
    }

    bool Document(CXmlElement& root) {
        if (Starts("<?xml") && m_p + 5 < m_s.size() && IsSpace(m_s[m_p + 5]) && !Declaration()) return false;
        if (!Misc()) return false;
        if (AtEnd()) return Fail("the document has no root element");
        if (!Starts("<")) return Fail("text before the root element");
        if (!Element(root, 1) || !Misc()) return false;
        return AtEnd() || Fail("content after the root element");
    }

    const std::string& Error() const { return m_error; }

private:
    bool AtEnd() const { return m_p >= m_s.size(); }
    bool Starts(const char* text) const { return m_s.compare(m_p, std::strlen(text), text) == 0; }

    void Advance(size_t count) {
        for (; count > 0 && m_p < m_s.size(); --count)
            if (m_s[m_p++] == '\n') ++m_line;
    }

    bool Fail(const std::string& what) {
        if (m_error.empty()) m_error = LineError(m_line, what);
        return false;
    }

    bool SkipSpace() {
        size_t start = m_p;
        while (!AtEnd() && IsSpace(m_s[m_p]))
            Advance(1);
        return m_p > start;
    }

    // The character at m_p; the text is valid UTF-8 by now.
    unsigned Peek(size_t& length) const {
        unsigned c = 0;
        length = DecodeUtf8(reinterpret_cast<const unsigned char*>(m_s.data()) + m_p, m_s.size() - m_p, c);
        return c;
    }

    bool Name(std::string& name) {
        size_t length = 0;
        if (AtEnd() || !IsNameStart(Peek(length))) return false;
        size_t start = m_p;
        do
            m_p += length;
        while (!AtEnd() && IsNameChar(Peek(length)));
        name = m_s.substr(start, m_p - start);
        return true;
    }

    // Comments, processing instructions and white space, before and after the root element.
    bool Misc() {
        for (;;) {
            SkipSpace();
            if (Starts("<?")) {
                if (!ProcessingInstruction()) return false;
            } else if (Starts("<!--")) {
                if (!Comment()) return false;
            } else if (Starts("<!DOCTYPE")) {
                return Fail("document type declarations are not accepted");
            } else if (Starts("<!")) {
                return Fail("unexpected markup \"<!\"");
            } else {
                return true;
            }
        }
    }

    // '<!--' ((Char - '-') | ('-' (Char - '-')))* '-->': "--" only as the end.
    bool Comment() {
        Advance(4);
        size_t dashes = m_s.find("--", m_p);
        if (dashes == std::string::npos) return Fail("a comment is not closed");
        Advance(dashes - m_p);
        if (m_s.compare(m_p, 3, "-->") != 0) return Fail("\"--\" inside a comment");
        Advance(3);
        return true;
    }

    // '<?' PITarget (S (Char* - (Char* '?>' Char*)))? '?>', the target never "xml" in any case.
    bool ProcessingInstruction() {
        Advance(2);
        std::string target;
        if (!Name(target)) return Fail("a processing instruction has no target");
        std::string lower = target;
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "xml") return Fail("an XML declaration that is not at the start of the document");
        if (target.find(':') != std::string::npos) return Fail("a processing instruction's target has a colon");
        if (Starts("?>")) return Advance(2), true;
        if (!SkipSpace()) return Fail("a processing instruction's target is not followed by a space");
        size_t end = m_s.find("?>", m_p);
        if (end == std::string::npos) return Fail("a processing instruction is not closed");
        Advance(end + 2 - m_p);
        return true;
    }

    // One pseudo-attribute of the XML declaration when it comes next: S name Eq quoted value.
    bool DeclarationPart(const char* name, std::string& value, bool& found) {
        const size_t start = m_p;
        const int line = m_line;
        found = SkipSpace() && Starts(name);
        if (!found) {
            m_p = start;
            m_line = line;
            return true;
        }
        Advance(std::strlen(name));
        SkipSpace();
        if (!Starts("=")) return Fail("the XML declaration is malformed");
        Advance(1);
        SkipSpace();
        if (AtEnd() || (m_s[m_p] != '"' && m_s[m_p] != '\'')) return Fail("the XML declaration is malformed");
        size_t end = m_s.find(m_s[m_p], m_p + 1);
        if (end == std::string::npos) return Fail("the XML declaration is not closed");
        value = m_s.substr(m_p + 1, end - m_p - 1);
        Advance(end + 1 - m_p);
        return true;
    }

    static bool IsVersion(const std::string& v) {
        return v.size() > 2 && v.compare(0, 2, "1.") == 0 &&
               std::all_of(v.begin() + 2, v.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    static bool IsEncodingName(const std::string& v) {
        auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        return !v.empty() && letter(v[0]) && std::all_of(v.begin(), v.end(), [&](char c) {
            return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        });
    }

    static bool SameLetters(std::string a, const char* b) {
        for (char& c : a)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return a == b;
    }

    // '<?xml' VersionInfo EncodingDecl? SDDecl? S? '?>'
    bool Declaration() {
        Advance(5);
        std::string version, encoding, standalone;
        bool hasVersion, hasEncoding, hasStandalone;
        if (!DeclarationPart("version", version, hasVersion) || !DeclarationPart("encoding", encoding, hasEncoding) ||
            !DeclarationPart("standalone", standalone, hasStandalone))
            return false;
        SkipSpace();
        if (!Starts("?>")) return Fail("the XML declaration is malformed");
        if (!hasVersion || !IsVersion(version)) return Fail("the XML declaration gives no version 1.x");
        if (hasStandalone && standalone != "yes" && standalone != "no")
            return Fail("the XML declaration's standalone is neither yes nor no");
        if (hasEncoding) {
            if (!IsEncodingName(encoding)) return Fail("the XML declaration's encoding is malformed");
            bool utf8 = SameLetters(encoding, "UTF-8"), utf16 = SameLetters(encoding, "UTF-16");
            if (!utf8 && !utf16) return Fail("the document is in encoding " + encoding + ": only UTF-8 and UTF-16 are read");
            if (utf16 && !m_utf16) return Fail("the document declares UTF-16 but has no UTF-16 byte order mark");
        }
        Advance(2);
        return true;
    }

    // Entity and character references of raw replaced, into out. In an attribute value, white space is made
    // spaces (line ends are LF already); a reference's character is kept as it is.
    bool Decode(const std::string& raw, std::string& out, bool attribute) {
        for (size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '<') return Fail("\"<\" in text or an attribute value");
            if (c != '&') {
                out += attribute && (c == '\t' || c == '\n') ? ' ' : c;
                continue;
            }
            size_t end = i + 1;
            if (end < raw.size() && raw[end] == '#') {
                if (!CharReference(raw, end, out)) return false;
            } else {
                size_t nameEnd = NameEnd(raw, end);
                if (nameEnd == end || nameEnd >= raw.size() || raw[nameEnd] != ';')
                    return Fail("\"&\" that starts no reference");
                std::string ref = raw.substr(end, nameEnd - end);
                const char* known[][2] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
                auto found = std::find_if(std::begin(known), std::end(known),
                                          [&](const char* const* k) { return ref == k[0]; });
                if (found == std::end(known)) return Fail("unknown reference \"&" + ref + ";\"");
                out += (*found)[1];
                end = nameEnd;
            }
            i = end; // at the ';'
        }
        return true;
    }

    // Where a Name that starts at from ends in text; from itself when none starts there.
    static size_t NameEnd(const std::string& text, size_t from) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
        size_t at = from;
        while (at < text.size()) {
            unsigned c = 0;
            size_t length = DecodeUtf8(p + at, text.size() - at, c);
            if (length == 0 || !(at == from ? IsNameStart(c) : IsNameChar(c))) break;
            at += length;
        }
        return at;
    }

    // '&#' [0-9]+ ';' | '&#x' [0-9a-fA-F]+ ';' naming a Char; at is the '#', and is left at the ';'.
    bool CharReference(const std::string& raw, size_t& at, std::string& out) {
        const size_t start = at - 1;
        bool hex = at + 1 < raw.size() && raw[at + 1] == 'x';
        size_t i = at + (hex ? 2 : 1), first = i;
        unsigned long c = 0;
        for (; i < raw.size(); ++i) {
            char d = raw[i];
            int digit = d >= '0' && d <= '9'          ? d - '0'
                        : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                        : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                      : -1;
            if (digit < 0) break;
            c = std::min(c * (hex ? 16 : 10) + static_cast<unsigned long>(digit), 0x110000ul);
        }
        if (i == first || i >= raw.size() || raw[i] != ';') return Fail("\"&\" that starts no reference");
        if (!IsChar(static_cast<unsigned>(c)))
            return Fail("unknown reference \"" + raw.substr(start, i + 1 - start) +
                        "\": it names a character that XML does not allow");
        AppendUtf8(out, static_cast<unsigned>(c));
        at = i;
        return true;
    }

    bool Attribute(CXmlElement& element) {
        std::string name, value;
        if (!Name(name)) return Fail("<" + element.name + "> has a malformed attribute");
        SkipSpace();
        if (!Starts("=")) return Fail("<" + element.name + "> attribute " + name + " has no value");
        Advance(1);
        SkipSpace();
        if (AtEnd() || (m_s[m_p] != '"' && m_s[m_p] != '\''))
            return Fail("<" + element.name + "> attribute " + name + " is not quoted");
        char quote = m_s[m_p];
        size_t end = m_s.find(quote, m_p + 1);
        if (end == std::string::npos) return Fail("<" + element.name + "> attribute " + name + " is not closed");
        if (!Decode(m_s.substr(m_p + 1, end - m_p - 1), value, true)) return false;
        Advance(end + 1 - m_p);
        if (element.Attribute(name.c_str())) return Fail("<" + element.name + "> repeats attribute " + name);
        element.attributes.emplace_back(name, value);
        return true;
    }

    // A QName: NCName, or NCName ':' NCName.
    static bool SplitQName(const std::string& name, std::string& prefix, std::string& local) {
        size_t colon = name.find(':');
        if (colon == std::string::npos) {
            prefix.clear();
            local = name;
            return true;
        }
        prefix = name.substr(0, colon);
        local = name.substr(colon + 1);
        return !prefix.empty() && !local.empty() && local.find(':') == std::string::npos &&
               NameEnd(local, 0) == local.size();
    }

    bool Lookup(const std::string& prefix, std::string& ns) {
        for (auto b = m_bindings.rbegin(); b != m_bindings.rend(); ++b)
            if (b->first == prefix) return ns = b->second, true;
        ns.clear();
        return prefix.empty();
    }

    // The element's xmlns declarations, into the bindings in scope.
    bool Declare(const CXmlElement& element) {
        for (const auto& a : element.attributes) {
            std::string prefix, local;
            if (a.first == "xmlns") {
                if (a.second == kXmlNamespace || a.second == kXmlnsNamespace)
                    return Fail("<" + element.name + "> makes a reserved namespace the default");
                m_bindings.emplace_back("", a.second);
                continue;
            }
            if (!SplitQName(a.first, prefix, local) || prefix != "xmlns") continue;
            if (local == "xmlns") return Fail("<" + element.name + "> declares the prefix xmlns");
            if ((local == "xml") != (a.second == kXmlNamespace) || a.second == kXmlnsNamespace)
                return Fail("<" + element.name + "> binds a reserved prefix or namespace");
            if (a.second.empty()) return Fail("<" + element.name + "> declares the prefix " + local + " empty");
            m_bindings.emplace_back(local, a.second);
        }
        return true;
    }

    // The element's and its attributes' namespaces, by the bindings in scope.
    bool Resolve(CXmlElement& element, const std::string& qualified) {
        std::string prefix, local;
        if (!SplitQName(qualified, prefix, local)) return Fail("<" + qualified + "> is not a qualified name");
        if (!Lookup(prefix, element.ns)) return Fail("<" + qualified + ">: the prefix " + prefix + " is not declared");
        element.attributeNs.clear();
        for (const auto& a : element.attributes) {
            std::string ns;
            if (!SplitQName(a.first, prefix, local))
                return Fail("<" + element.name + "> attribute " + a.first + " is not a qualified name");
            if (a.first == "xmlns" || prefix == "xmlns")
                ns = kXmlnsNamespace;
            else if (!prefix.empty() && !Lookup(prefix, ns))
                return Fail("<" + element.name + "> attribute " + a.first + ": the prefix is not declared");
            element.attributeNs.push_back(ns);
        }
        for (size_t i = 0; i < element.attributes.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (!element.attributeNs[i].empty() && element.attributeNs[i] == element.attributeNs[j] &&
                    LocalPart(element.attributes[i].first) == LocalPart(element.attributes[j].first))
                    return Fail("<" + element.name + "> repeats attribute " + element.attributes[i].first);
        return true;
    }

    static std::string LocalPart(const std::string& name) { return name.substr(name.find(':') + 1); }

    bool Element(CXmlElement& element, int depth) {
        if (depth > kMaxDepth) return Fail("elements nested too deeply");
        element.line = m_line;
        Advance(1); // '<'
        std::string qualified;
        if (!Name(qualified)) return Fail("element name expected after \"<\"");
        element.name = LocalPart(qualified);
        bool empty = false;
        for (;;) {
            bool spaced = SkipSpace();
            if (AtEnd()) return Fail("<" + element.name + "> start tag is not closed");
            if (Starts("/>") || Starts(">")) {
                empty = Starts("/>");
                Advance(empty ? 2 : 1);
                break;
            }
            if (!spaced) return Fail("<" + element.name + "> start tag is malformed");
            if (!Attribute(element)) return false;
        }
        const size_t scope = m_bindings.size();
        bool read = Declare(element) && Resolve(element, qualified) && (empty || Content(element, qualified, depth));
        m_bindings.resize(scope);
        return read;
    }

    bool Content(CXmlElement& element, const std::string& qualified, int depth) {
        for (;;) {
            if (AtEnd())
                return Fail("<" + element.name + "> of line " + std::to_string(element.line) + " is not closed");
            if (Starts("</")) {
                Advance(2);
                std::string closing;
                if (!Name(closing) || closing != qualified)
                    return Fail("end tag does not close <" + element.name + "> of line " +
                                std::to_string(element.line));
                SkipSpace();
                if (!Starts(">")) return Fail("end tag of <" + element.name + "> is malformed");
                Advance(1);
                return true;
            }
            if (Starts("<!--")) {
                if (!Comment()) return false;
            } else if (Starts("<![CDATA[")) {
                size_t end = m_s.find("]]>", m_p + 9);
                if (end == std::string::npos) return Fail("a CDATA section is not closed");
                element.text.append(m_s, m_p + 9, end - m_p - 9);
                Advance(end + 3 - m_p);
            } else if (Starts("<?")) {
                if (!ProcessingInstruction()) return false;
            } else if (Starts("<!")) {
                return Fail("unexpected markup \"<!\" in <" + element.name + ">");
            } else if (Starts("<")) {
                element.children.emplace_back();
                if (!Element(element.children.back(), depth + 1)) return false;
            } else if (!Text(element.text)) {
                return false;
            }
        }
    }

    bool Text(std::string& text) {
        size_t end = m_s.find('<', m_p);
        if (end == std::string::npos) end = m_s.size();
        const std::string raw = m_s.substr(m_p, end - m_p);
        size_t cdataEnd = raw.find("]]>");
        if (cdataEnd != std::string::npos) {
            Advance(cdataEnd);
            return Fail("\"]]>\" in text");
        }
        if (!Decode(raw, text, false)) return false;
        Advance(end - m_p);
        return true;
    }

    const std::string& m_s;
    const bool m_utf16;
    size_t m_p = 0;
    int m_line = 1;
    std::string m_error;
    std::vector<std::pair<std::string, std::string>> m_bindings; // prefix ("" the default) and namespace
};

} // namespace

const std::string* CXmlElement::Attribute(const char* attribute) const {
    for (const auto& a : attributes)
        if (a.first == attribute) return &a.second;
    return nullptr;
}

bool LooksLikeXml(const std::string& document) {
    bool bigEndian = false;
    if (HasUtf16Mark(document, bigEndian)) {
        for (size_t i = 2; i + 1 < document.size(); i += 2) {
            char high = document[i + (bigEndian ? 0 : 1)], low = document[i + (bigEndian ? 1 : 0)];
            if (high != 0 || !IsSpace(low)) return high == 0 && low == '<';
        }
        return false;
    }
    size_t start = document.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t first = document.find_first_not_of(" \t\r\n", start);
    return first != std::string::npos && document[first] == '<';
}

bool ParseXml(const std::string& document, CXmlElement& root, std::string& error) {
    std::string text;
    bool utf16 = false;
    root = CXmlElement();
    if (!Prepare(document, text, utf16, error)) return false;
    Parser parser(text, utf16);
    if (parser.Document(root)) return true;
    error = parser.Error();
    return false;
}
