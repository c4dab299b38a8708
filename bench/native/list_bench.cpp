// Reading a block list of 10 MB against the floor of reading its bytes and splitting its lines plainly (into a
// vector of strings), both from the simulated host's file: the tab-separated snapshot and LOLDrivers'
// drivers.json, made up in their published forms.

#include "bench/native/NativeBench.h"

#include "checks/DriverList.h"
#include "framework/File.h"
#include "tests/sim/SimHost.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kPath[] = "C:\\Lists\\list";

// 2 x bytes hexadecimal digits, different for every n.
std::string Hex(unsigned long long n, size_t bytes) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < bytes; ++i) {
        // Unsigned arithmetic wraps modulo 2^64, so this is a linear congruential step whose
        // result feeds the next one. The digits come from the top byte, because the low bits of
        // such a generator repeat after short periods. The same n gives the same text on every
        // run.
        n = n * 6364136223846793005ull + 1442695040888963407ull;
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(n >> 56));
        text += pair;
    }
    return text;
}

// Cuts 32 digits into groups of 8, 4, 4, 4 and 12. The last substr takes whatever is left, so the
// shape relies on asking Hex for 16 bytes.
std::string Uuid(size_t n) {
    std::string h = Hex(n + 7, 16);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// The snapshot's columns, three samples a record.
std::string TabSeparated(size_t bytes) {
    // Fourteen titles; each row below must give as many cells in this order. The filename cell
    // stays empty, hence the two tabs in a row after original_filename's value.
    std::string text = "id\tcategory\tverified\toriginal_filename\tfilename\tfile_version\tcompany\tsha256\tsha1\tmd5\t"
                       "authentihash_sha256\tauthentihash_sha1\tauthentihash_md5\tmachine\n";
    // The size is checked before a row is added, so the text ends less than one row past bytes. n
    // / 3 gives rows 0, 1 and 2 one id and rows 3, 4 and 5 the next; rows 0, 7, 14 and so on are
    // the malicious ones.
    for (size_t n = 0; text.size() < bytes; ++n)
        text += Uuid(n / 3) + (n % 7 ? "\tvulnerable\tTRUE\tdriver" : "\tmalicious\tFALSE\tdriver") +
                std::to_string(n) + ".sys\t\t10.0.1." + std::to_string(n) + "\tVendor Ltd.\t" + Hex(n, 32) + "\t" +
                Hex(n + 1, 20) + "\t" + Hex(n + 2, 16) + "\t" + Hex(n + 3, 32) + "\t" + Hex(n + 4, 20) + "\t" +
                Hex(n + 5, 16) + "\tAMD64\n";
    return text;
}

// drivers.json as published: pretty-printed records with their metadata, two samples a record.
std::string LolDriversJson(size_t bytes) {
    std::string text = "[\n";
    for (size_t n = 0; text.size() < bytes; n += 2) {
        // The comma goes ahead of each record but the first, since JSON allows none after the
        // last.
        if (n) text += ",\n";
        text += "    {\n        \"Id\": \"" + Uuid(n) + "\",\n        \"Tags\": [\n            \"driver" +
                std::to_string(n) +
                ".sys\"\n        ],\n        \"Verified\": \"TRUE\",\n        \"Author\": \"Someone\",\n"
                "        \"Created\": \"2023-01-09\",\n        \"MitreID\": \"T1068\",\n"
                "        \"Category\": \"vulnerable driver\",\n        \"Commands\": {\n"
                "            \"Command\": \"sc.exe create driver binPath=C:\\\\windows\\\\temp\\\\driver.sys "
                "type=kernel && sc.exe start driver\",\n            \"Description\": \"Loads the driver.\",\n"
                "            \"Usecase\": \"Elevate privileges\",\n            \"Privileges\": \"kernel\",\n"
                "            \"OperatingSystem\": \"Windows 10\"\n        },\n        \"Resources\": [\n"
                "            \"https://example.invalid/advisory\"\n        ],\n        \"KnownVulnerableSamples\": [";
        // Samples n and n + 1, which is why the outer loop steps by 2. The digests take the same
        // seeds as in TabSeparated, from s for SHA256 to s + 5 for the Authentihash MD5, so sample
        // s has the same hashes in both forms.
        for (size_t s = n; s < n + 2; ++s)
            text += std::string(s > n ? "," : "") + "\n            {\n                \"Filename\": \"driver" +
                    std::to_string(s) + ".sys\",\n                \"MD5\": \"" + Hex(s + 2, 16) +
                    "\",\n                \"SHA1\": \"" + Hex(s + 1, 20) + "\",\n                \"SHA256\": \"" +
                    Hex(s, 32) +
                    "\",\n                \"Company\": \"Vendor Ltd.\",\n                \"Description\": \"A "
                    "driver\",\n                \"FileVersion\": \"10.0.1.1\",\n                \"MachineType\": "
                    "\"AMD64\",\n                \"OriginalFilename\": \"driver" +
                    std::to_string(s) +
                    ".sys\",\n                \"Authentihash\": {\n                    \"MD5\": \"" + Hex(s + 5, 16) +
                    "\",\n                    \"SHA1\": \"" + Hex(s + 4, 20) + "\",\n                    \"SHA256\": \"" +
                    Hex(s + 3, 32) +
                    "\"\n                },\n                \"ImportedFunctions\": [\n                    "
                    "\"MmMapIoSpace\",\n                    \"IoCreateDevice\"\n                ],\n"
                    "                \"LoadsDespiteHVCI\": \"TRUE\"\n            }";
        text += "\n        ]\n    }";
    }
    return text + "\n]\n";
}

std::string Read(CString& error) {
    std::string bytes;
    // A failure is only printed, and the benchmark goes on with whatever bytes holds. The limit of
    // 64 MiB leaves room above the largest list made here, about 10 MiB.
    if (!ReadWholeFile(kPath, 64 * 1024 * 1024, bytes, error)) std::fprintf(stderr, "%s\n", error.str().c_str());
    return bytes;
}

void ListBench(benchmark::State& state, bool json, bool kernlist) {
    SimHost host;
    // Made before the loop, so the time spent building the text is not measured.
    host.files[kPath] = json ? LolDriversJson(static_cast<size_t>(state.range(0))) : TabSeparated(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CString error;
        const std::string bytes = Read(error);
        if (kernlist) {
            CDriverList list;
            if (!(json ? list.ReadLolDriversJson(bytes, error) : list.Read(bytes, error)))
                std::fprintf(stderr, "%s\n", error.str().c_str());
            benchmark::DoNotOptimize(list.Samples());
        } else {
            std::vector<std::string> lines;
            for (size_t start = 0; start < bytes.size();) {
                size_t end = bytes.find('\n', start);
                // A last line without a newline runs to the end of the bytes, and start then
                // becomes size + 1, which ends the loop. After a final newline start equals size,
                // so no empty line is added.
                if (end == std::string::npos) end = bytes.size();
                lines.push_back(bytes.substr(start, end - start));
                start = end + 1;
            }
            benchmark::DoNotOptimize(lines.size());
        }
    }
}

} // namespace

void RegisterListBenchmarks(bool smoke) {
    const long size = smoke ? 1 << 20 : 10 << 20;
    // Both names below share the text before the first comma, which main takes as the family.
    // Growth is printed only between different sizes, so with one size per run there is none for
    // the lists.
    const std::string mb = std::to_string(size >> 20) + " MB";
    RegisterPair("block list, tab-separated, " + mb,
                 [](benchmark::State& s) { ListBench(s, false, true); },
                 [](benchmark::State& s) { ListBench(s, false, false); }, size);
    RegisterPair("block list, LOLDrivers drivers.json, " + mb,
                 [](benchmark::State& s) { ListBench(s, true, true); },
                 [](benchmark::State& s) { ListBench(s, true, false); }, size);
}
