#pragma once
// The certificates of a file's embedded Authenticode signature, from the signer's own (the leaf) up to the
// last one that the signature carries, read through crypt32 and ordered by issuer here: the signature's
// store also holds certificates that are not the signer's (a timestamp's, for one), which must not count.

#include "framework/String.h"
#include "checks/Blocklist.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CBCryptApi;
class CCrypt32Api;

// What the rules look at in one DER certificate.
struct CCertificateParts {
    size_t tbsOffset = 0, tbsLength = 0; // the to-be-signed part, tag and length included
    std::string issuer, subject;         // the names, as encoded (compared byte for byte)
    CString commonName;                  // the subject's first common name, UTF-8; empty when it has none
};

// FALSE when der is no certificate that this reads (DER, definite lengths, tags of one byte).
bool ParseCertificate(const std::string& der, CCertificateParts& parts);

// The signer's chain as encoded certificates, leaf first. FALSE (chain empty) when the file has no embedded
// signature or its certificates cannot be had.
BOOL ReadSigningCertificates(CCrypt32Api& api, LPCSTR path, std::vector<std::string>& chain);

// The signer's chain as the rules look at it, leaf first: each certificate's subject common name and the
// SHA-1, SHA-256, SHA-384 and SHA-512 of its to-be-signed part, through CNG (a hash whose algorithm CNG
// lacks stays empty). FALSE (chain empty) as ReadSigningCertificates, or when CNG cannot hash at all.
BOOL ReadSigningChain(CCrypt32Api& crypt32, CBCryptApi& cng, LPCSTR path,
                      std::vector<CDriverEvidence::Certificate>& chain);
