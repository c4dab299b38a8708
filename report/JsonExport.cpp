// The JSON export: one document describing this computer and every row.

#include "report/Export.h"

#include "inventory/DriverList.h"
#include "platform/Host.h"
#include "report/Json.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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

std::string JsonCell(Host& host, const CString& cell) {
    return cell == kNoData ? "null" : JsonQuote(host.AnsiToUtf8(cell));
}

std::string MatchesJson(Host& host, const CDriverVerdict& verdict) {
    std::string matches;
    for (const CBlocklistMatch& m : verdict.matches) {
        matches += matches.empty() ? "" : ", ";
        matches += "{" + JsonMember("list", JsonQuote(host.AnsiToUtf8(m.list)));
        matches += ", " + JsonMember("id", JsonQuote(host.AnsiToUtf8(m.id)));
        matches += ", " + JsonMember("name", JsonQuote(host.AnsiToUtf8(m.name)));
        matches += ", " + JsonMember("property", JsonQuote(m.property.str()));
        matches += ", " + JsonMember("kind", JsonQuote(MatchKindName(m.kind))) + "}";
    }
    return "[" + matches + "]";
}

namespace {

// Local time in ISO 8601 with its offset from UTC, e.g. 2026-12-16T04:05:06+01:00.
std::string IsoTime(Host& host) {
    int64_t now = host.GetCurrentTime();
    int offset = host.GetUtcOffsetMinutes(now);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    return std::string(host.FormatTime(now, "%Y-%m-%dT%H:%M:%S")) + zone;
}

std::string Hashes(const CImageHashes& h) {
    std::string json = "{" + JsonMember("sha256", JsonQuote(HexText(h.sha256, sizeof h.sha256)));
    json += ", " + JsonMember("sha1", JsonQuote(HexText(h.sha1, sizeof h.sha1)));
    json += ", " + JsonMember("md5", JsonQuote(HexText(h.md5, sizeof h.md5)));
    if (h.bImage) {
        json += ", " + JsonMember("authentihashSha256", JsonQuote(HexText(h.authenticodeSha256, 32)));
        json += ", " + JsonMember("authentihashSha1", JsonQuote(HexText(h.authenticodeSha1, 20)));
        json += ", " + JsonMember("authentihashMd5", JsonQuote(HexText(h.authenticodeMd5, 16)));
    }
    return json + "}";
}

// "vulnerability": the verdict, its reason when unreadable, every match and the file's hashes.
std::string Vulnerability(Host& host, const CDriverVerdict& verdict) {
    std::string json = "{" + JsonMember("verdict", JsonQuote(VerdictName(verdict.status)));
    if (verdict.status == CDriverVerdict::kUnreadable) {
        json += ", " + JsonMember("reason", JsonQuote(host.AnsiToUtf8(verdict.reason)));
        return json + "}";
    }
    json += ", " + JsonMember("matches", MatchesJson(host, verdict));
    return json + ", " + JsonMember("hashes", Hashes(verdict.hashes)) + "}";
}

// "blocklists": where the built-in list comes from, the lists in the order they were read, and the rules of
// the user's policies that could not be evaluated.
std::string Blocklists(Host& host, const CBlocklists& lists) {
    std::string names, skipped;
    size_t records = 0, samples = 0;
    for (const CBlocklists::List& list : lists.Lists()) {
        names += (names.empty() ? "" : ", ") + JsonQuote(host.AnsiToUtf8(list.name));
        if (list.name == CBlocklists::BuiltInName())
            records = list.snapshot->Records(), samples = list.snapshot->Samples();
    }
    for (const auto& kind : lists.Skipped())
        skipped += (skipped.empty() ? "" : ", ") + JsonMember(kind.first, Number(kind.second));
    std::string json = "{" + JsonMember("builtIn", "{" + JsonMember("source", JsonQuote(kBuiltInListSource)) + ", " +
                                                        JsonMember("snapshot", JsonQuote(kBuiltInListDate)) + ", " +
                                                        JsonMember("records", Number(records)) + ", " +
                                                        JsonMember("samples", Number(samples)) + "}");
    json += ", " + JsonMember("lists", "[" + names + "]");
    return json + ", " + JsonMember("skippedRules", "{" + skipped + "}") + "}";
}

std::string Item(Host& host, const CInventoryRow& row) {
    static const char* const names[CInventoryRow::kColumns] = {"fileName", "version", "description", "company",
                                                               "folder"};
    std::string item = "{" + JsonMember("kind", JsonQuote(KindName(row)));
    for (int column = 0; column < CInventoryRow::kColumns; ++column)
        item += ", " + JsonMember(names[column], JsonCell(host, row.cells[column]));
    item += ", " + JsonMember("path", JsonQuote(host.AnsiToUtf8(row.path)));

    const CImageFacts& facts = row.facts;
    if (!row.bProcess) {
        item += ", " + JsonMember("loadOrder", Number(facts.nLoadOrder));
        item += ", " + JsonMember("imageBase", JsonQuote(ImageBaseText(facts.nImageBase)));
        item += ", " + JsonMember("imageSize", Number(facts.nImageSize));
    } else {
        item += ", " + JsonMember("processId", Number(facts.nProcessId));
    }

    const CSignature& signature = row.signature;
    if (signature.status != CSignature::kNotChecked) {
        item += ", " +
                JsonMember("signature", "{" + JsonMember("status", JsonQuote(SignatureStatusName(signature.status))));
        if (!signature.detail.IsEmpty())
            item += ", " + JsonMember(signature.status == CSignature::kSigned ? "signer" : "reason",
                                      JsonQuote(host.AnsiToUtf8(signature.detail)));
        if (!signature.catalog.IsEmpty())
            item += ", " + JsonMember("catalog", JsonQuote(host.AnsiToUtf8(signature.catalog)));
        if (signature.origin != CSignature::kNoOrigin)
            item += ", " + JsonMember("origin", JsonQuote(SignatureOriginName(signature.origin)));
        item += "}";
    }
    if (row.verdict.status != CDriverVerdict::kNotChecked)
        item += ", " + JsonMember("vulnerability", Vulnerability(host, row.verdict));
    return item + "}";
}

} // namespace

void WriteJson(CStdioFile& file, const CRowTable& rows, BOOL bIncludeProcesses) {
    WriteJson(file, rows, bIncludeProcesses, nullptr);
}

void WriteJson(CStdioFile& file, const CRowTable& rows, BOOL bIncludeProcesses, const CBlocklists* lists) {
    Host& host = TheHost();
    std::string top = "{\r\n";
    top += "  " + JsonMember("computer", JsonQuote(host.AnsiToUtf8(host.GetComputerNameA()))) + ",\r\n";
    top += "  " + JsonMember("time", JsonQuote(IsoTime(host))) + ",\r\n";
    top += "  " + JsonMember("windowsVersion", JsonQuote(host.AnsiToUtf8(host.GetVersionText()))) + ",\r\n";
    top += "  " + JsonMember("programArchitecture", JsonQuote(host.PointerSize() == 8 ? "x64" : "x86")) + ",\r\n";
    top += "  " + JsonMember("systemArchitecture", JsonQuote(ArchitectureName(host.GetNativeArchitecture()))) + ",\r\n";
    top += "  " + JsonMember("processes", bIncludeProcesses ? "true" : "false") + ",\r\n";
    if (lists) top += "  " + JsonMember("blocklists", Blocklists(host, *lists)) + ",\r\n";
    file.Write(top);
    WriteJsonArray(file, "items", rows, [&host](const CInventoryRow& row) { return Item(host, row); });
    file.Write("\r\n}\r\n");
}
