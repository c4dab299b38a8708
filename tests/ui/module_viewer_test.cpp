// The main dialog in this process under Wine, on the real host: the tip that the list asks for a row. Wine's
// list shows no tip to another process, so the end-to-end tests cannot read it.

#include "ui/ModuleViewerDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TipAsked {
    int item;
    DWORD flags;
    const char* shown; // what the list put in the buffer: the label when it is cut
    int room;          // the buffer's size
};

// Asks the dialog for tips right after its initialisation, before the first check has given any verdict,
// then closes it.
class CTipDialog : public CModuleViewerDlg {
public:
    std::vector<TipAsked> asked;
    std::vector<std::string> answers;
    int rows = 0;

protected:
    BOOL OnInitDialog() override {
        CModuleViewerDlg::OnInitDialog();
        rows = static_cast<int>(m_rows.size());
        for (const TipAsked& a : asked)
            answers.push_back(Ask(a.item < 0 ? rows : a.item, a.flags, a.shown, a.room));
        ::PostMessageA(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }

private:
    std::string Ask(int item, DWORD flags, const char* shown, int room) {
        std::vector<char> buffer(static_cast<size_t>(room));
        lstrcpynA(buffer.data(), shown, room);
        NMLVGETINFOTIPA tip = {};
        tip.hdr.hwndFrom = m_list.m_hWnd;
        tip.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_list.m_hWnd));
        tip.hdr.code = LVN_GETINFOTIPA;
        tip.dwFlags = flags;
        tip.pszText = buffer.data();
        tip.cchTextMax = room;
        tip.iItem = item;
        SendMessage(WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
        return buffer.data();
    }
};

TEST(ModuleViewerTip, AKernelModuleRowTellsItsCheckAfterTheCutLabel) {
    const std::string checking = "Being checked against the block lists...";
    const struct {
        const char* name;
        TipAsked asked;
        std::string tip;
    } cases[] = {
        {"cut label first", {0, 0, "ntoskrnl.e", 260}, "ntoskrnl.e\r\n" + checking},
        {"label not cut", {0, LVGIT_UNFOLDED, "ntoskrnl.exe", 260}, checking},
        {"cut to the buffer", {0, LVGIT_UNFOLDED, "", 9}, checking.substr(0, 8)},
        {"no such row", {-1, 0, "left alone", 260}, "left alone"},
    };
    CTipDialog dlg;
    for (const auto& c : cases)
        dlg.asked.push_back(c.asked);
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    ASSERT_GT(dlg.rows, 0) << "no kernel module listed";
    ASSERT_EQ(dlg.answers.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < dlg.answers.size(); ++i)
        EXPECT_EQ(cases[i].tip, dlg.answers[i]) << cases[i].name;
}

} // namespace
