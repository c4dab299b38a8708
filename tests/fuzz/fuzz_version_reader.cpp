// The version reader over any answers of VerQueryValueA (a pointer anywhere in the resource or null, any
// length, values without their zero byte), and the version step over any resource blob that the simulated
// version.dll parses. No value may take a byte from outside the resource or beyond the length it came
// with, and the cells follow the rules: all three "???", or a version text and two strings.

#include "tests/fuzz/FuzzCommon.h"

#include "inventory/VersionInfo.h"

#include <cstring>
#include <vector>

namespace {

const char kFile[] = "C:\\Tools\\probe.sys";

// One answer of the fuzzed VerQueryValueA.
struct Answer {
    bool found = false;
    bool null = false;
    size_t offset = 0; // into the resource; its size means just past the end
    UINT length = 0;
};

FuzzedDataProvider* g_data = nullptr;
size_t g_resourceSize = 0;
std::vector<std::pair<std::string, Answer>> g_answers; // every query with what it was told

BOOL WINAPI FuzzedVerQueryValueA(const void* resource, LPCSTR subBlock, void** value, UINT* length) {
    Answer a;
    a.found = g_data->ConsumeBool();
    if (a.found) {
        a.null = g_data->ConsumeIntegralInRange<uint8_t>(0, 15) == 0;
        a.offset = g_data->ConsumeIntegralInRange<size_t>(0, g_resourceSize);
        a.length = g_data->ConsumeIntegral<UINT>();
        *value = a.null ? nullptr : const_cast<BYTE*>(static_cast<const BYTE*>(resource) + a.offset);
    }
    *length = a.length;
    g_answers.emplace_back(subBlock, a);
    return a.found;
}

// The bytes an answer allows: within its length and within the resource; none for a null pointer.
std::string Allowed(const std::string& resource, const Answer& a) {
    if (!a.found || a.null) return std::string();
    return resource.substr(a.offset, std::min<size_t>(a.length, resource.size() - a.offset));
}

std::string SubBlock(WORD language, WORD codePage, const char* name) {
    CString text;
    text.Format("\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
    return text.str();
}

// QueryString as the rules make it from the answers given, starting at answers[next].
std::string ExpectedString(const std::string& resource, WORD language, WORD codePage, const char* name, size_t& next) {
    for (WORD page : {codePage, WORD(1200)}) {
        FUZZ_CHECK(next < g_answers.size());
        const auto& [subBlock, answer] = g_answers[next++];
        FUZZ_CHECK(subBlock == SubBlock(language, page, name));
        if (answer.found) {
            std::string allowed = Allowed(resource, answer);
            return allowed.substr(0, allowed.find('\0'));
        }
    }
    return std::string();
}

void FuzzAnswers(FuzzedDataProvider& data) {
    SimHost host;
    SimHost::Version version;
    version.blob = TakeBytes(data, 600);
    const std::string resource = *version.blob;
    host.SetVersion(kFile, version);
    g_data = &data;
    g_resourceSize = resource.size();
    g_answers.clear();
    {
        CVersionApi api;
        api.m_pfnVerQueryValueA = &FuzzedVerQueryValueA;
        CVersionInfo info(api);
        const BOOL opened = info.Open(kFile);
        const CString description = info.QueryString("FileDescription");
        const CString company = info.QueryString("CompanyName");

        size_t next = 0;
        bool fixedFound = false;
        VS_FIXEDFILEINFO fixed = {};
        WORD language = 0x0409, codePage = 1252;
        if (!resource.empty()) {
            FUZZ_CHECK(g_answers.size() > next && g_answers[next].first == "\\");
            std::string record = Allowed(resource, g_answers[next++].second);
            fixedFound = record.size() >= sizeof fixed;
            if (fixedFound) {
                std::memcpy(&fixed, record.data(), sizeof fixed);
                FUZZ_CHECK(g_answers.size() > next && g_answers[next].first == "\\VarFileInfo\\Translation");
                std::string table = Allowed(resource, g_answers[next++].second);
                if (table.size() >= 4) {
                    uint32_t translation;
                    std::memcpy(&translation, table.data(), 4);
                    language = static_cast<WORD>(translation & 0xFFFF);
                    codePage = static_cast<WORD>(translation >> 16);
                }
            }
        }
        FUZZ_CHECK(opened == (fixedFound && fixed.dwSignature == 0xFEEF04BD));
        FUZZ_CHECK(std::memcmp(&info.m_fixedInfo, &fixed, sizeof fixed) == 0);
        FUZZ_CHECK(info.m_wCodePage == codePage);
        if (!resource.empty()) {
            FUZZ_CHECK(description.str() == ExpectedString(resource, language, codePage, "FileDescription", next));
            FUZZ_CHECK(company.str() == ExpectedString(resource, language, codePage, "CompanyName", next));
        } else {
            FUZZ_CHECK(description.IsEmpty() && company.IsEmpty());
        }
        FUZZ_CHECK(next == g_answers.size());
    }
    g_data = nullptr;
    CheckReleased(host);
}

bool IsVersionText(const std::string& text) {
    unsigned parts[4];
    char tail;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    CString again;
    again.Format("%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return again.str() == text && parts[0] < 65536 && parts[1] < 65536 && parts[2] < 65536 && parts[3] < 65536;
}

void FuzzBlob(FuzzedDataProvider& data) {
    SimHost host;
    SimHost::Version version;
    version.getInfoFails = data.ConsumeIntegralInRange<uint8_t>(0, 31) == 0;
    version.blob = data.ConsumeRemainingBytesAsString();
    const std::string resource = *version.blob;
    host.AddFile(kFile);
    host.SetVersion(kFile, version);
    {
        FuzzInventory inventory;
        inventory.m_list.m_hWnd = host.CreateList();
        inventory.PrepareSystemLocations();
        inventory.AddRow(kFile, FALSE);
        const auto& row = host.ListOf(inventory.m_list).rows.at(0);
        if (row[1] == "???") {
            FUZZ_CHECK(row[2] == "???" && row[3] == "???");
        } else {
            FUZZ_CHECK(IsVersionText(row[1]));
            // Every byte of a value comes from the resource.
            for (int column : {2, 3})
                FUZZ_CHECK(row[column].empty() || resource.find(row[column]) != std::string::npos);
        }
        FUZZ_CHECK(host.versionValueQueries.size() <= 6);
    }
    CheckReleased(host);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool())
        FuzzAnswers(data);
    else
        FuzzBlob(data);
    return 0;
}
