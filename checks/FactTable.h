#pragma once
// A table of what one check found about files, one entry per file, keyed by what identifies the file. The
// rows hold only the inventory: a check's findings are joined with them where they are shown.

#include "framework/String.h"
#include "inventory/Row.h"

#include <map>
#include <string>
#include <utility>

// What identifies a row's file: its path as the row holds it, ASCII letters folded, so that rows naming one
// file share one entry.
inline std::string FileKey(const CString& path) {
    std::string key = path.str();
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

template <class Fact>
class CFactTable {
public:
    void Set(const CString& path, Fact fact) { m_facts[FileKey(path)] = std::move(fact); }
    // Null when nothing is known of the file.
    const Fact* Find(const CString& path) const {
        auto found = m_facts.find(FileKey(path));
        return found == m_facts.end() ? nullptr : &found->second;
    }
    const Fact* Of(const CInventoryRow& row) const { return Find(row.path); }
    bool IsEmpty() const { return m_facts.empty(); }
    void Clear() { m_facts.clear(); }

    // Every fact, in no order that means anything.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (const auto& entry : m_facts)
            visit(entry.second);
    }

private:
    std::map<std::string, Fact> m_facts;
};
