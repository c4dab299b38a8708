/*
 * Pairs each crypt32 function with a pointer type, a method of the same name and a pointer that
 * the constructor fills through m_library. CryptQueryObject yields the message and store;
 * CryptMsgGetParam reads the message, and CryptMsgClose and CertCloseStore release the two. The
 * certificate calls work on contexts that the caller supplies.
 */
#pragma once
// crypt32.dll bound at run time: the signer of a file's embedded signature (whether it nests others), and what
// the signature check reads of the signer's certificate and chain. A missing entry point makes its call fail:
// null, 0 or FALSE after SetLastError(ERROR_INVALID_FUNCTION).

#include "platform/SystemLibrary.h"
#include "platform/WinTypes.h"

// Keeps nothing from one call to the next but the bound pointers. Handles obtained through it stay
// with the caller: destroying this object closes no message or store.
class CCrypt32Api {
public:
    // Each type must match the exported function exactly, WINAPI included. The address comes from
    // a lookup by name, so the compiler cannot notice a mismatch.
    typedef BOOL(WINAPI* PFN_CryptQueryObject)(DWORD objectType, const void* object, DWORD expectedContentTypes,
                                               DWORD expectedFormatTypes, DWORD flags, DWORD* encoding,
                                               DWORD* contentType, DWORD* formatType, HCERTSTORE* store,
                                               HCRYPTMSG* message, const void** context);
    typedef BOOL(WINAPI* PFN_CryptMsgGetParam)(HCRYPTMSG message, DWORD parameter, DWORD index, void* data,
                                               DWORD* size);
    typedef BOOL(WINAPI* PFN_CryptMsgClose)(HCRYPTMSG message);
    typedef BOOL(WINAPI* PFN_CertCloseStore)(HCERTSTORE store, DWORD flags);
    typedef DWORD(WINAPI* PFN_CertGetNameStringA)(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara,
                                                  LPSTR name, DWORD size);
    typedef BOOL(WINAPI* PFN_CertVerifyCertificateChainPolicy)(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain,
                                                               PCERT_CHAIN_POLICY_PARA para,
                                                               PCERT_CHAIN_POLICY_STATUS status);
    typedef BOOL(WINAPI* PFN_CertGetEnhancedKeyUsage)(PCCERT_CONTEXT cert, DWORD flags, PCERT_ENHKEY_USAGE usage,
                                                      DWORD* size);

    CCrypt32Api();

    BOOL CryptQueryObject(DWORD objectType, const void* object, DWORD expectedContentTypes, DWORD expectedFormatTypes,
                          DWORD flags, DWORD* encoding, DWORD* contentType, DWORD* formatType, HCERTSTORE* store,
                          HCRYPTMSG* message, const void** context);
    BOOL CryptMsgGetParam(HCRYPTMSG message, DWORD parameter, DWORD index, void* data, DWORD* size);
    BOOL CryptMsgClose(HCRYPTMSG message);
    BOOL CertCloseStore(HCERTSTORE store, DWORD flags);
    DWORD CertGetNameStringA(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara, LPSTR name, DWORD size);
    BOOL CertVerifyCertificateChainPolicy(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain, PCERT_CHAIN_POLICY_PARA para,
                                          PCERT_CHAIN_POLICY_STATUS status);
    BOOL CertGetEnhancedKeyUsage(PCCERT_CONTEXT cert, DWORD flags, PCERT_ENHKEY_USAGE usage, DWORD* size);

    // The pointers below are addresses inside this module and hold good while it stays loaded.
    CSystemLibrary m_library;
    // Null stands for a missing entry point. A new function needs its type, method and pointer
    // here and a Bind line in the constructor; without that line its pointer would be
    // indeterminate and the null test meaningless.
    PFN_CryptQueryObject m_pfnCryptQueryObject;
    PFN_CryptMsgGetParam m_pfnCryptMsgGetParam;
    PFN_CryptMsgClose m_pfnCryptMsgClose;
    PFN_CertCloseStore m_pfnCertCloseStore;
    PFN_CertGetNameStringA m_pfnCertGetNameStringA;
    PFN_CertVerifyCertificateChainPolicy m_pfnCertVerifyCertificateChainPolicy;
    PFN_CertGetEnhancedKeyUsage m_pfnCertGetEnhancedKeyUsage;
};
