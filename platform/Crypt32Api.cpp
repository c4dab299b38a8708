#include "platform/Crypt32Api.h"

#include "platform/Host.h"

namespace {

template <class Function> void Bind(HMODULE module, const char* name, Function& function) {
    function = module ? ProcCast<Function>(TheHost().GetProcAddress(module, name)) : nullptr;
}

// The failure of a call whose entry point is missing.
template <class Result> Result Missing(Result result) {
    TheHost().SetLastError(ERROR_INVALID_FUNCTION);
    return result;
}

} // namespace

CCrypt32Api::CCrypt32Api() {
    m_hCrypt32 = TheHost().LoadSystemLibrary("crypt32.dll");
    Bind(m_hCrypt32, "CryptQueryObject", m_pfnCryptQueryObject);
    Bind(m_hCrypt32, "CryptMsgGetParam", m_pfnCryptMsgGetParam);
    Bind(m_hCrypt32, "CryptMsgClose", m_pfnCryptMsgClose);
    Bind(m_hCrypt32, "CertFindCertificateInStore", m_pfnCertFindCertificateInStore);
    Bind(m_hCrypt32, "CertEnumCertificatesInStore", m_pfnCertEnumCertificatesInStore);
    Bind(m_hCrypt32, "CertFreeCertificateContext", m_pfnCertFreeCertificateContext);
    Bind(m_hCrypt32, "CertCloseStore", m_pfnCertCloseStore);
}

CCrypt32Api::~CCrypt32Api() {
    if (m_hCrypt32) TheHost().FreeLibrary(m_hCrypt32);
}

BOOL CCrypt32Api::CryptQueryObject(DWORD objectType, const void* object, DWORD expectedContentTypes,
                                   DWORD expectedFormatTypes, DWORD flags, DWORD* encoding, DWORD* contentType,
                                   DWORD* formatType, HCERTSTORE* store, HCRYPTMSG* message, const void** context) {
    return m_pfnCryptQueryObject
               ? m_pfnCryptQueryObject(objectType, object, expectedContentTypes, expectedFormatTypes, flags, encoding,
                                       contentType, formatType, store, message, context)
               : Missing<BOOL>(FALSE);
}

BOOL CCrypt32Api::CryptMsgGetParam(HCRYPTMSG message, DWORD parameter, DWORD index, void* data, DWORD* size) {
    return m_pfnCryptMsgGetParam ? m_pfnCryptMsgGetParam(message, parameter, index, data, size) : Missing<BOOL>(FALSE);
}

BOOL CCrypt32Api::CryptMsgClose(HCRYPTMSG message) {
    return m_pfnCryptMsgClose ? m_pfnCryptMsgClose(message) : Missing<BOOL>(FALSE);
}

PCCERT_CONTEXT CCrypt32Api::CertFindCertificateInStore(HCERTSTORE store, DWORD encoding, DWORD findFlags,
                                                       DWORD findType, const void* findParameter,
                                                       PCCERT_CONTEXT previous) {
    return m_pfnCertFindCertificateInStore
               ? m_pfnCertFindCertificateInStore(store, encoding, findFlags, findType, findParameter, previous)
               : Missing<PCCERT_CONTEXT>(nullptr);
}

PCCERT_CONTEXT CCrypt32Api::CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
    return m_pfnCertEnumCertificatesInStore ? m_pfnCertEnumCertificatesInStore(store, previous)
                                            : Missing<PCCERT_CONTEXT>(nullptr);
}

BOOL CCrypt32Api::CertFreeCertificateContext(PCCERT_CONTEXT cert) {
    return m_pfnCertFreeCertificateContext ? m_pfnCertFreeCertificateContext(cert) : Missing<BOOL>(FALSE);
}

BOOL CCrypt32Api::CertCloseStore(HCERTSTORE store, DWORD flags) {
    return m_pfnCertCloseStore ? m_pfnCertCloseStore(store, flags) : Missing<BOOL>(FALSE);
}
