// The JSON export: one document describing this computer and every row.

#include "report/Export.h"

#include "platform/Host.h"
#include "report/Json.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

// Local time in ISO 8601 with its offset from UTC, e.g. 2026-12-16T04:05:06+01:00.
std::string IsoTime(Host& host) {
    int64_t now = host.GetCurrentTime();
    int offset = host.GetUtcOffsetMinutes(now);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    return std::string(host.FormatTime(now, "%Y-%m-%dT%H:%M:%S")) + zone;
}

std::string Member(const char* name, const std::string& jsonValue) { return JsonQuote(name) + ": " + jsonValue; }

std::string Item(Host& host, const CInventoryRow& row) {
    static const char* const names[CInventoryRow::kColumns] = {"fileName", "version", "description", "company",
                                                               "folder"};
    std::string item = "{" + Member("kind", JsonQuote(KindName(row)));
    for (int column = 0; column < CInventoryRow::kColumns; ++column)
        item += ", " + Member(names[column], JsonQuote(host.AnsiToUtf8(row.cells[column])));
    item += ", " + Member("path", JsonQuote(host.AnsiToUtf8(row.path)));

    const CImageFacts& facts = row.facts;
    char text[64];
    if (facts.kind == CImageFacts::kModule) {
        std::snprintf(text, sizeof text, "%u", facts.nLoadOrder);
        item += ", " + Member("loadOrder", text);
        std::snprintf(text, sizeof text, "\"0x%llX\"", static_cast<unsigned long long>(facts.nImageBase));
        item += ", " + Member("imageBase", text);
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(facts.nImageSize));
        item += ", " + Member("imageSize", text);
    } else if (facts.kind == CImageFacts::kProcess) {
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(facts.nProcessId));
        item += ", " + Member("processId", text);
    }

    const CSignature& signature = row.signature;
    if (signature.status != CSignature::kNotChecked) {
        item += ", " + Member("signature", "{" + Member("status", JsonQuote(SignatureStatusName(signature.status))));
        if (!signature.detail.IsEmpty())
            item += ", " + Member(signature.status == CSignature::kSigned ? "signer" : "reason",
                                  JsonQuote(host.AnsiToUtf8(signature.detail)));
        item += "}";
    }
    return item + "}";
}

void Write(CStdioFile& file, const std::string& text) { file.Write(text.data(), static_cast<UINT>(text.size())); }

} // namespace

void WriteJson(CStdioFile& file, const CRowTable& rows, BOOL bIncludeProcesses) {
    Host& host = TheHost();
    std::string top = "{\r\n";
    top += "  " + Member("computer", JsonQuote(host.AnsiToUtf8(host.GetComputerNameA()))) + ",\r\n";
    top += "  " + Member("time", JsonQuote(IsoTime(host))) + ",\r\n";
    top += "  " + Member("windowsVersion", JsonQuote(host.AnsiToUtf8(host.GetVersionText()))) + ",\r\n";
    top += "  " + Member("programArchitecture", JsonQuote(host.PointerSize() == 8 ? "x64" : "x86")) + ",\r\n";
    top += "  " + Member("systemArchitecture", JsonQuote(ArchitectureName(host.GetNativeArchitecture()))) + ",\r\n";
    top += "  " + Member("processes", bIncludeProcesses ? "true" : "false") + ",\r\n";
    top += "  " + Member("items", "[");
    Write(file, top);
    for (size_t i = 0; i < rows.size(); ++i)
        Write(file, (i ? ",\r\n    " : "\r\n    ") + Item(host, rows[i]));
    Write(file, rows.empty() ? "]\r\n}\r\n" : "\r\n  ]\r\n}\r\n");
}
