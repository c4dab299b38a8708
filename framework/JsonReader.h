#pragma once
// A JSON reader that takes nothing on trust (RFC 8259): for the snapshot files and the block lists.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
// Parses the document from byte start, handing the elements of the top-level object's array arrayName (with
// arrayName null: of the document, which must be an array) to sink one at a time instead of keeping them: the
// array stays empty in value. For documents of many rows, whose whole tree would take many times the text.
bool ParseJsonStreaming(const std::string& text, size_t start, const char* arrayName, const JsonElementSink& sink,
                        JsonValue& value, std::string& error);

// The offset of the first byte that does not begin a valid UTF-8 sequence; npos when the whole text is valid.
size_t FirstInvalidUtf8(const std::string& text);
