#pragma once
// What the fuzz targets share: a check that holds in every build, texts taken from the fuzzer's bytes, an
// inventory whose check box the target sets, and the check that a pass gave back all that it took.

#include "framework/File.h"
#include "framework/Mbcs.h"
#include "inventory/Inventory.h"
#include "tests/sim/CheckBoxInventory.h"
#include "tests/sim/SimHost.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A broken rule ends the run like a crash, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// The little-endian number of that many bytes at f[at] (a PE header's fields); the caller keeps within f.
inline uint64_t Le(const std::string& f, uint64_t at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(f[at + i]);
    return value;
}

// Up to max bytes, any values, zero bytes included.
inline std::string TakeBytes(FuzzedDataProvider& data, size_t max) {
    return data.ConsumeBytesAsString(data.ConsumeIntegralInRange<size_t>(0, max));
}

// Up to max bytes that end where a C string would: cut at the first zero byte.
inline std::string TakeText(FuzzedDataProvider& data, size_t max) {
    std::string bytes = TakeBytes(data, max);
    return bytes.substr(0, bytes.find('\0'));
}

using FuzzInventory = CheckBoxInventory;

// After the inventory is gone: every library freed, every process handle and file closed, every Terminal
// Services list returned (except where WTSFreeMemory is missing), and the wait cursor taken away.
inline void CheckReleased(const SimHost& host, int listsKept = 0) {
    FUZZ_CHECK(host.loadedLibraries == 0);
    FUZZ_CHECK(host.openProcessHandles.empty());
    FUZZ_CHECK(host.openFiles == 0);
    FUZZ_CHECK(host.wtsOutstandingLists == listsKept);
    FUZZ_CHECK(host.waitDepth == 0);
}

// The text with every byte lower-cased as the host's code page maps it.
inline std::string Lower(SimHost& host, std::string text) {
    for (char& c : text)
        c = static_cast<char>(host.ToLower(static_cast<unsigned char>(c)));
    return text;
}

// The first byte upper-cased, as a row shows a folder.
inline void CapitalizeFirst(SimHost& host, std::string& text) {
    if (!text.empty()) text[0] = static_cast<char>(host.ToUpper(static_cast<unsigned char>(text[0])));
}

// The folder and file name of a path in a single-byte code page: split at the last backslash, else at the
// last forward slash; "???" without either. The folder's first byte is upper-cased as a row shows it.
struct RowName {
    std::string file, folder;
    bool operator<(const RowName& o) const { return file != o.file ? file < o.file : folder < o.folder; }
    bool operator==(const RowName& o) const { return file == o.file && folder == o.folder; }
};

inline RowName SingleByteRowName(SimHost& host, const std::string& path) {
    size_t at = path.rfind('\\');
    if (at == std::string::npos) at = path.rfind('/');
    if (at == std::string::npos) return {path, "???"};
    std::string folder = path.substr(0, at);
    CapitalizeFirst(host, folder);
    return {path.substr(at + 1), folder};
}

// Rows first to last of a list where no file has a version resource, checked: "???" in the three version
// cells, sorted by file name. Their names in a fixed order, to compare with the names the rules give.
inline std::vector<RowName> SortedRowNames(const SimHost::List& list, size_t first, size_t last) {
    std::vector<RowName> names;
    for (size_t i = first; i < last; ++i) {
        const auto& row = list.rows[i];
        FUZZ_CHECK(row[1] == "???" && row[2] == "???" && row[3] == "???");
        if (i > first) FUZZ_CHECK(MbsICompare(list.rows[i - 1][0].c_str(), row[0].c_str()) <= 0);
        names.push_back({row[0], row[4]});
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that the program wrote into the simulated host, by the writer given.
template <class Write>
std::string WrittenFile(SimHost& host, Write write) {
    const char* name = "C:\\fuzz-out";
    {
        CStdioFile file(name, CStdioFile::modeCreate | CStdioFile::modeReadWrite);
        write(file);
        file.Close();
    }
    std::string bytes = host.files[name];
    host.files.erase(name);
    return bytes;
}

// Strict checks of what the exports write, independent of the program's own reader: a second opinion.
namespace strict {

// Every sequence the shortest form of a scalar value: no surrogates, nothing above U+10FFFF.
inline bool IsUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        size_t extra = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 9;
        if (extra == 9 || i + extra >= n) return false; // not a first byte, or cut short by the end
        if (extra == 0) {
            ++i;
            continue;
        }
        unsigned lowest = 0x80, highest = 0xBF;
        if (c == 0xE0) lowest = 0xA0;
        if (c == 0xED) highest = 0x9F;
        if (c == 0xF0) lowest = 0x90;
        if (c == 0xF4) highest = 0x8F;
        if (s[i + 1] < lowest || s[i + 1] > highest) return false;
        for (size_t k = 2; k <= extra; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        i += extra + 1;
    }
    return true;
}

// RFC 8259: one value with optional white space around it.
class JsonChecker {
public:
    explicit JsonChecker(const std::string& text) : m_text(text) {}
    bool Document() {
        Space();
        if (!Value(0)) return false;
        Space();
        return m_at == m_text.size();
    }

private:
    const std::string& m_text;
    size_t m_at = 0;

    int Peek() const { return m_at < m_text.size() ? static_cast<unsigned char>(m_text[m_at]) : -1; }
    bool Eat(char c) { return Peek() == static_cast<unsigned char>(c) ? (++m_at, true) : false; }
    void Space() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')
            ++m_at;
    }
    bool Word(const char* word) {
        for (; *word; ++word)
            if (!Eat(*word)) return false;
        return true;
    }
    bool Digits() {
        size_t from = m_at;
        while (Peek() >= '0' && Peek() <= '9')
            ++m_at;
        return m_at > from;
    }
    bool Number() {
        Eat('-');
        if (!Eat('0') && !(Peek() >= '1' && Peek() <= '9' && Digits())) return false;
        if (Eat('.') && !Digits()) return false;
        if (Eat('e') || Eat('E')) {
            if (!Eat('+')) Eat('-');
            if (!Digits()) return false;
        }
        return true;
    }
    bool String() {
        if (!Eat('"')) return false;
        size_t from = m_at;
        for (;;) {
            int c = Peek();
            if (c < 0x20) return false; // the end, or a control character
            ++m_at;
            if (c == '"') break;
            if (c != '\\') continue;
            c = Peek();
            ++m_at;
            if (c == 'u') {
                for (int k = 0; k < 4; ++k, ++m_at)
                    if (!std::isxdigit(Peek())) return false;
            } else if (c <= 0 || !std::strchr("\"\\/bfnrt", c)) {
                return false;
            }
        }
        return IsUtf8(m_text.substr(from, m_at - from - 1));
    }
    template <class Element>
    bool Sequence(char close, Element element) {
        Space();
        if (Eat(close)) return true;
        do {
            Space();
            if (!element()) return false;
            Space();
        } while (Eat(','));
        return Eat(close);
    }
    bool Value(int depth) {
        if (depth > 64) return false;
        switch (Peek()) {
        case '{':
            ++m_at;
            return Sequence('}', [&] {
                if (!String()) return false;
                Space();
                if (!Eat(':')) return false;
                Space();
                return Value(depth + 1);
            });
        case '[':
            ++m_at;
            return Sequence(']', [&] { return Value(depth + 1); });
        case '"':
            return String();
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        default:
            return Number();
        }
    }
};

inline bool IsJson(const std::string& text) { return JsonChecker(text).Document(); }

// Each line that is not empty one JSON document.
inline bool IsJsonLines(const std::string& text) {
    for (size_t begin = 0; begin < text.size();) {
        size_t end = std::min(text.find('\n', begin), text.size());
        if (!IsJson(text.substr(begin, end - begin))) return false;
        begin = end + 1;
    }
    return true;
}

} // namespace strict
