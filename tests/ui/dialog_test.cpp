// The dialog framework as a real modal dialog under Wine: data exchange both ways, the command routes, the
// help key, and the thunk that keeps exceptions from crossing into the system.

#include "framework/win/Dialog.h"
#include "framework/win/WinApp.h"
#include "tests/sim/SimHost.h"
#include "ui/resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

namespace {

// The main window's template, driven by a test: onInit runs at the end of initialisation and usually
// posts the command that ends the dialog.
class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(IDD_KERNLIST_DIALOG) {}
    BOOL m_bChecked = 1;
    std::function<void(CTestDialog&)> onInit;

    void Post(UINT message, WPARAM wParam, LPARAM lParam = 0) { ::PostMessageA(m_hWnd, message, wParam, lParam); }
    BOOL CheckBoxState() { return static_cast<BOOL>(SendDlgItem(BM_GETCHECK, 0)); }
    void SetCheckBox(BOOL state) { SendDlgItem(BM_SETCHECK, static_cast<WPARAM>(state)); }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, IDC_INCLUDE_PROCESSES, m_bChecked); }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (onInit) onInit(*this);
        return TRUE;
    }

private:
    LRESULT SendDlgItem(UINT message, WPARAM wParam) {
        return ::SendMessageA(GetDlgItem(IDC_INCLUDE_PROCESSES), message, wParam, 0);
    }
};

// Records the commands that reach the application.
class CTestApp : public CWinApp {
public:
    std::vector<UINT> commands;
    BOOL OnCmdMsg(UINT id, int code) override {
        commands.push_back(id);
        return id == ID_HELP && code == 0;
    }
};

TEST(Dialog, DataExchangeFillsTheControlsFirstAndReadsThemBackOnRequest) {
    CTestDialog dlg;
    BOOL shown = -1, read = -1;
    dlg.onInit = [&](CTestDialog& d) {
        shown = d.CheckBoxState();
        d.SetCheckBox(BST_UNCHECKED);
        d.UpdateData(TRUE);
        read = d.m_bChecked;
        d.Post(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    };
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(BST_CHECKED, shown);
    EXPECT_EQ(FALSE, read);
    EXPECT_EQ(nullptr, dlg.m_hWnd) << "the object lets go of its window when the window is gone";
}

TEST(Dialog, OkAndCancelEndTheDialogWithTheirIds) {
    for (int id : {IDOK, IDCANCEL}) {
        CTestDialog dlg;
        dlg.onInit = [id](CTestDialog& d) { d.Post(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED)); };
        EXPECT_EQ(id, dlg.DoModal());
    }
}

TEST(Dialog, HelpKeyAndOtherCommandsGoOnToTheApplication) {
    CTestApp app;
    CTestDialog dlg;
    dlg.onInit = [](CTestDialog& d) {
        HELPINFO info = {};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        d.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INCLUDE_PROCESSES, BN_CLICKED));
        d.Post(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    };
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ((std::vector<UINT>{ID_HELP, IDC_INCLUDE_PROCESSES}), app.commands);
}

TEST(Dialog, ExceptionInAHandlerIsShownAndTheDialogCarriesOn) {
    SimHost host; // records the message box instead of showing it
    struct Case {
        std::function<void()> fail;
        const char* text;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw 42; }, "An unexpected error occurred."},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        CTestDialog dlg;
        dlg.onInit = [&](CTestDialog& d) {
            d.Post(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
            c.fail();
        };
        EXPECT_EQ(IDCANCEL, dlg.DoModal());
        ASSERT_EQ(1u, host.messages.size());
        EXPECT_EQ(c.text, host.messages[0].text);
    }
}

} // namespace
