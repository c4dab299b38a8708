#pragma once
// JSON as the snapshot files use it: quoting and layout for the writers, and a reader that takes nothing on trust.

#include "framework/File.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A UTF-8 text as a JSON string, quotes included.
std::string JsonQuote(const std::string& utf8);
// "name": value, for a value that is JSON already.
std::string JsonMember(const std::string& name, const std::string& jsonValue);

// An object on one line, its members in the order added: {"a": 1, "b": "x"}.
class JsonObject {
public:
    // A member whose value is JSON already.
    JsonObject& Add(const std::string& name, const std::string& jsonValue) {
        m_json += (m_json.size() > 1 ? ", " : "") + JsonMember(name, jsonValue);
        return *this;
    }
    std::string Text() const { return m_json + "}"; }

private:
    std::string m_json = "{";
};

// Elements that are JSON already, as an array on one line: [a, b].
std::string JsonArray(const std::vector<std::string>& elements);

// A member of a top-level object holding an array, one element per line: toJson makes an element's JSON.
template <class T, class F>
void WriteJsonArray(CStdioFile& file, const char* name, const std::vector<T>& items, F toJson) {
    file.Write("  " + JsonMember(name, "["));
    for (size_t i = 0; i < items.size(); ++i)
        file.Write((i ? ",\r\n    " : "\r\n    ") + toJson(items[i]));
    file.Write(items.empty() ? "]" : "\r\n  ]");
}

struct JsonValue {
    enum Type { kNull, kBool, kNumber, kString, kArray, kObject };
    Type type = kNull;
    bool boolean = false;
    double number = 0;
    std::string string; // UTF-8
    std::vector<JsonValue> array;
    std::vector<std::pair<std::string, JsonValue>> members; // in the document's order

    // The member of that name, or null when there is none or this is not an object.
    const JsonValue* Find(const char* name) const;
};

// Parses one whole document. False with a message that says what is wrong and at which byte. Strings must be
// valid UTF-8 and numbers have no leading zeros (RFC 8259).
bool ParseJson(const std::string& text, JsonValue& value, std::string& error);

// Takes one element of a streamed array (its index and value); false with a message refuses the document.
typedef std::function<bool(size_t index, JsonValue&& element, std::string& error)> JsonElementSink;
// Parses the document from byte start, handing the elements of the top-level object's array arrayName to
// sink one at a time instead of keeping them: the array stays empty in value. For documents of many rows,
// whose whole tree would take many times the text.
bool ParseJsonStreaming(const std::string& text, size_t start, const char* arrayName, const JsonElementSink& sink,
                        JsonValue& value, std::string& error);

// The offset of the first byte that does not begin a valid UTF-8 sequence; npos when the whole text is valid.
size_t FirstInvalidUtf8(const std::string& text);
