#pragma once
// What the rules on signers look at in the certificates of a signing chain, and whether a file's embedded
// signature nests others. The chains themselves come from verifying the file (Signature.h): the chain that
// WinVerifyTrust built for each signature, the catalog's signer's for a file signed through a catalog.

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

// A chain of encoded certificates, leaf first, as the rules look at it: each certificate's subject common name
// and the SHA-1, SHA-256, SHA-384 and SHA-512 of its to-be-signed part, through CNG (a hash whose algorithm CNG
// lacks stays empty). FALSE (chain empty) when a certificate cannot be read or CNG cannot hash at all.
BOOL ChainCertificates(CBCryptApi& cng, const std::vector<std::string>& encoded,
                       std::vector<CDriverEvidence::Certificate>& chain);

// Whether the file's embedded signature holds further signatures of the file (nested in its signer's
// unauthenticated attributes, as a dual-signed file has them), through crypt32.
enum class CNesting { kNone, kNested, kUnknown }; // kUnknown: the signature cannot be read
CNesting NestedSignatures(CCrypt32Api& api, LPCSTR path);
