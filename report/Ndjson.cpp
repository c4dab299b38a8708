// The export for log pipelines: one JSON object per row and line, named after the Elastic Common Schema.

#include "report/Export.h"

#include "framework/Mbcs.h"
#include "platform/Host.h"
#include "report/Json.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What every line of one run shares.
struct RunFacts {
    // The references and the pointer below borrow what WriteNdjson was given, so a RunFacts must
    // not outlive that call.
    Host& host;
    // Plain UTF-8, not yet JSON: the entries of kFields quote these as they use them. They are
    // worked out once, so all lines of a run carry the same time and host.
    std::string timestamp, hostName, netbiosName, architecture;
    const CFileFacts& facts; // what the checks found of the rows' files
    // Null when it was not asked for; the state and state_source fields are then left out of every
    // line.
    const CMemoryIntegrityState* memoryIntegrity; // the machine's, when asked
};

// host.name as the agents of log pipelines write it, so that events join with theirs: the fully qualified DNS
// name in lower case (ASCII letters; a name in other scripts stays as it is), else the NetBIOS name so.
std::string HostName(Host& host) {
    std::string name;
    const std::wstring dns = host.GetComputerNameDnsFullyQualified();
    for (size_t i = 0; i < dns.size(); ++i) {
        // The mask keeps one UTF-16 unit whatever the width and sign of wchar_t.
        unsigned c = static_cast<unsigned>(dns[i]) & 0xFFFF;
        // Two units make one code point and ++i consumes the second: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The bound on i keeps a high surrogate at the very end
        // from reading past the string.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < dns.size()) // a surrogate pair
            c = 0x10000 + ((c - 0xD800) << 10) + ((static_cast<unsigned>(dns[++i]) & 0xFFFF) - 0xDC00);
        AppendUtf8(name, c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (name.empty()) name = host.AnsiToUtf8(host.GetComputerNameA());
    // Going byte by byte cannot damage other scripts, since every byte of a multi-byte UTF-8
    // character is 0x80 or above. This pass matters for the NetBIOS fallback; a DNS name is in
    // lower case already.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// A plain function pointer, so the lambdas in kFields can capture nothing: whatever a field needs
// must come in through run or row. An empty result means that the field is left out, which differs
// from the JSON values null and "".
typedef std::string (*FieldValue)(const RunFacts& run, const CInventoryRow& row);

// UTC in ISO 8601 with milliseconds, as pipelines expect @timestamp: 2026-12-16T12:42:19.000Z.
std::string UtcTimestamp(int64_t seconds) {
    // Rounds down for times before 1970, where plain division would round towards zero and leave a
    // negative rest. For -1 this gives day -1 and, below, rest 86399, which is 23:59:59 on
    // 1969-12-31.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar, eras of 400 years).
    int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
    // The shift of 719468 days makes the count start at 0000-03-01, so dayOfEra runs from 0 to
    // 146096 within a 400-year era. For 2026-12-16, days is 20803, z is 740271, era is 5 and
    // dayOfEra is 9786.
    int64_t dayOfEra = z - era * 146097;
    // The three corrections take out the leap days before dividing by 365, so the result stays
    // within 0 to 399 even on the last day of an era. In the example, (9786 - 6) / 365 gives 26.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    // Counted from 1 March, which puts 29 February at the very end of the year, where no later
    // month has to be shifted for it. The example gives 9786 - (9490 + 6) = 290.
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The month counted from March, 0 to 11. Five months in a row from March have 153 days, which
    // lets one division replace a table of month lengths: (5 * 290 + 2) / 153 = 9, December.
    int64_t mp = (5 * dayOfYear + 2) / 153;
    // The inner division gives the days before month mp: (153 * 9 + 2) / 5 = 275, so the day is
    // 290 - 275 + 1 = 16 and the month 9 + 3 = 12. An mp of 10 or 11 wraps round to January or
    // February.
    int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year. The example is December and adds nothing: 26 + 5 * 400 = 2026.
    int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[128];
    // The casts match %lld whatever type int64_t stands for. The milliseconds are a fixed 000
    // because the input counts whole seconds.
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.000Z", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

// Quotes an empty text too, so the field would still be written. Callers that want it left out
// test for empty first, as ServiceText and PackageText do.
std::string Text(const RunFacts& run, const CString& text) { return JsonQuote(run.host.AnsiToUtf8(text)); }
std::string Cell(const RunFacts& run, const CInventoryRow& row, int column) {
    return JsonCell(run.host, row.cells[column]);
}
const char* Bool(bool value) { return value ? "true" : "false"; }
const CSignature& Sig(const RunFacts& run, const CInventoryRow& row) { return run.facts.SignatureOf(row); }
const CDriverVerdict& Verdict(const RunFacts& run, const CInventoryRow& row) { return run.facts.VerdictOf(row); }
// An error counts as checked, so that the status and the reason of a failed check still reach the
// line.
bool Checked(const CSignature& signature) { return signature.status != CSignature::kNotChecked; }
// A signature was found and checked to the end: signed, or invalid with a reason.
bool Judged(const CSignature& signature) {
    return signature.status == CSignature::kSigned || signature.status == CSignature::kInvalid;
}
// The signature matches the file's bytes: wintrust checks the signature block and the digest before the
// chain, so every verdict but those two failures got past them.
bool DigestMatches(const CSignature& signature) {
    // An invalid signature with some other reason, such as an expired certificate, still counts as
    // a match. The test compares the reason's text, so whatever fills detail must use these same
    // two constants.
    return signature.status == CSignature::kSigned ||
           (signature.status == CSignature::kInvalid && signature.detail != kHashMismatchReason &&
            signature.detail != kCorruptedSignatureReason);
}

// The driver service joined with the row's file; null where there is none.
const CDriverService* JoinedService(const RunFacts& run, const CInventoryRow& row) {
    // A fact may be of another kind, such as kImageDiffers. That gives null here, so the service's
    // texts are left out and only kernlist.service.flag, which reads the fact itself, can speak of
    // it.
    const CServiceFact* fact = run.facts.ServiceOf(row);
    return fact && fact->kind == CServiceFact::kService ? &fact->service : nullptr;
}
// A text of the joined service, left out where there is none or the text could not be read.
std::string ServiceText(const RunFacts& run, const CInventoryRow& row, CString (*text)(const CDriverService&)) {
    const CDriverService* service = JoinedService(run, row);
    const CString value = service ? text(*service) : CString();
    return value.IsEmpty() ? std::string() : Text(run, value);
}

bool DriverChecked(const CDriverVerdict& verdict) { return verdict.status != CDriverVerdict::kNotChecked; }
// The driver check read the file: its hashes are known.
bool Hashed(const CDriverVerdict& verdict) {
    return DriverChecked(verdict) && verdict.status != CDriverVerdict::kUnreadable;
}
// One of the file's hashes, named by its member.
template <size_t N> std::string FileHash(const CDriverVerdict& verdict, BYTE (CImageHashes::*digest)[N]) {
    // N is deduced from the member's array type, so the length passed to HexText fits the digest
    // without being named by the caller. The hashes are not looked at unless Hashed holds.
    return Hashed(verdict) ? JsonQuote(HexText(verdict.hashes.*digest, N)) : std::string();
}
// The Authenticode image hash means something only for a PE image.
template <size_t N> std::string ImageHash(const CDriverVerdict& verdict, BYTE (CImageHashes::*digest)[N]) {
    return verdict.hashes.bImage ? FileHash(verdict, digest) : std::string();
}

const CMemoryIntegrityVerdict* Integrity(const RunFacts& run, const CInventoryRow& row) {
    return run.facts.MemoryIntegrityOf(row);
}
const CDriverPackage* Package(const RunFacts& run, const CInventoryRow& row) { return run.facts.PackageOf(row); }
// The member pointer lets one function serve the four package fields. A row without a package and
// a package with that text empty both leave the field out.
std::string PackageText(const RunFacts& run, const CInventoryRow& row, CString CDriverPackage::*field) {
    const CDriverPackage* package = Package(run, row);
    return package && !(package->*field).IsEmpty() ? Text(run, package->*field) : std::string();
}

// Every field, one row each, in the order of the line: a dotted name nests into objects ("event.kind" is
// "kind" inside "event"); the value is JSON, or empty where the field does not apply to the row.
const struct {
    // Must not be both a field and the prefix of another: Serialize drops the value of a node that
    // has children. Fields with a common prefix need not stand together, but their object takes
    // the place of the first one written.
    const char* name;
    FieldValue value;
} kFields[] = {
    {"@timestamp", [](const RunFacts& run, const CInventoryRow&) { return JsonQuote(run.timestamp); }},
    {"ecs.version", [](const RunFacts&, const CInventoryRow&) { return JsonQuote("8.11.0"); }},
    {"event.kind", [](const RunFacts&, const CInventoryRow&) { return JsonQuote("state"); }},
    {"event.category",
     [](const RunFacts&, const CInventoryRow& row) {
         // The schema defines event.category and event.type as arrays, hence the brackets round a
         // single value.
         return "[" + JsonQuote(row.bProcess ? "process" : "driver") + "]";
     }},
    {"event.type", [](const RunFacts&, const CInventoryRow&) { return "[" + JsonQuote("info") + "]"; }},
    {"host.name", [](const RunFacts& run, const CInventoryRow&) { return JsonQuote(run.hostName); }},
    {"host.hostname", [](const RunFacts& run, const CInventoryRow&) { return JsonQuote(run.netbiosName); }},
    {"host.architecture", [](const RunFacts& run, const CInventoryRow&) { return JsonQuote(run.architecture); }},
    {"file.path", [](const RunFacts& run, const CInventoryRow& row) { return Text(run, row.path); }},
    {"file.name",
     [](const RunFacts& run, const CInventoryRow& row) { return Cell(run, row, CInventoryRow::kFileName); }},
    {"file.directory",
     [](const RunFacts& run, const CInventoryRow& row) { return Cell(run, row, CInventoryRow::kFolder); }},
    {"file.pe.file_version",
     [](const RunFacts& run, const CInventoryRow& row) { return Cell(run, row, CInventoryRow::kVersion); }},
    {"file.pe.description",
     [](const RunFacts& run, const CInventoryRow& row) { return Cell(run, row, CInventoryRow::kDescription); }},
    {"file.pe.company",
     [](const RunFacts& run, const CInventoryRow& row) { return Cell(run, row, CInventoryRow::kCompany); }},
    {"file.hash.md5",
     [](const RunFacts& run, const CInventoryRow& row) { return FileHash(Verdict(run, row), &CImageHashes::md5); }},
    {"file.hash.sha1",
     [](const RunFacts& run, const CInventoryRow& row) { return FileHash(Verdict(run, row), &CImageHashes::sha1); }},
    {"file.hash.sha256",
     [](const RunFacts& run, const CInventoryRow& row) { return FileHash(Verdict(run, row), &CImageHashes::sha256); }},
    {"file.code_signature.exists",
     [](const RunFacts& run, const CInventoryRow& row) -> std::string {
         // Three outcomes besides true: a signature that was not checked leaves the field out, a
         // failed check writes JSON null since the answer is unknown, and an unsigned file gives
         // false.
         if (!Checked(Sig(run, row))) return "";
         return Sig(run, row).status == CSignature::kError ? "null"
                                                           : Bool(Sig(run, row).status != CSignature::kUnsigned);
     }},
    {"file.code_signature.status",
     [](const RunFacts& run, const CInventoryRow& row) {
         return Checked(Sig(run, row)) ? JsonQuote(SignatureStatusName(Sig(run, row).status)) : std::string();
     }},
    {"file.code_signature.subject_name",
     [](const RunFacts& run, const CInventoryRow& row) {
         // The member detail holds the signer only for a signed file. For an invalid signature or
         // an error it is the reason, which kernlist.signature.reason writes instead.
         return Sig(run, row).status == CSignature::kSigned ? Text(run, Sig(run, row).detail) : std::string();
     }},
    {"file.code_signature.trusted",
     [](const RunFacts& run, const CInventoryRow& row) {
         return Judged(Sig(run, row)) ? std::string(Bool(Sig(run, row).status == CSignature::kSigned)) : std::string();
     }},
    {"file.code_signature.valid",
     [](const RunFacts& run, const CInventoryRow& row) {
         // Differs from trusted when the bytes match but the signature was refused for another
         // reason: trusted is then false and valid true. A hash mismatch makes both false, and an
         // unsigned file has neither.
         return Judged(Sig(run, row)) ? std::string(Bool(DigestMatches(Sig(run, row)))) : std::string();
     }},
    {"process.pid",
     [](const RunFacts&, const CInventoryRow& row) { return row.bProcess ? Number(row.facts.nProcessId) : ""; }},
    {"process.name",
     [](const RunFacts& run, const CInventoryRow& row) {
         return row.bProcess ? Cell(run, row, CInventoryRow::kFileName) : std::string();
     }},
    {"process.executable",
     [](const RunFacts& run, const CInventoryRow& row) { return row.bProcess ? Text(run, row.path) : std::string(); }},
    {"kernlist.kind", [](const RunFacts&, const CInventoryRow& row) { return JsonQuote(KindName(row)); }},
    {"kernlist.load_order",
     [](const RunFacts&, const CInventoryRow& row) { return IsLoadedModule(row) ? Number(row.facts.nLoadOrder) : ""; }},
    {"kernlist.image_base",
     [](const RunFacts&, const CInventoryRow& row) {
         // The base goes out as a quoted string, unlike the load order and the size, which are
         // JSON numbers.
         return IsLoadedModule(row) ? JsonQuote(ImageBaseText(row.facts.nImageBase)) : std::string();
     }},
    {"kernlist.image_size",
     [](const RunFacts&, const CInventoryRow& row) { return IsLoadedModule(row) ? Number(row.facts.nImageSize) : ""; }},
    {"kernlist.signature.reason",
     [](const RunFacts& run, const CInventoryRow& row) {
         bool failed = Sig(run, row).status == CSignature::kInvalid || Sig(run, row).status == CSignature::kError;
         return failed && !Sig(run, row).detail.IsEmpty() ? Text(run, Sig(run, row).detail) : std::string();
     }},
    {"kernlist.signature.catalog",
     [](const RunFacts& run, const CInventoryRow& row) {
         return Sig(run, row).catalog.IsEmpty() ? std::string() : Text(run, Sig(run, row).catalog);
     }},
    {"kernlist.signature.origin",
     [](const RunFacts& run, const CInventoryRow& row) {
         return Sig(run, row).origin == CSignature::kNoOrigin ? std::string()
                                                              : JsonQuote(SignatureOriginName(Sig(run, row).origin));
     }},
    {"kernlist.vulnerability.verdict",
     [](const RunFacts& run, const CInventoryRow& row) {
         // An unreadable file counts as checked: it gets its verdict here and its reason in the
         // next field, while the hashes, matches and not_evaluated are left out.
         return DriverChecked(Verdict(run, row)) ? JsonQuote(VerdictName(Verdict(run, row).status)) : std::string();
     }},
    {"kernlist.vulnerability.reason",
     [](const RunFacts& run, const CInventoryRow& row) {
         return Verdict(run, row).status == CDriverVerdict::kUnreadable ? Text(run, Verdict(run, row).reason)
                                                                        : std::string();
     }},
    {"kernlist.vulnerability.matches",
     [](const RunFacts& run, const CInventoryRow& row) {
         // Asks for the matches of every hashed file, even one with none, whereas not_evaluated
         // appears only when some rule was skipped.
         return Hashed(Verdict(run, row)) ? MatchesJson(run.host, Verdict(run, row)) : std::string();
     }},
    {"kernlist.vulnerability.not_evaluated",
     [](const RunFacts& run, const CInventoryRow& row) {
         const CDriverVerdict& verdict = Verdict(run, row);
         return Hashed(verdict) && !verdict.notEvaluated.empty() ? NotEvaluatedJson(verdict.notEvaluated)
                                                                 : std::string();
     }},
    {"kernlist.vulnerability.authentihash.md5",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ImageHash(Verdict(run, row), &CImageHashes::authenticodeMd5);
     }},
    {"kernlist.vulnerability.authentihash.sha1",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ImageHash(Verdict(run, row), &CImageHashes::authenticodeSha1);
     }},
    {"kernlist.vulnerability.authentihash.sha256",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ImageHash(Verdict(run, row), &CImageHashes::authenticodeSha256);
     }},
    {"kernlist.service.name",
     [](const RunFacts& run, const CInventoryRow& row) {
         // ServiceText calls the lambda only when there is a service, so it can use its argument
         // without a test.
         return ServiceText(run, row, [](const CDriverService& s) { return s.name; });
     }},
    {"kernlist.service.display_name",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ServiceText(run, row, [](const CDriverService& s) { return s.displayName; });
     }},
    {"kernlist.service.type",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ServiceText(run, row, [](const CDriverService& s) { return ServiceTypeName(s.type); });
     }},
    {"kernlist.service.start_type",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ServiceText(run, row, [](const CDriverService& s) { return StartTypeName(s.startType); });
     }},
    {"kernlist.service.state",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ServiceText(run, row, [](const CDriverService& s) { return ServiceStateName(s.state); });
     }},
    {"kernlist.service.image_path",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ServiceText(run, row, [](const CDriverService& s) { return s.imagePath; });
     }},
    {"kernlist.service.resolved_path",
     [](const RunFacts& run, const CInventoryRow& row) {
         return ServiceText(run, row, [](const CDriverService& s) { return s.resolvedPath; });
     }},
    {"kernlist.service.flag",
     [](const RunFacts& run, const CInventoryRow& row) {
         const CServiceFact* fact = run.facts.ServiceOf(row);
         // Kinds without a flag have an empty name, and the dereference tests its first character.
         return fact && *ServiceFlagName(fact->kind) ? JsonQuote(ServiceFlagName(fact->kind)) : std::string();
     }},
    {"kernlist.memory_integrity.state",
     [](const RunFacts& run, const CInventoryRow&) {
         // A fact of the machine and not of the row, so when known it is repeated on every line,
         // including those without a verdict of their own.
         return run.memoryIntegrity ? JsonQuote(MemoryIntegrityStateWord(run.memoryIntegrity->kind)) : std::string();
     }},
    {"kernlist.memory_integrity.state_source",
     [](const RunFacts& run, const CInventoryRow&) {
         return run.memoryIntegrity ? Text(run, run.memoryIntegrity->source) : std::string();
     }},
    {"kernlist.memory_integrity.verdict",
     [](const RunFacts& run, const CInventoryRow& row) {
         return Integrity(run, row) ? JsonQuote(MemoryIntegrityWord(Integrity(run, row)->kind)) : std::string();
     }},
    {"kernlist.memory_integrity.reasons",
     [](const RunFacts& run, const CInventoryRow& row) {
         return Integrity(run, row) ? MemoryIntegrityReasonsJson(run.host, *Integrity(run, row)) : std::string();
     }},
    {"kernlist.memory_integrity.not_decided_from_file",
     [](const RunFacts& run, const CInventoryRow& row) {
         const CMemoryIntegrityVerdict* verdict = Integrity(run, row);
         // Nothing was decided from a file that could not be read, so a list of what remains
         // undecided would mislead there.
         return verdict && verdict->kind != CMemoryIntegrityVerdict::kUnreadable
                    ? MemoryIntegrityUndecidedJson(run.host)
                    : std::string();
     }},
    {"kernlist.memory_integrity.package.published_name",
     [](const RunFacts& run, const CInventoryRow& row) {
         return PackageText(run, row, &CDriverPackage::publishedName);
     }},
    {"kernlist.memory_integrity.package.provider",
     [](const RunFacts& run, const CInventoryRow& row) { return PackageText(run, row, &CDriverPackage::provider); }},
    {"kernlist.memory_integrity.package.folder",
     [](const RunFacts& run, const CInventoryRow& row) { return PackageText(run, row, &CDriverPackage::folder); }},
    {"kernlist.memory_integrity.package.note",
     [](const RunFacts& run, const CInventoryRow& row) { return PackageText(run, row, &CDriverPackage::note); }},
};

// A field of a line: its name inside its parent, and a value or fields of its own.
struct Node {
    // A leaf has a value and no children; an inner node has children and its value goes unused.
    // The root of a line has no name.
    std::string name, value;
    std::vector<Node> children;
};

// Walks one name part per call: "event.kind" finds or adds "event" in the parent, then calls
// itself on that node with "kind", where no dot is left and the value is stored. Inserting the
// same full name twice keeps the later value.
void Insert(Node& parent, const char* dotted, const std::string& value) {
    const char* dot = std::strchr(dotted, '.');
    std::string name = dot ? std::string(dotted, static_cast<size_t>(dot - dotted)) : std::string(dotted);
    Node* node = nullptr;
    // Without this search, each field would open an object of its own, and "event.kind" and
    // "event.type" would give the line two "event" members.
    for (Node& child : parent.children)
        if (child.name == name) node = &child;
    if (!node) {
        parent.children.push_back(Node{name, std::string(), {}});
        // The pointer into the vector stays good because the rest of this call adds only below
        // node; another push_back on parent.children could move the elements and leave it
        // dangling.
        node = &parent.children.back();
    }
    if (dot)
        Insert(*node, dot + 1, value);
    else
        node->value = value;
}

std::string Serialize(const Node& node) {
    // Leaf values are JSON already and go out unchanged; quoting them here would turn numbers,
    // arrays and null into strings.
    if (node.children.empty()) return node.value;
    std::string json = "{";
    // Members keep the order in which Insert added them, so the order of kFields decides that of
    // the line. The comma goes before each member but the first.
    for (size_t i = 0; i < node.children.size(); ++i)
        json += (i ? "," : "") + JsonQuote(node.children[i].name) + ":" + Serialize(node.children[i]);
    return json + "}";
}

std::string Line(const RunFacts& run, const CInventoryRow& row) {
    Node line;
    for (const auto& field : kFields) {
        std::string value = field.value(run, row);
        // Skipping empty values before Insert also keeps empty parents away: a row with no service
        // fact gets no "service" object at all.
        if (!value.empty()) Insert(line, field.name, value);
    }
    // Ends in a bare line feed, unlike the CR LF of the lists. One object per line holds only
    // while no value contains a raw line break.
    return Serialize(line) + "\n";
}

} // namespace

// Gathers the run's facts once, then turns each row into a tree of fields and writes it as one
// line. The rows' checks must be finished before, since the fields only look up results in facts.
// An empty table writes nothing, as there is no header or enclosing array.
void WriteNdjson(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts,
                 const CMemoryIntegrityState* memoryIntegrity) {
    Host& host = TheHost();
    // The values are matched to the members of RunFacts by position, so both must change together:
    // hostName and netbiosName are both strings, and swapping them would still compile.
    RunFacts run{host,
                 UtcTimestamp(host.GetCurrentTime()),
                 HostName(host),
                 host.AnsiToUtf8(host.GetComputerNameA()),
                 ArchitectureName(host.GetNativeArchitecture()),
                 facts,
                 memoryIntegrity};
    // Each line is written as soon as it is built, so memory does not grow with the table, and a
    // write that throws ends the export after the lines already handed over.
    for (const CInventoryRow& row : rows)
        file.Write(Line(run, row));
}
