#pragma once
// What the two report benchmarks share: the sample rows they report and the floor's way of making the report's
// bytes, with snprintf into a line buffer, the lines gathered in one buffer of kFloorBufferBytes. Each floor
// keeps only where it reads the cells and where the bytes go, so the native and the Wine figures compare the
// same formatting. Plain C++, for the native benchmarks and the Windows ones alike.

#include <cstddef>
#include <cstdio>
#include <string>

// A cell of sample row `row`, of the widths that real rows have: a numbered file name, then fixed texts.
inline std::string SampleCell(size_t row, int column) {
    static const char* const fixed[] = {nullptr, "10.0.19041.1", "Kernel-mode driver for the bench devices",
                                        "Bench Systems", "C:\\windows\\system32\\drivers"};
    if (column > 0) return fixed[column];
    char name[32];
    std::snprintf(name, sizeof name, "driver%06zu.sys", row);
    return name;
}

// The buffer is written out once it could not take one more line.
constexpr size_t kFloorBufferBytes = 1 << 16;

// The bytes that snprintf's result says are in the line: a line cut short counts as what the buffer holds.
inline int BytesInLine(int result, size_t size) {
    return result < 0 ? 0 : static_cast<size_t>(result) < size ? result : static_cast<int>(size) - 1;
}

// The heading and the column titles; the bytes written.
inline int FloorHeading(char* line, size_t size) {
    return BytesInLine(std::snprintf(line, size,
                                     "Kernlist : Loaded Kernel Modules and running processes\r\n\r\n\r\n"
                                     "%-15s   %-15s   %-55s   %-35s   %-10s\r\n\r\n",
                                     "Driver / Process", "Version", "Description", "Company", "Path"),
                       size);
}

// One row: each cell padded to its field; the bytes written.
inline int FloorLine(char* line, size_t size, const char* file, const char* version, const char* description,
                     const char* company, const char* folder) {
    return BytesInLine(std::snprintf(line, size, "%-15s   %-15s   %-55s   %-35s   %-10s\r\n", file, version,
                                     description, company, folder),
                       size);
}
