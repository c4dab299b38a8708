#pragma once
// A simulated Windows host for the unit tests. A test constructs one (it installs itself as the host and
// puts the previous one back when it goes), sets what the system should answer, runs the code and reads
// back what the code did: messages, rows, files, handles.
//
// Its defaults describe a plain Windows NT system: system directory C:\WINDOWS\system32, Systemroot
// C:\WINDOWS, SystemDrive C:, code page 1252, and the libraries ntdll.dll, psapi.dll, wtsapi32.dll,
// version.dll, wintrust.dll, crypt32.dll, bcrypt.dll, advapi32.dll and setupapi.dll with all the entry points
// that Kernlist binds.

#include "inventory/Row.h"
#include "platform/Host.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SimHost final : public Host {
public:
    SimHost();
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // ---- What the system answers -------------------------------------------------------------------------

    DWORD platformId = VER_PLATFORM_WIN32_NT;
    std::string systemDirectory = "C:\\WINDOWS\\system32";
    std::map<std::string, std::string> environment; // names match without regard to case
    std::string computerName = "TESTBOX";
    std::wstring dnsComputerName = L"TestBox.Corp.Example"; // the fully qualified name; empty: the call fails
    std::string moduleFileName = "C:\\Tools\\Kernlist.exe";
    unsigned pointerSize = sizeof(void*); // the layout of the NT module buffer: 4 or 8
    std::string versionText = "6.1.7601 Service Pack 1";
    WORD nativeArchitecture = PROCESSOR_ARCHITECTURE_AMD64;

    // Paths that exist (matched without regard to case, as the file system does). Directories too. They are
    // the native view of the disk: under WOW64 the host redirects a path before it looks here.
    std::set<std::string> existingPaths;
    void AddFile(const std::string& path) { existingPaths.insert(Fold(path)); }
    // A file that exists with this content (files).
    void AddFile(const std::string& path, std::string content) {
        AddFile(path);
        files[path] = std::move(content);
    }

    // WOW64: this program is a 32-bit process on 64-bit Windows. Its file accesses inside the system
    // directory go to SysWOW64 beside it (its own contents, added like any file), except in the exempt
    // folders; the Sysnative alias beside the system directory reaches the native one. EnumProcessModules
    // on a 64-bit process fails with ERROR_PARTIAL_COPY. Without it no path is redirected, and Sysnative
    // does not exist.
    bool wow64 = false;
    void RunUnderWow64() {
        wow64 = true;
        pointerSize = 4; // WOW64 hands a 32-bit caller the 32-bit records
    }
    std::string Redirect(const std::string& path) const; // folded: the native path that an access reaches
    std::string WindowsDirectory() const;                // the system directory's parent

    // Allocations of at least this many bytes fail.
    size_t failAllocFrom = SIZE_MAX;

    // Libraries and entry points: a name here is missing ("psapi.dll", "psapi.dll!EnumProcesses",
    // "kernel32.dll!QueryFullProcessImageNameA").
    std::set<std::string> missing;

    // The NT module query. By default the probe reports the size of moduleBuffer with
    // STATUS_INFO_LENGTH_MISMATCH, and the filling call copies it and returns fillStatus.
    std::vector<uint8_t> moduleBuffer;
    std::optional<ULONG> probeLength; // reported by the probe in place of the buffer's size
    LONG fillStatus = 0;
    std::vector<ULONG> ntQueryLengths;  // the length passed to every call
    // A buffer in the layout of the given pointer size, with the names in this order. A name of 256 bytes
    // or more fills the whole field, with no terminating zero.
    static std::vector<uint8_t> ModuleBuffer(const std::vector<std::string>& names, unsigned pointerSize);
    void SetModules(const std::vector<std::string>& names) { moduleBuffer = ModuleBuffer(names, pointerSize); }
    // What ModuleBuffer writes for entry index beside its name.
    static CImageFacts ModuleFacts(size_t index, unsigned pointerSize);
    // The code integrity options (SystemCodeIntegrityInformation, 103); none: the class is unknown, as before
    // Windows Vista.
    std::optional<ULONG> codeIntegrityOptions;

    // The registry beside the services' keys (HKEY_LOCAL_MACHINE only): values by key ("HKLM\\SYSTEM\\...") and
    // name, both matched without regard to case. A key in registryErrors fails to open with its error.
    struct RegistryValue {
        DWORD type;
        std::string data;
    };
    std::map<std::string, std::map<std::string, RegistryValue>> registry;
    std::map<std::string, LONG> registryErrors;
    void SetRegistryValue(const std::string& key, const std::string& name, DWORD type, std::string data) {
        registry[Fold(key)][Fold(name)] = {type, std::move(data)};
    }
    void SetRegistryDword(const std::string& key, const std::string& name, DWORD value) {
        SetRegistryValue(key, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), sizeof value));
    }
    int registryKeysOpen = 0;
    std::vector<REGSAM> registryAccess; // of every key opened
    std::map<uintptr_t, std::string> valuesKeys; // the open keys of registry, by handle

    // INF files of the driver store as setupapi.dll reads them, by full path (matched without regard to case):
    // the path of the copy that SetupGetInfPublishedNameW names (empty: none), the [Version] Provider (empty:
    // no such line), and whether SetupOpenInfFileW opens the file.
    struct Inf {
        std::string publishedPath;
        std::string provider;
        bool opens = true;
    };
    std::map<std::string, Inf> infs;
    void SetInf(const std::string& path, Inf inf) { infs[Fold(path)] = std::move(inf); }
    int infsOpen = 0;

    // Processes. EnumProcesses lists their identifiers in this order.
    struct Process {
        DWORD pid;
        std::string path;            // the main module's file, as GetModuleFileNameExA gives it
        bool canOpen = true;
        bool modulesReadable = true;
        bool is64Bit = false; // under WOW64: its modules cannot be listed; its image name can be had
        bool terminatesWhenCut = true; // false: a path cut to the buffer fills it without a zero byte
    };
    std::vector<Process> processes;
    bool enumProcessesFails = false;
    std::optional<DWORD> enumProcessesBytes; // reported in place of 4 x the identifiers written
    int openProcessCalls = 0;
    std::set<HANDLE> openProcessHandles; // opened and not yet closed
    std::vector<DWORD> enumProcessModulesSizes; // the buffer size of every EnumProcessModules call
    std::vector<DWORD> imageNameQueries;        // the process of every QueryFullProcessImageNameA call

    // The Terminal Services process list.
    struct WtsRecord {
        DWORD pid;
        std::optional<std::string> name; // none: a null pProcessName
    };
    std::vector<WtsRecord> wtsRecords;
    bool wtsFails = false;
    bool wtsNullList = false;
    int wtsFreeCalls = 0;
    int wtsOutstandingLists = 0;

    // Version resources by file path (matched without regard to case).
    struct Version {
        std::optional<VS_FIXEDFILEINFO> fixed; // none: no "\" block
        std::optional<std::vector<uint32_t>> translations; // none: no translation table; each language | cp << 16
        std::map<std::string, std::string> strings; // "040904b0\\CompanyName" -> "Contoso"
        bool getInfoFails = false;
        size_t fixedLength = sizeof(VS_FIXEDFILEINFO); // bytes of the record that the "\" block holds
        // The resource byte for byte, in place of one made from the fields above.
        std::optional<std::string> blob = std::nullopt;
    };
    std::map<std::string, Version> versions;
    void SetVersion(const std::string& path, Version version) { versions[Fold(path)] = std::move(version); }
    // A resource as the simulated version.dll keeps it: a 32-bit count, then per entry a 32-bit key length,
    // the key (a sub-block name), a 32-bit value length and the value, key and value each padded to 4 bytes.
    static std::string VersionBlob(const std::vector<std::pair<std::string, std::string>>& entries);
    static VS_FIXEDFILEINFO Fixed(uint16_t a, uint16_t b, uint16_t c, uint16_t d, DWORD signature = 0xFEEF04BD);
    std::vector<std::string> versionSizeQueries; // every path given to GetFileVersionInfoSizeA
    std::vector<std::string> versionValueQueries; // every sub-block given to VerQueryValueA
    std::vector<std::string> versionWideQueries;  // and to VerQueryValueW (its ASCII)

    // Signatures (wintrust.dll, crypt32.dll) by native file path (matched without regard to case). A file not
    // listed has no signature of its own and is in no catalog. A catalog lookup hashes the file's content
    // in files (CatalogHash for SHA-1, CatalogHash256 for SHA-256): a file checked through a catalog must be
    // there, and the catalog finds it while its content is what was catalogued, in the catalog admin context of
    // the member's algorithm. The member's verification must name it by its hash in upper-case hexadecimal and
    // pass that context.
    struct Signature {
        LONG embedded = TRUST_E_NOSIGNATURE; // WinVerifyTrust on the file itself
        std::string signer;                  // the leaf's common name, given when a verification succeeds
        std::string catalog;                 // the catalog holding the file's hash ("oem1.cat"); empty: none
        std::vector<BYTE> catalogHash;       // its SHA-1 member: CatalogHash of the catalogued content; empty: none
        std::vector<BYTE> catalogHash256;    // its SHA-256 member: CatalogHash256 of it; empty: none
        LONG catalogStatus = 0;              // WinVerifyTrust on the member of that catalog
        bool microsoftRoot = false;          // the chain ends in a Microsoft root (CERT_CHAIN_POLICY_MICROSOFT_ROOT)
        std::vector<std::string> usages;     // the leaf's extended key usages
        // The chain that a verification of the file (or of its catalog member: the catalog's signer's) builds,
        // leaf first, as DER certificates, whatever its verdict; empty: it builds none, and its one certificate
        // is a name (signer) without an encoding.
        std::vector<std::string> chain;
        // The signatures nested in the file's own (a dual-signed file): the chain that verifying each by its
        // index builds (empty: none), as for chain. Only a system with signatureSettings verifies them.
        std::vector<std::vector<std::string>> nested;
    };
    std::map<std::string, Signature> signatures;
    void SetSignature(const std::string& path, Signature signature) { signatures[Fold(path)] = std::move(signature); }
    static std::vector<BYTE> CatalogHash(const std::string& content);
    static std::vector<BYTE> CatalogHash256(const std::string& content);
    static std::string CatalogPath(const std::string& catalog); // where the catalog lies, as the system names it
    int trustStatesOpen = 0;     // verifications whose state was not closed
    int catalogContextsOpen = 0; // catalog admin and catalog contexts not released
    std::vector<std::string> catalogAdmins; // the algorithm of every catalog admin context acquired: SHA1, SHA256
    struct CatalogRequest {
        std::string catalogPath, memberTag, memberPath;
        std::string algorithm; // of the catalog admin context passed with the member; empty: none
    };
    std::vector<CatalogRequest> catalogRequests; // every verification of a catalog member
    struct TrustRequest {
        std::string path; // the file, or the catalog member's file
        DWORD choice, revocationChecks, provFlags;
        DWORD settingsFlags, settingsIndex; // of the signature settings passed (Windows 8); 0 without
    };
    // WinVerifyTrust reads WINTRUST_SIGNATURE_SETTINGS (Windows 8 and later): it counts the signatures nested in
    // a file's first and verifies one by its index. Without, it leaves the record as it was.
    bool signatureSettings = true;
    std::vector<TrustRequest> trustRequests; // every verification (not the calls that close one)
    // Called with the file of every verification before it runs; what it throws leaves WinVerifyTrust, as a
    // failed allocation of the code around the call would.
    std::function<void(const std::string& path)> onVerify;
    int TrustRequestsFor(const std::string& path) const;

    // The simulated libraries may be called from several threads at once (the signature check runs on a pool of
    // them): the wintrust and crypt32 entry points and the file, text and last-error operations that a check
    // uses hold this lock, so that a test can run the pool against the host.
    std::recursive_mutex mutex;

    // Embedded signatures as crypt32.dll reads them (CryptQueryObject on a file), by native file path (matched
    // without regard to case): whether its signer has unauthenticated attributes, and whether one of them nests a
    // further signature (a dual-signed file). A file not listed has no embedded signature that crypt32 reads.
    struct SignedData {
        bool unauthenticatedAttributes = false;
        bool nested = false; // with unauthenticatedAttributes
    };
    std::map<std::string, SignedData> signedData;
    void SetSignedData(const std::string& path, SignedData data) { signedData[Fold(path)] = std::move(data); }
    int cryptObjectsOpen = 0; // stores, messages and certificate contexts not yet closed or freed
    // CNG (bcrypt.dll): SHA-256, SHA-1 and MD5 for real (SimHashes.h). Its entry points touch nothing of the
    // host but these counters, so several threads may hash at once. A non-zero cngHashDataStatus makes
    // BCryptHashData fail with it.
    std::atomic<int> cngProvidersOpen{0}; // algorithm providers not yet closed
    std::atomic<int> cngHashesOpen{0};    // hashes not yet destroyed
    std::atomic<LONG> cngHashDataStatus{0};

    // Driver services (advapi32.dll): the service manager's list, in this order, and the keys beneath
    // HKLM\SYSTEM\CurrentControlSet\Services that hold their settings (values Type, Start, DisplayName and,
    // when there is one, ImagePath). Service and key names match without regard to ASCII case.
    struct RegValue {
        DWORD type;
        std::vector<BYTE> data;
    };
    struct Service {
        std::wstring name, displayName;
        DWORD type = SERVICE_KERNEL_DRIVER;
        DWORD startType = SERVICE_DEMAND_START;
        DWORD state = SERVICE_STOPPED;
        std::optional<std::wstring> imagePath; // none: the key has no ImagePath value
        std::map<std::wstring, RegValue> values; // values of the key in place of those made from the fields
        bool listed = true;         // false: in the registry only, unknown to the service manager
        bool keyReadable = true;    // false: opening its key fails with ERROR_ACCESS_DENIED
        bool configReadable = true; // false: OpenServiceW on it fails with ERROR_ACCESS_DENIED
    };
    std::vector<Service> services;
    DWORD openManagerError = 0; // OpenSCManagerW fails with it
    DWORD servicesKeyError = 0; // opening the Services key fails with it
    size_t servicesPerCall = SIZE_MAX; // EnumServicesStatusExW hands over at most this many records a call
    bool listStalls = false;    // EnumServicesStatusExW answers ERROR_MORE_DATA without records or a larger need
    std::vector<DWORD> listBufferSizes;     // the buffer size of every EnumServicesStatusExW call
    std::vector<std::wstring> configQueries; // every service whose configuration was asked of the manager
    std::vector<std::wstring> keyOpens;      // every key opened beneath Services
    std::vector<std::wstring> valueQueries;  // the value of every RegQueryValueExW call on a service's key
    std::map<uintptr_t, size_t> serviceHandles; // open: the manager's (SIZE_MAX) and services' (their index)
    std::map<uintptr_t, size_t> registryKeys;   // open: the Services key's (SIZE_MAX) and services' keys
    // A value of a service's key as the simulated registry holds it, made from the fields unless values has it.
    std::optional<RegValue> ValueOf(const Service& service, const std::wstring& name) const;
    // Registry string data: the text in WCHAR units with a terminating zero, as RegSetValueExW stores it.
    static std::vector<BYTE> StringData(const std::wstring& text, bool terminated = true);
    uintptr_t NewHandle() { return m_nextHandle += 4; }

    // Files. createError != 0 makes the next CreateFileA fail with it; writes fail (ERROR_DISK_FULL) once
    // a file would hold more than writeLimit bytes; closing fails when closeFails is set. writeThrows makes
    // the next write throw something that is no file error, once.
    std::map<std::string, std::string> files; // path as given -> content
    DWORD createError = 0;
    size_t writeLimit = SIZE_MAX;
    bool closeFails = false;
    bool writeThrows = false;
    int openFiles = 0;
    // Files that cannot be opened for reading (matched as given), with the error they give.
    std::map<std::string, DWORD> unreadable;
    // Files that another program holds open, sharing with nobody (matched as given): opening one fails with
    // ERROR_SHARING_VIOLATION, and moving another file over it with ERROR_ACCESS_DENIED, as the system does.
    std::set<std::string> heldOpen;
    // ReadFile hands over at most this many bytes a call, as a pipe or a network file may; readFailsAt makes
    // the read that would reach past that offset fail with readError.
    size_t readChunkLimit = SIZE_MAX;
    size_t readFailsAt = SIZE_MAX;
    DWORD readError = 23; // ERROR_CRC
    std::vector<DWORD> readSizes; // the size asked for by every ReadFile
    // Called before every ReadFile with the file (as opened) and the offset that the read starts at.
    std::function<void(const std::string& path, size_t offset)> onRead;
    int readOpens = 0;            // files opened for reading
    // Standard output and standard error collect in files["<stdout>"] and files["<stderr>"].
    int tempFilesMade = 0;

    // Time and locale.
    int64_t now = 1765800000;
    std::string timeText = "12/15/25 12:00:00";
    std::vector<std::string> timeFormats;
    int utcOffsetMinutes = 60;
    // 1252 (Latin-1 letters fold), 932 (double-byte, lead bytes 0x81-0x9F and 0xE0-0xFC) or 936 (double-byte,
    // lead bytes 0x81-0xFE). In the double-byte ones the full-width Latin letters have a case, as the
    // platform's LCMapStringA maps them: 82 60..82 79 / 82 81..82 9A in 932, A3 C1..A3 DA / A3 E1..A3 FA in 936.
    unsigned codePage = 1252;
    // The run-time locale. A program starts in the "C" locale, where only ASCII letters have a case and the
    // time text is cLocaleTimeText; UseUserLocale switches to the user's default (the code page's letters,
    // timeText). Tests that are not about start-up set nothing and run in the user's locale throughout.
    bool userLocale = true;
    std::string cLocaleTimeText = "time text of the C locale";

    // The save dialog: its answer, the path and the filter entry (from 1) that the user leaves chosen.
    int saveDialogResult = IDOK;
    std::string savePath = "C:\\Reports\\Kernlist.txt";
    int saveFilterIndex = 1;
    struct SaveRequest {
        std::string defaultExt, fileName, filter;
        DWORD flags;
        HWND owner;
        int filterIndex; // chosen when the dialog opened
    };
    std::vector<SaveRequest> saveRequests;

    // ---- What the code did -------------------------------------------------------------------------------

    struct Message {
        std::string text, caption;
        UINT type;
        HWND owner;
        bool listsDrawing; // every list had redraw on while the box was up
    };
    std::vector<Message> messages;
    int waitDepth = 0;         // 0 again after every balanced pass
    int waitCursorShown = 0;   // how many times BeginWaitCursor ran
    std::vector<std::string> libraryLoads; // every LoadSystemLibrary name, in order
    int loadedLibraries = 0;   // loaded and not yet freed
    DWORD lastError = 0;

    // List-view controls. CreateList gives the handle of a new one with the given columns.
    struct List {
        bool hasHeader = true;
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows; // one cell per column
        std::vector<int> images;
        bool failInsert = false;
        bool gone = false; // as a destroyed window: every message answered with 0
        bool redraw = true;            // WM_SETREDRAW
        int repaints = 0;              // redraw turned on again
        int rowsInsertedDrawing = 0;   // rows inserted while redraw was on
        int emptiedDrawing = 0;        // rows deleted while redraw was on
        std::vector<bool> selected;    // one per row
        int focused = -1;              // the row with the focus
        int visible = -1;              // the row last scrolled into view
        std::vector<int> sortArrows;   // one per column: HDF_SORTUP, HDF_SORTDOWN or 0
        std::vector<int> widths;       // one per column
        std::vector<int> order;        // the columns from left to right; empty: in their own order
    };
    HWND CreateList(std::vector<std::string> columns = {"Driver", "Version", "Description", "Company", "Path"},
                    bool hasHeader = true);
    List& ListOf(HWND list);

    static std::string Fold(const std::string& path); // lower-case ASCII, for path matching

    // ---- Host ---------------------------------------------------------------------------------------------

    DWORD GetPlatformId() override { return platformId; }
    CString GetSystemDirectoryA() override { return systemDirectory.substr(0, MAX_PATH - 1); }
    CString GetEnvironmentVariableA(LPCSTR name) override;
    DWORD GetFileAttributesA(LPCSTR path) override;
    CString GetComputerNameA() override { return computerName; }
    std::wstring GetComputerNameDnsFullyQualified() override { return dnsComputerName; }
    CString GetModuleFileNameA() override { return moduleFileName; }
    CString GetFullPathNameA(LPCSTR path) override { return path; }
    unsigned PointerSize() override { return pointerSize; }
    CString GetVersionText() override { return versionText; }
    WORD GetNativeArchitecture() override { return nativeArchitecture; }
    void* Alloc(size_t size) override;
    void Free(void* p) override;
    HMODULE LoadSystemLibrary(LPCSTR name) override;
    FARPROC GetProcAddress(HMODULE module, LPCSTR name) override;
    BOOL FreeLibrary(HMODULE module) override;
    void SetLastError(DWORD error) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        lastError = error;
    }
    DWORD GetLastError() override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return lastError;
    }
    HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid) override;
    BOOL CloseHandle(HANDLE handle) override;
    BOOL IsWow64Process() override { return wow64; }
    CString QueryFullProcessImageNameA(HANDLE process) override;
    HANDLE CreateFileA(LPCSTR path) override;
    BOOL WriteFile(HANDLE file, const void* data, DWORD size) override;
    HANDLE OpenFileForReadA(LPCSTR path) override;
    BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read) override;
    BOOL GetFileSizeEx(HANDLE file,
                       uint64_t& size) override; // the content's size; fails for a handle not open for reading
    BOOL GetTempFileNameA(LPCSTR folder, LPCSTR prefix, CString& path) override;
    BOOL MoveFileExA(LPCSTR from, LPCSTR to) override;
    BOOL DeleteFileA(LPCSTR path) override;
    HANDLE GetStdHandle(DWORD which) override;
    // The entries of files and existingPaths directly inside folder, in name order (the simulated disk has no
    // folders of its own to leave out).
    CStringArray ListFolderA(LPCSTR folder) override;
    int64_t GetCurrentTime() override { return now; }
    CString FormatTime(int64_t time, LPCSTR format) override;
    int GetUtcOffsetMinutes(int64_t) override { return utcOffsetMinutes; }
    void UseUserLocale() override { userLocale = true; }
    BOOL IsLeadByte(BYTE c) override;
    int ToLower(int c) override;
    int ToUpper(int c) override;
    unsigned DoubleByteToLower(unsigned c) override;
    unsigned DoubleByteToUpper(unsigned c) override;
    std::string AnsiToUtf8(LPCSTR text) override; // from codePage: iconv natively, the platform's tables on Windows
    std::wstring AnsiToWide(LPCSTR text) override;
    CString WideToAnsi(const std::wstring& text) override;
    std::wstring UpperCaseInvariant(const std::wstring& text) override;
    int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override;
    void BeginWaitCursor() override { ++waitDepth, ++waitCursorShown; }
    void EndWaitCursor() override { --waitDepth; }
    int GetSaveFileNameA(HWND owner, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter, CString& path,
                         int& filterIndex) override;
    BOOL ListDeleteAllItems(HWND list) override;
    void ListSetRedraw(HWND list, BOOL redraw) override;
    HWND ListGetHeader(HWND list) override;
    BOOL HeaderSetItemText(HWND header, int item, LPCSTR text) override;
    int ListInsertColumn(HWND list, int column, LPCSTR title, int width) override;
    int ListInsertItem(HWND list, int item, LPCSTR text, int image) override;
    BOOL ListSetItemText(HWND list, int item, int subItem, LPCSTR text) override;
    int ListGetNextItem(HWND list, int start, UINT flags) override;
    void ListGetItemText(HWND list, int item, int subItem, CString& text) override;
    BOOL ListSetItemState(HWND list, int item, UINT state, UINT mask) override;
    BOOL ListSetItemImage(HWND list, int item, int image) override;
    BOOL HeaderSetSortArrow(HWND header, int item, int arrow) override;
    BOOL ListDeleteItem(HWND list, int item) override;
    BOOL ListEnsureVisible(HWND list, int item) override;
    BOOL ListDeleteColumn(HWND list, int column) override;
    int ListGetColumnWidth(HWND list, int column) override;
    BOOL ListSetColumnWidth(HWND list, int column, int width) override;
    std::vector<int> ListGetColumnOrder(HWND list) override;
    BOOL ListSetColumnOrder(HWND list, const std::vector<int>& order) override;

    // The current user's registry: values by key and name (matched without regard to case), each with its type
    // and bytes as the registry keeps them (a string's terminating zero among them).
    std::map<std::string, RegistryValue> userRegistry; // "software\\kernlist\\columns" -> value
    static std::string RegistryName(const std::string& key, const std::string& name) { return Fold(key + "\\" + name); }
    void SetUserString(const std::string& key, const std::string& name, const std::string& text) {
        userRegistry[RegistryName(key, name)] = {REG_SZ, text + '\0'};
    }
    const RegistryValue* UserValue(const std::string& key, const std::string& name) const;
    bool registryFails = false; // every read and write fails, as with a key the user may not open
    BOOL ReadUserString(LPCSTR key, LPCSTR name, CString& value) override;
    BOOL WriteUserString(LPCSTR key, LPCSTR name, LPCSTR value) override;
    BOOL ReadUserDword(LPCSTR key, LPCSTR name, DWORD& value) override;
    BOOL WriteUserDword(LPCSTR key, LPCSTR name, DWORD value) override;

    // The clipboard as the last SetClipboardText left it: the text as given and as converted to UTF-16, and
    // its owner. clipboardFails makes it refuse.
    BOOL SetClipboardText(HWND owner, LPCSTR text) override;
    std::string clipboardText;
    std::wstring clipboardWide;
    HWND clipboardOwner = nullptr;
    bool clipboardFails = false;

    // The shell (shell32.dll, ole32.dll): every call of the file manager or of the properties sheet with its
    // arguments, COM set up and ended, item lists made and freed, and the answers to give.
    struct ShellCall {
        std::string what; // "open folder" or "properties"
        std::wstring path;
        HWND owner = nullptr;
        std::wstring verb;
        ULONG mask = 0;
        int show = 0;
    };
    std::vector<ShellCall> shellCalls;
    int comStarts = 0, comEnds = 0;
    int itemListsOutstanding = 0;
    HRESULT openFolderResult = S_OK;
    BOOL shellExecuteResult = TRUE;

    // The simulated library entry points reach the host through these.
    static SimHost& Current();
    const std::string* PathOfHandle(HANDLE file) const; // null for a handle that is not an open file
    BOOL EnumerateWts(WTS_PROCESS_INFOA** list, DWORD* count);
    void FreeWts(void* memory);

private:
    List& ListOfHeader(HWND header); // the list whose header it is

    Host* m_previous;
    std::vector<List> m_lists;
    std::map<HANDLE, std::string> m_openFiles; // handle -> path
    std::map<HANDLE, size_t> m_readPositions;  // handles open for reading -> next byte
    struct WtsList {
        std::vector<std::string> names;
        std::vector<WTS_PROCESS_INFOA> records;
    };
    std::list<WtsList> m_wtsLists; // a list keeps the records where the code was told they are
    uintptr_t m_nextHandle = 0x1000;
};
