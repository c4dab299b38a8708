// The dialog's settings in the user's registry, and the text forms of its values.

#include "ui/ViewSettings.h"

#include "platform/Host.h"

#include <algorithm>
#include <string>

// Turns the chosen columns, the sort order and the hiding of Windows components into registry
// values and back. Reading starts from the defaults and replaces a setting only when its value has
// been accepted as a whole. The columns are read first, because the stored order counts only if
// its column is among them. Writing uses ColumnsText and OrderText, whose forms ParseColumns and
// ParseOrder take back.
const char kSettingsKey[] = "Software\\Kernlist";

namespace {

const char kColumnsValue[] = "Columns";
const char kSortValue[] = "Sort";
const char kHideValue[] = "HideWindowsComponents";

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    // Empty parts are kept: "a,,b" gives three parts and an empty text gives one. That is how the
    // parsers come to refuse doubled or trailing separators.
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Decimal digits alone, at most kMaxColumnWidth.
bool ParseWidth(const std::string& text, int& width) {
    // Four digits at most keep the sum below 10000, so it cannot overflow. On failure width may
    // hold a partial value.
    if (text.empty() || text.size() > 4) return false;
    width = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        width = width * 10 + (c - '0');
    }
    return width <= kMaxColumnWidth;
}

bool Shows(const CColumnLayout& layout, ColumnId id) {
    return std::any_of(layout.begin(), layout.end(), [id](const CShownColumn& c) { return c.id == id; });
}

} // namespace

CString ColumnsText(const CColumnLayout& layout) {
    std::string text;
    for (const CShownColumn& column : layout)
        text += (text.empty() ? "" : ",") + std::string(ColumnDef(column.id).key) + "=" + std::to_string(column.width);
    return text;
}

bool ParseColumns(const CString& text, CColumnLayout& layout) {
    // Filled apart from layout, so that a refused text leaves the caller's columns untouched.
    CColumnLayout parsed;
    std::vector<bool> seen(static_cast<size_t>(ColumnCount()), false);
    for (const std::string& entry : Split(text.str(), ',')) {
        const size_t equals = entry.find('=');
        int width = 0;
        // A second '=' ends up in the width and fails there as a non-digit. This test precedes the
        // key's lookup, so an unknown key with a malformed width still refuses the whole text.
        if (equals == std::string::npos || equals == 0 || !ParseWidth(entry.substr(equals + 1), width)) return false;
        const ColumnId id = ColumnOfKey(entry.substr(0, equals).c_str());
        if (id < 0) continue;
        // A column listed twice would stand twice in the list, while lookups by id find only the
        // first.
        if (seen[static_cast<size_t>(id)]) return false;
        seen[static_cast<size_t>(id)] = true;
        parsed.push_back({id, width});
    }
    if (!Shows(parsed, kFileNameColumn))
        parsed.insert(parsed.begin(), {kFileNameColumn, ColumnDef(kFileNameColumn).width});
    layout.swap(parsed);
    return true;
}

CString OrderText(const CRowOrder& order) {
    // The empty text, once stored, is refused by ParseOrder, so the next run starts with no stored
    // order.
    if (!order.IsChosen() || order.column < 0 || order.column >= ColumnCount()) return CString();
    return CString(ColumnDef(order.column).key) +
           (order.direction == CRowOrder::kDescending ? " descending" : " ascending");
}

bool ParseOrder(const CString& text, CRowOrder& order) {
    const std::vector<std::string> parts = Split(text.str(), ' ');
    // Exactly one space is accepted, since two in a row make a third, empty part.
    if (parts.size() != 2) return false;
    const ColumnId id = ColumnOfKey(parts[0].c_str());
    if (id < 0 || (parts[1] != "ascending" && parts[1] != "descending")) return false;
    order.column = id;
    order.direction = parts[1] == "ascending" ? CRowOrder::kAscending : CRowOrder::kDescending;
    return true;
}

CViewSettings ReadViewSettings() {
    Host& host = TheHost();
    CViewSettings settings;
    CString text;
    // The result can be ignored, as ParseColumns changes the columns only when it succeeds.
    if (host.ReadUserString(kSettingsKey, kColumnsValue, text)) ParseColumns(text, settings.columns);
    CRowOrder order;
    // An order by a column that is not shown could not be seen, nor changed by a click.
    if (host.ReadUserString(kSettingsKey, kSortValue, text) && ParseOrder(text, order) &&
        Shows(settings.columns, order.column))
        settings.order = order;
    DWORD hide = 0;
    // A number other than 0 or 1 leaves the default.
    if (host.ReadUserDword(kSettingsKey, kHideValue, hide) && hide <= 1) settings.bHideWindowsComponents = hide == 1;
    return settings;
}

BOOL WriteViewSettings(const CViewSettings& settings) {
    Host& host = TheHost();
    BOOL written = host.WriteUserString(kSettingsKey, kColumnsValue, ColumnsText(settings.columns));
    // The call stands left of &&, so it runs even after an earlier write has failed, and the
    // failure is still carried to the result.
    written = host.WriteUserString(kSettingsKey, kSortValue, OrderText(settings.order)) && written;
    return host.WriteUserDword(kSettingsKey, kHideValue, settings.bHideWindowsComponents ? 1 : 0) && written;
}
