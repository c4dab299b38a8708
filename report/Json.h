#pragma once
// JSON as the snapshot files use it: quoting and layout for the writers; the reader is the framework's.

#include "framework/File.h"
#include "framework/JsonReader.h"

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
