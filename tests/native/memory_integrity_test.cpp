// Memory integrity against the simulated host: the verdict of crafted driver headers (each criterion, and the
// headers the loader would refuse), the reading of them through the host in any pieces and its failures, the
// state of the machine from the kernel's options and the registry, and the package of a driver in the store.

#include "checks/DriverPackage.h"
#include "checks/MemoryIntegrity.h"
#include "checks/MemoryIntegrityState.h"
#include "platform/SetupApi.h"
#include "tests/native/DriverImage.h"
#include "tests/sim/SimHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace driver_image;

// The whole file is at hand here, so the count of bytes given and the size of the file are the
// same number. CheckMemoryIntegrity, tested further down, reads just the front of the file, and
// there the two can differ.
CMemoryIntegrityVerdict Judge(const std::string& file) {
    return JudgeMemoryIntegrity(reinterpret_cast<const BYTE*>(file.data()), file.size(), file.size());
}

// Keeps the order and the duplicates of the reasons, so that a comparison with a list checks how
// many reasons there are and how they are sorted, not merely which codes occur.
std::vector<DWORD> Codes(const CMemoryIntegrityVerdict& verdict) {
    std::vector<DWORD> codes;
    for (const CMemoryIntegrityReason& reason : verdict.reasons)
        codes.push_back(reason.code);
    return codes;
}

// The case's image from the default with one change.
template <class Change> Image With(Change change) {
    Image image;
    change(image);
    return image;
}

// Each case changes as little of the default image as it can, so that a reason can come from
// nothing but that change. A compatible case expects an empty list of codes, which also catches a
// reason added beside a right verdict.
TEST(MemoryIntegrityHeaders, EachCriterionFromTheHeaders) {
    const struct {
        const char* what;
        Image image;
        CMemoryIntegrityVerdict::Kind kind;
        std::vector<DWORD> codes;
        // Null where no reason is expected; the loop then leaves the list of reasons alone.
        const char* text; // of the first reason
    } cases[] = {
        {"clean", Image(), CMemoryIntegrityVerdict::kCompatible, {}, nullptr},
        {"writable code",
         With([](Image& i) { i.sections[0].flags = kWritableCode; }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2003},
         "section .text is writable and executable"},
        {"two writable code sections, one reason each",
         With([](Image& i) {
             i.sections[0].flags = kWritableCode;
             // 0x20000000 is the execute bit of the section flags. Added to a writable data
             // section, it makes a second offender of .data, and the code 0x2003 is then expected
             // twice: reasons are given per section, not per code.
             i.sections[2].flags = kData | 0x20000000;
         }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2003, 0x2003},
         "section .text is writable and executable"},
        {"INIT is exempt",
         With([](Image& i) {
             // The same flags that condemn .text are accepted under the name INIT. The section
             // takes the place of .rdata at 0x2000, so the layout of the image stays valid.
             i.sections[1] = {"INIT", 0x2000, 0x40, kWritableCode};
         }),
         CMemoryIntegrityVerdict::kCompatible,
         {},
         nullptr},
        {"a name of eight bytes and odd ones",
         With([](Image& i) {
             // Four letters, the byte 1, a backslash and two letters fill the eight bytes of the
             // name field and leave no room for a closing zero, so a reader must stop at the
             // eighth byte. The unprintable byte and the backslash are shown as \x01 and \x5C,
             // which keeps an escaped byte distinct from the same characters in a name.
             i.sections[0].name = "PAGE\x01\\zz";
             i.sections[0].flags = kWritableCode;
         }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2003},
         "section PAGE\\x01\\x5Czz is writable and executable"},
        {"writable without execute is data",
         With([](Image& i) { i.sections[0].flags = kData | 0x20; }),
         CMemoryIntegrityVerdict::kCompatible,
         {},
         nullptr},
        {"section alignment 0x200",
         With([](Image& i) {
             // With this alignment both sections lie off a page boundary too, at 0x200 and 0x400,
             // yet a single 0x2004 is expected: the alignment is reported once and the sections
             // are not listed after it.
             i.sectionAlignment = 0x200;
             i.sections = {{".text", 0x200, 0x80, kCode}, {".idata", 0x400, 0x68, kData}};
             // The table moves along with .idata. It must stay inside the smaller image and
             // outside .text, which covers 0x200 to 0x280, or another reason would join the one
             // under test.
             i.iatAddress = 0x400;
         }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2004},
         "section alignment 0x200 is not a multiple of the page size (0x1000)"},
        {"section alignment 0",
         With([](Image& i) { i.sectionAlignment = 0; }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2004},
         "section alignment 0x0 is not a multiple of the page size (0x1000)"},
        {"a section off the page boundary",
         With([](Image& i) { i.sections[1].address = 0x2200; }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2004},
         "section .rdata begins at 0x2200, not at a page boundary"},
        {"IAT in the code section",
         With([](Image& i) { i.iatAddress = 0x1040; }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2005},
         "the import address table lies in executable section .text"},
        {"IAT reaching into the code section",
         With([](Image& i) { i.iatAddress = 0xFF8; }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2005},
         "the import address table lies in executable section .text"},
        {"IAT ending where the code section begins",
         With([](Image& i) { i.iatAddress = 0xFF0; }),
         CMemoryIntegrityVerdict::kCompatible,
         {},
         nullptr},
        {"IAT in a section of zero virtual size takes its data's size",
         With([](Image& i) { i.sections[0].virtualSize = 0, i.iatAddress = 0x11F0; }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2005},
         "the import address table lies in executable section .text"},
        {"only the IAT directory counts: twelve directories",
         With([](Image& i) {
             // This address lies in .text and would give 0x2005 if it were read. The IAT is data
             // directory 12 counted from 0, so a header that declares twelve directories, 0 to 11,
             // has none.
             i.iatAddress = 0x1040;
             i.directories = 12;
         }),
         CMemoryIntegrityVerdict::kCompatible,
         {},
         nullptr},
        {"an IAT directory of size 0 is none",
         With([](Image& i) { i.iatAddress = 0x1040, i.iatSize = 0; }),
         CMemoryIntegrityVerdict::kCompatible,
         {},
         nullptr},
        {"an optional header too short for the IAT directory has none",
         With([](Image& i) {
             i.iatAddress = 0x1040;
             // In a PE32+ optional header the directories begin at byte 112 and take 8 bytes each.
             // 112 + 12 * 8 = 208 bytes hold the directories 0 to 11, so the entry of the IAT
             // would lie past the end of the header, whatever number of directories is declared.
             i.optionalSize = 112 + 12 * 8;
         }),
         CMemoryIntegrityVerdict::kCompatible,
         {},
         nullptr},
        {"PE32",
         With([](Image& i) { i.plus = false, i.iatAddress = 0x1040; }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2005},
         "the import address table lies in executable section .text"},
        {"every criterion, in the order of the codes",
         With([](Image& i) {
             // The changes are made in another order than the codes are expected in: the table in
             // .text gives 0x2005, .idata at 0x4100 gives 0x2004, and the flags of .text give
             // 0x2003. The sorted result therefore comes from the judgement and not from the
             // image.
             i.iatAddress = 0x1040;
             i.sections[3].address = 0x4100;
             i.sections[0].flags = kWritableCode;
         }),
         CMemoryIntegrityVerdict::kIncompatible,
         {0x2003, 0x2004, 0x2005},
         "section .text is writable and executable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryIntegrityVerdict verdict = Judge(Build(c.image));
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(Codes(verdict), c.codes);
        // The text of the first reason alone is compared; further reasons are covered by their
        // codes. The checked access at(0) makes an empty list a failed test rather than a read out
        // of bounds.
        if (c.text) {
            EXPECT_EQ(verdict.reasons.at(0).text, c.text);
        }
    }
}

// Damaged headers give the verdict kUnreadable with exactly one reason of code 0, and not a
// finding under one of the criteria. Each case breaks one field or cuts the file at one place, and
// the text shows which check stopped the reading.
TEST(MemoryIntegrityHeaders, HeadersTheLoaderWouldRefuseAreUnreadable) {
    const std::string clean = Build(Image());
    const struct {
        const char* what;
        std::string file;
        const char* reason;
    } cases[] = {
        {"empty", "", "the DOS header ends past the end of the file"},
        {"no MZ", "ZM" + clean.substr(2), "no MZ signature: not a PE image"},
        {"a text file", std::string("MZ is not enough"), "the DOS header ends past the end of the file"},
        {"PE header past the end",
         [&] {
             std::string f = clean;
             // The offset of the PE header is a little-endian number at 0x3C. Changing its second
             // byte turns 0x80 into 0x3F80, which lies past the end of this small file.
             f[0x3D] = 0x3F;
             return f;
         }(),
         "the PE header ends past the end of the file"},
        {"cut inside the file header", clean.substr(0, 0x80 + 20), "the PE header ends past the end of the file"},
        {"no PE signature",
         [&] {
             std::string f = clean;
             // Second byte of the signature, which starts at 0x80: "PE" becomes "PX" while all
             // sizes and offsets stay valid.
             f[0x81] = 'X';
             return f;
         }(),
         "no PE signature: not a PE image"},
        {"unknown magic", Build(With([](Image& i) { i.magic = 0x107; })), "unknown optional header magic 0x0107"},
        {"optional header too short", Build(With([](Image& i) { i.optionalSize = 108; })),
         "the optional header is too short (108 bytes)"},
        {"section table cut short", clean.substr(0, 0x80 + 24 + 240 + 3 * 40 + 8),
         "the section table ends past the end of the file"},
        {"section data past the end", Build(With([](Image& i) { i.cutAt = 0xA00 + 0x100; })),
         "the data of section .idata ends past the end of the file"},
        {"overlapping sections", Build(With([](Image& i) { i.sections[2].address = 0x2020; })),
         "sections .rdata and .data overlap"},
        {"overlap found whatever the order of the table", Build(With([](Image& i) {
             // .idata becomes the first entry of the table and is moved to 0x1000, onto .text,
             // which is now the last entry. A check of neighbouring entries alone would miss the
             // pair; the message names the two as .text and .idata all the same.
             std::swap(i.sections[0], i.sections[3]);
             i.sections[0].address = 0x1000;
         })),
         "sections .text and .idata overlap"},
        {"IAT outside the image", Build(With([](Image& i) { i.iatAddress = 0x4FF8; })),
         "the import address table directory points outside the image"},
        {"IAT past 4 GiB", Build(With([](Image& i) { i.iatAddress = 0xFFFFFFF8; })),
         "the import address table directory points outside the image"},
    };
    // The cases go straight to the judgement, without a host: what is tested is how the bytes are
    // understood, not how they are read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryIntegrityVerdict verdict = Judge(c.file);
        EXPECT_EQ(verdict.kind, CMemoryIntegrityVerdict::kUnreadable);
        // Stops this test if the count is wrong, because the next lines index the first reason
        // without a check.
        ASSERT_EQ(verdict.reasons.size(), 1u);
        EXPECT_EQ(verdict.reasons[0].code, 0u);
        EXPECT_EQ(verdict.reasons[0].text, c.reason);
    }
}

const char kDriver[] = "C:\\WINDOWS\\system32\\drivers\\probe.sys";

// Headers larger than the first read: a section table of 200 entries ends past 4 KiB.
Image ManySections() {
    // The table ends at 0x80 + 24 + 240 + 200 * 40 = 8392 bytes, and all sections share the data
    // at 0x2400 = 9216, just behind it. Sharing data in the file is no overlap, since the
    // addresses in memory are 0x1000 apart.
    Image image;
    image.sections.clear();
    for (uint32_t i = 0; i < 200; ++i)
        image.sections.push_back({".s" + std::to_string(i), 0x1000 * (i + 1), 0x10, kReadOnly, 0x2400, 0x200});
    // The header of entry 150 begins at 0x80 + 24 + 240 + 150 * 40 = 6392, beyond the first 4096
    // bytes. The reason 0x2003 can be found only if the rest of the table was really read.
    image.sections[150].flags = kWritableCode;
    // The last section begins at 0x1000 * 200, so an image of 0x1000 * 202 bytes has room for it.
    image.imageSize = 0x1000 * 202;
    // The address of .s0, which is read-only, so the import address table adds no reason of its
    // own.
    image.iatAddress = 0x1000;
    return image;
}

// Runs each file twice, once with reads of any length and once with reads that deliver at most 7
// bytes. The verdict must be the same, so a short read has to be continued and not be taken for
// the end of the file.
TEST(MemoryIntegrityFile, ReadsOnlyTheHeadersInAnyPieces) {
    const struct {
        const char* what;
        std::string file;
        std::vector<DWORD> codes;
        size_t mostRead; // bytes asked for, at most
    } cases[] = {
        {"clean", Build(Image()), {}, kMemoryIntegrityFirstRead},
        {"headers past the first read", Build(ManySections()), {0x2003}, 0x80 + 24 + 240 + 200 * 40},
        {"PE header past the first read",
         Build(With([](Image& i) {
             // Puts the PE header at 8 KiB, past the first read, so that its place is known from
             // the DOS header before any of it is at hand. The section data moves behind it, to
             // 0x3000 and up in steps of 0x200, with the step taken from the index of the section.
             i.peAt = 0x2000;
             for (SectionSpec& s : i.sections)
                 s.rawAt = 0x3000 + (&s - i.sections.data()) * 0x200;
             i.sections[0].flags = kWritableCode;
         })),
         {0x2003},
         0x2000 + 24 + 240 + 4 * 40},
    };
    for (const auto& c : cases) {
        for (size_t piece : {SIZE_MAX, size_t(7)}) {
            SCOPED_TRACE(std::string(c.what) + (piece == 7 ? ", in pieces of 7 bytes" : ""));
            SimHost host;
            host.AddFile(kDriver, c.file);
            host.readChunkLimit = piece;
            CMemoryIntegrityVerdict verdict = CheckMemoryIntegrity(kDriver);
            EXPECT_EQ(Codes(verdict), c.codes) << MemoryIntegrityReasonsText(verdict);
            EXPECT_EQ(verdict.kind,
                      c.codes.empty() ? CMemoryIntegrityVerdict::kCompatible : CMemoryIntegrityVerdict::kIncompatible);
            // The sum is checked only for reads without a limit. In pieces of 7 bytes a continued
            // read asks again for what is still outstanding, and the sum would count the same
            // bytes many times.
            if (piece == SIZE_MAX) { // each read asks for no more than it needs
                size_t asked = 0;
                for (DWORD size : host.readSizes)
                    asked += size;
                EXPECT_LE(asked, c.mostRead);
            }
            // Checked after every run, so a handle left open is tied to the file and the piece
            // size that caused it.
            EXPECT_EQ(host.openFiles, 0);
        }
    }
}

// A header at 0x20000, 128 KiB into the file, is valid as such but beyond the 64 KiB that are
// looked at. The verdict is kUnreadable with its own text, and the bytes asked for stay within the
// limit, so an offset taken from the file cannot make the reading grow.
TEST(MemoryIntegrityFile, HeadersBeyondWhatIsReadOfAnyFile) {
    SimHost host;
    std::string file = Build(With([](Image& i) {
        i.peAt = 0x20000;
        for (SectionSpec& s : i.sections)
            s.rawAt = 0x21000 + (&s - i.sections.data()) * 0x200;
    }));
    host.AddFile(kDriver, file);
    CMemoryIntegrityVerdict verdict = CheckMemoryIntegrity(kDriver);
    EXPECT_EQ(verdict.kind, CMemoryIntegrityVerdict::kUnreadable);
    EXPECT_EQ(MemoryIntegrityReasonsText(verdict), "the PE header lies beyond the first 64 KiB");
    size_t asked = 0;
    for (DWORD size : host.readSizes)
        asked += size;
    EXPECT_LE(asked, kMemoryIntegrityMostRead);
}

// Three failures at three stages: the open is refused, the file does not exist, and a read breaks
// off after the open succeeded. They are reported as text without a code in front, as reasons of
// code 0 are.
TEST(MemoryIntegrityFile, FilesThatCannotBeReadSayWhy) {
    SimHost host;
    host.AddFile(kDriver, Build(Image()));
    host.unreadable[kDriver] = ERROR_ACCESS_DENIED;
    EXPECT_EQ(MemoryIntegrityReasonsText(CheckMemoryIntegrity(kDriver)), "access denied");
    EXPECT_EQ(MemoryIntegrityReasonsText(CheckMemoryIntegrity("C:\\WINDOWS\\system32\\drivers\\gone.sys")),
              "file not found");
    // The refusal must go first, or the file would not open and the read error would not be
    // reached.
    host.unreadable.clear();
    host.readFailsAt = 100;
    CMemoryIntegrityVerdict verdict = CheckMemoryIntegrity(kDriver);
    EXPECT_EQ(verdict.kind, CMemoryIntegrityVerdict::kUnreadable);
    EXPECT_EQ(MemoryIntegrityReasonsText(verdict), "read error 23");
    // The failed read leaves by another path than a finished one; the handle must be closed there
    // as well.
    EXPECT_EQ(host.openFiles, 0);
}

TEST(MemoryIntegrityText, CompatibleAlwaysSaysWhatTheFileDoesNotDecide) {
    // Filled in by hand, without any reasons, since the text depends on the kind of the verdict
    // here and not on a file.
    CMemoryIntegrityVerdict compatible;
    compatible.kind = CMemoryIntegrityVerdict::kCompatible;
    EXPECT_EQ(MemoryIntegrityReasonsText(compatible),
              "no reason in the file; not decidable from the file: 0x2000 executable pool allocations, "
              "0x2001 executable page protections, 0x2002 executable MDL mappings");
    // Two criteria fail at once to show the form of the text: the code in hexadecimal before each
    // reason, and "; " between them. The table at 0x1000 starts together with .text.
    CMemoryIntegrityVerdict incompatible = Judge(Build(With([](Image& i) {
        i.sections[0].flags = kWritableCode;
        i.iatAddress = 0x1000;
    })));
    EXPECT_EQ(MemoryIntegrityReasonsText(incompatible), "0x2003 section .text is writable and executable; 0x2005 the "
                                                        "import address table lies in executable section .text");
    EXPECT_STREQ(MemoryIntegrityWord(incompatible.kind), "incompatible");
}

// ---- The state of the machine ----

const char kScenario[] =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity";
// The policy has its own key and its own value names. The cases below set this key or the scenario
// key, and the source text must tell which of them decided.
const char kPolicy[] = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceGuard";

// The kernel's answer comes first: with bit 0x400 set the state is running and the registry is not
// needed. With the bit clear the registry tells switched on from off. If either source fails where
// it is needed, the state is unknown and the source text carries the error.
TEST(MemoryIntegrityState, FromTheKernelThenTheRegistryNeverGuessed) {
    const struct {
        const char* what;
        std::function<void(SimHost&)> set;
        CMemoryIntegrityState::Kind kind;
        std::vector<const char*> source; // pieces the source names
    } cases[] = {
        {"running",
         [](SimHost& h) { h.codeIntegrityOptions = 0x401; },
         CMemoryIntegrityState::kRunning,
         {"options 0x00000401, CODEINTEGRITY_OPTION_HVCI_KMCI_ENABLED set"}},
        {"running in audit mode",
         [](SimHost& h) { h.codeIntegrityOptions = 0xC01; },
         CMemoryIntegrityState::kRunning,
         {"set, in audit mode"}},
        {"switched on, not running",
         [](SimHost& h) {
             // The kernel answers, but without bit 0x400. In the first case the options are 0x401,
             // in the audit case 0xC01, which adds 0x800.
             h.codeIntegrityOptions = 0x1;
             h.SetRegistryDword(kScenario, "Enabled", 1);
         },
         CMemoryIntegrityState::kConfigured,
         {"CODEINTEGRITY_OPTION_HVCI_KMCI_ENABLED clear", "HypervisorEnforcedCodeIntegrity Enabled = 1"}},
        {"Group Policy without lock",
         [](SimHost& h) {
             h.codeIntegrityOptions = 0x1;
             // The policy counts only together with this value. The next policy case leaves it
             // out, and the state is then off although HypervisorEnforcedCodeIntegrity is set.
             h.SetRegistryDword(kPolicy, "EnableVirtualizationBasedSecurity", 1);
             h.SetRegistryDword(kPolicy, "HypervisorEnforcedCodeIntegrity", 2);
         },
         CMemoryIntegrityState::kConfigured,
         {"Group Policy: ", "HypervisorEnforcedCodeIntegrity = 2"}},
        {"Group Policy without virtualization-based security",
         [](SimHost& h) {
             h.codeIntegrityOptions = 0x1;
             h.SetRegistryDword(kPolicy, "HypervisorEnforcedCodeIntegrity", 1);
         },
         CMemoryIntegrityState::kOff,
         {"EnableVirtualizationBasedSecurity is not set"}},
        {"switched off",
         [](SimHost& h) {
             h.codeIntegrityOptions = 0x1;
             h.SetRegistryDword(kScenario, "Enabled", 0);
         },
         CMemoryIntegrityState::kOff,
         {"HypervisorEnforcedCodeIntegrity Enabled = 0"}},
        {"never configured",
         [](SimHost& h) { h.codeIntegrityOptions = 0x1; },
         CMemoryIntegrityState::kOff,
         {"HypervisorEnforcedCodeIntegrity Enabled is not set"}},
        {"a key that cannot be read",
         [](SimHost& h) {
             h.codeIntegrityOptions = 0x1;
             // The table of errors is indexed by the folded key name, so the path has to pass
             // through Fold here, while the setters take it as written.
             h.registryErrors[SimHost::Fold(kScenario)] = ERROR_ACCESS_DENIED;
         },
         CMemoryIntegrityState::kUnknown,
         {"Enabled cannot be read (error 5)"}},
        {"a value of another type",
         [](SimHost& h) {
             h.codeIntegrityOptions = 0x1;
             // A string "1" with its closing zero, two bytes. It must not be read as the number 1,
             // nor count as a value that is not set, which would mean off.
             h.SetRegistryValue(kScenario, "Enabled", 1 /* REG_SZ */, std::string("1\0", 2));
         },
         CMemoryIntegrityState::kUnknown,
         {"Enabled cannot be read (error 1804)"}},
        {"no registry library",
         [](SimHost& h) {
             h.codeIntegrityOptions = 0x1;
             h.missing.insert("advapi32.dll");
         },
         CMemoryIntegrityState::kUnknown,
         {"Enabled cannot be read (error 1)"}},
        {"a kernel that does not know the class, switched on",
         [](SimHost& h) { h.SetRegistryDword(kScenario, "Enabled", 1); },
         CMemoryIntegrityState::kUnknown,
         {"failed with status 0xC0000003", "Enabled = 1"}},
        {"a kernel that does not know the class, switched off",
         [](SimHost&) {},
         CMemoryIntegrityState::kUnknown,
         {"failed with status 0xC0000003", "Enabled is not set"}},
        {"no NtQuerySystemInformation",
         [](SimHost& h) {
             // The options would say running if they could be asked for. Without the entry point
             // the state is unknown, which shows that the answer comes from that call alone.
             h.codeIntegrityOptions = 0x401;
             h.missing.insert("ntdll.dll!NtQuerySystemInformation");
         },
         CMemoryIntegrityState::kUnknown,
         {"failed with status 0x000004B8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimHost host;
        // The host is set up before the query, because the query binds its libraries itself and
        // must find them absent where a case says so.
        c.set(host);
        CMemoryIntegrityState state = QueryMemoryIntegrityState();
        EXPECT_EQ(state.kind, c.kind) << state.source;
        // Pieces are searched for instead of the full sentence, so a case pins down the facts that
        // matter to it: the value, the key or the error.
        for (const char* piece : c.source)
            EXPECT_NE(state.source.Find(piece), -1) << state.source << " lacks " << piece;
        // Holds for each case, the failing ones included: no key and no library may stay behind
        // when the query returns early.
        EXPECT_EQ(host.registryKeysOpen, 0);
        EXPECT_EQ(host.loadedLibraries, 0);
        // Each key is opened for reading values only, and in the 64-bit view, so a 32-bit build
        // sees the same settings as a 64-bit one.
        for (REGSAM access : host.registryAccess)
            EXPECT_EQ(access, static_cast<REGSAM>(KEY_QUERY_VALUE | KEY_WOW64_64KEY));
    }
}

// ---- The package of a driver in the driver store ----

const char kStore[] = "C:\\WINDOWS\\system32\\DriverStore\\FileRepository\\";
const std::string kFolder = std::string(kStore) + "widget.inf_amd64_0123abcd";

// The path is in another case than the store and goes through a subfolder, amd64. The INF is
// therefore looked for in the package's folder and not beside the driver, and the comparison of
// paths ignores case. The result keeps the spelling of the caller.
TEST(DriverPackage, PublishedNameAndProviderOfTheStoresInf) {
    SimHost host;
    host.AddFile(kFolder + "\\widget.sys");
    host.AddFile(kFolder + "\\widget.inf");
    host.AddFile(kFolder + "\\widget.cat");
    host.AddFile(kFolder + "\\coinstaller.inf"); // another INF of the package: the folder's name tells
    // The first string is the full path of the published copy and the second the provider. The
    // package keeps just the file name, oem12.inf.
    host.SetInf(kFolder + "\\widget.inf", {"C:\\WINDOWS\\INF\\oem12.inf", "Contoso"});
    CSetupApi setup;
    CDriverPackage package;
    ASSERT_TRUE(FindDriverPackage(setup,
                                  "c:\\windows\\SYSTEM32\\driverstore\\filerepository\\widget.inf_amd64_0123abcd\\"
                                  "amd64\\widget.sys",
                                  package));
    EXPECT_EQ(package.folder, "widget.inf_amd64_0123abcd");
    EXPECT_EQ(package.inf, "c:\\windows\\SYSTEM32\\driverstore\\filerepository\\widget.inf_amd64_0123abcd\\widget.inf");
    EXPECT_EQ(package.publishedName, "oem12.inf");
    EXPECT_EQ(package.provider, "Contoso");
    EXPECT_EQ(DriverPackageText(package), "oem12.inf, provider Contoso");
    EXPECT_EQ(host.infsOpen, 0);
}

// The host acts as a 32-bit process on 64-bit Windows, where system32 can be redirected to another
// folder. The path with system32 must still lead to the INF of the native store.
TEST(DriverPackage, UnderWow64TheStoreIsTheNativeOne) {
    SimHost host;
    host.RunUnderWow64();
    host.AddFile(kFolder + "\\widget.sys");
    host.AddFile(kFolder + "\\widget.inf");
    host.SetInf(kFolder + "\\widget.inf", {"C:\\WINDOWS\\INF\\oem12.inf", "Contoso"});
    CSetupApi setup;
    CDriverPackage package;
    ASSERT_TRUE(FindDriverPackage(setup, kFolder + "\\widget.sys", package));
    EXPECT_EQ(DriverPackageText(package), "oem12.inf, provider Contoso");
}

// FindDriverPackage succeeds in every case here, since the path alone proves that the driver
// belongs to a package. The text then uses what could be had: the folder stands in for the
// published name, and the reasons for the gaps follow in brackets, separated by "; ".
TEST(DriverPackage, WhatCannotBeHadIsSaid) {
    const struct {
        const char* what;
        std::function<void(SimHost&)> set;
        const char* text;
    } cases[] = {
        {"the only INF, whatever its name",
         [](SimHost& h) {
             h.AddFile(kFolder + "\\other.inf");
             h.SetInf(kFolder + "\\other.inf", {"C:\\WINDOWS\\INF\\oem3.inf", "Fabrikam"});
         },
         "oem3.inf, provider Fabrikam"},
        {"no INF", [](SimHost&) {}, "widget.inf_amd64_0123abcd (no INF file in the package's folder)"},
        {"no SetupGetInfPublishedNameW",
         [](SimHost& h) {
             h.AddFile(kFolder + "\\widget.inf");
             h.SetInf(kFolder + "\\widget.inf", {"C:\\WINDOWS\\INF\\oem12.inf", "Contoso"});
             h.missing.insert("setupapi.dll!SetupGetInfPublishedNameW");
         },
         "widget.inf_amd64_0123abcd, provider Contoso (SetupGetInfPublishedNameW failed (error 1))"},
        {"not published, no provider",
         [](SimHost& h) {
             h.AddFile(kFolder + "\\widget.inf");
             h.SetInf(kFolder + "\\widget.inf", {"", ""});
         },
         "widget.inf_amd64_0123abcd (SetupGetInfPublishedNameW failed (error 2); SetupGetLineTextW failed "
         "(error 0xE0000102))"},
        {"long names and providers",
         [](SimHost& h) {
             h.AddFile(kFolder + "\\widget.inf");
             // The published path has 3 + 300 + 9 = 312 characters, more than MAX_PATH, and the
             // provider 400. Both must arrive whole, so a buffer of fixed size will not do.
             h.SetInf(kFolder + "\\widget.inf", {"C:\\" + std::string(300, 'x') + "\\oem7.inf", std::string(400, 'P')});
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimHost host;
        host.AddFile(kFolder + "\\widget.sys");
        c.set(host);
        CSetupApi setup;
        CDriverPackage package;
        ASSERT_TRUE(FindDriverPackage(setup, kFolder + "\\widget.sys", package));
        // A null text marks the case whose expected text is built at run time from the long
        // provider.
        if (c.text)
            EXPECT_EQ(DriverPackageText(package), c.text);
        else
            EXPECT_EQ(DriverPackageText(package), "oem7.inf, provider " + std::string(400, 'P'));
        EXPECT_EQ(host.infsOpen, 0);
    }
}

// Here the answer is FALSE, unlike for a package without an INF: one path is outside the store,
// one lies in the store but in no package folder, and one has the right folder names under another
// root.
TEST(DriverPackage, OnlyFilesInAPackageFolderOfTheStore) {
    SimHost host;
    CSetupApi setup;
    CDriverPackage package;
    for (const std::string& path :
         {std::string("C:\\WINDOWS\\system32\\drivers\\widget.sys"), std::string(kStore) + "widget.sys",
          std::string("D:\\DriverStore\\FileRepository\\x\\y.sys")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(FindDriverPackage(setup, path, package));
    }
}

} // namespace
