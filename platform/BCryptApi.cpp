#include "platform/BCryptApi.h"

#include "platform/Host.h"

namespace {

template <class Function> void Bind(HMODULE module, const char* name, Function& function) {
    function = module ? ProcCast<Function>(TheHost().GetProcAddress(module, name)) : nullptr;
}

} // namespace

CBCryptApi::CBCryptApi() {
    m_hModule = TheHost().LoadSystemLibrary("bcrypt.dll");
    Bind(m_hModule, "BCryptOpenAlgorithmProvider", m_pfnBCryptOpenAlgorithmProvider);
    Bind(m_hModule, "BCryptCloseAlgorithmProvider", m_pfnBCryptCloseAlgorithmProvider);
    Bind(m_hModule, "BCryptGetProperty", m_pfnBCryptGetProperty);
    Bind(m_hModule, "BCryptCreateHash", m_pfnBCryptCreateHash);
    Bind(m_hModule, "BCryptHashData", m_pfnBCryptHashData);
    Bind(m_hModule, "BCryptFinishHash", m_pfnBCryptFinishHash);
    Bind(m_hModule, "BCryptDestroyHash", m_pfnBCryptDestroyHash);
}

CBCryptApi::~CBCryptApi() {
    if (m_hModule) TheHost().FreeLibrary(m_hModule);
}

NTSTATUS CBCryptApi::BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id, LPCWSTR implementation,
                                                 ULONG flags) {
    return m_pfnBCryptOpenAlgorithmProvider ? m_pfnBCryptOpenAlgorithmProvider(algorithm, id, implementation, flags)
                                            : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags) {
    return m_pfnBCryptCloseAlgorithmProvider ? m_pfnBCryptCloseAlgorithmProvider(algorithm, flags)
                                             : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG size, ULONG* result,
                                       ULONG flags) {
    return m_pfnBCryptGetProperty ? m_pfnBCryptGetProperty(object, property, output, size, result, flags)
                                  : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                                      ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags) {
    return m_pfnBCryptCreateHash
               ? m_pfnBCryptCreateHash(algorithm, hash, hashObject, hashObjectSize, secret, secretSize, flags)
               : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG size, ULONG flags) {
    return m_pfnBCryptHashData ? m_pfnBCryptHashData(hash, input, size, flags) : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG size, ULONG flags) {
    return m_pfnBCryptFinishHash ? m_pfnBCryptFinishHash(hash, output, size, flags) : kStatusProcedureNotFound;
}

NTSTATUS CBCryptApi::BCryptDestroyHash(BCRYPT_HASH_HANDLE hash) {
    return m_pfnBCryptDestroyHash ? m_pfnBCryptDestroyHash(hash) : kStatusProcedureNotFound;
}
