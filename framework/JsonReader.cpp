// The JSON reader.

#include "framework/JsonReader.h"

#include "framework/Mbcs.h"
#include "framework/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Deeper documents are refused rather than parsed by ever deeper recursion.
const int kMaxDepth = 64;

// A recursive descent parser whose methods share one cursor, m_pos. A method that returns false
// has already had the message stored by Fail, so its callers only pass the false on and the first
// error is the one reported.
class Parser {
public:
    explicit Parser(const std::string& text, size_t start = 0) : m_text(text), m_pos(start) {}

    // The elements of the top-level object's array of that name go one at a time to the sink, which keeps
    // what it needs of them: the document's tree never holds them all at once.
    void StreamArray(const char* name, const JsonElementSink* sink) {
        // Both pointers are kept, not copied: name and sink must outlive the call of Document. A
        // null name means that the document itself is the array to stream.
        m_streamedArray = name;
        m_sink = sink;
    }

    bool Document(JsonValue& value) {
        SkipSpace();
        if (m_sink && !m_streamedArray) {
            if (m_pos >= m_text.size() || m_text[m_pos] != '[') return Fail("expected an array");
            if (!StreamedArray(value)) return false;
        } else if (!Value(value, 0)) {
            return false;
        }
        SkipSpace();
        // Only white space may follow the value: "{} x" fails at byte 3.
        return m_pos == m_text.size() || Fail("unexpected text after the document");
    }

    std::string m_error;

private:
    bool Fail(const char* what) {
        char where[64];
        // The offset counts from the start of the whole text, also when parsing began further in.
        // It is the cursor's place at this moment, so a caller that wants an earlier place named
        // moves m_pos back first.
        std::snprintf(where, sizeof where, " at byte %zu", m_pos);
        m_error = std::string(what) + where;
        return false;
    }

    void SkipSpace() {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r' || m_text[m_pos] == '\t'))
            ++m_pos;
    }

    bool Literal(const char* word) {
        size_t length = std::strlen(word);
        // Near the end of the text compare sees fewer bytes and so reports a difference, which
        // refuses "tru". What follows the word is left to the caller: in "[truex]" Next stops at
        // the x.
        if (m_text.compare(m_pos, length, word) != 0) return Fail("unexpected text");
        m_pos += length;
        return true;
    }

    bool Value(JsonValue& value, int depth) {
        // The outermost value has depth 0, so 65 arrays inside one another still parse and the
        // 66th, at depth 65, is refused.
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
        // The value is left as it was constructed, so null has the type of a new JsonValue.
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
        // A comma promises another element, so a trailing one is refused by the next round of the
        // caller's loop: "[1,]" fails in Number, and an object misses its member name.
        more = Accept(',');
        if (more || Accept(close)) return true;
        return Fail(close == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
    }

    bool Object(JsonValue& value, int depth) {
        value.type = JsonValue::kObject;
        ++m_pos;
        // The empty object ends here because the loop below insists on a member in its first
        // round.
        if (Accept('}')) return true;
        for (bool more = true; more;) {
            SkipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"') return Fail("expected a member name");
            std::pair<std::string, JsonValue> member;
            if (!String(member.first)) return false;
            if (!Accept(':')) return Fail("expected ':'");
            SkipSpace();
            // Only a member of the outermost object is streamed, and only when its value is an
            // array; any other value under that name goes into the tree as usual.
            if (depth == 0 && m_sink && member.first == m_streamedArray && m_pos < m_text.size() &&
                m_text[m_pos] == '[') {
                if (!StreamedArray(member.second)) return false;
            } else if (!Value(member.second, depth + 1)) {
                return false;
            }
            // Repeated names are all kept, in document order; Find returns the first.
            value.members.push_back(std::move(member));
            if (!Next('}', more)) return false;
        }
        return true;
    }

    // An array whose elements go to the sink; it stays empty itself.
    bool StreamedArray(JsonValue& value) {
        value.type = JsonValue::kArray;
        ++m_pos;
        if (Accept(']')) return true;
        size_t index = 0;
        for (bool more = true; more; ++index) {
            SkipSpace();
            size_t at = m_pos;
            JsonValue element;
            // Depth 2 is what an element has in the ordinary way: object 0, its array 1, element
            // 2. The nesting limit is therefore the same with and without streaming.
            if (!Value(element, 2)) return false;
            std::string problem;
            if (!(*m_sink)(index, std::move(element), problem)) {
                // The element is already read, so the cursor goes back to its first byte for the
                // sink's message to point there.
                m_pos = at;
                return Fail(problem.c_str());
            }
            if (!Next(']', more)) return false;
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
        // strchr would also match the list's terminating null, so a null byte after the backslash
        // is kept from it and ends as "bad escape".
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
            } else if (c < 0x80) {
                // The run of plain characters up to the next quote, escape, control or non-ASCII byte, at once.
                size_t end = m_pos + 1;
                while (end < m_text.size()) {
                    unsigned char d = static_cast<unsigned char>(m_text[end]);
                    if (d == '"' || d == '\\' || d < 0x20 || d >= 0x80) break;
                    ++end;
                }
                out.append(m_text, m_pos, end - m_pos);
                m_pos = end;
            } else {
                // Decoded only to check the sequence and learn its length; the original bytes are
                // copied, and code is not used.
                unsigned code = 0;
                size_t length = DecodeUtf8(reinterpret_cast<const unsigned char*>(m_text.data()) + m_pos,
                                           m_text.size() - m_pos, code);
                if (length == 0) return Fail("invalid UTF-8");
                out.append(m_text, m_pos, length);
                m_pos += length;
            }
        }
    }

    bool Number(JsonValue& value) {
        size_t start = m_pos;
        // Skips a run of digits and tells whether there was at least one, which the integer, the
        // fraction and the exponent each require.
        auto digits = [this] {
            size_t first = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
            return m_pos > first;
        };
        if (m_pos < m_text.size() && m_text[m_pos] == '-') ++m_pos;
        size_t integer = m_pos;
        // Value sends everything it does not recognise here, so a stray character is reported by
        // this line.
        if (!digits()) return Fail("unexpected text");
        if (m_text[integer] == '0' && m_pos - integer > 1) {
            // Back to the first digit, so that "007" is reported at its start; "0", "-0" and "0.5"
            // pass.
            m_pos = integer;
            return Fail("leading zero in a number");
        }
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

    // A reference, so the text must outlive the parser.
    const std::string& m_text;
    size_t m_pos;
    const char* m_streamedArray = nullptr;
    // Null: nothing is streamed and the whole document goes into the tree.
    const JsonElementSink* m_sink = nullptr;
};

} // namespace

const JsonValue* JsonValue::Find(const char* name) const {
    // Asking a value that is not an object is allowed and finds nothing. The pointer returned
    // leads into members and holds only while that vector is unchanged.
    if (type != kObject) return nullptr;
    for (const auto& member : members)
        if (member.first == name) return &member.second;
    return nullptr;
}

bool ParseJson(const std::string& text, JsonValue& value, std::string& error) {
    Parser parser(text);
    // Starts from an empty value, since Object and Array append to what is there. After a failure
    // it may hold the part read so far.
    value = JsonValue();
    if (parser.Document(value)) return true;
    error = parser.m_error;
    return false;
}

bool ParseJsonStreaming(const std::string& text, size_t start, const char* arrayName, const JsonElementSink& sink,
                        JsonValue& value, std::string& error) {
    Parser parser(text, start);
    parser.StreamArray(arrayName, &sink);
    value = JsonValue();
    // Elements reach the sink before the rest of the text is checked, so on failure it may already
    // have taken some of them.
    if (parser.Document(value)) return true;
    error = parser.m_error;
    return false;
}

size_t FirstInvalidUtf8(const std::string& text) { return FirstNonUtf8(text); }
