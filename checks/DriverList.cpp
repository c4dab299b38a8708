// The lists of known driver samples: the index by hash, matching, the built-in table and the snapshot's
// tab-separated form.

#include "checks/DriverList.h"

#include "framework/Utf8.h"

#include <algorithm>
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
    m_owned.clear();
    m_bytes = nullptr;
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

uint32_t CDriverList::Keep(const void* bytes, size_t count) {
    const uint32_t at = static_cast<uint32_t>(m_owned.size());
    const unsigned char* first = static_cast<const unsigned char*>(bytes);
    m_owned.insert(m_owned.end(), first, first + count);
    return at;
}

// The hash of the last sample, whose bytes are at that place of m_bytes once the list is read.
void CDriverList::AddHash(Property property, const unsigned char* bytes, uint32_t place) {
    m_index[property].push_back({KeyOf(bytes), place, static_cast<uint32_t>(m_samples.size() - 1)});
}

// By hash, and samples of the same hash in the list's order. The first eight bytes compared as one number
// decide almost every comparison.
void CDriverList::Sort() {
    for (int p = 0; p < kProperties; ++p) {
        const size_t length = kLengths[p];
        std::sort(m_index[p].begin(), m_index[p].end(), [this, length](const Entry& a, const Entry& b) {
            if (a.key != b.key) return a.key < b.key;
            int order = std::memcmp(m_bytes + a.hash + 8, m_bytes + b.hash + 8, length - 8);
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
    if (record.second)
        m_list.m_records.push_back({m_list.Keep(id.data(), id.size()), static_cast<uint32_t>(id.size()), kind});
    return m_lastRecord = record.first->second;
}

void CDriverList::Builder::Sample(uint32_t record, std::string_view name) {
    m_list.m_samples.push_back({record, m_list.Keep(name.data(), name.size()), static_cast<uint32_t>(name.size())});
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
    BYTE hash[32];
    unsigned bad = 0;
    for (size_t i = 0; i < length; i += 2) {
        unsigned high = digits.value[static_cast<unsigned char>(hex[i])];
        unsigned low = digits.value[static_cast<unsigned char>(hex[i + 1])];
        bad |= high | low;
        hash[i / 2] = static_cast<BYTE>(high << 4 | (low & 15));
    }
    if (bad & 16) return false;
    m_list.AddHash(property, hash, m_list.Keep(hash, length / 2));
    return true;
}

void CDriverList::Builder::Expect(size_t samples) {
    // A sample keeps a name and a few hashes: about a hundred bytes, more than most samples of a list need.
    m_list.m_owned.reserve(samples * 128);
    m_list.m_samples.reserve(samples);
    for (auto& index : m_list.m_index)
        index.reserve(samples);
}

// The kept bytes have their final place only now that no more are added.
void CDriverList::Builder::Finish() {
    m_list.m_bytes = m_list.m_owned.data();
    m_list.Sort();
}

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
        std::string_view name;
        for (int c : nameColumns)
            if (c >= 0 && name.empty()) name = fields[c];
        builder.Sample(record, name);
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
    m_bytes = table;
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
    auto place = [table](const unsigned char* p) { return static_cast<uint32_t>(p - table); };
    unsigned records = 0, samples = 0;
    if (!u16(records)) return Clear(), FALSE;
    m_records.reserve(records);
    for (unsigned i = 0; i < records; ++i) {
        const unsigned char* head = take(2);
        const unsigned char* id = head ? take(head[1]) : nullptr;
        if (!id) return Clear(), FALSE;
        m_records.push_back({place(id), head[1], head[0] ? CBlocklistMatch::kMalicious : CBlocklistMatch::kVulnerable});
    }
    if (!u16(samples)) return Clear(), FALSE;
    // Room for all at once: a vector that grows leaves its earlier blocks behind in the heap.
    m_samples.reserve(samples);
    for (auto& index : m_index)
        index.reserve(samples);
    for (unsigned i = 0; i < samples; ++i) {
        unsigned record = 0;
        const unsigned char* head = u16(record) ? take(2) : nullptr;
        const unsigned char* name = head ? take(head[1]) : nullptr;
        if (!name || record >= records) return Clear(), FALSE;
        m_samples.push_back({record, place(name), head[1]});
        for (int bit = 0; bit < kProperties; ++bit) {
            if (!(head[0] & 1 << bit)) continue;
            Property property = kTableOrder[bit];
            const unsigned char* hash = take(kLengths[property]);
            if (!hash) return Clear(), FALSE;
            AddHash(property, hash, place(hash));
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
        const std::vector<Entry>& index = m_index[p];
        const uint64_t key = KeyOf(hash);
        auto order = [this, p, key, hash](const Entry& e) {
            if (e.key != key) return e.key < key ? -1 : 1;
            return std::memcmp(m_bytes + e.hash + 8, hash + 8, kLengths[p] - 8);
        };
        auto it = std::lower_bound(index.begin(), index.end(), 0,
                                   [&order](const Entry& e, int) { return order(e) < 0; });
        for (; it != index.end() && order(*it) == 0; ++it)
            found.emplace(m_samples[it->sample].record, std::make_pair(property, it->sample));
    }
    for (const auto& f : found) {
        const Record& record = m_records[f.first];
        const Sample& sample = m_samples[f.second.second];
        CBlocklistMatch match;
        match.kind = record.kind;
        match.list = listName;
        match.id = Text(record.id, record.idLength);
        match.name = Text(sample.name, sample.nameLength);
        match.property = PropertyName(f.second.first);
        matches.push_back(match);
    }
}
