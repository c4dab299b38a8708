// The report writer over any cells, computer name, time text and file path, with files that cannot be
// created, disks that fill at any byte and closes that fail. The file must hold the report byte for byte (or
// the part of it written before the disk filled), the user must see exactly one message per failure naming
// the file, and the file must be closed on every path.

#include "tests/fuzz/FuzzCommon.h"

#include "app/Identity.h"
#include "report/Report.h"
#include "tests/sim/RowCells.h"

#include <vector>

namespace {

const DWORD kCreateErrors[] = {ERROR_ACCESS_DENIED,  ERROR_SHARING_VIOLATION, ERROR_PATH_NOT_FOUND,
                               ERROR_FILE_NOT_FOUND, ERROR_WRITE_PROTECT,     ERROR_INVALID_NAME,
                               ERROR_DISK_FULL,      ERROR_NOT_ENOUGH_MEMORY};

std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Line(const std::vector<std::string>& cells) {
    const size_t widths[] = {15, 15, 55, 35, 10};
    std::string line;
    for (size_t i = 0; i < 5; ++i)
        line += (i ? "   " : "") + Padded(cells[i], widths[i]);
    return line;
}

// The whole report, every line feed written as CR LF.
std::string Report(const SimHost& host, bool processes, const std::vector<std::vector<std::string>>& rows) {
    std::string text = std::string(KERNLIST_IDENTIFICATION) +
                       (processes ? " : Loaded Kernel Modules and running processes on Computer '"
                                  : " : Loaded Kernel Modules on Computer '") +
                       host.computerName + "'  -  " + host.timeText + "\n\n\n" +
                       Line({processes ? "Driver / Process" : "Driver", "Version", "Description", "Company", "Path"}) +
                       "\n\n";
    for (const auto& row : rows)
        text += Line(row) + "\n";
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    SimHost host;
    const uint8_t flags = data.ConsumeIntegral<uint8_t>();
    const bool processes = flags & 1;
    if ((flags & 0x0E) == 0x0E) host.saveDialogResult = IDCANCEL;
    if ((flags & 0x30) == 0x30) host.createError = data.PickValueInArray(kCreateErrors);
    if (flags & 0x40) host.writeLimit = data.ConsumeIntegralInRange<size_t>(0, 20000);
    host.closeFails = flags & 0x80;
    host.computerName = TakeText(data, 300);
    host.timeText = TakeText(data, 200);
    host.savePath = TakeText(data, 120);
    if (host.savePath.empty()) host.savePath = "C:\\Reports\\Kernlist.txt";
    std::vector<std::vector<std::string>> rows(data.ConsumeIntegralInRange<size_t>(0, 40));
    for (auto& row : rows)
        for (int column = 0; column < 5; ++column)
            row.push_back(TakeText(data, 120));

    SaveReport(RowsOfCells(rows), processes);

    FUZZ_CHECK(host.saveRequests.size() == 1);
    FUZZ_CHECK(host.openFiles == 0);
    const auto file = host.files.find(host.savePath);
    if (host.saveDialogResult != IDOK) {
        FUZZ_CHECK(file == host.files.end() && host.messages.empty());
        return 0;
    }
    if (host.createError) {
        FUZZ_CHECK(file == host.files.end() && host.messages.size() == 1);
        FUZZ_CHECK(host.messages[0].text.find(host.savePath) != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(file != host.files.end());
    FUZZ_CHECK(host.timeFormats == std::vector<std::string>{"%c"});
    const std::string report = Report(host, processes, rows);
    const bool full = host.writeLimit < report.size();
    FUZZ_CHECK(file->second == report.substr(0, full ? host.writeLimit : report.size()));
    if (full || host.closeFails) {
        FUZZ_CHECK(host.messages.size() == 1);
        FUZZ_CHECK(host.messages[0].text == "Disk full while accessing " + host.savePath + ".");
        FUZZ_CHECK(host.messages[0].caption == "Kernlist");
    } else {
        FUZZ_CHECK(host.messages.empty());
    }
    return 0;
}
