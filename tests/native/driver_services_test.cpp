// Reading the driver services against the simulated service manager and registry: what is read from where,
// the list that comes in several calls, values that are missing or malformed, and failures.

#include "checks/DriverServices.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Tests ReadDriverServices on a simulated host. Each test describes services, may break one of the
// sources, runs the reading and compares the result with the calls that the host recorded. The
// list of names, types and states comes from the service manager; path and start type come from
// each service's registry key, or from the service manager's configuration when the key cannot be
// read. Results keep the order of the list, and a failed reading leaves an empty result. The last
// test covers the words shown for the numbers.
const CSystemFolders kFolders{"C:\\Windows", "C:"};

// Leaves the type alone, so the simulated default applies, which is a kernel driver. An imagePath
// of nullopt means that the service has no ImagePath value, which is not the same as an empty one.
SimHost::Service Service(const wchar_t* name, std::optional<std::wstring> imagePath,
                         DWORD startType = SERVICE_DEMAND_START, DWORD state = SERVICE_STOPPED) {
    SimHost::Service service;
    service.name = name;
    service.displayName = std::wstring(L"The ") + name + L" driver";
    service.imagePath = std::move(imagePath);
    service.startType = startType;
    service.state = state;
    return service;
}

class DriverServicesTest : public ::testing::Test {
protected:
    SimHost host;
    // Filled by Read and checked by index, so a test has to assert the size or the names before it
    // looks at single entries.
    std::vector<CDriverService> services;

    // Returns a Win32 error code and leaves the services in the member above.
    DWORD Read() { return ReadDriverServices(kFolders, services); }
    // Every handle and key that the reading opened is closed again.
    void ExpectAllClosed() {
        EXPECT_TRUE(host.serviceHandles.empty());
        EXPECT_TRUE(host.registryKeys.empty());
        // The reading loads advapi32.dll itself, so it also has to free it; the count returns to
        // zero.
        EXPECT_EQ(0, host.loadedLibraries);
    }
    // Keeps the order of the list, so comparing with it checks order and duplicates as well as
    // presence.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const CDriverService& s : services)
            names.push_back(s.name.str());
        return names;
    }
};

TEST_F(DriverServicesTest, ReadsEachServiceFromTheListAndItsRegistryKey) {
    host.services = {
        Service(L"MountMgr", L"\\SystemRoot\\System32\\drivers\\mountmgr.sys", SERVICE_BOOT_START, SERVICE_RUNNING),
        Service(L"Ntfs", std::nullopt, SERVICE_DISABLED),
        Service(L"Legacy", L"\\??\\C:\\Tools\\legacy.sys", SERVICE_AUTO_START, SERVICE_STOP_PENDING),
    };
    host.services[1].type = SERVICE_FILE_SYSTEM_DRIVER;
    host.services.push_back(Service(L"Spooler", L"C:\\Windows\\System32\\spoolsv.exe"));
    host.services.back().type = 0x10; // a service of its own process: not a driver, not listed with them

    ASSERT_EQ(DWORD(ERROR_SUCCESS), Read());
    ASSERT_EQ((std::vector<std::string>{"MountMgr", "Ntfs", "Legacy"}), Names());
    const CDriverService& mountMgr = services[0];
    EXPECT_EQ(CString("The MountMgr driver"), mountMgr.displayName);
    EXPECT_EQ(DWORD(SERVICE_KERNEL_DRIVER), mountMgr.type);
    EXPECT_EQ(DWORD(SERVICE_BOOT_START), mountMgr.startType);
    EXPECT_EQ(DWORD(SERVICE_RUNNING), mountMgr.state);
    EXPECT_EQ(CString("\\SystemRoot\\System32\\drivers\\mountmgr.sys"), mountMgr.imagePath);
    // \SystemRoot is replaced by the Windows folder, here C:\Windows. The raw value stays as it
    // was in imagePath.
    EXPECT_EQ(CString("C:\\Windows\\System32\\drivers\\mountmgr.sys"), mountMgr.resolvedPath);
    EXPECT_EQ(DWORD(SERVICE_FILE_SYSTEM_DRIVER), services[1].type);
    EXPECT_EQ(CString(""), services[1].imagePath) << "no ImagePath value";
    // A driver without a path is looked for under its own name in System32\drivers.
    EXPECT_EQ(CString("C:\\Windows\\System32\\drivers\\Ntfs.sys"), services[1].resolvedPath);
    EXPECT_EQ(CString("C:\\Tools\\legacy.sys"), services[2].resolvedPath);
    EXPECT_EQ(DWORD(SERVICE_STOP_PENDING), services[2].state);

    // The registry answered for every service, one call a value: the service manager was asked for the list
    // alone.
    EXPECT_TRUE(host.configQueries.empty());
    // One key for each listed driver. Spooler is not among them, so its key is never opened.
    EXPECT_EQ(3u, host.keyOpens.size());
    // Three services with two values each, ImagePath and Start. The query for the path that Ntfs
    // does not have counts too.
    EXPECT_EQ(6u, host.valueQueries.size());
    EXPECT_EQ(1, std::count(host.libraryLoads.begin(), host.libraryLoads.end(), "advapi32.dll"));
    ExpectAllClosed();
}

TEST_F(DriverServicesTest, AKeyThatCannotBeReadIsAskedOfTheServiceManager) {
    host.services = {Service(L"Open", L"System32\\drivers\\open.sys", SERVICE_SYSTEM_START),
                     Service(L"Locked", L"System32\\drivers\\locked.sys", SERVICE_AUTO_START),
                     Service(L"Sealed", L"System32\\drivers\\sealed.sys", SERVICE_AUTO_START)};
    // Locked loses its key only, so the service manager can still answer for it. Sealed loses both
    // sources.
    host.services[1].keyReadable = false;
    host.services[2].keyReadable = false;
    host.services[2].configReadable = false;

    // Services that cannot be read in full do not make the reading fail.
    ASSERT_EQ(DWORD(ERROR_SUCCESS), Read());
    ASSERT_EQ(3u, services.size());
    EXPECT_EQ(DWORD(SERVICE_SYSTEM_START), services[0].startType);
    EXPECT_EQ(DWORD(SERVICE_AUTO_START), services[1].startType);
    // The path was relative and is completed with the Windows folder, just as one from the
    // registry is.
    EXPECT_EQ(CString("C:\\Windows\\System32\\drivers\\locked.sys"), services[1].resolvedPath);
    // Neither source answered: nothing is made up, not even the <name>.sys of a service without a path.
    EXPECT_EQ(CDriverService::kUnknown, services[2].startType);
    EXPECT_EQ(CString(""), services[2].resolvedPath);
    EXPECT_EQ(CString("Sealed"), services[2].name) << "still listed, with what the list told";
    // Open is missing here because its key answered; the service manager is asked only as a second
    // choice.
    EXPECT_EQ((std::vector<std::wstring>{L"Locked", L"Sealed"}), host.configQueries);
    ExpectAllClosed();
}

TEST_F(DriverServicesTest, WithoutTheServicesKeyEveryServiceIsAskedOfTheServiceManager) {
    host.services = {Service(L"A", L"System32\\drivers\\a.sys", SERVICE_BOOT_START), Service(L"B", std::nullopt)};
    // Fails the key above all the services, so no single service's key can be reached.
    host.servicesKeyError = ERROR_ACCESS_DENIED;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), Read());
    ASSERT_EQ(2u, services.size());
    EXPECT_EQ(DWORD(SERVICE_BOOT_START), services[0].startType);
    EXPECT_EQ(CString("C:\\Windows\\System32\\drivers\\a.sys"), services[0].resolvedPath);
    // B has no path in the service manager's answer either. Since a source did answer, the default
    // by name applies, unlike for a service that no source could tell about.
    EXPECT_EQ(CString("C:\\Windows\\System32\\drivers\\B.sys"), services[1].resolvedPath);
    EXPECT_EQ(2u, host.configQueries.size());
    ExpectAllClosed();
}

TEST_F(DriverServicesTest, MalformedValuesReadAsWhatTheyHoldOrAsMissing) {
    // Builds a service with one raw value of any type and size. It has no regular path, so an
    // ImagePath given here is the only one the reading can find.
    auto withValue = [](const wchar_t* name, const wchar_t* value, SimHost::RegValue data) {
        SimHost::Service service = Service(name, std::nullopt);
        service.values[value] = std::move(data);
        return service;
    };
    // The checks below use positions in this list, so a new case belongs at the end. The false
    // passed to StringData leaves out the closing zero. Embedded gives its length, 17, because the
    // constructor would otherwise stop at the zero in the middle: 8 characters, the zero, 8 more.
    host.services = {
        withValue(L"NoZero", L"ImagePath", {REG_SZ, SimHost::StringData(L"System32\\drivers\\nozero.sys", false)}),
        withValue(L"Embedded", L"ImagePath",
                  {REG_EXPAND_SZ, SimHost::StringData(std::wstring(L"C:\\a.sys\0C:\\b.sys", 17))}),
        withValue(L"Binary", L"ImagePath", {3 /* REG_BINARY */, SimHost::StringData(L"C:\\bin.sys")}),
        withValue(L"OddSize", L"ImagePath",
                  {REG_SZ,
                   [] {
                       std::vector<BYTE> data = SimHost::StringData(L"C:\\odd.sys", false);
                       // Ten characters take 20 bytes; this makes 21, so the last byte is half of
                       // a UTF-16 character and the text must still come out with ten.
                       data.push_back(0x41);
                       return data;
                   }()}),
        withValue(L"TextStart", L"Start", {REG_SZ, SimHost::StringData(L"2")}),
        withValue(L"Long", L"ImagePath", {REG_EXPAND_SZ, SimHost::StringData(L"C:\\" + std::wstring(400, L'x'))}),
        withValue(L"ShortStart", L"Start", {REG_DWORD, {2, 0}}),
    };
    ASSERT_EQ(DWORD(ERROR_SUCCESS), Read());
    ASSERT_EQ(7u, services.size());
    EXPECT_EQ(CString("System32\\drivers\\nozero.sys"), services[0].imagePath);
    // The text ends at the first zero, even though the value goes on after it.
    EXPECT_EQ(CString("C:\\a.sys"), services[1].imagePath);
    EXPECT_EQ(CString(""), services[2].imagePath) << "a path is text";
    // A path of the wrong type counts as missing, so the default by name is used as it is for a
    // service without the value.
    EXPECT_EQ(CString("C:\\Windows\\System32\\drivers\\Binary.sys"), services[2].resolvedPath);
    EXPECT_EQ(CString("C:\\odd.sys"), services[3].imagePath) << "half a character is dropped";
    // Text is not converted to a number, even when it is a digit.
    EXPECT_EQ(CDriverService::kUnknown, services[4].startType);
    // Two bytes are too few for a DWORD; they must not be read as the 2 they seem to hold.
    EXPECT_EQ(CDriverService::kUnknown, services[6].startType);
    // 403 characters are more than MAX_PATH, 260, so a buffer of that fixed size would lose the
    // end.
    EXPECT_EQ(CString("C:\\" + std::string(400, 'x')), services[5].imagePath) << "longer than a path's usual length";
    ExpectAllClosed();
}

TEST_F(DriverServicesTest, NameOutsideTheCodePageStillFindsItsKey) {
    // The automatic start differs from the helper's default, so finding it shows that this
    // service's own data was read.
    host.services = {Service(L"Dr\u4E00ver", L"System32\\drivers\\a.sys", SERVICE_AUTO_START)};
    ASSERT_EQ(DWORD(ERROR_SUCCESS), Read());
    ASSERT_EQ(1u, services.size());
    EXPECT_EQ(CString("Dr?ver"), services[0].name) << "the code page's default character";
    EXPECT_EQ(DWORD(SERVICE_AUTO_START), services[0].startType);
    // The key has to be opened by the wide name. The converted one, Dr?ver, names no key.
    EXPECT_EQ((std::vector<std::wstring>{L"Dr\u4E00ver"}), host.keyOpens);
}

TEST_F(DriverServicesTest, ALongListComesInSeveralCallsOfAtMost256KiB) {
    // Display names of 1500 characters: 200 services take 600 KB of records and texts, or more.
    for (int i = 0; i < 200; ++i) {
        // Names carry their number so that a record lost or repeated between two calls shows up at
        // its position.
        host.services.push_back(Service((L"svc" + std::to_wstring(i)).c_str(), L"System32\\drivers\\x.sys"));
        host.services.back().displayName = std::wstring(1500, L'd');
    }
    ASSERT_EQ(DWORD(ERROR_SUCCESS), Read());
    ASSERT_EQ(200u, services.size());
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ("svc" + std::to_string(i), services[static_cast<size_t>(i)].name.str()) << "in order, each once";
    // The display names alone take 200 * 1500 * 2 = 600,000 bytes, more than two buffers of
    // 262,144 bytes can hold, so the list cannot come in one or two calls.
    EXPECT_GT(host.listBufferSizes.size(), 3u);
    EXPECT_LE(*std::max_element(host.listBufferSizes.begin(), host.listBufferSizes.end()), 256u * 1024);
    ExpectAllClosed();
}

TEST_F(DriverServicesTest, AManagerThatHandsOverFewRecordsACallIsReadToTheEnd) {
    for (const wchar_t* name : {L"a", L"b", L"c", L"d", L"e"})
        host.services.push_back(Service(name, std::nullopt));
    host.services[2].listed = false; // a key of the registry alone: the service manager does not know it
    // Four services are listed, so two calls are needed: a and b, then d and e. A reading that
    // took the first answer for the whole list would stop at b.
    host.servicesPerCall = 2;
    ASSERT_EQ(DWORD(ERROR_SUCCESS), Read());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "d", "e"}), Names());
}

TEST_F(DriverServicesTest, FailuresGiveTheirErrorAndNoServices) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the host to
        // change is passed in.
        void (*setUp)(SimHost&);
        DWORD error;
    } cases[] = {
        {"service manager refused", [](SimHost& h) { h.openManagerError = ERROR_ACCESS_DENIED; }, ERROR_ACCESS_DENIED},
        {"list never ends", [](SimHost& h) { h.listStalls = true; }, ERROR_MORE_DATA},
        {"no advapi32.dll", [](SimHost& h) { h.missing.insert("advapi32.dll"); }, ERROR_INVALID_FUNCTION},
        {"no EnumServicesStatusExW", [](SimHost& h) { h.missing.insert("advapi32.dll!EnumServicesStatusExW"); },
         ERROR_INVALID_FUNCTION},
    };
    // A list that never ends has to give ERROR_MORE_DATA instead of looping forever. A missing
    // library and a missing function give the same error.
    for (const Case& c : cases) {
        // A new host for each case, so that one failure does not carry over to the next. The
        // fixture's host is alive as well; the call has to reach this one.
        SimHost local;
        local.services = {Service(L"a", std::nullopt)};
        c.setUp(local);
        // Starts with one entry to prove that a failure clears what the caller passed in.
        std::vector<CDriverService> read = {CDriverService()};
        EXPECT_EQ(c.error, ReadDriverServices(kFolders, read)) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
        EXPECT_TRUE(local.serviceHandles.empty()) << c.what;
    }
}

TEST(DriverServiceNames, WordsForTypesStartTypesAndStates) {
    EXPECT_EQ(CString("kernel driver"), ServiceTypeName(SERVICE_KERNEL_DRIVER));
    EXPECT_EQ(CString("file system driver"), ServiceTypeName(SERVICE_FILE_SYSTEM_DRIVER));
    EXPECT_EQ(CString("recognizer driver"), ServiceTypeName(SERVICE_RECOGNIZER_DRIVER));
    // A number without a word is shown as decimal digits, so an unexpected type stays visible.
    EXPECT_EQ(CString("3"), ServiceTypeName(3));
    // The position is the value itself. The last entry lies past the known start types and checks
    // the fallback to digits; the loop's bound must grow with the table.
    const char* const starts[] = {"boot", "system", "automatic", "on demand", "disabled", "5"};
    for (DWORD i = 0; i < 6; ++i)
        EXPECT_EQ(CString(starts[i]), StartTypeName(i));
    // State 0 has no word and gives an empty text, unlike 8, which is past the known states and is
    // shown as a number.
    const char* const states[] = {
        "", "stopped", "start pending", "stop pending", "running", "continue pending", "pause pending", "paused", "8"};
    for (DWORD i = 0; i < 9; ++i)
        EXPECT_EQ(CString(states[i]), ServiceStateName(i));
    // The mark for a value that could not be read gives an empty text and not its number, which
    // would look like real data.
    EXPECT_EQ(CString(""), StartTypeName(CDriverService::kUnknown));
    EXPECT_EQ(CString(""), ServiceStateName(CDriverService::kUnknown));
}

} // namespace
