// The lists of known driver samples: the index by hash, matching, the built-in table and the snapshot's
// tab-separated form.

#include "checks/DriverList.h"

#include "framework/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One line of text split at its tabs into fields, in one pass over its bytes (32 at a time where the processor
// has 16-byte registers): a list has a dozen short fields a line, and a pass for the line end, another for the
// tabs and a search call per field each cost more than the looking. Returns where the line ends (its line feed,
// or the end of text). plain: the line holds no double quote and no byte from 0x80 up, which take slower paths.
// Each field is made in its place (emplace_back): one made aside and copied in stalls on reading back what was
// just written.
#if defined(__SSE2__)
// Of 32 bytes in two registers, those equal to c, one bit each.
uint32_t BytesAre(__m128i a, __m128i b, char c) {
    const __m128i cs = _mm_set1_epi8(c);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, cs))) |
           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, cs))) << 16;
}

// Of 32 bytes, the double quotes and those from 0x80 up: a quote compares as 0xFF, its top bit set as theirs is.
uint32_t QuotesOrHigh(__m128i a, __m128i b) {
    const __m128i quote = _mm_set1_epi8('"');
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(a, _mm_cmpeq_epi8(a, quote)))) |
           static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(b, _mm_cmpeq_epi8(b, quote)))) << 16;
}
#endif

size_t SplitLine(const char* text, size_t size, std::vector<std::string_view>& fields, bool& plain) {
    fields.clear();
    size_t start = 0, end = size, i = 0;
    uint32_t unusual = 0; // a double quote or a byte from 0x80 up
#if defined(__SSE2__)
    for (; i + 32 <= size; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
        const uint32_t feeds = BytesAre(a, b, '\n');
        const uint32_t within = feeds ? (feeds & (0u - feeds)) - 1 : 0xFFFFFFFFu; // the bytes before a line feed
        unusual |= QuotesOrHigh(a, b) & within;
        for (uint32_t tabs = BytesAre(a, b, '\t') & within; tabs; tabs &= tabs - 1) {
            const size_t tab = i + static_cast<size_t>(__builtin_ctz(tabs));
            fields.emplace_back(text + start, tab - start);
            start = tab + 1;
        }
        if (feeds) {
            end = i + static_cast<size_t>(__builtin_ctz(feeds));
            break;
        }
    }
    if (end == size)
#endif
        for (; i < size; ++i) {
            const char c = text[i];
            if (c == '\n') {
                end = i;
                break;
            }
            if (c == '\t') {
                fields.emplace_back(text + start, i - start);
                start = i + 1;
            }
            unusual |= (c == '"') | (static_cast<unsigned char>(c) >> 7);
        }
    fields.emplace_back(text + start, end - start);
    plain = !unusual;
    return end;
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

// About how many lines text has, from its first 64 KB: counting them all would cost a pass of its own. Only room
// is made from it; the tables grow past it where the rest has shorter lines.
size_t EstimatedLines(std::string_view text) {
    const size_t sample = std::min(text.size(), size_t(64 * 1024));
    uint64_t lines = 1;
    for (const char *p = text.data(), *end = p + sample; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));
         ++p)
        ++lines;
    return static_cast<size_t>(lines * text.size() / std::max(sample, size_t(1)));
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
    m_owned.Clear();
    m_bytes = nullptr;
    m_records.clear();
    m_samples.clear();
    for (auto& index : m_index)
        index.clear();
    for (auto& starts : m_starts)
        starts.clear();
}

namespace {

// The hash's first eight bytes as one number: what tells almost every two hashes apart, and whose top bits,
// as good as random, pick a bucket.
uint64_t KeyOf(const BYTE* hash) {
    uint64_t key;
    std::memcpy(&key, hash, 8);
    return key;
}

} // namespace

void CDriverList::Block::Reserve(size_t capacity) {
    if (capacity <= m_capacity) return;
    std::unique_ptr<unsigned char[]> larger(new unsigned char[capacity]);
    if (m_size) std::memcpy(larger.get(), m_data.get(), m_size);
    m_data.swap(larger);
    m_capacity = capacity;
}

uint32_t CDriverList::Keep(const void* bytes, size_t count) {
    const uint32_t at = static_cast<uint32_t>(m_owned.Size());
    unsigned char* room = m_owned.Extend(count);
    if (count) std::memcpy(room, bytes, count);
    return at;
}

// The hash of the last sample, whose bytes are at that place of m_bytes once the list is read.
void CDriverList::AddHash(Property property, const unsigned char* bytes, uint32_t place) {
    // Filled in place: an entry made on the stack and copied stalls on reading back what was just written.
    Entry& entry = m_index[property].emplace_back();
    entry.key = KeyOf(bytes);
    entry.hash = place;
    entry.sample = static_cast<uint32_t>(m_samples.size() - 1);
}

// The entries dealt into buckets by the top bits of their first eight bytes, in the list's order, which the
// dealing keeps: a search looks only at the bucket of its hash, of a few entries (hashes are as good as random
// numbers), and meets the samples of a hash in the list's order. Time in proportion to the entries:
// sorting them took most of the time of reading a large list. A list that repeats one hash many times only makes
// its bucket larger.
void CDriverList::Deal() {
    std::vector<Entry> dealt;
    for (int p = 0; p < kProperties; ++p) {
        std::vector<Entry>& index = m_index[p];
        std::vector<uint32_t>& starts = m_starts[p];
        int bits = 1; // some four entries a bucket: few to look at, and the buckets' starts small to keep
        while (bits < 16 && (size_t(4) << bits) < index.size())
            ++bits;
        m_shift[p] = 64 - bits;
        starts.assign((size_t(1) << bits) + 1, 0);
        for (const Entry& entry : index)
            ++starts[(entry.key >> m_shift[p]) + 1];
        for (size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        dealt.resize(index.size());
        for (const Entry& entry : index)
            dealt[starts[entry.key >> m_shift[p]]++] = entry;
        // Each bucket's start has moved to where the next one starts: back by one bucket.
        std::memmove(starts.data() + 1, starts.data(), (starts.size() - 1) * sizeof starts[0]);
        starts[0] = 0;
        index.swap(dealt);
    }
}

CDriverList::Builder::Builder(CDriverList& list, Form form) : m_list(list) {
    m_list.Clear();
    m_list.m_form = form;
}

namespace {

// Eight bytes at a time, each mixed in by a multiplication: ids are some 36 bytes of text.
uint64_t IdHash(std::string_view id) {
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = id.size() * k, word;
    const char* p = id.data();
    size_t n = id.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::memcpy(&word, p, 8);
        h = (h ^ word) * k;
        h ^= h >> 29;
    }
    word = 0;
    if (n) std::memcpy(&word, p, n);
    h = (h ^ word) * k;
    return h ^ h >> 32;
}

// Whether the id kept at that place of the list's bytes is id. Eight bytes at a time in place: a call of memcmp
// for each line cost more than the comparison.
bool SameId(const unsigned char* kept, uint32_t length, std::string_view id) {
    if (length != id.size()) return false;
    size_t i = 0;
    for (uint64_t a, b; i + 8 <= id.size(); i += 8) {
        std::memcpy(&a, kept + i, 8);
        std::memcpy(&b, id.data() + i, 8);
        if (a != b) return false;
    }
    for (; i < id.size(); ++i)
        if (kept[i] != static_cast<unsigned char>(id[i])) return false;
    return true;
}

} // namespace

// Samples of one record mostly follow each other: each run of them gets a record of its own here, and the runs of
// one id are made one record when the list is finished.
uint32_t CDriverList::Builder::Record(std::string_view id, CBlocklistMatch::Kind kind) {
    std::vector<CDriverList::Record>& records = m_list.m_records;
    if (records.empty() || !SameId(m_list.m_owned.Data() + records.back().id, records.back().idLength, id))
        records.push_back({m_list.Keep(id.data(), id.size()), static_cast<uint32_t>(id.size()), kind});
    return static_cast<uint32_t>(records.size() - 1);
}

// Each record that repeats an earlier one's id is dropped and its samples given to the earlier one, whose kind
// stands; the records keep the order in which their ids first came. All are found at once in an open table of
// slots twice as many as the records at least: a search of the table as each id came waited on memory each
// time, where here the searches overlap.
void CDriverList::Builder::MergeRecords() {
    std::vector<CDriverList::Record>& records = m_list.m_records;
    size_t size = 64;
    while (size < 2 * records.size())
        size *= 2;
    const size_t mask = size - 1; // a power of two, so that a mask finds where a hash falls
    std::vector<uint32_t> slots(size, 0), merged(records.size()); // slots: a kept record + 1, 0 when free
    uint32_t kept = 0;
    for (uint32_t r = 0; r < records.size(); ++r) {
        const CDriverList::Record record = records[r];
        const std::string_view id(reinterpret_cast<const char*>(m_list.m_owned.Data() + record.id), record.idLength);
        size_t i = IdHash(id) & mask;
        while (slots[i] &&
               !SameId(m_list.m_owned.Data() + records[slots[i] - 1].id, records[slots[i] - 1].idLength, id))
            i = (i + 1) & mask;
        if (slots[i]) {
            merged[r] = slots[i] - 1;
            continue;
        }
        merged[r] = kept;
        records[kept++] = record;
        slots[i] = kept;
    }
    if (kept == records.size()) return;
    records.resize(kept);
    for (CDriverList::Sample& sample : m_list.m_samples)
        sample.record = merged[sample.record];
}

void CDriverList::Builder::Sample(uint32_t record, std::string_view name) {
    m_list.m_samples.push_back({record, m_list.Keep(name.data(), name.size()), static_cast<uint32_t>(name.size())});
}

namespace {

#if defined(__SSE2__)
// The values of sixteen hexadecimal digits (in either case), one a byte, with the processor's 16-byte registers;
// false when any byte is no such digit. A list holds millions of digits.
bool HexValues(const char* hex, __m128i& values) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hex));
    const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20)); // 'A'-'F' as 'a'-'f'; digits keep their value
    // A byte's distance from '0' (from 'a'), moved by 0x80: a signed comparison then tells whether it is below 10
    // (below 6) as an unsigned one would.
    const __m128i digit =
        _mm_cmplt_epi8(_mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>('0' + 0x80))), _mm_set1_epi8(-128 + 10));
    const __m128i letter =
        _mm_cmplt_epi8(_mm_sub_epi8(lower, _mm_set1_epi8(static_cast<char>('a' + 0x80))), _mm_set1_epi8(-128 + 6));
    if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xFFFF) return false;
    // A digit's value is its distance from '0'; a letter's, from 'a' plus 10: 39 less than its distance from '0'.
    values = _mm_sub_epi8(_mm_sub_epi8(lower, _mm_set1_epi8('0')), _mm_and_si128(letter, _mm_set1_epi8(39)));
    return true;
}

// Each pair of digit values into the low byte of its 16-bit lane, the first digit high.
__m128i Pairs(__m128i values) {
    return _mm_and_si128(_mm_or_si128(_mm_slli_epi16(values, 4), _mm_srli_epi16(values, 8)), _mm_set1_epi16(0x00FF));
}

// 32 digits to 16 bytes.
bool ThirtyTwoHexDigits(const char* hex, BYTE* out) {
    __m128i first, second;
    if (!HexValues(hex, first) || !HexValues(hex + 16, second)) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(Pairs(first), Pairs(second)));
    return true;
}

// 16 digits to 8 bytes.
bool SixteenHexDigits(const char* hex, BYTE* out) {
    __m128i values;
    if (!HexValues(hex, values)) return false;
    const __m128i pairs = Pairs(values);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs, pairs));
    return true;
}

// length digits (32, 40 or 64) to bytes: 32 a step, the last 16 of a SHA-1 again, overlapping the step before,
// as they decode to the same bytes.
bool HexDigits(const char* hex, size_t length, BYTE* out) {
    size_t i = 0;
    for (; i + 32 <= length; i += 32)
        if (!ThirtyTwoHexDigits(hex + i, out + i / 2)) return false;
    return i == length || SixteenHexDigits(hex + length - 16, out + (length - 16) / 2);
}
#else
bool HexDigits(const char* hex, size_t length, BYTE* out) {
    for (size_t i = 0; i < length; i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out[i / 2] = static_cast<BYTE>(high << 4 | low);
    }
    return true;
}
#endif

} // namespace

bool CDriverList::Builder::Hash(Property property, const char* hex, size_t length) {
    if (length != 2 * kLengths[property]) return false;
    Block& owned = m_list.m_owned;
    const size_t place = owned.Size();
    unsigned char* bytes = owned.Extend(length / 2);
    if (!HexDigits(hex, length, bytes)) return owned.Truncate(place), false;
    m_list.AddHash(property, bytes, static_cast<uint32_t>(place));
    return true;
}

void CDriverList::Builder::Expect(size_t samples) {
    // A sample keeps an id, a name and its hashes: 136 bytes of hashes where it has all six, and a name and a
    // record's id of some 30 bytes each: room for that, so that the bytes are not copied as they grow.
    m_list.m_owned.Reserve(samples * 200);
    m_list.m_samples.reserve(samples);
    for (auto& index : m_list.m_index)
        index.reserve(samples);
}

// The kept bytes have their final place only now that no more are added.
void CDriverList::Builder::Finish() {
    m_list.m_bytes = m_list.m_owned.Data();
    MergeRecords();
    m_list.Deal();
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
        bool plain;
        std::string_view line = rest.substr(0, SplitLine(rest.data(), rest.size(), into, plain));
        rest.remove_prefix(std::min(line.size() + 1, rest.size()));
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1), into.back().remove_suffix(1);
        blank = line.empty();
        if (plain) return true;
        if (FirstNonUtf8(line.data(), line.size()) != std::string::npos)
            return LineError(error, number, "bytes that are not UTF-8");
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
    builder.Expect(EstimatedLines(rest));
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
            problem =
                "category '" + CString(std::string(fields[categoryColumn])) + "' is neither vulnerable nor malicious";
        if (!problem.IsEmpty()) {
            Clear();
            return LineError(error, number, problem);
        }
        uint32_t record =
            builder.Record(fields[idColumn], fields[categoryColumn] == "malicious" ? CBlocklistMatch::kMalicious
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
    Deal();
    return at == size;
}

void CDriverList::Match(const CDriverEvidence& evidence, const CString& listName,
                        std::vector<CBlocklistMatch>& matches) const {
    // Per record, the first property in their order that matched, and the sample that it matched.
    std::map<uint32_t, std::pair<Property, uint32_t>> found;
    for (int p = 0; p < kProperties; ++p) {
        Property property = static_cast<Property>(p);
        const BYTE* hash = EvidenceHash(evidence.hashes, property);
        if (!hash || m_starts[p].empty()) continue; // an empty list has no buckets
        const uint64_t key = KeyOf(hash);
        const size_t bucket = static_cast<size_t>(key >> m_shift[p]);
        for (uint32_t i = m_starts[p][bucket], end = m_starts[p][bucket + 1]; i < end; ++i) {
            const Entry& entry = m_index[p][i];
            if (entry.key == key && std::memcmp(m_bytes + entry.hash + 8, hash + 8, kLengths[p] - 8) == 0)
                found.emplace(m_samples[entry.sample].record, std::make_pair(property, entry.sample));
        }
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
