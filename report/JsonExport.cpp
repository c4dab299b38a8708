// The JSON export: one document describing this computer and every row.

#include "report/Export.h"

#include "checks/DriverList.h"
#include "platform/Host.h"
#include "report/Json.h"
#include "report/Lists.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

const char* ArchitectureName(WORD architecture) {
    switch (architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
        return "x86";
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "x64";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "arm64";
    case PROCESSOR_ARCHITECTURE_ARM:
        return "arm";
    case PROCESSOR_ARCHITECTURE_IA64:
        return "ia64";
    default:
        return "unknown";
    }
}

// The marker is compared before the conversion to UTF-8. A cell equal to it becomes a bare null;
// any other text is quoted.
std::string JsonCell(Host& host, const CString& cell) {
    return cell == kNoData ? "null" : JsonQuote(host.AnsiToUtf8(cell));
}

// The counts are bare JSON numbers, and no rules at all give {}.
std::string NotEvaluatedJson(const CSkippedRules& rules) {
    JsonObject json;
    for (const auto& kind : rules)
        json.Add(kind.first, Number(kind.second));
    return json.Text();
}

// A verdict without matches gives [], so a reader can loop over the result without testing for
// null.
std::string MatchesJson(Host& host, const CDriverVerdict& verdict) {
    std::vector<std::string> matches;
    for (const CBlocklistMatch& m : verdict.matches)
        matches.push_back(JsonObject()
                              .Add("list", JsonQuote(host.AnsiToUtf8(m.list)))
                              .Add("id", JsonQuote(m.id.str())) // UTF-8 already, as the list holds it
                              .Add("name", JsonQuote(m.name.str()))
                              .Add("property", JsonQuote(m.property.str()))
                              .Add("kind", JsonQuote(MatchKindName(m.kind)))
                              .Text());
    return JsonArray(matches);
}

namespace {

// Shared by the reasons and the run-time cases, so both have the same shape.
std::string CodeAndText(Host& host, DWORD code, const CString& text) {
    JsonObject json;
    // Zero stands for no code: the member is left out, not written as null or 0, and readers must
    // treat it as optional.
    if (code) json.Add("code", JsonQuote(MemoryIntegrityCode(code).str()));
    return json.Add("text", JsonQuote(host.AnsiToUtf8(text))).Text();
}

std::string Package(Host& host, const CDriverPackage& package) {
    JsonObject json;
    // The published name and the provider keep their members and become null when empty, while an
    // empty note drops its member altogether. The folder is quoted as it is.
    json.Add("publishedName",
             package.publishedName.IsEmpty() ? "null" : JsonQuote(host.AnsiToUtf8(package.publishedName)))
        .Add("provider", package.provider.IsEmpty() ? "null" : JsonQuote(host.AnsiToUtf8(package.provider)))
        .Add("folder", JsonQuote(host.AnsiToUtf8(package.folder)));
    if (!package.note.IsEmpty()) json.Add("note", JsonQuote(host.AnsiToUtf8(package.note)));
    return json.Text();
}

} // namespace

std::string MemoryIntegrityReasonsJson(Host& host, const CMemoryIntegrityVerdict& verdict) {
    std::vector<std::string> reasons;
    for (const CMemoryIntegrityReason& reason : verdict.reasons)
        reasons.push_back(CodeAndText(host, reason.code, reason.text));
    return JsonArray(reasons);
}

// Takes no verdict: the cases come from a fixed table, so the array is the same for every file it
// is attached to.
std::string MemoryIntegrityUndecidedJson(Host& host) {
    std::vector<std::string> cases;
    for (const CRunTimeCase& c : kMemoryIntegrityRunTimeCases)
        cases.push_back(CodeAndText(host, c.code, c.text));
    return JsonArray(cases);
}

std::string MemoryIntegrityJson(Host& host, const CMemoryIntegrityVerdict& verdict, const CDriverPackage* package) {
    JsonObject json;
    json.Add("verdict", JsonQuote(MemoryIntegrityWord(verdict.kind)))
        .Add("reasons", MemoryIntegrityReasonsJson(host, verdict));
    // A compatible file gets these cases as well as an incompatible one, since its verdict covers
    // only what the file itself shows.
    if (verdict.kind != CMemoryIntegrityVerdict::kUnreadable)
        json.Add("notDecidedFromFile", MemoryIntegrityUndecidedJson(host));
    if (package) json.Add("package", Package(host, *package));
    return json.Text();
}

namespace {

// Local time in ISO 8601 with its offset from UTC, e.g. 2026-12-16T04:05:06+01:00.
std::string IsoTime(Host& host) {
    // The time is read once and used for both the offset and the text, so the two agree even when
    // daylight saving changes between the calls.
    int64_t now = host.GetCurrentTime();
    int offset = host.GetUtcOffsetMinutes(now);
    char zone[16];
    // The sign is written apart from the digits because the division drops it for offsets under an
    // hour: -30 / 60 is 0, yet the zone must read -00:30. An offset of -210 gives -03:30, and 60
    // gives +01:00.
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    return std::string(host.FormatTime(now, "%Y-%m-%dT%H:%M:%S")) + zone;
}

// Shows the digests already held in h and computes none.
std::string Hashes(const CImageHashes& h) {
    JsonObject json;
    json.Add("sha256", JsonQuote(HexText(h.sha256, sizeof h.sha256)))
        .Add("sha1", JsonQuote(HexText(h.sha1, sizeof h.sha1)))
        .Add("md5", JsonQuote(HexText(h.md5, sizeof h.md5)));
    // The Authenticode digests are given only when bImage is set; otherwise the members are
    // absent. The sizes are the digest lengths in bytes, giving 64, 40 and 32 hexadecimal digits.
    if (h.bImage)
        json.Add("authentihashSha256", JsonQuote(HexText(h.authenticodeSha256, 32)))
            .Add("authentihashSha1", JsonQuote(HexText(h.authenticodeSha1, 20)))
            .Add("authentihashMd5", JsonQuote(HexText(h.authenticodeMd5, 16)));
    return json.Text();
}

// "vulnerability": the verdict, its reason when unreadable, every match, the file's hashes and the rules that
// could not be evaluated for it, by kind, where there are any.
std::string Vulnerability(Host& host, const CDriverVerdict& verdict) {
    JsonObject json;
    json.Add("verdict", JsonQuote(VerdictName(verdict.status)));
    // Returns before the matches and hashes are added, so a reader can't take an unreadable file
    // for one that was compared and matched nothing.
    if (verdict.status == CDriverVerdict::kUnreadable)
        return json.Add("reason", JsonQuote(host.AnsiToUtf8(verdict.reason))).Text();
    json.Add("matches", MatchesJson(host, verdict)).Add("hashes", Hashes(verdict.hashes));
    // Absent when no rule was skipped for this file, so an empty object never appears here.
    if (!verdict.notEvaluated.empty()) json.Add("notEvaluated", NotEvaluatedJson(verdict.notEvaluated));
    return json.Text();
}

// "blocklists": where the built-in list comes from, the lists in the order they were read, the rules of the
// user's policies that could not be evaluated, and each list in detail as --lists shows it.
std::string Blocklists(Host& host, const CBlocklists& lists) {
    // Filled side by side in one pass: element i of both arrays describes the same list.
    std::vector<std::string> names, details;
    // Both stay 0 when the built-in list is not among the lists given; the "builtIn" object is
    // written all the same, with its source and date.
    size_t records = 0, samples = 0;
    for (const CBlocklists::List& list : lists.Lists()) {
        names.push_back(JsonQuote(host.AnsiToUtf8(list.name)));
        details.push_back(ListJson(host, ProvenanceOf(list)));
        // The built-in list is recognised by its name alone, and this function reads the snapshot
        // of no other list.
        if (list.name == CBlocklists::BuiltInName())
            records = list.snapshot->Records(), samples = list.snapshot->Samples();
    }
    JsonObject builtIn;
    builtIn.Add("source", JsonQuote(kBuiltInListSource))
        .Add("snapshot", JsonQuote(kBuiltInListDate))
        .Add("records", Number(records))
        .Add("samples", Number(samples));
    return JsonObject()
        .Add("builtIn", builtIn.Text())
        .Add("lists", JsonArray(names))
        .Add("skippedRules", NotEvaluatedJson(lists.Skipped()))
        .Add("details", JsonArray(details))
        .Text();
}

// "signature": the status, the signer or the reason, the catalog and the origin, each when known.
std::string Signature(Host& host, const CSignature& signature) {
    JsonObject json;
    json.Add("status", JsonQuote(SignatureStatusName(signature.status)));
    // The detail holds one of two things, and the status tells which: the signer for a signed
    // file, the reason for any other status. The member's name follows from that, so a reader need
    // not interpret the text.
    if (!signature.detail.IsEmpty())
        json.Add(signature.status == CSignature::kSigned ? "signer" : "reason",
                 JsonQuote(host.AnsiToUtf8(signature.detail)));
    if (!signature.catalog.IsEmpty()) json.Add("catalog", JsonQuote(host.AnsiToUtf8(signature.catalog)));
    if (signature.origin != CSignature::kNoOrigin) json.Add("origin", JsonQuote(SignatureOriginName(signature.origin)));
    return json.Text();
}

// "service": the driver service that names the row's file; a text that could not be read is null.
std::string Service(Host& host, const CDriverService& service) {
    // Used for the texts that may be missing. The name, display name and resolved path don't pass
    // through it, so an empty one of these is written as "" and not as null.
    auto textOrNull = [&host](const CString& text) {
        return text.IsEmpty() ? "null" : JsonQuote(host.AnsiToUtf8(text));
    };
    return JsonObject()
        .Add("name", JsonQuote(host.AnsiToUtf8(service.name)))
        .Add("displayName", JsonQuote(host.AnsiToUtf8(service.displayName)))
        .Add("type", textOrNull(ServiceTypeName(service.type)))
        .Add("startType", textOrNull(StartTypeName(service.startType)))
        .Add("state", textOrNull(ServiceStateName(service.state)))
        .Add("imagePath", textOrNull(service.imagePath))
        .Add("resolvedPath", JsonQuote(host.AnsiToUtf8(service.resolvedPath)))
        .Text();
}

// Builds one element of "items". The kind, the cells and the path are written for every row; the
// later members depend on the kind of row and on which checks ran, so their absence means not
// applicable or not checked.
std::string Item(Host& host, const CInventoryRow& row, const CFileFacts& facts) {
    // The order must be that of row.cells, as the loop below pairs the two by index. A column
    // added to kColumns needs a name here too: the array would otherwise end in a null pointer,
    // which can't be made into a string.
    static const char* const names[CInventoryRow::kColumns] = {"fileName", "version", "description", "company",
                                                               "folder"};
    JsonObject item;
    item.Add("kind", JsonQuote(KindName(row)));
    for (int column = 0; column < CInventoryRow::kColumns; ++column)
        item.Add(names[column], JsonCell(host, row.cells[column]));
    item.Add("path", JsonQuote(host.AnsiToUtf8(row.path)));

    const CImageFacts& image = row.facts;
    // A row that is neither a loaded module nor a process gets none of these members. The image
    // base is quoted hexadecimal text: as a JSON number, a 64-bit address above 2^53 would lose
    // digits in readers that keep numbers as doubles.
    if (IsLoadedModule(row))
        item.Add("loadOrder", Number(image.nLoadOrder))
            .Add("imageBase", JsonQuote(ImageBaseText(image.nImageBase)))
            .Add("imageSize", Number(image.nImageSize));
    else if (row.bProcess)
        item.Add("processId", Number(image.nProcessId));

    const CSignature& signature = facts.SignatureOf(row);
    if (signature.status != CSignature::kNotChecked) item.Add("signature", Signature(host, signature));
    const CDriverVerdict& verdict = facts.VerdictOf(row);
    if (verdict.status != CDriverVerdict::kNotChecked) item.Add("vulnerability", Vulnerability(host, verdict));
    // A row has at most one of "service" and "serviceFlag", and neither when there is no fact
    // about it.
    if (const CServiceFact* fact = facts.ServiceOf(row)) {
        // Looks at the first character of the flag's name: an empty name means there is nothing to
        // report, and no member is added.
        if (fact->kind == CServiceFact::kService)
            item.Add("service", Service(host, fact->service));
        else if (*ServiceFlagName(fact->kind))
            item.Add("serviceFlag", JsonQuote(ServiceFlagName(fact->kind)));
    }
    // The package goes inside this object, so it is not looked up for a row without a memory
    // integrity verdict.
    if (const CMemoryIntegrityVerdict* memoryIntegrity = facts.MemoryIntegrityOf(row))
        item.Add("memoryIntegrity", MemoryIntegrityJson(host, *memoryIntegrity, facts.PackageOf(row)));
    return item.Text();
}

} // namespace

void WriteJson(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts, BOOL bIncludeProcesses,
               const CBlocklists* lists, const CMemoryIntegrityState* memoryIntegrity) {
    Host& host = TheHost();
    // The head is gathered in one string before anything is written. Each of its members can end
    // in a comma, whichever optional ones are present, because "items" always follows; a member
    // added after the items would need other handling.
    std::string top = "{\r\n";
    top += "  " + JsonMember("computer", JsonQuote(host.AnsiToUtf8(host.GetComputerNameA()))) + ",\r\n";
    top += "  " + JsonMember("time", JsonQuote(IsoTime(host))) + ",\r\n";
    top += "  " + JsonMember("windowsVersion", JsonQuote(host.AnsiToUtf8(host.GetVersionText()))) + ",\r\n";
    top += "  " + JsonMember("programArchitecture", JsonQuote(host.PointerSize() == 8 ? "x64" : "x86")) + ",\r\n";
    top += "  " + JsonMember("systemArchitecture", JsonQuote(ArchitectureName(host.GetNativeArchitecture()))) + ",\r\n";
    top += "  " + JsonMember("processes", bIncludeProcesses ? "true" : "false") + ",\r\n";
    // A null pointer leaves the member out, which tells a run without block lists from one whose
    // lists matched nothing.
    if (lists) top += "  " + JsonMember("blocklists", Blocklists(host, *lists)) + ",\r\n";
    if (memoryIntegrity) {
        std::string state = JsonObject()
                                .Add("state", JsonQuote(MemoryIntegrityStateWord(memoryIntegrity->kind)))
                                .Add("source", JsonQuote(host.AnsiToUtf8(memoryIntegrity->source)))
                                .Text();
        top += "  " + JsonMember("memoryIntegrity", state) + ",\r\n";
    }
    file.Write(top);
    // Each row is converted and written in turn, so the whole document is never held in memory. A
    // write that fails part way leaves an incomplete document in the file.
    WriteJsonArray(file, "items", rows, [&](const CInventoryRow& row) { return Item(host, row, facts); });
    // The array ends without a line break, so the break comes first here.
    file.Write("\r\n}\r\n");
}
