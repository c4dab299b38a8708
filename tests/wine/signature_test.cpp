// What the signature check finds in Wine's wintrust and crypt32: which catalog lookups there are, what the
// chain policy for Microsoft's roots answers for a root made here, and the usages of a certificate, through
// the project's bindings.

#include "platform/Crypt32Api.h"
#include "platform/WinTrustApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kWindowsComponent[] = "1.3.6.1.4.1.311.10.3.6";
const char kHardwareDriver[] = "1.3.6.1.4.1.311.10.3.5";

// A self-signed certificate with the usages of Microsoft's Windows components and hardware drivers, made in
// a key container of its own that goes with it.
class SelfMadeCertificate {
public:
    SelfMadeCertificate() {
        LPSTR usages[] = {const_cast<LPSTR>(kWindowsComponent), const_cast<LPSTR>(kHardwareDriver)};
        CERT_ENHKEY_USAGE usage = {2, usages};
        BYTE encoded[256];
        DWORD size = sizeof encoded;
        if (!::CryptEncodeObject(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usage, encoded, &size)) return;
        CERT_EXTENSION extension = {const_cast<LPSTR>(szOID_ENHANCED_KEY_USAGE), FALSE, {size, encoded}};
        CERT_EXTENSIONS extensions = {1, &extension};
        BYTE name[128];
        CERT_NAME_BLOB subject = {sizeof name, name};
        if (!::CertStrToNameA(X509_ASN_ENCODING, "CN=Kernlist Wine Root", CERT_X500_NAME_STR, nullptr, name,
                              &subject.cbData, nullptr))
            return;
        m_cert = ::CertCreateSelfSignCertificate(0, &subject, 0, nullptr, nullptr, nullptr, nullptr, &extensions);
    }
    ~SelfMadeCertificate() {
        if (m_chain) ::CertFreeCertificateChain(m_chain);
        if (m_cert) ::CertFreeCertificateContext(m_cert);
    }
    PCCERT_CHAIN_CONTEXT Chain() {
        CERT_CHAIN_PARA para = {};
        para.cbSize = sizeof para;
        if (!m_chain && m_cert)
            ::CertGetCertificateChain(nullptr, m_cert, nullptr, nullptr, &para, 0, nullptr, &m_chain);
        return m_chain;
    }
    PCCERT_CONTEXT m_cert = nullptr;
    PCCERT_CHAIN_CONTEXT m_chain = nullptr;
};

} // namespace

// Wine 8 exports CryptCATAdminAcquireContext2 as a stub and lacks CryptCATAdminCalcHashFromFileHandle2: the
// check searches its catalogs by SHA-1 only. The SHA-256 lookups are tested against the simulated host.
TEST(WineSignature, WintrustHasNoSha256CatalogLookups) {
    CWinTrustApi api;
    EXPECT_EQ(api.m_pfnCryptCATAdminCalcHashFromFileHandle2, nullptr)
        << "Wine's wintrust has CryptCATAdminCalcHashFromFileHandle2 now: SHA-256 catalogs can be tested here";
    ASSERT_NE(api.m_pfnCryptCATAdminAcquireContext2, nullptr);
    HCATADMIN admin = nullptr;
    const WCHAR sha256[] = L"SHA256";
    EXPECT_FALSE(api.CryptCATAdminAcquireContext2(&admin, nullptr, sha256, nullptr, 0))
        << "Wine's CryptCATAdminAcquireContext2 works now: SHA-256 catalogs can be tested here";
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    if (admin) api.CryptCATAdminReleaseContext(admin, 0);
    ASSERT_TRUE(api.CryptCATAdminAcquireContext(&admin, nullptr, 0)) << ::GetLastError();
    EXPECT_TRUE(api.CryptCATAdminReleaseContext(admin, 0));
}

TEST(WineSignature, TheMicrosoftRootPolicyRefusesARootMadeHere) {
    SelfMadeCertificate certificate;
    ASSERT_NE(certificate.m_cert, nullptr) << ::GetLastError();
    ASSERT_NE(certificate.Chain(), nullptr) << ::GetLastError();
    CCrypt32Api api;
    CERT_CHAIN_POLICY_PARA para = {sizeof para, 0, nullptr};
    CERT_CHAIN_POLICY_STATUS status = {sizeof status, 0, -1, -1, nullptr};
    ASSERT_TRUE(
        api.CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_MICROSOFT_ROOT, certificate.Chain(), &para, &status))
        << "the policy could not be checked at all";
    EXPECT_EQ(status.dwError, static_cast<DWORD>(CERT_E_UNTRUSTEDROOT));
}

TEST(WineSignature, TheUsagesOfTheCertificateAreRead) {
    SelfMadeCertificate certificate;
    ASSERT_NE(certificate.m_cert, nullptr) << ::GetLastError();
    CCrypt32Api api;
    DWORD size = 0;
    ASSERT_TRUE(api.CertGetEnhancedKeyUsage(certificate.m_cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size));
    std::vector<uint64_t> buffer((size + 7) / 8);
    PCERT_ENHKEY_USAGE usage = reinterpret_cast<PCERT_ENHKEY_USAGE>(buffer.data());
    ASSERT_TRUE(api.CertGetEnhancedKeyUsage(certificate.m_cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size));
    std::vector<std::string> usages(usage->rgpszUsageIdentifier, usage->rgpszUsageIdentifier + usage->cUsageIdentifier);
    EXPECT_EQ(usages, (std::vector<std::string>{kWindowsComponent, kHardwareDriver}));
}
