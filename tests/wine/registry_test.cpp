// The user's settings through the real registry: what is written is read back, and a value that another program
// (or an older Kernlist) left in another form is refused as the host's contract says, never half read.

#include "platform/HostWin32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A key of its own for each run, gone before and after.
class CScratchKey {
public:
    CScratchKey() : m_name("Software\\Kernlist tests " + std::to_string(::GetCurrentProcessId())) { Delete(); }
    ~CScratchKey() { Delete(); }
    CScratchKey(const CScratchKey&) = delete;
    CScratchKey& operator=(const CScratchKey&) = delete;
    const char* Name() const { return m_name.c_str(); }
    // A value as another program might leave it: any type, any bytes.
    bool Set(const char* value, DWORD type, const std::string& data) const {
        HKEY key = nullptr;
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, Name(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return false;
        const bool set = ::RegSetValueExA(key, value, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
        ::RegCloseKey(key);
        return set;
    }

private:
    void Delete() const { ::RegDeleteKeyA(HKEY_CURRENT_USER, Name()); }
    std::string m_name;
};

TEST(UserSettings, WhatIsWrittenIsReadBackAndOtherFormsAreRefused) {
    HostWin32 host;
    CScratchKey key;
    CString text;
    DWORD number = 7;
    EXPECT_FALSE(host.ReadUserString(key.Name(), "Columns", text)) << "no key yet";
    EXPECT_FALSE(host.ReadUserDword(key.Name(), "Hide", number));

    ASSERT_TRUE(host.WriteUserString(key.Name(), "Columns", "driver=100,load-order=70"));
    ASSERT_TRUE(host.WriteUserDword(key.Name(), "Hide", 1));
    ASSERT_TRUE(host.ReadUserString(key.Name(), "Columns", text));
    EXPECT_EQ("driver=100,load-order=70", text.str());
    ASSERT_TRUE(host.ReadUserDword(key.Name(), "Hide", number));
    EXPECT_EQ(1u, number);
    ASSERT_TRUE(host.WriteUserString(key.Name(), "Empty", ""));
    ASSERT_TRUE(host.ReadUserString(key.Name(), "Empty", text));
    EXPECT_EQ("", text.str());

    const struct {
        const char* name;
        DWORD type;
        std::string data;
        bool readAsString, readAsDword;
    } cases[] = {
        {"a string that fills the room", REG_SZ, std::string(Host::kMaxUserString - 1, 'x') + '\0', true, false},
        {"a string longer than the room", REG_SZ, std::string(Host::kMaxUserString, 'x') + '\0', false, false},
        {"a string of no bytes at all", REG_SZ, "", false, false},
        {"an expandable string", REG_EXPAND_SZ, std::string("driver=100") + '\0', false, false},
        {"binary bytes", REG_BINARY, "\x01\x00\x00\x00", false, false},
        {"a number of two bytes", REG_DWORD, std::string("\x01\x00", 2), false, false},
        {"a number", REG_DWORD, std::string("\x02\x00\x00\x00", 4), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(key.Set("Value", c.type, c.data));
        text = "left alone";
        EXPECT_EQ(c.readAsString, host.ReadUserString(key.Name(), "Value", text) != FALSE);
        if (c.readAsString)
            EXPECT_EQ(c.data.substr(0, c.data.size() - 1), text.str());
        else
            EXPECT_EQ("left alone", text.str());
        number = 99;
        EXPECT_EQ(c.readAsDword, host.ReadUserDword(key.Name(), "Value", number) != FALSE);
        EXPECT_EQ(c.readAsDword ? 2u : 99u, number);
    }

    // Stored without its zero byte: Windows hands such a string over as it is, Wine ends it with one. Either it is
    // refused or read whole, never cut or read beyond.
    ASSERT_TRUE(key.Set("Value", REG_SZ, "driver=100"));
    text = "left alone";
    const bool read = host.ReadUserString(key.Name(), "Value", text) != FALSE;
    EXPECT_EQ(read ? "driver=100" : "left alone", text.str());
    std::printf("a string stored without its zero is %s\n", read ? "read whole" : "refused");
}

} // namespace
