// The lists of known driver samples: the index by hash, matching, the built-in table and the snapshot's
// tab-separated form.

#include "checks/DriverList.h"

#include "framework/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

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

// The fields of one line between tabs.
void SplitTabs(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    for (size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1))
        fields.push_back(line.substr(0, tab));
    fields.push_back(line);
}

// The one rule for double quotes, the same for every field: a field wholly enclosed in them stands for the
// text between, with "" for one quote; any other field stands as it is. FALSE for a field that opens a quote
// and does not close it, or holds a lone one inside. scratch keeps the text of a field that had "" in it.
bool Unquote(std::string_view& field, std::string& scratch) {
    if (field.empty() || field.front() != '"') return true;
    if (field.size() < 2 || field.back() != '"') return false;
    std::string_view inner = field.substr(1, field.size() - 2);
    if (inner.find('"') == std::string_view::npos) {
        field = inner;
        return true;
    }
    scratch.clear();
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"' && (i + 1 >= inner.size() || inner[++i] != '"')) return false;
        scratch += inner[i];
    }
    field = scratch;
    return true;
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

size_t CDriverList::HashLength(Property property) { return kLengths[property]; }

void CDriverList::Clear() {
    m_records.clear();
    m_samples.clear();
    for (auto& index : m_index)
        index.clear();
}

namespace {

uint64_t KeyOf(const BYTE* hash) {
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i)
        key = key << 8 | hash[i];
    return key;
}

} // namespace

void CDriverList::AddHash(Property property, const BYTE* hash) {
    Entry entry = {};
    std::memcpy(entry.hash, hash, kLengths[property]);
    entry.key = KeyOf(entry.hash);
    entry.sample = static_cast<uint32_t>(m_samples.size() - 1);
    m_index[property].push_back(entry);
}

// By hash, and samples of the same hash in the list's order. The first eight bytes compared as one number
// decide almost every comparison.
void CDriverList::Sort() {
    for (int p = 0; p < kProperties; ++p) {
        const size_t length = kLengths[p];
        std::sort(m_index[p].begin(), m_index[p].end(), [length](const Entry& a, const Entry& b) {
            if (a.key != b.key) return a.key < b.key;
            int order = std::memcmp(a.hash + 8, b.hash + 8, length - 8);
            return order != 0 ? order < 0 : a.sample < b.sample;
        });
    }
}

CDriverList::Builder::Builder(CDriverList& list, Form form) : m_list(list) {
    m_list.Clear();
    m_list.m_form = form;
}

// Samples of one record mostly follow each other: the last record is looked at first, without a copy of the id.
uint32_t CDriverList::Builder::Record(std::string_view id, CBlocklistMatch::Kind kind) {
    if (!m_list.m_records.empty() && id == m_lastId) return m_lastRecord;
    m_lastId.assign(id.data(), id.size());
    auto record = m_records.emplace(m_lastId, static_cast<uint32_t>(m_list.m_records.size()));
    if (record.second) m_list.m_records.push_back({m_lastId, kind});
    return m_lastRecord = record.first->second;
}

void CDriverList::Builder::Sample(uint32_t record, std::string name) {
    m_list.m_samples.push_back({record, CString(std::move(name))});
}

bool CDriverList::Builder::Hash(Property property, const char* hex, size_t length) {
    // Each byte's value as a digit, or 16 for what is none: a list holds millions of digits.
    static const struct Digits {
        unsigned char value[256];
        Digits() {
            for (int c = 0; c < 256; ++c)
                value[c] = static_cast<unsigned char>(HexDigit(static_cast<char>(c)) < 0 ? 16 : HexDigit(static_cast<char>(c)));
        }
    } digits;
    if (length != 2 * kLengths[property]) return false;
    Entry entry = {};
    unsigned bad = 0;
    for (size_t i = 0; i < length; i += 2) {
        unsigned high = digits.value[static_cast<unsigned char>(hex[i])];
        unsigned low = digits.value[static_cast<unsigned char>(hex[i + 1])];
        bad |= high | low;
        entry.hash[i / 2] = static_cast<BYTE>(high << 4 | (low & 15));
    }
    if (bad & 16) return false;
    entry.key = KeyOf(entry.hash);
    entry.sample = static_cast<uint32_t>(m_list.m_samples.size() - 1);
    m_list.m_index[property].push_back(entry);
    return true;
}

void CDriverList::Builder::Expect(size_t samples) {
    m_list.m_samples.reserve(samples);
    for (auto& index : m_list.m_index)
        index.reserve(samples);
}

void CDriverList::Builder::Finish() { m_list.Sort(); }

BOOL CDriverList::Read(const std::string& document, CString& error) {
    Builder builder(*this, kTabSeparated);
    std::string_view rest(document);
    if (rest.compare(0, 3, "\xEF\xBB\xBF") == 0) rest.remove_prefix(3);
    std::vector<std::string_view> header, fields;
    std::vector<std::string> scratch;
    size_t number = 0;
    bool blank = false;
    // The next line without its line end (LF or CR LF), its fields split and unquoted; FALSE with the error.
    auto nextLine = [&](std::vector<std::string_view>& into) -> bool {
        size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        blank = line.empty();
        if (FirstNonUtf8(line.data(), line.size()) != std::string::npos)
            return LineError(error, number, "bytes that are not UTF-8");
        SplitTabs(line, into);
        if (scratch.size() < into.size()) scratch.resize(into.size());
        for (size_t i = 0; i < into.size(); ++i)
            if (!Unquote(into[i], scratch[i])) {
                CString what;
                what.Format("field %u starts with a double quote but is not one quoted text (\"...\", with \"\" "
                            "for a quote)",
                            static_cast<unsigned>(i + 1));
                return LineError(error, number, what);
            }
        return true;
    };
    if (rest.empty()) return LineError(error, 1, "no header line");
    builder.Expect(static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n')));
    if (!nextLine(header)) return Clear(), FALSE;
    std::vector<std::string> names(header.begin(), header.end()); // the fields' texts live in the scratch
    auto column = [&names](const char* name) {
        auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    };
    int idColumn = column("id"), categoryColumn = column("category");
    int nameColumns[] = {column("original_filename"), column("filename")};
    int hashColumns[kProperties];
    for (int p = 0; p < kProperties; ++p)
        hashColumns[p] = column(ColumnName(static_cast<Property>(p)));
    if (idColumn < 0) return LineError(error, 1, "the header has no 'id' column");
    if (categoryColumn < 0) return LineError(error, 1, "the header has no 'category' column");

    while (!rest.empty()) {
        if (!nextLine(fields)) return Clear(), FALSE;
        if (blank) continue;
        CString problem;
        if (fields.size() != names.size())
            problem.Format("%u fields where the header has %u", static_cast<unsigned>(fields.size()),
                           static_cast<unsigned>(names.size()));
        else if (fields[idColumn].empty())
            problem = "no id";
        else if (fields[categoryColumn] != "vulnerable" && fields[categoryColumn] != "malicious")
            problem = "category '" + CString(std::string(fields[categoryColumn])) +
                      "' is neither vulnerable nor malicious";
        if (!problem.IsEmpty()) {
            Clear();
            return LineError(error, number, problem);
        }
        uint32_t record = builder.Record(fields[idColumn], fields[categoryColumn] == "malicious"
                                                                            ? CBlocklistMatch::kMalicious
                                                                            : CBlocklistMatch::kVulnerable);
        std::string name;
        for (int c : nameColumns)
            if (c >= 0 && name.empty()) name = std::string(fields[c]);
        builder.Sample(record, std::move(name));
        for (int p = 0; p < kProperties; ++p) {
            if (hashColumns[p] < 0 || fields[hashColumns[p]].empty()) continue;
            const std::string_view hash = fields[hashColumns[p]];
            if (!builder.Hash(static_cast<Property>(p), hash.data(), hash.size())) {
                Clear();
                problem.Format("%s '%s' is not %u hexadecimal digits", ColumnName(static_cast<Property>(p)),
                               std::string(hash.substr(0, 80)).c_str(), static_cast<unsigned>(2 * kLengths[p]));
                return LineError(error, number, problem);
            }
        }
    }
    builder.Finish();
    return TRUE;
}

BOOL CDriverList::ReadBuiltIn(const unsigned char* table, size_t size) {
    Clear();
    m_form = kBuiltIn;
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
