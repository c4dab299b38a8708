#pragma once
// Driver files for the tests of the memory integrity check: the headers of a PE image with exactly the fields
// a case changes, and the data of its sections where the headers place it.

#include <cstdint>
#include <string>
#include <vector>

namespace driver_image {

const uint32_t kCode = 0x60000020, kReadOnly = 0x40000040, kData = 0xC0000040; // RX, R, RW
const uint32_t kWritableCode = 0xE0000020;

struct SectionSpec {
    std::string name;
    uint32_t address, virtualSize, flags;
    uint32_t rawAt = 0, rawSize = 0x200; // rawAt 0: laid out one after the other from 0x400
};

// A driver's headers, a PE32+ image by default: .text, .rdata, .data and .idata one page each, the import
// address table at the start of .idata. Every field a case changes is here.
struct Image {
    bool plus = true;
    uint16_t magic = 0; // 0: the form's own
    uint32_t peAt = 0x80;
    uint16_t optionalSize = 0; // 0: the form's full size with 16 directories
    uint32_t directories = 16;
    uint32_t sectionAlignment = 0x1000;
    uint32_t imageSize = 0x5000;
    uint32_t iatAddress = 0x4000, iatSize = 0x10;
    std::vector<SectionSpec> sections = {{".text", 0x1000, 0x80, kCode},
                                         {".rdata", 0x2000, 0x40, kReadOnly},
                                         {".data", 0x3000, 0x20, kData},
                                         {".idata", 0x4000, 0x68, kData}};
    size_t cutAt = SIZE_MAX; // the file ends here
};

inline void Put(std::string& s, uint64_t at, uint32_t value, int bytes) {
    if (at + bytes > s.size()) s.resize(at + bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        s[at + i] = static_cast<char>(value >> (8 * i));
}

inline std::string Build(const Image& image) {
    std::string s(0x400, '\0');
    Put(s, 0, 'M' | 'Z' << 8, 2);
    Put(s, 0x3C, image.peAt, 4);
    const uint32_t pe = image.peAt, optional = pe + 24;
    const uint16_t optionalSize = image.optionalSize ? image.optionalSize : (image.plus ? 240 : 224);
    Put(s, pe, 0x4550, 4);
    Put(s, pe + 4, image.plus ? 0x8664 : 0x14C, 2);
    Put(s, pe + 6, static_cast<uint32_t>(image.sections.size()), 2);
    Put(s, pe + 20, optionalSize, 2);
    Put(s, optional, image.magic ? image.magic : (image.plus ? 0x20B : 0x10B), 2);
    Put(s, optional + 32, image.sectionAlignment, 4);
    Put(s, optional + 36, 0x200, 4);
    Put(s, optional + 56, image.imageSize, 4);
    const uint32_t count = image.plus ? 108 : 92;
    Put(s, optional + count, image.directories, 4);
    if (count + 4 + 13 * 8 <= optionalSize) {
        Put(s, optional + count + 4 + 12 * 8, image.iatAddress, 4);
        Put(s, optional + count + 4 + 12 * 8 + 4, image.iatSize, 4);
    }
    uint32_t table = optional + optionalSize, rawAt = 0x400;
    for (size_t i = 0; i < image.sections.size(); ++i) {
        const SectionSpec& section = image.sections[i];
        const uint32_t at = table + static_cast<uint32_t>(i) * 40;
        for (size_t k = 0; k < section.name.size() && k < 8; ++k)
            Put(s, at + k, static_cast<unsigned char>(section.name[k]), 1);
        Put(s, at + 8, section.virtualSize, 4);
        Put(s, at + 12, section.address, 4);
        Put(s, at + 16, section.rawSize, 4);
        const uint32_t data = section.rawAt ? section.rawAt : rawAt;
        Put(s, at + 20, data, 4);
        Put(s, at + 36, section.flags, 4);
        rawAt = data + section.rawSize;
        if (section.rawSize) Put(s, data + section.rawSize - 1, 0xCC, 1); // the data is in the file
    }
    if (image.cutAt < s.size()) s.resize(image.cutAt);
    return s;
}

} // namespace driver_image
