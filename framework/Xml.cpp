// The XML reader: a strict, small parser of elements, attributes and text into a tree.

#include "framework/Xml.h"

#include "framework/Mbcs.h"

#include <cstring>

namespace {

const int kMaxDepth = 64; // far beyond any policy document; keeps the recursion bounded

// A UTF-16 document (after its byte order mark) as UTF-8; FALSE on an odd length or a lone surrogate.
bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2) return false;
    auto unit = [&](size_t i) {
        unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? a << 8 | b : b << 8 | a;
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        unsigned long c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return false;
            unsigned long low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, static_cast<unsigned>(c));
    }
    return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

std::string LocalName(const std::string& name) {
    size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

class Parser {
public:
    explicit Parser(const std::string& text) : m_s(text) {}

    bool Document(CXmlElement& root) {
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
        if (m_error.empty()) m_error = "line " + std::to_string(m_line) + ": " + what;
        return false;
    }

    bool SkipSpace() {
        size_t start = m_p;
        while (!AtEnd() && IsSpace(m_s[m_p]))
            Advance(1);
        return m_p > start;
    }

    // Skips past the next occurrence of end; FALSE (with what) when there is none.
    bool SkipPast(const char* end, const char* what) {
        size_t found = m_s.find(end, m_p);
        if (found == std::string::npos) return Fail(std::string(what) + " is not closed");
        Advance(found + std::strlen(end) - m_p);
        return true;
    }

    // Comments, processing instructions and white space, before and after the root element.
    bool Misc() {
        for (;;) {
            SkipSpace();
            if (Starts("<?")) {
                if (!SkipPast("?>", "a processing instruction")) return false;
            } else if (Starts("<!--")) {
                if (!SkipPast("-->", "a comment")) return false;
            } else if (Starts("<!DOCTYPE")) {
                return Fail("document type declarations are not accepted");
            } else if (Starts("<!")) {
                return Fail("unexpected markup \"<!\"");
            } else {
                return true;
            }
        }
    }

    bool Name(std::string& name) {
        if (AtEnd() || !IsNameStart(m_s[m_p])) return false;
        size_t start = m_p;
        while (!AtEnd() && IsNameChar(m_s[m_p]))
            ++m_p;
        name = m_s.substr(start, m_p - start);
        return true;
    }

    // Entity and character references of raw, replaced; text that may not stand there is an error.
    bool Decode(const std::string& raw, std::string& out) {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '<') return Fail("\"<\" in text or an attribute value");
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            size_t end = raw.find(';', i);
            if (end == std::string::npos || end - i > 12) return Fail("\"&\" that starts no reference");
            std::string ref = raw.substr(i + 1, end - i - 1);
            i = end;
            if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "amp")
                out += '&';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (!CharReference(ref, out))
                return Fail("unknown reference \"&" + ref + ";\"");
        }
        return true;
    }

    static bool CharReference(const std::string& ref, std::string& out) {
        if (ref.size() < 2 || ref[0] != '#') return false;
        bool hex = ref[1] == 'x';
        size_t first = hex ? 2 : 1;
        if (first >= ref.size()) return false;
        unsigned long c = 0;
        for (size_t i = first; i < ref.size(); ++i) {
            char d = ref[i];
            int digit = d >= '0' && d <= '9'          ? d - '0'
                        : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                        : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                      : -1;
            if (digit < 0) return false;
            c = c * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            if (c > 0x10FFFF) return false;
        }
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return false;
        AppendUtf8(out, static_cast<unsigned>(c));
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
        std::string raw = m_s.substr(m_p + 1, end - m_p - 1);
        if (!Decode(raw, value)) return false;
        Advance(end + 1 - m_p);
        if (element.Attribute(name.c_str())) return Fail("<" + element.name + "> repeats attribute " + name);
        element.attributes.emplace_back(name, value);
        return true;
    }

    bool Element(CXmlElement& element, int depth) {
        if (depth > kMaxDepth) return Fail("elements nested too deeply");
        element.line = m_line;
        Advance(1); // '<'
        std::string qualified;
        if (!Name(qualified)) return Fail("element name expected after \"<\"");
        element.name = LocalName(qualified);
        for (;;) {
            bool spaced = SkipSpace();
            if (AtEnd()) return Fail("<" + element.name + "> start tag is not closed");
            if (Starts("/>")) {
                Advance(2);
                return true;
            }
            if (Starts(">")) {
                Advance(1);
                return Content(element, qualified, depth);
            }
            if (!spaced) return Fail("<" + element.name + "> start tag is malformed");
            if (!Attribute(element)) return false;
        }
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
                if (!SkipPast("-->", "a comment")) return false;
            } else if (Starts("<![CDATA[")) {
                if (!SkipPast("]]>", "a CDATA section")) return false;
            } else if (Starts("<?")) {
                if (!SkipPast("?>", "a processing instruction")) return false;
            } else if (Starts("<!")) {
                return Fail("unexpected markup \"<!\" in <" + element.name + ">");
            } else if (Starts("<")) {
                element.children.emplace_back();
                if (!Element(element.children.back(), depth + 1)) return false;
            } else if (!Text()) {
                return false;
            }
        }
    }

    bool Text() {
        size_t end = m_s.find('<', m_p);
        if (end == std::string::npos) end = m_s.size();
        std::string decoded;
        if (!Decode(m_s.substr(m_p, end - m_p), decoded)) return false;
        Advance(end - m_p);
        return true;
    }

    const std::string& m_s;
    size_t m_p = 0;
    int m_line = 1;
    std::string m_error;
};

} // namespace

const std::string* CXmlElement::Attribute(const char* attribute) const {
    for (const auto& a : attributes)
        if (a.first == attribute) return &a.second;
    return nullptr;
}

bool ParseXml(const std::string& document, CXmlElement& root, std::string& error) {
    std::string text;
    if (document.compare(0, 2, "\xFF\xFE") == 0 || document.compare(0, 2, "\xFE\xFF") == 0) {
        if (!Utf16ToUtf8(document.substr(2), document[0] == '\xFE', text)) {
            error = "line 1: the UTF-16 text is malformed";
            return false;
        }
    } else {
        text = document.compare(0, 3, "\xEF\xBB\xBF") == 0 ? document.substr(3) : document;
    }
    size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        int line = 1;
        for (size_t i = 0; i < zero; ++i)
            line += text[i] == '\n';
        error = "line " + std::to_string(line) + ": a zero byte (UTF-16 without a byte order mark?)";
        return false;
    }
    root = CXmlElement();
    Parser parser(text);
    if (parser.Document(root)) return true;
    error = parser.Error();
    return false;
}
