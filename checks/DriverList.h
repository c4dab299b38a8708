#pragma once
// A list of known vulnerable and malicious driver samples in the snapshot's tab-separated form: the built-in
// one (a table made at build time from data/vulnerable-drivers/samples.tsv) or a newer copy that the user
// gives. A sample matches a file on any of its file hashes or Authenticode hashes, never on its name or
// version alone. Read-only once read: any number of threads may match at once.

#include "checks/Blocklist.h"
#include "framework/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The built-in table and where its data come from (made by checks/make_driver_table.py).
extern const char kBuiltInListSource[]; // the list that the snapshot was taken of
extern const char kBuiltInListDate[];   // the snapshot's date, YYYY-MM-DD
extern const unsigned char kBuiltInTable[];
extern const size_t kBuiltInTableSize;

class CDriverList {
public:
    // The hashes that a sample may carry, in the order in which a match names the first that agreed: file
    // hashes before image hashes of the same strength, stronger before weaker.
    enum Property { kSha256, kAuthentihashSha256, kSha1, kAuthentihashSha1, kMd5, kAuthentihashMd5, kProperties };
    static const char* PropertyName(Property property); // "sha256", "authentihash-sha256", ...
    static const char* ColumnName(Property property);   // the snapshot's column: "authentihash_sha256", ...

    // A document in the snapshot's form: a header naming the columns (id and category are needed; hash and
    // name columns are taken where present, others ignored), then one sample a line. FALSE with
    // "line N: what is wrong" on the first fault; the list is then empty.
    BOOL Read(const std::string& document, CString& error);
    // The built-in table, read where it lies: the list keeps places in it, never a copy of its ids, names or
    // hashes, so the table must outlive the list. FALSE only when the table itself is damaged.
    BOOL ReadBuiltIn(const unsigned char* table = kBuiltInTable, size_t size = kBuiltInTableSize);

    // Appends one match per record that a sample of it matched, in the order of the records in the list.
    void Match(const CDriverEvidence& evidence, const CString& listName, std::vector<CBlocklistMatch>& matches) const;

    size_t Records() const { return m_records.size(); }
    size_t Samples() const { return m_samples.size(); }
    size_t SamplesWith(Property property) const { return m_index[property].size(); }

private:
    // Ids, names and hashes stay where they lie, in m_bytes; these give their places.
    struct Record {
        uint32_t id, idLength; // the id's text
        CBlocklistMatch::Kind kind;
    };
    struct Sample {
        uint32_t record;
        uint32_t name, nameLength; // empty when the snapshot names no file
    };
    struct Entry {
        uint32_t hash; // its bytes
        uint32_t sample;
    };

    // Appends bytes of a document's list to m_owned; their place there.
    uint32_t Keep(const void* bytes, size_t count);
    CString Text(uint32_t at, uint32_t length) const {
        return CString(reinterpret_cast<const char*>(m_bytes + at), length);
    }
    void AddHash(Property property, uint32_t hash);
    void Sort();
    void Clear();

    // A list read from a document keeps its ids, names and hashes here; the built-in one keeps none, as its table
    // holds them already and lives as long as the program.
    std::vector<unsigned char> m_owned;
    const unsigned char* m_bytes = nullptr; // the built-in table or m_owned's bytes
    std::vector<Record> m_records;
    std::vector<Sample> m_samples;
    std::vector<Entry> m_index[kProperties]; // by hash, for a binary search
};
