// LOLDrivers' own exports as a list of known driver samples: drivers.json and drivers.csv, read by their field
// names as published.

#include "checks/DriverList.h"

#include "framework/JsonReader.h"
#include "framework/Utf8.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// A sample's hashes as the exports name them: in the JSON a sample's MD5, SHA1 and SHA256 and its
// Authentihash's; in the CSV the columns KnownVulnerableSamples_<name>.
const struct {
    CDriverList::Property property;
    const char* json;        // the sample's member, or the Authentihash's
    // When true, the json name is looked up in the sample's nested Authentihash object, otherwise
    // in the sample itself.
    bool authentihash;
    // Each name must begin with "KnownVulnerableSamples_": the JSON messages skip that many
    // characters to get a short field name.
    const char* csv;
} kHashFields[] = {
    {CDriverList::kSha256, "SHA256", false, "KnownVulnerableSamples_SHA256"},
    {CDriverList::kSha1, "SHA1", false, "KnownVulnerableSamples_SHA1"},
    {CDriverList::kMd5, "MD5", false, "KnownVulnerableSamples_MD5"},
    {CDriverList::kAuthentihashSha256, "SHA256", true, "KnownVulnerableSamples_Authentihash_SHA256"},
    {CDriverList::kAuthentihashSha1, "SHA1", true, "KnownVulnerableSamples_Authentihash_SHA1"},
    {CDriverList::kAuthentihashMd5, "MD5", true, "KnownVulnerableSamples_Authentihash_MD5"},
};

// A document shorter than three bytes compares unequal, so it needs no length check of its own.
bool IsUtf8Bom(const std::string& document) { return document.compare(0, 3, "\xEF\xBB\xBF") == 0; }

// "malicious", or "vulnerable driver" as LOLDrivers writes it (plain "vulnerable" too), in any case.
bool Category(std::string text, CBlocklistMatch::Kind& kind) {
    // Only ASCII letters are folded, whatever the locale; text is a copy, so the caller's spelling
    // survives for its messages.
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (text == "malicious") return kind = CBlocklistMatch::kMalicious, true;
    if (text == "vulnerable driver" || text == "vulnerable") return kind = CBlocklistMatch::kVulnerable, true;
    // kind is left as it was when the text matches neither category.
    return false;
}

// Strips spaces and tabs only. The result is a view into the caller's characters and lives no
// longer than they do.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The first of a comma-separated list, as the CSV joins tags.
std::string FirstOfList(std::string_view text) { return std::string(Trim(text.substr(0, text.find(',')))); }

// The value is cut to 80 bytes so that an overlong cell cannot swamp the message. A hash byte
// takes two digits, so a length of 32 is reported as 64 digits.
std::string HashProblem(const char* field, std::string_view value, CDriverList::Property property) {
    return std::string(field) + " '" + std::string(value.substr(0, 80)) + "' is not " +
           std::to_string(2 * CDriverList::HashLength(property)) + " hexadecimal digits";
}

// "line N: what" for a message of the JSON reader that ends " at byte B".
std::string AtLine(const std::string& document, const std::string& message) {
    const char kAt[] = " at byte ";
    // Searched from the end, because the message itself may hold the same words earlier. A message
    // without a position is passed on unchanged.
    size_t at = message.rfind(kAt);
    if (at == std::string::npos) return message;
    // Clamped to the document's size, so that the count below stays within the document.
    size_t offset = std::min<size_t>(std::strtoull(message.c_str() + at + std::strlen(kAt), nullptr, 10),
                                     document.size());
    size_t line = 1 + static_cast<size_t>(std::count(document.begin(), document.begin() + offset, '\n'));
    return "line " + std::to_string(line) + ": " + message.substr(0, at);
}

// Checks each parsed record and enters it in the builder: the record first, then each sample, then
// that sample's hashes. The first problem ends the record with false and a message that begins
// with m_where.
class JsonRecords {
public:
    explicit JsonRecords(CDriverList::Builder& builder) : m_builder(builder) {}

    // One element of the array: a driver record with its samples.
    bool Record(size_t index, const JsonValue& record, std::string& problem) {
        // The Id is checked first because later messages name the record by it; until then only
        // its position, counted from 1, can identify it.
        const JsonValue* id = record.Find("Id");
        if (!id || id->type != JsonValue::kString || id->string.empty())
            return Fail(problem, "record " + std::to_string(index + 1) + " has no Id");
        m_where = "record " + id->string;
        const JsonValue* category = record.Find("Category");
        CBlocklistMatch::Kind kind = CBlocklistMatch::kVulnerable;
        if (!category || category->type != JsonValue::kString || !Category(category->string, kind))
            return Fail(problem, m_where + ": Category '" + (category ? category->string : "") +
                                     "' is neither vulnerable nor malicious");
        // Entered before the samples are looked at, so a record whose KnownVulnerableSamples is
        // missing or null still counts. The number returned ties the samples to it.
        const uint32_t at = m_builder.Record(id->string, kind);
        std::string tag;
        // Only the first tag is used, as a stand-by name for samples without a file name. Missing
        // or oddly typed tags are no error, unlike a bad Category.
        if (const JsonValue* tags = record.Find("Tags"))
            if (tags->type == JsonValue::kArray && !tags->array.empty() && tags->array[0].type == JsonValue::kString)
                tag = tags->array[0].string;
        const JsonValue* samples = record.Find("KnownVulnerableSamples");
        if (!samples || samples->type == JsonValue::kNull) return true;
        if (samples->type != JsonValue::kArray) return Fail(problem, m_where + ": KnownVulnerableSamples is no array");
        for (size_t i = 0; i < samples->array.size(); ++i)
            if (!Sample(at, i, samples->array[i], tag, problem)) return false;
        return true;
    }

private:
    static bool Fail(std::string& problem, const std::string& what) {
        problem = what;
        return false;
    }

    // A text member, or nothing when it is missing, null or empty; FALSE when it is of another type.
    bool Text(const JsonValue& object, const char* name, std::string& value, std::string& problem) {
        // Cleared first, so a missing or null member leaves an empty value and not what the string
        // held before.
        value.clear();
        const JsonValue* member = object.Find(name);
        if (!member || member->type == JsonValue::kNull) return true;
        if (member->type != JsonValue::kString) return Fail(problem, m_where + ": " + name + " is no text");
        value = member->string;
        return true;
    }

    // Extends m_where for the messages of this sample and puts it back only on success; after a
    // failure the next record with an Id sets it afresh.
    bool Sample(uint32_t record, size_t index, const JsonValue& sample, const std::string& tag, std::string& problem) {
        const std::string where = m_where;
        m_where += ", sample " + std::to_string(index + 1);
        if (sample.type != JsonValue::kObject) return Fail(problem, m_where + " is no object");
        std::string name, filename;
        // Both names are read even when the first is enough, so a Filename of the wrong type fails
        // the record in any case.
        if (!Text(sample, "OriginalFilename", name, problem) || !Text(sample, "Filename", filename, problem))
            return false;
        // Must come before the Hash calls below, which pass no sample number. The name is the
        // original file name, else the file name, else the tag.
        m_builder.Sample(record, !name.empty() ? name : !filename.empty() ? filename : tag);
        const JsonValue* authentihash = sample.Find("Authentihash");
        if (authentihash && authentihash->type != JsonValue::kObject && authentihash->type != JsonValue::kNull)
            return Fail(problem, m_where + ": Authentihash is no object");
        for (const auto& field : kHashFields) {
            // May be null here, or a JSON null, when the sample has no Authentihash.
            const JsonValue* from = field.authentihash ? authentihash : &sample;
            std::string hash;
            if (!from || from->type != JsonValue::kObject || !Text(*from, field.json, hash, problem)) {
                // Two cases meet here: no object to look in, which skips the field, and a member
                // of the wrong type, which fails. Only the problem text tells them apart, so it
                // must be empty when Sample is called.
                if (!problem.empty()) return false;
                continue;
            }
            // An empty hash counts as absent. The message drops the common prefix:
            // KnownVulnerableSamples_Authentihash_SHA1 becomes Authentihash_SHA1.
            if (!hash.empty() && !m_builder.Hash(field.property, hash.data(), hash.size()))
                return Fail(problem, m_where + ": " + HashProblem(field.csv + std::strlen("KnownVulnerableSamples_"),
                                                                   hash, field.property));
        }
        // Without this the next sample would be reported as "sample 1, sample 2".
        m_where = where;
        return true;
    }

    CDriverList::Builder& m_builder;
    std::string m_where; // "record <Id>[, sample N]", for the messages
};

// RFC 4180 records: fields between commas, a field that begins with a double quote runs to its closing one
// (line ends and commas inside it, "" for one quote); LF or CR LF ends a record.
class CsvReader {
public:
    // Keeps a view only: the text must outlive the reader.
    explicit CsvReader(std::string_view text) : m_text(text) {}

    // A line end after the last record leads straight here, so it yields no extra empty record.
    bool AtEnd() const { return m_at >= m_text.size(); }
    // Between calls to Next this is the line on which the next record begins.
    size_t Line() const { return m_line; }

    // The next record's fields; FALSE with the problem (the line is where it was found).
    bool Next(std::vector<std::string>& fields, std::string& problem) {
        fields.clear();
        for (;;) {
            // A field is added before anything is read, so a blank line gives one empty field, and
            // "a," gives two: "a" and an empty one.
            fields.emplace_back();
            if (!Field(fields.back(), problem)) return false;
            // After a successful Field, m_at stands at a comma, a line end or the end of the text.
            if (AtEnd()) return true;
            char c = m_text[m_at];
            if (c == ',') {
                ++m_at;
                continue;
            }
            // CR LF is passed as one line end, so the line is counted once; a lone CR or LF ends
            // the record too.
            m_at += c == '\r' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '\n' ? 2 : 1;
            ++m_line;
            return true;
        }
    }

private:
    bool Field(std::string& field, std::string& problem) {
        // A quote opens a quoted field only as its first byte; in ab"c it is an ordinary
        // character.
        if (AtEnd() || m_text[m_at] != '"') {
            size_t end = m_text.find_first_of(",\r\n", m_at);
            if (end == std::string_view::npos) end = m_text.size();
            field.assign(m_text.substr(m_at, end - m_at));
            m_at = end;
            return true;
        }
        ++m_at;
        for (;;) {
            size_t quote = m_text.find('"', m_at);
            // Line ends are counted only up to a quote that was found, so the line reported is
            // that of the last double quote.
            if (quote == std::string_view::npos) {
                problem = "a double quote that is not closed";
                return false;
            }
            std::string_view part = m_text.substr(m_at, quote - m_at);
            // Line ends inside quotes do not end the record but still count, which keeps later
            // line numbers right.
            m_line += static_cast<size_t>(std::count(part.begin(), part.end(), '\n'));
            field.append(part);
            m_at = quote + 1;
            // A doubled quote stands for one and the field goes on: "a""b" is gathered as a, then
            // a quote, then b.
            if (m_at < m_text.size() && m_text[m_at] == '"') {
                field += '"';
                ++m_at;
                continue;
            }
            if (AtEnd() || m_text[m_at] == ',' || m_text[m_at] == '\n' || m_text[m_at] == '\r') return true;
            problem = "text after a closing double quote";
            return false;
        }
    }

    std::string_view m_text;
    size_t m_at = 0;
    size_t m_line = 1;
};

// Returns FALSE so that a caller can set the error and return in one statement.
BOOL LineError(CString& error, size_t line, const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return FALSE;
}

} // namespace

// Feeds the document to JsonRecords one array element at a time. A failure clears the list, so the
// records entered before it do not remain as a partial list.
BOOL CDriverList::ReadLolDriversJson(const std::string& document, CString& error) {
    Builder builder(*this, kLolDriversJson);
    JsonRecords records(builder);
    JsonValue top;
    std::string problem;
    auto sink = [&records](size_t index, JsonValue&& record, std::string& why) {
        return records.Record(index, record, why);
    };
    if (!ParseJsonStreaming(document, IsUtf8Bom(document) ? 3 : 0, nullptr, sink, top, problem)) {
        Clear();
        error = AtLine(document, problem);
        return FALSE;
    }
    builder.Finish();
    return TRUE;
}

BOOL CDriverList::ReadLolDriversCsv(const std::string& document, CString& error) {
    Builder builder(*this, kLolDriversCsv);
    std::string_view text(document);
    // Left in place, the mark would become part of the first column's name, and a leading "Id"
    // would not be found. It holds no line feed, so line numbers are unaffected.
    if (IsUtf8Bom(document)) text.remove_prefix(3);
    // Checked over the whole text before any record is entered, so this and the header errors
    // return without Clear.
    size_t bad = FirstNonUtf8(text.data(), text.size());
    if (bad != std::string::npos)
        return LineError(error, 1 + std::count(text.begin(), text.begin() + bad, '\n'), "bytes that are not UTF-8");
    CsvReader reader(text);
    std::vector<std::string> header, fields;
    std::string problem;
    if (reader.AtEnd()) return LineError(error, 1, "no header line");
    if (!reader.Next(header, problem)) return LineError(error, reader.Line(), problem);
    // Columns are found by name, so their order and any extra ones do not matter; -1 means absent,
    // and of two with the same name the first counts.
    auto column = [&header](const char* name) {
        auto found = std::find(header.begin(), header.end(), name);
        return found == header.end() ? -1 : static_cast<int>(found - header.begin());
    };
    const int idColumn = column("Id"), categoryColumn = column("Category"), tagsColumn = column("Tags");
    if (idColumn < 0) return LineError(error, 1, "the header has no 'Id' column");
    if (categoryColumn < 0) return LineError(error, 1, "the header has no 'Category' column");
    // Has no initial values, and the loops below read every entry: kHashFields needs a row for
    // each property under kProperties.
    int hashColumns[kProperties];
    for (const auto& field : kHashFields)
        hashColumns[field.property] = column(field.csv);

    while (!reader.AtEnd()) {
        // Taken before Next, since quoted fields may span lines: errors in the content name the
        // record's first line, syntax errors the line the reader reached.
        const size_t line = reader.Line();
        if (!reader.Next(fields, problem)) return Clear(), LineError(error, reader.Line(), problem);
        if (fields.size() == 1 && fields[0].empty()) continue; // a blank line
        // Equal counts keep every column number found in the header a valid index into fields.
        if (fields.size() != header.size())
            return Clear(), LineError(error, line,
                                      std::to_string(fields.size()) + " fields where the header has " +
                                          std::to_string(header.size()));
        const std::string& id = fields[idColumn];
        CBlocklistMatch::Kind kind = CBlocklistMatch::kVulnerable;
        if (id.empty()) return Clear(), LineError(error, line, "no Id");
        if (!Category(fields[categoryColumn], kind))
            return Clear(), LineError(error, line,
                                      "record " + id + ": Category '" + fields[categoryColumn] +
                                          "' is neither vulnerable nor malicious");
        const uint32_t record = builder.Record(id, kind);
        const std::string name = tagsColumn >= 0 ? FirstOfList(fields[tagsColumn]) : std::string();
        // The export joins each column's hashes over the record's samples: the n-th of every column is taken
        // for the n-th sample, which only a sample without one of the hashes puts out of step.
        std::vector<std::vector<std::string_view>> hashes(kProperties);
        size_t samples = 0;
        for (int p = 0; p < kProperties; ++p) {
            if (hashColumns[p] < 0) continue;
            // The hashes are views into this record's fields and hold only until the next call to
            // Next.
            std::string_view cell = fields[hashColumns[p]];
            while (!cell.empty()) {
                // Without a comma the piece runs to the cell's end. For "aa, bb" the pieces are
                // "aa" and, trimmed, "bb"; the second removal is capped at the size and empties
                // the cell, which ends the loop.
                size_t comma = std::min(cell.find(','), cell.size());
                std::string_view hash = Trim(cell.substr(0, comma));
                cell.remove_prefix(std::min(comma + 1, cell.size()));
                // Empty pieces are dropped and the later ones move up: in ",bb" the hash bb
                // becomes the first sample's.
                if (!hash.empty()) hashes[p].push_back(hash);
            }
            samples = std::max(samples, hashes[p].size());
        }
        // The longest column sets the number of samples: with three SHA256 and two MD5 values, the
        // third sample gets no MD5.
        for (size_t n = 0; n < samples; ++n) {
            builder.Sample(record, name);
            for (int p = 0; p < kProperties; ++p) {
                if (n >= hashes[p].size()) continue;
                const std::string_view hash = hashes[p][n];
                if (!builder.Hash(static_cast<Property>(p), hash.data(), hash.size()))
                    return Clear(), LineError(error, line,
                                              "record " + id + ": " +
                                                  HashProblem(header[hashColumns[p]].c_str(), hash,
                                                              static_cast<Property>(p)));
            }
        }
    }
    builder.Finish();
    return TRUE;
}
