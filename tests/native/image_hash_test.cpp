// The hashes of a driver file against the simulated CNG: the plain digests themselves, the bytes that the
// Authenticode image hash covers in crafted PE files (the covered ranges are written out by hand per case),
// the same results whatever pieces the file arrives in, and every failure with its reason.

#include "checks/ImageHash.h"
#include "platform/BCryptApi.h"
#include "tests/sim/SimHashes.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Cases build a file's bytes in memory, store them in the simulated host under this path and hash
// them from there. The expected digests come from SimDigest over the same bytes, so a test of its
// own first holds SimDigest to fixed values. For the image hash, Build lays out a PE file from the
// few fields a case changes, and Pieces cuts out the ranges the case lists, which keeps the
// expected bytes independent of the hasher's own parsing. The host also counts open files, hashes,
// providers and libraries, so the later tests can tell whether everything was given back.
const char kFile[] = "C:\\WINDOWS\\system32\\drivers\\probe.sys";

// Takes the array by reference so that N comes from the digest's own type: a 20-byte digest gives
// 40 digits, and a bare pointer does not compile.
template <size_t N> std::string Hex(const BYTE (&digest)[N]) { return SimDigest::Hex(digest, N); }

// The image tests compare against SimDigest, so an error in it would make them fail, or agree with
// a hasher that is wrong in the same way. The lengths matter: the empty message is padding alone,
// and 1000 bytes fill 15 blocks of 64 and leave 40 over.
TEST(SimDigest, PublishedTestVectors) {
    const struct {
        std::string message;
        const char *sha256, *sha1, *md5;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
        // 56 bytes: the length no longer fits the first block
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "8215ef0796a20bcaaae116d3876c664a"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3",
         "291e9a6c66994949b57ba5e650361e98fc36b1ba", "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 10));
        EXPECT_EQ(SimDigest::Hex(SimDigest::Of(SimDigest::kSha256, c.message)), c.sha256);
        EXPECT_EQ(SimDigest::Hex(SimDigest::Of(SimDigest::kSha1, c.message)), c.sha1);
        EXPECT_EQ(SimDigest::Hex(SimDigest::Of(SimDigest::kMd5, c.message)), c.md5);
    }
}

// A PE file of the given size: every byte a pattern that tells places apart, with the headers' fields written
// over it. One section's worth of data follows the headers; the certificate entry points where the case says.
struct PeFile {
    // A multiple of 8, so a case that leaves the size alone and has no table needs no zero
    // padding.
    size_t size = 0x400;
    // Where the PE signature goes; Build stores the same number at 0x3C, where a reader looks for
    // it.
    uint32_t peAt = 0x80;
    bool pe32Plus = true;
    uint16_t magic = 0; // 0: the form's own
    // The certificate entry is the fifth directory, index 4, so a count of 4 leaves it out even if
    // the bytes at its place are filled in.
    uint32_t directories = 16;
    uint16_t optionalHeaderSize = 0; // 0: the form's full size
    // A position in the file, not an address in the loaded image. Both zero means unsigned.
    uint32_t certOffset = 0, certSize = 0;
    // Build reads exactly four characters by index, zeros included, so a replacement needs at
    // least four.
    const char* signature = "PE\0\0";
};

// Writes the value's low bytes, lowest first, as PE fields are stored: 0x20B in 2 bytes becomes 0B
// 02. Bytes that would land past the end are dropped, which lets a case cut the file short in the
// middle of its headers. At most 4 bytes, since the value has 32 bits to shift.
void Put(std::string& s, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        if (at + i < s.size()) s[at + i] = static_cast<char>(value >> (8 * i));
}

// Fills the whole file with the pattern, then writes the fields over it. The optional header
// starts 24 bytes after the signature's start: 4 for the signature and 20 for the file header.
// With peAt 0x80 that is 0x98, which puts the checksum at 0x98 + 64 = 0xD8 and the PE32+
// certificate entry at 0x98 + 144 = 0x128.
std::string Build(const PeFile& f) {
    std::string s(f.size, '\0');
    // Values run from 1 to 251 and repeat only after 251 bytes. None is zero, so pattern bytes
    // cannot pass for padding, and a range shifted by a few bytes gives another digest.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(i * 7 % 251 + 1);
    uint32_t pe = f.peAt, optional = pe + 24;
    for (int i = 0; i < 4; ++i)
        Put(s, pe + i, static_cast<uint8_t>(f.signature[i]), 1);
    Put(s, pe + 4, 0x8664, 2); // machine
    Put(s, pe + 6, 1, 2);      // one section
    // The full sizes hold all 16 directories of 8 bytes: 112 + 128 = 240 for PE32+, 96 + 128 = 224
    // for PE32. The entry ends at byte 152 of the PE32+ header, so the case with 0x97, or 151, is
    // one byte short of holding it.
    Put(s, pe + 20, f.optionalHeaderSize ? f.optionalHeaderSize : (f.pe32Plus ? 240 : 224), 2);
    Put(s, optional, f.magic ? f.magic : (f.pe32Plus ? 0x20B : 0x10B), 2);
    // Written into the file and so part of the plain digests, but left out of the image digest.
    Put(s, optional + 64, 0xDEADBEEF, 4); // checksum
    Put(s, optional + (f.pe32Plus ? 108 : 92), f.directories, 4);
    // PE32+ fields from the directory count on sit 16 bytes later than in PE32, so the count, the
    // offset and the size each need both positions.
    Put(s, optional + (f.pe32Plus ? 144 : 128), f.certOffset, 4);
    Put(s, optional + (f.pe32Plus ? 148 : 132), f.certSize, 4);
    Put(s, 0, 'M', 1), Put(s, 1, 'Z', 1);
    // With peAt 0x10 the optional header starts at 0x28 and this field falls inside it, at a place
    // that none of the writes above uses.
    Put(s, 0x3C, pe, 4);
    return s;
}

typedef std::vector<std::pair<size_t, size_t>> Ranges; // [begin, end)

// The covered ranges, then the zero bytes that the case says follow them.
std::string Pieces(const std::string& s, const Ranges& ranges, size_t zeros = 0) {
    std::string out;
    // Ranges must be in file order, since the digest depends on the order of the bytes.
    for (const auto& r : ranges)
        out += s.substr(r.first, r.second - r.first);
    return out + std::string(zeros, '\0');
}

// What one call gave back, kept together so that a test can check the result, the digests and the
// reason.
struct Hashed {
    BOOL ok;
    CImageHashes hashes;
    CString error;
};

// Replaces whatever the path held, then hashes with a CNG wrapper that lives only for this call.
// Settings already made on the host, such as readChunkLimit, stay in force.
Hashed Hash(SimHost& host, const std::string& content) {
    host.files[kFile] = content;
    CBCryptApi cng;
    Hashed result;
    result.ok = HashImageFile(cng, kFile, result.hashes, result.error);
    return result;
}

// The plain digests cover the whole content, checksum and certificate table included, so they are
// expected for images and other files alike.
void ExpectFileHashes(const CImageHashes& h, const std::string& content) {
    EXPECT_EQ(Hex(h.sha256), SimDigest::Hex(SimDigest::Of(SimDigest::kSha256, content)));
    EXPECT_EQ(Hex(h.sha1), SimDigest::Hex(SimDigest::Of(SimDigest::kSha1, content)));
    EXPECT_EQ(Hex(h.md5), SimDigest::Hex(SimDigest::Of(SimDigest::kMd5, content)));
}

// Lets a row of a case table name just the fields that differ from the default file. It takes a
// plain function pointer, so the lambdas passed in cannot capture anything.
PeFile With(void (*change)(PeFile&)) {
    PeFile f;
    change(f);
    return f;
}

// PE32+ at 0x80: checksum 0xD8..0xDC, certificate entry 0x128..0x130. PE32: the entry at 0x118..0x120. Where the
// bytes outside the table are no multiple of 8, zeros up to the next one follow (padding).
TEST(ImageHash, CoversEveryByteButChecksumEntryAndCertificateTable) {
    // Padding counts from the file's bytes outside the table, not from the bytes hashed. For the
    // unsigned file of 0x403 bytes the remainder by 8 is 3, so 5 zeros follow, although only 0x403
    // - 12 bytes are covered once the checksum and the entry are left out. A table's own size does
    // not count either: 0x405 - 0x85 = 0x380 needs none.
    const struct {
        const char* name;
        PeFile file;
        Ranges covered;
        size_t padding = 0; // zero bytes after the covered ones
    } cases[] = {
        {"PE32+, unsigned", PeFile(), {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x400}}},
        {"PE32, unsigned", With([](PeFile& f) { f.pe32Plus = false; }), {{0, 0xD8}, {0xDC, 0x118}, {0x120, 0x400}}},
        {"signed: the table at the end",
         With([](PeFile& f) { f.certOffset = 0x380, f.certSize = 0x80; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x380}}},
        {"PE32, signed",
         With([](PeFile& f) { f.pe32Plus = false, f.certOffset = 0x380, f.certSize = 0x80; }),
         {{0, 0xD8}, {0xDC, 0x118}, {0x120, 0x380}}},
        {"data after the table",
         With([](PeFile& f) { f.size = 0x420, f.certOffset = 0x380, f.certSize = 0x80; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x380}, {0x400, 0x420}}},
        {"the table amid the section data",
         With([](PeFile& f) { f.certOffset = 0x200, f.certSize = 0x40; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x200}, {0x240, 0x400}}},
        {"the table right after its entry",
         With([](PeFile& f) { f.certOffset = 0x130, f.certSize = 0x10; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x140, 0x400}}},
        {"the table reaching past the end",
         With([](PeFile& f) { f.certOffset = 0x3C0, f.certSize = 0x100; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x3C0}}},
        {"the table beginning before its entry ends: no table",
         With([](PeFile& f) { f.certOffset = 0x10, f.certSize = 0x40; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x400}}},
        {"an offset but no size: no table",
         With([](PeFile& f) { f.certOffset = 0x380; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x400}}},
        {"four directories: no entry",
         With([](PeFile& f) { f.directories = 4, f.certOffset = 0x380, f.certSize = 0x80; }),
         {{0, 0xD8}, {0xDC, 0x400}}},
        {"an optional header too short for the entry",
         With([](PeFile& f) { f.optionalHeaderSize = 0x97, f.certOffset = 0x380, f.certSize = 0x80; }),
         {{0, 0xD8}, {0xDC, 0x400}}},
        {"PE headers inside the DOS header",
         With([](PeFile& f) { f.peAt = 0x10, f.certOffset = 0x300, f.certSize = 0x100; }),
         {{0, 0x68}, {0x6C, 0xB8}, {0xC0, 0x300}}},
        {"headers ending with the entry", With([](PeFile& f) { f.size = 0x130; }), {{0, 0xD8}, {0xDC, 0x128}}},
        {"PE headers past the first read",
         With([](PeFile& f) { f.size = 0x30000, f.peAt = 0x1FFF0, f.certOffset = 0x2FF00, f.certSize = 0x100; }),
         {{0, 0x20048}, {0x2004C, 0x20098}, {0x200A0, 0x2FF00}}},
        {"unsigned, data after the sections of an odd length",
         With([](PeFile& f) { f.size = 0x403; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x403}},
         5},
        {"unsigned, one byte short of a multiple of 8",
         With([](PeFile& f) { f.size = 0x407; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x407}},
         1},
        {"PE32, seven bytes past a multiple of 8",
         With([](PeFile& f) { f.pe32Plus = false, f.size = 0x40F; }),
         {{0, 0xD8}, {0xDC, 0x118}, {0x120, 0x40F}},
         1},
        {"four directories: no entry, an odd length",
         With([](PeFile& f) { f.directories = 4, f.size = 0x401; }),
         {{0, 0xD8}, {0xDC, 0x401}},
         7},
        {"signed: the table after data of an odd length",
         With([](PeFile& f) { f.size = 0x403 + 0x80, f.certOffset = 0x403, f.certSize = 0x80; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x403}},
         5},
        {"data of an odd length after the table",
         With([](PeFile& f) { f.size = 0x423, f.certOffset = 0x380, f.certSize = 0x80; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x380}, {0x400, 0x423}},
         5},
        {"the table reaching past the end, from an odd offset",
         With([](PeFile& f) { f.certOffset = 0x3C3, f.certSize = 0x100; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x3C3}},
         5},
        {"a multiple of 8 bytes outside a table of an odd size",
         With([](PeFile& f) { f.size = 0x405, f.certOffset = 0x380, f.certSize = 0x85; }),
         {{0, 0xD8}, {0xDC, 0x128}, {0x130, 0x380}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost host;
        std::string content = Build(c.file);
        // Small pieces split the header fields between reads, one byte at a time at the extreme. A
        // piece of 0x131 bytes ends one byte past the default PE32+ entry, and 0x10007 keeps the
        // later boundaries off round offsets.
        for (size_t chunk : {SIZE_MAX, size_t(1), size_t(3), size_t(64), size_t(0x131), size_t(0x10007)}) {
            SCOPED_TRACE(chunk);
            host.readChunkLimit = chunk;
            Hashed h = Hash(host, content);
            ASSERT_TRUE(h.ok) << h.error.str();
            EXPECT_TRUE(h.hashes.bImage);
            ExpectFileHashes(h.hashes, content);
            // Built from the case's own ranges, so a wrong skip, a wrong table end or a missing
            // zero shows up as a different digest.
            std::string image = Pieces(content, c.covered, c.padding);
            EXPECT_EQ(Hex(h.hashes.authenticodeSha256), SimDigest::Hex(SimDigest::Of(SimDigest::kSha256, image)));
            EXPECT_EQ(Hex(h.hashes.authenticodeSha1), SimDigest::Hex(SimDigest::Of(SimDigest::kSha1, image)));
            EXPECT_EQ(Hex(h.hashes.authenticodeMd5), SimDigest::Hex(SimDigest::Of(SimDigest::kMd5, image)));
        }
    }
}

// Being no image is not a failure: the call succeeds, bImage stays false and the image digests are
// all zeros. The two truncated files stop at 0xD6, before the checksum at 0xD8, and at 0x12C,
// inside the entry at 0x128 to 0x130; a file of exactly 0x130 bytes counts as an image in the test
// above.
TEST(ImageHash, FileThatIsNoImageGetsItsFileHashesOnly) {
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"text", "just some text, no MZ"},
        {"only MZ", "MZ"},
        {"ends before the checksum", Build(With([](PeFile& f) { f.size = 0xD6; }))},
        {"ends inside the certificate entry", Build(With([](PeFile& f) { f.size = 0x12C; }))},
        {"PE headers beyond the end", Build(With([](PeFile& f) { f.peAt = 0x10000; }))},
        {"wrong PE signature", Build(With([](PeFile& f) { f.signature = "PX\0\0"; }))},
        {"unknown optional header magic", Build(With([](PeFile& f) { f.magic = 0x107; }))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost host;
        for (size_t chunk : {SIZE_MAX, size_t(1), size_t(5)}) {
            host.readChunkLimit = chunk;
            Hashed h = Hash(host, c.content);
            ASSERT_TRUE(h.ok) << h.error.str();
            EXPECT_FALSE(h.hashes.bImage);
            ExpectFileHashes(h.hashes, c.content);
            // Two digits per byte: 32, 20 and 16 zero bytes.
            EXPECT_EQ(Hex(h.hashes.authenticodeSha256), std::string(64, '0'));
            EXPECT_EQ(Hex(h.hashes.authenticodeSha1), std::string(40, '0'));
            EXPECT_EQ(Hex(h.hashes.authenticodeMd5), std::string(32, '0'));
        }
    }
}

TEST(ImageHash, ReadsTheFileOnceInPiecesOfTheFixedSize) {
    SimHost host;
    // Five full pieces and a sixth of 123 bytes, so the last piece with data is a short one.
    std::string content = Build(With([](PeFile& f) { f.size = 5 * CImageHasher::kReadSize + 123; }));
    Hashed h = Hash(host, content);
    ASSERT_TRUE(h.ok);
    ExpectFileHashes(h.hashes, content);
    // One open serves the plain and the image digests together; a second pass over the file would
    // raise this count.
    EXPECT_EQ(host.readOpens, 1);
    EXPECT_EQ(host.openFiles, 0);
    // These are the sizes asked for, not those received: the short piece and the read at the end
    // ask for the full size too.
    for (DWORD size : host.readSizes)
        EXPECT_EQ(size, CImageHasher::kReadSize);
    EXPECT_EQ(host.readSizes.size(), 7u); // six pieces with data, then the end
}

// Whatever goes wrong, the caller gets FALSE, a reason and zeroed results, and nothing stays open.
// A missing DLL and a missing function in it give the same reason.
TEST(ImageHash, FailuresGiveTheReasonAndNoHashes) {
    const struct {
        const char* name;
        void (*setUp)(SimHost&);
        const char* reason;
    } cases[] = {
        {"no such file", [](SimHost& h) { h.files.erase(kFile); }, "file not found"},
        {"access denied", [](SimHost& h) { h.unreadable[kFile] = ERROR_ACCESS_DENIED; }, "access denied"},
        {"in use", [](SimHost& h) { h.unreadable[kFile] = ERROR_SHARING_VIOLATION; }, "in use by another program"},
        {"read fails midway", [](SimHost& h) { h.readFailsAt = 0x200; }, "read error 23"},
        {"no bcrypt.dll", [](SimHost& h) { h.missing.insert("bcrypt.dll"); }, "CNG cannot hash (status 0xC000007A)"},
        {"no BCryptHashData", [](SimHost& h) { h.missing.insert("bcrypt.dll!BCryptHashData"); },
         "CNG cannot hash (status 0xC000007A)"},
        {"no BCryptGetProperty", [](SimHost& h) { h.missing.insert("bcrypt.dll!BCryptGetProperty"); },
         "CNG cannot hash (status 0xC000007A)"},
        {"hashing fails", [](SimHost& h) { h.cngHashDataStatus = static_cast<LONG>(0xC0000001); },
         "CNG cannot hash (status 0xC0000001)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimHost host;
        host.files[kFile] = Build(PeFile());
        // Runs after the file is in place, because one case removes it again, and before the CNG
        // wrapper exists, because others take away the DLL or its functions.
        c.setUp(host);
        CImageHashes hashes;
        CString error;
        {
            // The inner block ends the wrapper's life before the counts are read; the DLL's count
            // is expected to be zero only once the wrapper is gone.
            CBCryptApi cng;
            EXPECT_FALSE(HashImageFile(cng, kFile, hashes, error));
        }
        EXPECT_EQ(error.str(), c.reason);
        EXPECT_FALSE(hashes.bImage);
        EXPECT_EQ(Hex(hashes.sha256), std::string(64, '0'));
        EXPECT_EQ(host.openFiles, 0);
        EXPECT_EQ(host.cngHashesOpen, 0);
        EXPECT_EQ(host.cngProvidersOpen, 0);
        EXPECT_EQ(host.loadedLibraries, 0);
    }
}

// The contents go from an image to plain text to an image of the other form, so state left over
// from one file would spoil the digests of the next.
TEST(ImageHash, OneHasherServesManyFilesAndGivesEverythingBack) {
    SimHost host;
    std::vector<std::string> contents = {Build(PeFile()), "plain", Build(With([](PeFile& f) { f.pe32Plus = false; }))};
    {
        CBCryptApi cng;
        CImageHasher hasher(cng);
        // Providers are opened when the hasher is made, before any file, and stay open for all of
        // them.
        EXPECT_EQ(host.cngProvidersOpen, 3);
        for (const std::string& content : contents) {
            host.files[kFile] = content;
            CImageHashes hashes;
            CString error;
            ASSERT_TRUE(hasher.Hash(kFile, hashes, error));
            ExpectFileHashes(hashes, content);
            // Checked while the hasher still lives: hash objects belong to one file and must be
            // gone after each call, unlike the providers.
            EXPECT_EQ(host.cngHashesOpen, 0);
        }
    }
    EXPECT_EQ(host.cngProvidersOpen, 0);
    EXPECT_EQ(host.loadedLibraries, 0);
    // A single entry for three files: the DLL is loaded once and not again per file or per
    // algorithm.
    EXPECT_EQ(host.libraryLoads, std::vector<std::string>{"bcrypt.dll"});
}

} // namespace
