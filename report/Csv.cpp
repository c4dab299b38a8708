// The CSV export: one record per row, text converted from the ANSI code page to UTF-8.

#include "report/Export.h"

#include "platform/Host.h"

#include <string>

namespace {

// Quoted when it holds a comma, a quote or a line break; quotes inside are doubled.
std::string CsvField(const std::string& utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The verdict columns, when the modules were checked against the block lists: the verdict, its reason, the
// matches ("kind property list id name", separated by "; "), the hashes and the rules that could not be evaluated
// for the file ("kind count", separated by ", ").
bool AnyVerdict(const CRowTable& rows, const CFileFacts& facts) {
    for (const CInventoryRow& row : rows)
        if (facts.VerdictOf(row).status != CDriverVerdict::kNotChecked) return true;
    return false;
}

void AddVerdictFields(Host& host, const CDriverVerdict& verdict, std::vector<std::string>& fields) {
    fields.push_back(VerdictName(verdict.status));
    fields.push_back(host.AnsiToUtf8(verdict.reason));
    std::string matches;
    for (const CBlocklistMatch& m : verdict.matches)
        matches += (matches.empty() ? "" : "; ") + std::string(MatchKindName(m.kind)) + " " + m.property.str() + " " +
                   host.AnsiToUtf8(m.list) + " " + m.id.str() + " " + m.name.str(); // the list's own text is UTF-8
    fields.push_back(matches);
    const CImageHashes& h = verdict.hashes;
    bool read = verdict.status != CDriverVerdict::kNotChecked && verdict.status != CDriverVerdict::kUnreadable;
    bool image = read && h.bImage;
    fields.push_back(read ? HexText(h.sha256, sizeof h.sha256) : "");
    fields.push_back(read ? HexText(h.sha1, sizeof h.sha1) : "");
    fields.push_back(read ? HexText(h.md5, sizeof h.md5) : "");
    fields.push_back(image ? HexText(h.authenticodeSha256, sizeof h.authenticodeSha256) : "");
    fields.push_back(image ? HexText(h.authenticodeSha1, sizeof h.authenticodeSha1) : "");
    fields.push_back(image ? HexText(h.authenticodeMd5, sizeof h.authenticodeMd5) : "");
    fields.push_back(read ? NotEvaluatedText(verdict.notEvaluated).str() : "");
}

// The service columns, when the drivers were joined with the driver services: the service's name, display name,
// start type, state and image path as registered, or the flag of a module that no service names.
void AddServiceFields(Host& host, const CServiceFact* fact, std::vector<std::string>& fields) {
    static const CDriverService none;
    const bool joined = fact && fact->kind == CServiceFact::kService;
    const CDriverService& service = joined ? fact->service : none;
    fields.push_back(joined ? host.AnsiToUtf8(service.name) : "");
    fields.push_back(joined ? host.AnsiToUtf8(service.displayName) : "");
    fields.push_back(joined ? StartTypeName(service.startType).str() : "");
    fields.push_back(joined ? ServiceStateName(service.state).str() : "");
    fields.push_back(joined ? host.AnsiToUtf8(service.imagePath) : "");
    fields.push_back(fact ? ServiceFlagName(fact->kind) : "");
}

// The memory integrity columns, when the modules' files were judged: the verdict, its reasons in one line
// (for a compatible file, what the file cannot decide) and the driver store package of an incompatible one.
bool AnyMemoryIntegrity(const CRowTable& rows, const CFileFacts& facts) {
    for (const CInventoryRow& row : rows)
        if (facts.MemoryIntegrityOf(row)) return true;
    return false;
}

void AddMemoryIntegrityFields(Host& host, const CInventoryRow& row, const CFileFacts& facts,
                              std::vector<std::string>& fields) {
    const CMemoryIntegrityVerdict* verdict = facts.MemoryIntegrityOf(row);
    const CDriverPackage* package = facts.PackageOf(row);
    fields.push_back(verdict ? MemoryIntegrityWord(verdict->kind) : "");
    fields.push_back(verdict ? host.AnsiToUtf8(MemoryIntegrityReasonsText(*verdict)) : "");
    fields.push_back(package ? host.AnsiToUtf8(DriverPackageText(*package)) : "");
}

} // namespace

void WriteCsvRecord(CStdioFile& file, const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + CsvField(fields[i]);
    line += "\r\n";
    file.Write(line);
}

std::string HexText(const BYTE* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += kDigits[data[i] >> 4], text += kDigits[data[i] & 15];
    return text;
}

void WriteCsv(CStdioFile& file, const CRowTable& rows, const CFileFacts& facts) {
    Host& host = TheHost();
    std::vector<std::string> header = {"Kind",       "File name", "Version",          "Description", "Company",
                                       "Folder",     "Path",      "Load order",       "Image base",  "Image size",
                                       "Process id", "Signature", "Signer or reason", "Catalog",     "Origin"};
    bool verdicts = AnyVerdict(rows, facts);
    if (verdicts)
        header.insert(header.end(),
                      {"Verdict", "Verdict reason", "Matches", "SHA-256", "SHA-1", "MD5", "Authentihash SHA-256",
                       "Authentihash SHA-1", "Authentihash MD5", "Rules not evaluated"});
    const bool services = !facts.services.IsEmpty();
    if (services)
        header.insert(header.end(), {"Service", "Service display name", "Start type", "Service state",
                                     "Service image path", "Service flag"});
    bool memoryIntegrity = AnyMemoryIntegrity(rows, facts);
    if (memoryIntegrity)
        header.insert(header.end(), {"Memory integrity", "Memory integrity reasons", "Driver package"});
    WriteCsvRecord(file, header);
    for (const CInventoryRow& row : rows) {
        std::vector<std::string> fields = {KindName(row)};
        for (const CString& cell : row.cells)
            fields.push_back(host.AnsiToUtf8(cell));
        fields.push_back(host.AnsiToUtf8(row.path));
        const CImageFacts& image = row.facts;
        const bool module = IsLoadedModule(row);
        fields.push_back(module ? Number(image.nLoadOrder) : "");
        fields.push_back(module ? ImageBaseText(image.nImageBase) : "");
        fields.push_back(module ? Number(image.nImageSize) : "");
        fields.push_back(row.bProcess ? Number(image.nProcessId) : "");
        const CSignature& signature = facts.SignatureOf(row);
        fields.push_back(SignatureStatusName(signature.status));
        fields.push_back(host.AnsiToUtf8(signature.detail));
        fields.push_back(host.AnsiToUtf8(signature.catalog));
        fields.push_back(SignatureOriginName(signature.origin));
        if (verdicts) AddVerdictFields(host, facts.VerdictOf(row), fields);
        if (services) AddServiceFields(host, facts.ServiceOf(row), fields);
        if (memoryIntegrity) AddMemoryIntegrityFields(host, row, facts, fields);
        WriteCsvRecord(file, fields);
    }
}
