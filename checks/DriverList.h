#pragma once
// A list of known vulnerable and malicious driver samples: the built-in one (a table made at build time from
// data/vulnerable-drivers/samples.tsv), or one that the user gives: a newer snapshot in the same tab-separated
// form, or LOLDrivers' own drivers.json or drivers.csv. A sample matches a file on any of its file hashes or
// Authenticode hashes, never on its name or version alone. Read-only once read: any number of threads may
// match at once.

#include "checks/Blocklist.h"
#include "framework/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    static size_t HashLength(Property property);        // in bytes: 32, 20 or 16

    // The form that the list was read from.
    enum Form { kBuiltIn, kTabSeparated, kLolDriversJson, kLolDriversCsv };
    Form GetForm() const { return m_form; }

    // A document in the snapshot's form: a header naming the columns (id and category are needed; hash and
    // name columns are taken where present, others ignored), then one sample a line, in UTF-8. A field wholly
    // enclosed in double quotes stands for the text between them, with "" for one quote; any other field
    // stands as it is. FALSE with "line N: what is wrong" on the first fault; the list is then empty.
    BOOL Read(const std::string& document, CString& error);
    // LOLDrivers' own exports as published (checks/LolDrivers.cpp): drivers.json, an array of records, and
    // drivers.csv, one record a row with its samples' hashes joined by commas. FALSE with the record or the
    // line at fault; the list is then empty.
    BOOL ReadLolDriversJson(const std::string& document, CString& error);
    BOOL ReadLolDriversCsv(const std::string& document, CString& error);
    // The built-in table, read where it lies: the list keeps places in it, never a copy of its ids, names or
    // hashes, so the table must outlive the list. FALSE only when the table itself is damaged.
    BOOL ReadBuiltIn(const unsigned char* table = kBuiltInTable, size_t size = kBuiltInTableSize);

    // Appends one match per record that a sample of it matched, in the order of the records in the list.
    void Match(const CDriverEvidence& evidence, const CString& listName, std::vector<CBlocklistMatch>& matches) const;

    size_t Records() const { return m_records.size(); }
    size_t Samples() const { return m_samples.size(); }
    size_t SamplesWith(Property property) const { return m_index[property].size(); }

    // What the readers build a list with: records and their samples in document order, then Finish. Ids and
    // names are UTF-8.
    class Builder {
    public:
        Builder(CDriverList& list, Form form);
        // Room for about this many samples and hashes of each kind, so that the tables do not grow by copies.
        void Expect(size_t samples);
        // A record for the samples of that id that follow; records of one id are made one by Finish.
        uint32_t Record(std::string_view id, CBlocklistMatch::Kind kind);
        void Sample(uint32_t record, std::string_view name);
        // One hash of the last sample from its hexadecimal text; FALSE when it is not 2 x HashLength digits.
        bool Hash(Property property, const char* hex, size_t length);
        void Finish();

    private:
        void MergeRecords();

        CDriverList& m_list;
    };

private:
    // The bytes that a list read from a document keeps, in one block that doubles as it fills. New room is not
    // zeroed first, as a vector's would be: a list writes millions of bytes of hashes, each once.
    class Block {
    public:
        const unsigned char* Data() const { return m_data.get(); }
        size_t Size() const { return m_size; }
        // Room for count more bytes at the end, whose place is the size before.
        unsigned char* Extend(size_t count) {
            if (count > m_capacity - m_size) Reserve(m_size + count > 2 * m_capacity ? m_size + count : 2 * m_capacity);
            unsigned char* room = m_data.get() + m_size;
            m_size += count;
            return room;
        }
        void Truncate(size_t size) { m_size = size; }
        void Reserve(size_t capacity);
        void Clear() { m_data.reset(), m_size = m_capacity = 0; }

    private:
        std::unique_ptr<unsigned char[]> m_data;
        size_t m_size = 0, m_capacity = 0;
    };

    // Ids, names and hashes stay where they lie, in m_bytes; these give their places.
    struct Record {
        uint32_t id, idLength; // the id's text
        CBlocklistMatch::Kind kind;
    };
    struct Sample {
        uint32_t record;
        uint32_t name, nameLength; // empty when the list names no file
    };
    struct Entry {
        // Left unset when made: every entry is filled where it is made, so the room that a list's entries are
        // dealt into is not zeroed first for nothing.
        Entry() {}
        uint64_t key;  // the hash's first eight bytes as a number (KeyOf): what tells almost every pair apart
        uint32_t hash; // the place of its bytes
        uint32_t sample;
    };

    // Appends bytes of a document's list to m_owned; their place there.
    uint32_t Keep(const void* bytes, size_t count);
    CString Text(uint32_t at, uint32_t length) const {
        return CString(reinterpret_cast<const char*>(m_bytes + at), length);
    }
    void AddHash(Property property, const unsigned char* bytes, uint32_t place);
    void Deal();
    void Clear();

    // A list read from a document keeps its ids, names and hashes here; the built-in one keeps none, as its
    // table holds them already and lives as long as the program.
    Block m_owned;
    const unsigned char* m_bytes = nullptr; // the built-in table or m_owned's bytes
    Form m_form = kTabSeparated;
    std::vector<Record> m_records;
    std::vector<Sample> m_samples;
    std::vector<Entry> m_index[kProperties];     // by bucket, each in the list's order
    std::vector<uint32_t> m_starts[kProperties]; // where each bucket starts in m_index, and where the last ends
    int m_shift[kProperties] = {};               // a hash's first eight bytes shifted right by this: its bucket
};
