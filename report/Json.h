#pragma once
// JSON as the snapshot files use it: quoting and layout for the writers, and a reader that takes nothing on trust.

#include "framework/File.h"

#include <string>
#include <utility>
#include <vector>

// A UTF-8 text as a JSON string, quotes included.
std::string JsonQuote(const std::string& utf8);
// "name": value, for a value that is JSON already.
std::string JsonMember(const std::string& name, const std::string& jsonValue);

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

// Parses one whole document. False with a message that says what is wrong and at which byte.
bool ParseJson(const std::string& text, JsonValue& value, std::string& error);
