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

void WriteRecord(CStdioFile& file, const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + CsvField(fields[i]);
    line += "\r\n";
    file.Write(line);
}

} // namespace

void WriteCsv(CStdioFile& file, const CRowTable& rows) {
    Host& host = TheHost();
    WriteRecord(file, {"Kind", "File name", "Version", "Description", "Company", "Folder", "Path", "Load order",
                       "Image base", "Image size", "Process id", "Signature", "Signer or reason", "Catalog", "Origin"});
    for (const CInventoryRow& row : rows) {
        std::vector<std::string> fields = {KindName(row)};
        for (const CString& cell : row.cells)
            fields.push_back(host.AnsiToUtf8(cell));
        fields.push_back(host.AnsiToUtf8(row.path));
        const CImageFacts& facts = row.facts;
        const bool module = !row.bProcess;
        fields.push_back(module ? Number(facts.nLoadOrder) : "");
        fields.push_back(module ? ImageBaseText(facts.nImageBase) : "");
        fields.push_back(module ? Number(facts.nImageSize) : "");
        fields.push_back(row.bProcess ? Number(facts.nProcessId) : "");
        fields.push_back(SignatureStatusName(row.signature.status));
        fields.push_back(host.AnsiToUtf8(row.signature.detail));
        fields.push_back(host.AnsiToUtf8(row.signature.catalog));
        fields.push_back(SignatureOriginName(row.signature.origin));
        WriteRecord(file, fields);
    }
}
