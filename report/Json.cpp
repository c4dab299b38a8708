// JSON's quoting and layout for the writers.

#include "report/Json.h"

#include <cstdio>

std::string JsonQuote(const std::string& utf8) {
    std::string out = "\"";
    // Unsigned matters: as signed chars, UTF-8 bytes from 0x80 up would be negative, pass the test
    // for < 0x20 and be escaped as control characters.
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

std::string JsonArray(const std::vector<std::string>& elements) {
    std::string json = "[";
    // The separator goes before every element but the first, so an empty vector gives [] and one
    // element has no comma.
    for (size_t i = 0; i < elements.size(); ++i)
        json += (i ? ", " : "") + elements[i];
    return json + "]";
}
