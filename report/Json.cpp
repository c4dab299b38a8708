#include "report/Json.h"

#include "framework/Mbcs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Deeper documents are refused rather than parsed by ever deeper recursion.
const int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    bool Document(JsonValue& value) {
        if (!Value(value, 0)) return false;
        SkipSpace();
        return m_pos == m_text.size() || Fail("unexpected text after the document");
    }

    std::string m_error;

private:
    bool Fail(const char* what) {
        char where[64];
        std::snprintf(where, sizeof where, " at byte %zu", m_pos);
        m_error = std::string(what) + where;
        return false;
    }

    void SkipSpace() {
        while (m_pos < m_text.size() && std::strchr(" \t\r\n", m_text[m_pos]) && m_text[m_pos])
            ++m_pos;
    }

    bool Literal(const char* word) {
        size_t length = std::strlen(word);
        if (m_text.compare(m_pos, length, word) != 0) return Fail("unexpected text");
        m_pos += length;
        return true;
    }

    bool Value(JsonValue& value, int depth) {
        if (depth > kMaxDepth) return Fail("nesting too deep");
        SkipSpace();
        if (m_pos >= m_text.size()) return Fail("unexpected end");
        char c = m_text[m_pos];
        if (c == '{') return Object(value, depth);
        if (c == '[') return Array(value, depth);
        if (c == '"') {
            value.type = JsonValue::kString;
            return String(value.string);
        }
        if (c == 't' || c == 'f') {
            value.type = JsonValue::kBool;
            value.boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') return Literal("null");
        return Number(value);
    }

    // Takes the next byte when it is c.
    bool Accept(char c) {
        SkipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
        ++m_pos;
        return true;
    }

    // After an element: a comma means another one follows, the closing bracket ends the list.
    bool Next(char close, bool& more) {
        more = Accept(',');
        if (more || Accept(close)) return true;
        return Fail(close == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
    }

    bool Object(JsonValue& value, int depth) {
        value.type = JsonValue::kObject;
        ++m_pos;
        if (Accept('}')) return true;
        for (bool more = true; more;) {
            SkipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"') return Fail("expected a member name");
            std::pair<std::string, JsonValue> member;
            if (!String(member.first)) return false;
            if (!Accept(':')) return Fail("expected ':'");
            if (!Value(member.second, depth + 1)) return false;
            value.members.push_back(std::move(member));
            if (!Next('}', more)) return false;
        }
        return true;
    }

    bool Array(JsonValue& value, int depth) {
        value.type = JsonValue::kArray;
        ++m_pos;
        if (Accept(']')) return true;
        for (bool more = true; more;) {
            JsonValue element;
            if (!Value(element, depth + 1)) return false;
            value.array.push_back(std::move(element));
            if (!Next(']', more)) return false;
        }
        return true;
    }

    bool Hex4(unsigned& code) {
        if (m_pos + 4 > m_text.size()) return Fail("incomplete \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned>(c - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }

    bool Escape(std::string& out) {
        if (m_pos >= m_text.size()) return Fail("unterminated string");
        char c = m_text[m_pos++];
        const char* from = "\"\\/bfnrt";
        const char* to = "\"\\/\b\f\n\r\t";
        if (const char* p = c ? std::strchr(from, c) : nullptr) {
            out += to[p - from];
            return true;
        }
        if (c != 'u') return Fail("bad escape");
        unsigned code;
        if (!Hex4(code)) return false;
        if (code >= 0xD800 && code < 0xDC00) {
            unsigned low;
            if (m_text.compare(m_pos, 2, "\\u") != 0) return Fail("lone surrogate");
            m_pos += 2;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("lone surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return Fail("lone surrogate");
        }
        AppendUtf8(out, code);
        return true;
    }

    bool String(std::string& out) {
        ++m_pos; // the opening quote
        for (;;) {
            if (m_pos >= m_text.size()) return Fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') return ++m_pos, true;
            if (c < 0x20) return Fail("control character in a string");
            if (c == '\\') {
                ++m_pos;
                if (!Escape(out)) return false;
            } else {
                out += static_cast<char>(c);
                ++m_pos;
            }
        }
    }

    bool Number(JsonValue& value) {
        size_t start = m_pos;
        auto digits = [this] {
            size_t first = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
            return m_pos > first;
        };
        if (m_pos < m_text.size() && m_text[m_pos] == '-') ++m_pos;
        if (!digits()) return Fail("unexpected text");
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            if (!digits()) return Fail("bad number");
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
            if (!digits()) return Fail("bad number");
        }
        value.type = JsonValue::kNumber;
        value.number = std::strtod(m_text.substr(start, m_pos - start).c_str(), nullptr);
        return true;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

} // namespace

std::string JsonQuote(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonMember(const std::string& name, const std::string& jsonValue) {
    return JsonQuote(name) + ": " + jsonValue;
}

const JsonValue* JsonValue::Find(const char* name) const {
    if (type != kObject) return nullptr;
    for (const auto& member : members)
        if (member.first == name) return &member.second;
    return nullptr;
}

bool ParseJson(const std::string& text, JsonValue& value, std::string& error) {
    Parser parser(text);
    value = JsonValue();
    if (parser.Document(value)) return true;
    error = parser.m_error;
    return false;
}
