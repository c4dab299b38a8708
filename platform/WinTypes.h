#pragma once
// The Win32 types and constants that the portable code (inventory, report, the framework stand-in) uses.
// On Windows they come from the SDK headers; natively they are defined here with the same sizes, so that
// the portable code compiles against the simulated host and any call of a real API fails to build.

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <wtsapi32.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <mscat.h>
#include <bcrypt.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <setupapi.h>

#else

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCTSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef LONG_PTR LPARAM;
typedef UINT_PTR WPARAM;
typedef struct HINSTANCE__* HMODULE;
typedef struct HWND__* HWND;
typedef INT_PTR (*FARPROC)();

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define ERROR_SUCCESS 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_WRITE_PROTECT 19
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_HANDLE_DISK_FULL 39
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_ALREADY_EXISTS 183
#define ERROR_PARTIAL_COPY 299
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_MORE_DATA 234
#define ERROR_DIRECTORY 267

#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12

#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400

#define MB_OK 0x00000000
#define MB_ICONEXCLAMATION 0x00000030
#define IDOK 1
#define IDCANCEL 2

#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004

#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define HDF_SORTDOWN 0x0200
#define HDF_SORTUP 0x0400

#define REG_BINARY 3

#define WTS_CURRENT_SERVER_HANDLE ((HANDLE)NULL)

typedef struct _WTS_PROCESS_INFOA {
    DWORD SessionId;
    DWORD ProcessId;
    LPSTR pProcessName;
    void* pUserSid;
} WTS_PROCESS_INFOA, *PWTS_PROCESS_INFOA;

// The signature check (wintrust.dll, crypt32.dll): the records and codes that it uses.
typedef wchar_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef HANDLE HCATADMIN;
typedef HANDLE HCATINFO;

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;

typedef HANDLE HCERTSTORE;
typedef HANDLE HCRYPTMSG;
typedef struct _CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    void* pCertInfo;
    HCERTSTORE hCertStore;
} CERT_CONTEXT;
typedef const CERT_CONTEXT* PCCERT_CONTEXT;
typedef const struct _CERT_CHAIN_CONTEXT* PCCERT_CHAIN_CONTEXT;
typedef struct _CERT_STRONG_SIGN_PARA CERT_STRONG_SIGN_PARA;
typedef struct _CRYPT_PROVIDER_DATA CRYPT_PROVIDER_DATA;
typedef struct _CRYPT_PROVIDER_CERT {
    DWORD cbStruct;
    PCCERT_CONTEXT pCert;
} CRYPT_PROVIDER_CERT;

// The members before the chain context as the SDK declares them (the time and the message signer as opaque
// records of their sizes).
typedef struct _CRYPT_PROVIDER_SGNR {
    DWORD cbStruct;
    DWORD sftVerifyAsOf[2];
    DWORD csCertChain;
    CRYPT_PROVIDER_CERT* pasCertChain;
    DWORD dwSignerType;
    void* psSigner;
    DWORD dwError;
    DWORD csCounterSigners;
    struct _CRYPT_PROVIDER_SGNR* pasCounterSigners;
    PCCERT_CHAIN_CONTEXT pChainContext;
} CRYPT_PROVIDER_SGNR;

typedef struct _CERT_CHAIN_POLICY_PARA {
    DWORD cbSize;
    DWORD dwFlags;
    void* pvExtraPolicyPara;
} CERT_CHAIN_POLICY_PARA, *PCERT_CHAIN_POLICY_PARA;

typedef struct _CERT_CHAIN_POLICY_STATUS {
    DWORD cbSize;
    DWORD dwError;
    LONG lChainIndex;
    LONG lElementIndex;
    void* pvExtraPolicyStatus;
} CERT_CHAIN_POLICY_STATUS, *PCERT_CHAIN_POLICY_STATUS;

typedef struct _CTL_USAGE {
    DWORD cUsageIdentifier;
    LPSTR* rgpszUsageIdentifier;
} CERT_ENHKEY_USAGE, *PCERT_ENHKEY_USAGE;

typedef struct _WINTRUST_FILE_INFO {
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;
    HANDLE hFile;
    GUID* pgKnownSubject;
} WINTRUST_FILE_INFO;

typedef struct _WINTRUST_CATALOG_INFO {
    DWORD cbStruct;
    DWORD dwCatalogVersion;
    LPCWSTR pcwszCatalogFilePath;
    LPCWSTR pcwszMemberTag;
    LPCWSTR pcwszMemberFilePath;
    HANDLE hMemberFile;
    BYTE* pbCalculatedFileHash;
    DWORD cbCalculatedFileHash;
    void* pcCatalogContext;
} WINTRUST_CATALOG_INFO;

typedef struct _WINTRUST_DATA {
    DWORD cbStruct;
    LPVOID pPolicyCallbackData;
    LPVOID pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    union {
        WINTRUST_FILE_INFO* pFile;
        WINTRUST_CATALOG_INFO* pCatalog;
    };
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
} WINTRUST_DATA;

typedef struct CATALOG_INFO_ {
    DWORD cbStruct;
    WCHAR wszCatalogFile[MAX_PATH];
} CATALOG_INFO;

#define WTD_UI_NONE 2
#define WTD_REVOKE_NONE 0
#define WTD_CHOICE_FILE 1
#define WTD_CHOICE_CATALOG 2
#define WTD_STATEACTION_VERIFY 1
#define WTD_STATEACTION_CLOSE 2
#define WTD_CACHE_ONLY_URL_RETRIEVAL 0x00001000
#define WTD_REVOCATION_CHECK_NONE 0x00000010
#define CERT_NAME_ATTR_TYPE 3
#define CERT_NAME_SIMPLE_DISPLAY_TYPE 4
#define szOID_COMMON_NAME "2.5.4.3"
#define CERT_CHAIN_POLICY_MICROSOFT_ROOT ((LPCSTR)7)
#define CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG 0x2

// The signer's certificates (crypt32.dll).
#define CERT_QUERY_OBJECT_FILE 1
#define CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED 0x400
#define CERT_QUERY_FORMAT_FLAG_BINARY 2
#define CMSG_SIGNER_UNAUTH_ATTR_PARAM 10
typedef struct _CRYPTOAPI_BLOB {
    DWORD cbData;
    BYTE* pbData;
} CRYPT_ATTR_BLOB, *PCRYPT_ATTR_BLOB;
typedef struct _CRYPT_ATTRIBUTE {
    LPSTR pszObjId;
    DWORD cValue;
    PCRYPT_ATTR_BLOB rgValue;
} CRYPT_ATTRIBUTE, *PCRYPT_ATTRIBUTE;
typedef struct _CRYPT_ATTRIBUTES {
    DWORD cAttr;
    PCRYPT_ATTRIBUTE rgAttr;
} CRYPT_ATTRIBUTES, *PCRYPT_ATTRIBUTES;
#define X509_ASN_ENCODING 0x1
#define PKCS_7_ASN_ENCODING 0x10000

#define TRUST_E_PROVIDER_UNKNOWN ((LONG)0x800B0001)
#define TRUST_E_ACTION_UNKNOWN ((LONG)0x800B0002)
#define TRUST_E_SUBJECT_FORM_UNKNOWN ((LONG)0x800B0003)
#define TRUST_E_SUBJECT_NOT_TRUSTED ((LONG)0x800B0004)
#define TRUST_E_NOSIGNATURE ((LONG)0x800B0100)
#define CERT_E_EXPIRED ((LONG)0x800B0101)
#define CERT_E_VALIDITYPERIODNESTING ((LONG)0x800B0102)
#define CERT_E_ROLE ((LONG)0x800B0103)
#define CERT_E_PATHLENCONST ((LONG)0x800B0104)
#define CERT_E_CRITICAL ((LONG)0x800B0105)
#define CERT_E_PURPOSE ((LONG)0x800B0106)
#define CERT_E_ISSUERCHAINING ((LONG)0x800B0107)
#define CERT_E_MALFORMED ((LONG)0x800B0108)
#define CERT_E_UNTRUSTEDROOT ((LONG)0x800B0109)
#define CERT_E_CHAINING ((LONG)0x800B010A)
#define TRUST_E_FAIL ((LONG)0x800B010B)
#define CERT_E_REVOKED ((LONG)0x800B010C)
#define CERT_E_UNTRUSTEDTESTROOT ((LONG)0x800B010D)
#define CERT_E_REVOCATION_FAILURE ((LONG)0x800B010E)
#define CERT_E_CN_NO_MATCH ((LONG)0x800B010F)
#define CERT_E_WRONG_USAGE ((LONG)0x800B0110)
#define TRUST_E_EXPLICIT_DISTRUST ((LONG)0x800B0111)
#define CERT_E_UNTRUSTEDCA ((LONG)0x800B0112)
#define CERT_E_INVALID_POLICY ((LONG)0x800B0113)
#define CERT_E_INVALID_NAME ((LONG)0x800B0114)
#define TRUST_E_SYSTEM_ERROR ((LONG)0x80096001)
#define TRUST_E_NO_SIGNER_CERT ((LONG)0x80096002)
#define TRUST_E_COUNTER_SIGNER ((LONG)0x80096003)
#define TRUST_E_CERT_SIGNATURE ((LONG)0x80096004)
#define TRUST_E_TIME_STAMP ((LONG)0x80096005)
#define TRUST_E_BAD_DIGEST ((LONG)0x80096010)
#define TRUST_E_BASIC_CONSTRAINTS ((LONG)0x80096019)
#define TRUST_E_FINANCIAL_CRITERIA ((LONG)0x8009601E)
#define CRYPT_E_FILE_ERROR ((LONG)0x80092003)
#define CRYPT_E_BAD_MSG ((LONG)0x8009200D)
#define CRYPT_E_REVOKED ((LONG)0x80092010)
#define CRYPT_E_NO_REVOCATION_CHECK ((LONG)0x80092012)
#define CRYPT_E_REVOCATION_OFFLINE ((LONG)0x80092013)
#define CRYPT_E_SECURITY_SETTINGS ((LONG)0x80092026)
#define CRYPT_E_ATTRIBUTES_MISSING ((LONG)0x8009100F)
#define NTE_BAD_ALGID ((LONG)0x80090008)

// The hashes of CNG (bcrypt.dll): the handles and the names that the image hasher uses.
typedef LONG NTSTATUS;
typedef unsigned char UCHAR;
typedef UCHAR* PUCHAR;
typedef void* BCRYPT_HANDLE;
typedef void* BCRYPT_ALG_HANDLE;
typedef void* BCRYPT_HASH_HANDLE;

#define BCRYPT_SHA256_ALGORITHM L"SHA256"
#define BCRYPT_SHA1_ALGORITHM L"SHA1"
#define BCRYPT_MD5_ALGORITHM L"MD5"
#define BCRYPT_OBJECT_LENGTH L"ObjectLength"
#define BCRYPT_HASH_LENGTH L"HashDigestLength"

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

// The shell's views of a file (shell32.dll, ole32.dll).
typedef LONG HRESULT;
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define COINIT_APARTMENTTHREADED 0x2
#define SEE_MASK_INVOKEIDLIST 0x0000000C
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define SW_SHOWNORMAL 1
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCUITEMID_CHILD;
typedef struct _SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HMODULE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    void* hkeyClass;
    DWORD dwHotKey;
    HANDLE hIconOrMonitor;
    HANDLE hProcess;
} SHELLEXECUTEINFOW;


// The driver services (advapi32.dll): the service manager's records and the registry values of a service.
typedef WCHAR* LPWSTR;
typedef HANDLE SC_HANDLE;
typedef struct HKEY__* HKEY;
typedef DWORD REGSAM;
typedef enum _SC_ENUM_TYPE { SC_ENUM_PROCESS_INFO = 0 } SC_ENUM_TYPE;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001)
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_READ 0x20019
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_DWORD 4
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_SERVICE_DOES_NOT_EXIST 1060

#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SERVICE_QUERY_CONFIG 0x0001
#define SERVICE_KERNEL_DRIVER 0x00000001
#define SERVICE_FILE_SYSTEM_DRIVER 0x00000002
#define SERVICE_RECOGNIZER_DRIVER 0x00000008
#define SERVICE_DRIVER 0x0000000B
#define SERVICE_STATE_ALL 0x00000003
#define SERVICE_BOOT_START 0x00000000
#define SERVICE_SYSTEM_START 0x00000001
#define SERVICE_AUTO_START 0x00000002
#define SERVICE_DEMAND_START 0x00000003
#define SERVICE_DISABLED 0x00000004
#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004
#define SERVICE_CONTINUE_PENDING 0x00000005
#define SERVICE_PAUSE_PENDING 0x00000006
#define SERVICE_PAUSED 0x00000007

typedef struct _SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
} SERVICE_STATUS_PROCESS;

typedef struct _ENUM_SERVICE_STATUS_PROCESSW {
    LPWSTR lpServiceName;
    LPWSTR lpDisplayName;
    SERVICE_STATUS_PROCESS ServiceStatusProcess;
} ENUM_SERVICE_STATUS_PROCESSW;

typedef struct _QUERY_SERVICE_CONFIGW {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPWSTR lpBinaryPathName;
    LPWSTR lpLoadOrderGroup;
    DWORD dwTagId;
    LPWSTR lpDependencies;
    LPWSTR lpServiceStartName;
    LPWSTR lpDisplayName;
} QUERY_SERVICE_CONFIGW;

// The registry (advapi32.dll) and the INF files of driver packages (setupapi.dll).
typedef void* HINF;
typedef struct _INFCONTEXT INFCONTEXT;
typedef WCHAR* PWSTR;
#define KEY_WOW64_64KEY 0x0100
#define ERROR_INVALID_DATATYPE 1804
#define INF_STYLE_WIN4 2

#endif

// The catalog member record as Windows 8 extended it: the catalog admin context whose hash algorithm the
// member's verification is to use. The SDK headers declare the member only for programs that require Windows 8;
// older systems read the members they know (cbStruct tells them the size).
struct WINTRUST_CATALOG_INFO_WIN8 {
    WINTRUST_CATALOG_INFO info;
    HCATADMIN hCatAdmin;
};

// Windows 8 lets a verification say how many signatures a file nests in its first (a dual-signed file) and
// verify one of them by its index. The SDK headers of this build lack the record and the member of the request
// that points to it; systems before Windows 8 read the members they know (cbStruct tells them the size) and
// leave the record as it was.
struct WINTRUST_SIGNATURE_SETTINGS_WIN8 {
    DWORD cbStruct;
    DWORD dwIndex;            // with WSS_VERIFY_SPECIFIC: the signature to verify, 0 the first
    DWORD dwFlags;            // WSS_VERIFY_SPECIFIC, WSS_GET_SECONDARY_SIG_COUNT
    DWORD cSecondarySigs;     // with WSS_GET_SECONDARY_SIG_COUNT: the signatures nested in the first
    DWORD dwVerifiedSigIndex; // set by the verification
    void* pCryptoPolicy;
};
const DWORD WSS_VERIFY_SPECIFIC = 0x00000001;
const DWORD WSS_GET_SECONDARY_SIG_COUNT = 0x00000002;
struct WINTRUST_DATA_WIN8 {
    WINTRUST_DATA data;
    WINTRUST_SIGNATURE_SETTINGS_WIN8* pSignatureSettings;
};

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4, "Win32 scalar sizes");
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "fixed file information record");
