// crypt32.dll bound at run time: each call passes on to the entry point, or fails as a missing one does.

#include "platform/Crypt32Api.h"

// A name that cannot be bound is not reported here; it shows when its method is called and takes
// the fallback branch.
CCrypt32Api::CCrypt32Api() : m_library("crypt32.dll") {
    m_library.Bind("CryptQueryObject", m_pfnCryptQueryObject);
    m_library.Bind("CryptMsgGetParam", m_pfnCryptMsgGetParam);
    m_library.Bind("CryptMsgClose", m_pfnCryptMsgClose);
    m_library.Bind("CertCloseStore", m_pfnCertCloseStore);
    m_library.Bind("CertGetNameStringA", m_pfnCertGetNameStringA);
    m_library.Bind("CertVerifyCertificateChainPolicy", m_pfnCertVerifyCertificateChainPolicy);
    m_library.Bind("CertGetEnhancedKeyUsage", m_pfnCertGetEnhancedKeyUsage);
}

// On success the caller owns the store and message it asked for and releases them with
// CertCloseStore and CryptMsgClose. The fallback writes none of the outputs, so test the result
// before reading them.
BOOL CCrypt32Api::CryptQueryObject(DWORD objectType, const void* object, DWORD expectedContentTypes,
                                   DWORD expectedFormatTypes, DWORD flags, DWORD* encoding, DWORD* contentType,
                                   DWORD* formatType, HCERTSTORE* store, HCRYPTMSG* message, const void** context) {
    return m_pfnCryptQueryObject
               ? m_pfnCryptQueryObject(objectType, object, expectedContentTypes, expectedFormatTypes, flags, encoding,
                                       contentType, formatType, store, message, context)
               : MissingEntryPoint<BOOL>(FALSE);
}

// With null data, crypt32 just reports the needed bytes in size, so a caller can size its buffer
// first; the fallback leaves size as it was.
BOOL CCrypt32Api::CryptMsgGetParam(HCRYPTMSG message, DWORD parameter, DWORD index, void* data, DWORD* size) {
    return m_pfnCryptMsgGetParam ? m_pfnCryptMsgGetParam(message, parameter, index, data, size)
                                 : MissingEntryPoint<BOOL>(FALSE);
}

BOOL CCrypt32Api::CryptMsgClose(HCRYPTMSG message) {
    return m_pfnCryptMsgClose ? m_pfnCryptMsgClose(message) : MissingEntryPoint<BOOL>(FALSE);
}

BOOL CCrypt32Api::CertCloseStore(HCERTSTORE store, DWORD flags) {
    return m_pfnCertCloseStore ? m_pfnCertCloseStore(store, flags) : MissingEntryPoint<BOOL>(FALSE);
}

// crypt32 counts the terminating zero and returns 1 for a name it does not find, so 0 tells the
// missing entry point from an empty name.
DWORD CCrypt32Api::CertGetNameStringA(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara, LPSTR name,
                                      DWORD size) {
    return m_pfnCertGetNameStringA ? m_pfnCertGetNameStringA(cert, type, flags, typePara, name, size)
                                   : MissingEntryPoint<DWORD>(0);
}

// TRUE means that the policy could be checked, not that the chain passed: the verdict is in
// status->dwError. The fallback leaves status unwritten, so a zeroed one must not be taken for a
// pass.
BOOL CCrypt32Api::CertVerifyCertificateChainPolicy(LPCSTR policy, PCCERT_CHAIN_CONTEXT chain,
                                                   PCERT_CHAIN_POLICY_PARA para, PCERT_CHAIN_POLICY_STATUS status) {
    return m_pfnCertVerifyCertificateChainPolicy ? m_pfnCertVerifyCertificateChainPolicy(policy, chain, para, status)
                                                 : MissingEntryPoint<BOOL>(FALSE);
}

// After TRUE with an empty usage list, the last error tells a certificate good for every use
// (CRYPT_E_NOT_FOUND) from one good for none.
BOOL CCrypt32Api::CertGetEnhancedKeyUsage(PCCERT_CONTEXT cert, DWORD flags, PCERT_ENHKEY_USAGE usage, DWORD* size) {
    return m_pfnCertGetEnhancedKeyUsage ? m_pfnCertGetEnhancedKeyUsage(cert, flags, usage, size)
                                        : MissingEntryPoint<BOOL>(FALSE);
}
