// The certificates of a file's embedded signature, read through crypt32, with the hashes of their signed parts.

#include "checks/SigningChain.h"

#include "framework/Mbcs.h"
#include "platform/BCryptApi.h"
#include "platform/Crypt32Api.h"
#include "platform/Host.h"

namespace {

// One DER element: its tag, where its content lies and where the element ends.
struct Tlv {
    unsigned char tag = 0;
    size_t start = 0, content = 0, end = 0;
};

// The element at pos, inside [pos, limit). FALSE on a multi-byte tag, an indefinite or overlong length, or an
// element that runs past limit.
bool ReadTlv(const std::string& der, size_t pos, size_t limit, Tlv& tlv) {
    if (limit > der.size() || pos + 2 > limit) return false;
    tlv.start = pos;
    tlv.tag = static_cast<unsigned char>(der[pos]);
    if ((tlv.tag & 0x1F) == 0x1F) return false;
    size_t length = static_cast<unsigned char>(der[pos + 1]);
    pos += 2;
    if (length & 0x80) {
        size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 4 || pos + bytes > limit) return false;
        length = 0;
        for (; bytes > 0; --bytes)
            length = length << 8 | static_cast<unsigned char>(der[pos++]);
    }
    if (length > limit - pos) return false;
    tlv.content = pos;
    tlv.end = pos + length;
    return true;
}

// A directory string as UTF-8: the 8-bit string types as they are, BMPString from UTF-16 (surrogate pairs
// are rare enough in names to be taken as two characters).
std::string DirectoryString(const std::string& der, const Tlv& value) {
    std::string text = der.substr(value.content, value.end - value.content);
    if (value.tag != 0x1E) return text;
    std::string utf8;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        AppendUtf8(utf8, static_cast<unsigned char>(text[i]) << 8 | static_cast<unsigned char>(text[i + 1]));
    return utf8;
}

// The first common name (2.5.4.3) of a Name: SEQUENCE OF SET OF SEQUENCE { OID, value }.
bool CommonName(const std::string& der, const Tlv& name, CString& commonName) {
    static const char kCommonName[] = "\x55\x04\x03";
    for (size_t pos = name.content; pos < name.end;) {
        Tlv set;
        if (!ReadTlv(der, pos, name.end, set) || set.tag != 0x31) return false;
        for (size_t at = set.content; at < set.end;) {
            Tlv pair, oid, value;
            if (!ReadTlv(der, at, set.end, pair) || pair.tag != 0x30) return false;
            if (!ReadTlv(der, pair.content, pair.end, oid) || oid.tag != 0x06) return false;
            if (!ReadTlv(der, oid.end, pair.end, value)) return false;
            if (commonName.IsEmpty() && der.compare(oid.content, oid.end - oid.content, kCommonName) == 0)
                commonName = DirectoryString(der, value);
            at = pair.end;
        }
        pos = set.end;
    }
    return true;
}

// The certificate among candidates whose subject is name and that is not taken yet; -1 when there is none.
int IssuerOf(const std::vector<CCertificateParts>& parts, const std::string& name, const std::vector<bool>& taken) {
    for (size_t i = 0; i < parts.size(); ++i)
        if (!taken[i] && parts[i].subject == name) return static_cast<int>(i);
    return -1;
}

// From the leaf upwards by issuer name, each certificate once, up to a self-signed one or the first whose
// issuer the signature does not carry.
std::vector<std::string> Ordered(const std::string& leaf, const std::vector<std::string>& store) {
    std::vector<CCertificateParts> parts(store.size());
    std::vector<bool> taken(store.size(), false);
    for (size_t i = 0; i < store.size(); ++i) {
        taken[i] = !ParseCertificate(store[i], parts[i]) || store[i] == leaf;
    }
    std::vector<std::string> chain{leaf};
    CCertificateParts current;
    if (!ParseCertificate(leaf, current)) return chain;
    while (current.issuer != current.subject) {
        int next = IssuerOf(parts, current.issuer, taken);
        if (next < 0) break;
        taken[static_cast<size_t>(next)] = true;
        chain.push_back(store[static_cast<size_t>(next)]);
        current = parts[static_cast<size_t>(next)];
    }
    return chain;
}

std::string Encoded(PCCERT_CONTEXT cert) {
    return std::string(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
}

// The signer's certificate: the one that the first signer's issuer and serial number name.
PCCERT_CONTEXT SignerCertificate(CCrypt32Api& api, HCERTSTORE store, HCRYPTMSG message) {
    DWORD size = 0;
    if (!api.CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size) || size == 0) return nullptr;
    std::vector<BYTE> info(size);
    if (!api.CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, info.data(), &size)) return nullptr;
    return api.CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT,
                                          info.data(), nullptr);
}

typedef std::vector<BYTE> CDriverEvidence::Certificate::*TbsField;

// The to-be-signed hashes that CertRoot values may hold, told apart by their length.
const struct {
    const wchar_t* algorithm;
    TbsField field;
} kTbsDigests[] = {{L"SHA1", &CDriverEvidence::Certificate::tbsSha1},
                   {L"SHA256", &CDriverEvidence::Certificate::tbsSha256},
                   {L"SHA384", &CDriverEvidence::Certificate::tbsSha384},
                   {L"SHA512", &CDriverEvidence::Certificate::tbsSha512}};

// One CNG algorithm, open for as long as the object lives; unusable (and skipped) when CNG lacks it.
class CDigest {
public:
    CDigest(CBCryptApi& cng, const wchar_t* algorithm)
        : m_cng(cng), m_algorithm(cng, algorithm),
          m_length(m_algorithm.Status() == kStatusSuccess ? m_algorithm.HashLength() : 0) {}

    bool Usable() const { return m_length > 0 && m_length <= 64; }

    // The digest of data; empty when CNG fails.
    std::vector<BYTE> Of(const std::string& data, size_t offset, size_t length) const {
        std::vector<BYTE> digest(m_length);
        CBCryptHash hash(m_cng);
        bool ok = Usable() && hash.Begin(m_algorithm) == kStatusSuccess &&
                  hash.Add(data.data() + offset, length) == kStatusSuccess &&
                  hash.Finish(digest.data(), m_length) == kStatusSuccess;
        return ok ? digest : std::vector<BYTE>();
    }

private:
    CBCryptApi& m_cng;
    CBCryptAlgorithm m_algorithm;
    ULONG m_length; // 0 when the algorithm or its digest length cannot be had
};

} // namespace

bool ParseCertificate(const std::string& der, CCertificateParts& parts) {
    Tlv cert, tbs, field;
    if (!ReadTlv(der, 0, der.size(), cert) || cert.tag != 0x30) return false;
    if (!ReadTlv(der, cert.content, cert.end, tbs) || tbs.tag != 0x30) return false;
    parts = CCertificateParts();
    parts.tbsOffset = tbs.start;
    parts.tbsLength = tbs.end - tbs.start;
    // version [0] (optional), serialNumber, signature, issuer, validity, subject
    size_t pos = tbs.content;
    if (!ReadTlv(der, pos, tbs.end, field)) return false;
    if (field.tag == 0xA0 && !ReadTlv(der, pos = field.end, tbs.end, field)) return false;
    static const unsigned char kTags[] = {0x02, 0x30, 0x30, 0x30, 0x30}; // serial ... subject
    Tlv issuer;
    for (size_t i = 0; i < sizeof kTags; ++i) {
        if (i > 0 && !ReadTlv(der, pos, tbs.end, field)) return false;
        if (field.tag != kTags[i]) return false;
        if (i == 2) issuer = field;
        pos = field.end;
    }
    parts.issuer = der.substr(issuer.start, issuer.end - issuer.start);
    parts.subject = der.substr(field.start, field.end - field.start);
    return CommonName(der, field, parts.commonName);
}

BOOL ReadSigningCertificates(CCrypt32Api& api, LPCSTR path, std::vector<std::string>& chain) {
    chain.clear();
    std::wstring widePath = TheHost().AnsiToWide(path);
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    DWORD encoding = 0, contentType = 0, formatType = 0;
    if (!api.CryptQueryObject(CERT_QUERY_OBJECT_FILE, widePath.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                              CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store, &message,
                              nullptr))
        return FALSE;
    std::string leaf;
    if (PCCERT_CONTEXT signer = SignerCertificate(api, store, message)) {
        leaf = Encoded(signer);
        api.CertFreeCertificateContext(signer);
    }
    std::vector<std::string> all;
    for (PCCERT_CONTEXT cert = api.CertEnumCertificatesInStore(store, nullptr); cert;
         cert = api.CertEnumCertificatesInStore(store, cert))
        all.push_back(Encoded(cert));
    api.CryptMsgClose(message);
    api.CertCloseStore(store, 0);
    if (leaf.empty()) return FALSE;
    chain = Ordered(leaf, all);
    return TRUE;
}

BOOL ReadSigningChain(CCrypt32Api& crypt32, CBCryptApi& cng, LPCSTR path,
                      std::vector<CDriverEvidence::Certificate>& chain) {
    chain.clear();
    std::vector<std::string> encoded;
    if (!ReadSigningCertificates(crypt32, path, encoded)) return FALSE;
    CDigest sha1(cng, kTbsDigests[0].algorithm), sha256(cng, kTbsDigests[1].algorithm),
        sha384(cng, kTbsDigests[2].algorithm), sha512(cng, kTbsDigests[3].algorithm);
    const CDigest* digests[] = {&sha1, &sha256, &sha384, &sha512};
    if (!sha1.Usable() && !sha256.Usable()) return FALSE;
    for (const std::string& der : encoded) {
        CCertificateParts parts;
        if (!ParseCertificate(der, parts)) break; // the chain ends at what cannot be read
        CDriverEvidence::Certificate cert;
        cert.commonName = parts.commonName;
        for (size_t i = 0; i < 4; ++i)
            cert.*kTbsDigests[i].field = digests[i]->Of(der, parts.tbsOffset, parts.tbsLength);
        chain.push_back(cert);
    }
    return !chain.empty();
}
