// The snapshot of known driver samples: its tab-separated reader, the built-in table, and matching by hash.

#include "checks/DriverList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const size_t kLengths[CDriverList::kProperties] = {32, 32, 20, 20, 16, 16};

// The built-in table stores the hashes in the snapshot's column order.
const CDriverList::Property kTableOrder[] = {
    CDriverList::kSha256,           CDriverList::kSha1,           CDriverList::kMd5, CDriverList::kAuthentihashSha256,
    CDriverList::kAuthentihashSha1, CDriverList::kAuthentihashMd5};

// The evidence's hash for a property; null when the file gave none (no PE image: no image hashes).
const BYTE* EvidenceHash(const CImageHashes& h, CDriverList::Property property) {
    switch (property) {
    case CDriverList::kSha256:
        return h.sha256;
    case CDriverList::kSha1:
        return h.sha1;
    case CDriverList::kMd5:
        return h.md5;
    case CDriverList::kAuthentihashSha256:
        return h.bImage ? h.authenticodeSha256 : nullptr;
    case CDriverList::kAuthentihashSha1:
        return h.bImage ? h.authenticodeSha1 : nullptr;
    default:
        return h.bImage ? h.authenticodeMd5 : nullptr;
    }
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The lines of a document without their line ends (LF or CR LF), after a UTF-8 byte order mark.
std::vector<std::string> SplitLines(const std::string& document) {
    size_t start = document.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::vector<std::string> lines;
    while (start < document.size()) {
        size_t end = document.find('\n', start);
        if (end == std::string::npos) end = document.size();
        std::string line = document.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

BOOL LineError(CString& error, size_t line, const CString& what) {
    error.Format("line %u: %s", static_cast<unsigned>(line), static_cast<LPCSTR>(what));
    return FALSE;
}

// The UUID's text from its 16 bytes.
CString UuidText(const unsigned char* bytes) {
    CString text;
    for (int i = 0; i < 16; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += (i == 4 || i == 6 || i == 8 || i == 10) ? CString("-") + pair : CString(pair);
    }
    return text;
}

} // namespace

bool ParseHex(const std::string& text, std::vector<BYTE>& bytes) {
    if (text.empty() || text.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<BYTE>(high << 4 | low));
    }
    return true;
}

const char* CDriverList::PropertyName(Property property) {
    static const char* const names[kProperties] = {"sha256", "authentihash-sha256", "sha1", "authentihash-sha1",
                                                   "md5",    "authentihash-md5"};
    return names[property];
}

const char* CDriverList::ColumnName(Property property) {
    static const char* const names[kProperties] = {"sha256", "authentihash_sha256", "sha1", "authentihash_sha1",
                                                   "md5",    "authentihash_md5"};
    return names[property];
}

void CDriverList::Clear() {
    m_records.clear();
    m_samples.clear();
    for (auto& index : m_index)
        index.clear();
}

void CDriverList::AddHash(Property property, const BYTE* hash) {
    Entry entry = {};
    std::memcpy(entry.hash, hash, kLengths[property]);
    entry.sample = static_cast<uint32_t>(m_samples.size() - 1);
    m_index[property].push_back(entry);
}

void CDriverList::Sort() {
    for (int p = 0; p < kProperties; ++p)
        std::stable_sort(m_index[p].begin(), m_index[p].end(),
                         [p](const Entry& a, const Entry& b) { return std::memcmp(a.hash, b.hash, kLengths[p]) < 0; });
}

BOOL CDriverList::Read(const std::string& document, CString& error) {
    Clear();
    std::vector<std::string> lines = SplitLines(document);
    if (lines.empty()) return LineError(error, 1, "no header line");
    std::vector<std::string> header = SplitTabs(lines[0]);
    auto column = [&header](const char* name) {
        auto found = std::find(header.begin(), header.end(), name);
        return found == header.end() ? -1 : static_cast<int>(found - header.begin());
    };
    int idColumn = column("id"), categoryColumn = column("category");
    int nameColumns[] = {column("original_filename"), column("filename")};
    int hashColumns[kProperties];
    for (int p = 0; p < kProperties; ++p)
        hashColumns[p] = column(ColumnName(static_cast<Property>(p)));
    if (idColumn < 0) return LineError(error, 1, "the header has no 'id' column");
    if (categoryColumn < 0) return LineError(error, 1, "the header has no 'category' column");

    std::map<std::string, uint32_t> records;
    for (size_t n = 1; n < lines.size(); ++n) {
        if (lines[n].empty()) continue;
        std::vector<std::string> fields = SplitTabs(lines[n]);
        CString problem;
        if (fields.size() != header.size())
            problem.Format("%u fields where the header has %u", static_cast<unsigned>(fields.size()),
                           static_cast<unsigned>(header.size()));
        else if (fields[idColumn].empty())
            problem = "no id";
        else if (fields[categoryColumn] != "vulnerable" && fields[categoryColumn] != "malicious")
            problem = "category '" + CString(fields[categoryColumn]) + "' is neither vulnerable nor malicious";
        if (!problem.IsEmpty()) {
            Clear();
            return LineError(error, n + 1, problem);
        }
        auto record = records.emplace(fields[idColumn], static_cast<uint32_t>(m_records.size()));
        if (record.second)
            m_records.push_back({fields[idColumn], fields[categoryColumn] == "malicious"
                                                       ? CBlocklistMatch::kMalicious
                                                       : CBlocklistMatch::kVulnerable});
        Sample sample = {record.first->second, ""};
        for (int c : nameColumns)
            if (c >= 0 && sample.name.IsEmpty()) sample.name = fields[c];
        m_samples.push_back(sample);
        for (int p = 0; p < kProperties; ++p) {
            if (hashColumns[p] < 0 || fields[hashColumns[p]].empty()) continue;
            std::vector<BYTE> hash;
            if (!ParseHex(fields[hashColumns[p]], hash) || hash.size() != kLengths[p]) {
                Clear();
                problem.Format("%s '%s' is not %u hexadecimal digits", ColumnName(static_cast<Property>(p)),
                               fields[hashColumns[p]].substr(0, 80).c_str(), static_cast<unsigned>(2 * kLengths[p]));
                return LineError(error, n + 1, problem);
            }
            AddHash(static_cast<Property>(p), hash.data());
        }
    }
    Sort();
    return TRUE;
}

BOOL CDriverList::ReadBuiltIn(const unsigned char* table, size_t size) {
    Clear();
    size_t at = 0;
    auto take = [&](size_t count) -> const unsigned char* {
        const unsigned char* p = at + count <= size ? table + at : nullptr;
        at += count;
        return p;
    };
    auto u16 = [&](unsigned& value) {
        const unsigned char* p = take(2);
        value = p ? p[0] | p[1] << 8 : 0;
        return p != nullptr;
    };
    unsigned records = 0, samples = 0;
    if (!u16(records)) return FALSE;
    for (unsigned i = 0; i < records; ++i) {
        const unsigned char* p = take(17);
        if (!p) return Clear(), FALSE;
        m_records.push_back({UuidText(p), p[16] ? CBlocklistMatch::kMalicious : CBlocklistMatch::kVulnerable});
    }
    if (!u16(samples)) return Clear(), FALSE;
    for (unsigned i = 0; i < samples; ++i) {
        unsigned record = 0;
        const unsigned char* head = u16(record) ? take(2) : nullptr;
        const unsigned char* name = head ? take(head[1]) : nullptr;
        if (!name || record >= records) return Clear(), FALSE;
        m_samples.push_back({record, CString(reinterpret_cast<const char*>(name), head[1])});
        for (int bit = 0; bit < kProperties; ++bit) {
            if (!(head[0] & 1 << bit)) continue;
            Property property = kTableOrder[bit];
            const unsigned char* hash = take(kLengths[property]);
            if (!hash) return Clear(), FALSE;
            AddHash(property, hash);
        }
    }
    Sort();
    return at == size;
}

void CDriverList::Match(const CDriverEvidence& evidence, const CString& listName,
                        std::vector<CBlocklistMatch>& matches) const {
    // Per record, the first property in their order that matched, and the sample that it matched.
    std::map<uint32_t, std::pair<Property, uint32_t>> found;
    for (int p = 0; p < kProperties; ++p) {
        Property property = static_cast<Property>(p);
        const BYTE* hash = EvidenceHash(evidence.hashes, property);
        if (!hash) continue;
        Entry key = {};
        std::memcpy(key.hash, hash, kLengths[p]);
        auto range = std::equal_range(m_index[p].begin(), m_index[p].end(), key, [p](const Entry& a, const Entry& b) {
            return std::memcmp(a.hash, b.hash, kLengths[p]) < 0;
        });
        for (auto it = range.first; it != range.second; ++it)
            found.emplace(m_samples[it->sample].record, std::make_pair(property, it->sample));
    }
    for (const auto& f : found) {
        const Record& record = m_records[f.first];
        CBlocklistMatch match;
        match.kind = record.kind;
        match.list = listName;
        match.id = record.id;
        match.name = m_samples[f.second.second].name;
        match.property = PropertyName(f.second.first);
        matches.push_back(match);
    }
}
