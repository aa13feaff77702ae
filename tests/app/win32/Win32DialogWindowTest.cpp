// The Win32 back end on a real dialog made from the program's own template.
// What a test does inside the running dialog it does from a thread timer,
// which the dialog's own loop dispatches on the window's thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/OrbilaneDlg.h"
#include "app/Resource.h"
#include "app/win32/Win32DialogWindow.h"
#include "tests/support/Ports.h"

namespace {

struct Seen {
    Win32DialogWindow* window = nullptr;
    OrbilaneDlg* dlg = nullptr;
    std::string timestampAfterRefresh;
    LRESULT defIdAfterRefresh = 0;
    std::string portAfterQuery;
    LRESULT defIdWhileTyping = 0;
};
Seen* gSeen = nullptr;

// While the window is dragged or its menu is open, the system runs a loop of
// its own, which hands the worker's posted refresh to the dialog procedure.
void CALLBACK InsideTheDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    Seen& seen = *gSeen;
    HWND hwnd = static_cast<HWND>(seen.window->NativeHandle());

    seen.dlg->mTimestamp = 1234567;
    seen.dlg->PostUpdate();
    MSG msg;
    while (PeekMessageA(&msg, hwnd, WM_USER, WM_USER, PM_REMOVE)) {
        DispatchMessageA(&msg);  // as the system's loop does: straight to the window
    }
    seen.timestampAfterRefresh = seen.window->GetControlText(IDC_TIMESTAMP);
    seen.defIdAfterRefresh = SendMessageA(hwnd, DM_GETDEFID, 0, 0);

    // The dialog manager's own query, sent while the user types a port
    // number, answers the default button and leaves the typing alone.
    seen.window->SetControlText(IDC_COMPORT, "7");
    seen.defIdWhileTyping = SendMessageA(hwnd, DM_GETDEFID, 0, 0);
    seen.portAfterQuery = seen.window->GetControlText(IDC_COMPORT);

    seen.dlg->OnClose();
}

// A desktop of the test's own. Under wine a desktop gets its window, and with
// it the display it draws on, from the first program that needs it: the
// default desktop may already belong to a program started without one.
bool UseADesktopOfOurOwn() {
    const std::string name = "orb-window-test-" + std::to_string(GetCurrentProcessId());
    HDESK desktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return desktop != nullptr && SetThreadDesktop(desktop);
}

TEST(Win32DialogWindowTest, ARefreshHandedToTheDialogProcedureShowsTheFieldsAndDefIdIsStillAnswered) {
    ASSERT_TRUE(UseADesktopOfOurOwn()) << GetLastError();
    Win32DialogWindow window(GetModuleHandleA(nullptr), IDD_ORBILANE_DIALOG);
    OrbilaneDlg dlg(window, testsupport::ClosedPort(), testsupport::ClosedPort());
    Seen seen;
    seen.window = &window;
    seen.dlg = &dlg;
    gSeen = &seen;
    ASSERT_NE(SetTimer(nullptr, 0, 1, InsideTheDialog), 0u);

    EXPECT_EQ(window.RunModal(dlg, nullptr), 0);
    gSeen = nullptr;
    EXPECT_EQ(seen.timestampAfterRefresh, "1234567");
    EXPECT_EQ(seen.defIdAfterRefresh, MAKELONG(IDC_START, DC_HASDEFID));
    EXPECT_EQ(seen.defIdWhileTyping, MAKELONG(IDC_START, DC_HASDEFID));
    EXPECT_EQ(seen.portAfterQuery, "7");
}

}  // namespace
