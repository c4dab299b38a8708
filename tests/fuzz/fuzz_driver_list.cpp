// The reader of block lists in the snapshot's tab-separated form over any document. A document is read whole
// or not at all: a failure names a line of the document and leaves nothing behind; a success holds one
// sample per line that is not empty, is UTF-8, reads the same with LF or CR LF line ends, and every hash that a
// line gives in a known column (quoted or not) finds that line's record.

#include "tests/fuzz/FuzzCommon.h"

#include "checks/DriverList.h"

#include <cstring>
#include <sstream>

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

// A field as the list's quote rule reads it: wholly in double quotes, the text between with "" for one quote.
std::string Unquoted(const std::string& field) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
    std::string text;
    for (size_t i = 1; i + 1 < field.size(); ++i)
        text += field[i], i += field[i] == '"';
    return text;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields = Split(line, '\t');
    for (std::string& field : fields)
        field = Unquoted(field);
    return fields;
}

int Nibble(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Evidence whose one hash of the given property is the text's bytes, the others differing from it.
CDriverEvidence EvidenceOf(CDriverList::Property property, const std::string& hex) {
    CDriverEvidence e;
    e.hashes.bImage = true;
    BYTE* targets[] = {e.hashes.sha256, e.hashes.authenticodeSha256, e.hashes.sha1, e.hashes.authenticodeSha1,
                       e.hashes.md5,    e.hashes.authenticodeMd5};
    for (size_t i = 0; i < hex.size() / 2; ++i)
        targets[property][i] = static_cast<BYTE>(Nibble(hex[2 * i]) << 4 | Nibble(hex[2 * i + 1]));
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    SimHost host; // the list touches no platform; the host stands for any it might
    std::string document(reinterpret_cast<const char*>(bytes), size);
    CDriverList list;
    CString error;
    bool read = list.Read(document, error);

    std::string lf = document.compare(0, 3, "\xEF\xBB\xBF") == 0 ? document.substr(3) : document;
    std::vector<std::string> lines = Split(lf, '\n');
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!read) {
        unsigned line = 0;
        FUZZ_CHECK(std::sscanf(error, "line %u: ", &line) == 1);
        FUZZ_CHECK(line >= 1 && line <= std::max<size_t>(lines.size(), 1));
        FUZZ_CHECK(list.Samples() == 0 && list.Records() == 0);
        return 0;
    }

    FUZZ_CHECK(strict::IsUtf8(lf));
    // The same document with CR LF line ends reads the same.
    std::string crlf;
    for (const std::string& line : lines)
        crlf += line + "\r\n";
    CDriverList again;
    FUZZ_CHECK(again.Read(crlf, error));
    FUZZ_CHECK(again.Samples() == list.Samples() && again.Records() == list.Records());

    size_t samples = 0;
    std::vector<std::string> header = Fields(lines[0]);
    for (size_t n = 1; n < lines.size(); ++n) {
        if (lines[n].empty()) continue;
        ++samples;
        std::vector<std::string> fields = Fields(lines[n]);
        FUZZ_CHECK(fields.size() == header.size());
        std::string id = fields[std::find(header.begin(), header.end(), "id") - header.begin()];
        for (int p = 0; p < CDriverList::kProperties; ++p) {
            auto property = static_cast<CDriverList::Property>(p);
            auto column = std::find(header.begin(), header.end(), CDriverList::ColumnName(property));
            if (column == header.end() || fields[column - header.begin()].empty()) continue;
            std::vector<CBlocklistMatch> matches;
            list.Match(EvidenceOf(property, fields[column - header.begin()]), "l", matches);
            bool found = false;
            for (const CBlocklistMatch& m : matches)
                found = found || m.id.str() == id;
            FUZZ_CHECK(found);
        }
    }
    FUZZ_CHECK(list.Samples() == samples);
    return 0;
}
