#pragma once
// The hashes of one image file, taken in one streamed read: the whole file's SHA-256, SHA-1 and MD5 and its
// Authenticode image hash in SHA-256 and SHA-1 (the PE image without the checksum field, the certificate
// table's directory entry and the certificate table). Through the system's CNG (bcrypt.dll, bound at run
// time); the file is never held in memory whole.

#include "framework/String.h"
#include "platform/WinTypes.h"

class CBCryptApi;

struct CImageHashes {
    BYTE sha256[32] = {};
    BYTE sha1[20] = {};
    BYTE md5[16] = {};
    BYTE authenticodeSha256[32] = {};
    BYTE authenticodeSha1[20] = {};
    bool bImage = false; // the file is a PE image: only then do the Authenticode hashes mean anything
};

// TRUE with every hash of the file at path; FALSE with the reason (a text for the user) when the file cannot
// be read or CNG cannot hash. A file that is no PE image still gets its file hashes (bImage false).
BOOL HashImageFile(CBCryptApi& cng, LPCSTR path, CImageHashes& hashes, CString& error);
