/*
 * Drives OrbilaneDlg against a FakeDialogWindow that records texts, text writes, enabled states,
 * icons, focus, posted messages and quit requests. Message boxes are captured by the testsupport
 * recorder, which the fixture's constructor clears. The tests cover opening, the routing of OK,
 * Cancel, Start and Stop, reading and refusing field numbers, refresh writes, window calls from
 * another thread, and painting while minimised. OpenWindow must run first in any test that counts
 * text writes, so that the writes made on opening are dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/OrbilaneDlg.h"
#include "tests/app/FakeDialogWindow.h"
#include "tests/support/MessageBoxes.h"

namespace {

// These ids index the fake window's maps and must match the control ids the dialog writes to.
constexpr int kTimestampField = 1003;
constexpr int kStart = 1004;
constexpr int kStop = 1005;
constexpr int kPortField = 1006;

class OrbilaneDlgTest : public ::testing::Test {
protected:
    OrbilaneDlgTest() { testsupport::ClearRecordedBoxes(); }

    // The window as the template leaves it before the first exchange.
    void OpenWindow() {
        // The template's initial timestamp text, which OnInitDialog replaces with "0".
        mWindow.mTexts[kTimestampField] = "Static";
        ASSERT_TRUE(mDlg.OnInitDialog());
        mWindow.mTextWrites.clear();
    }

    FakeDialogWindow mWindow;
    // The dialog is built from mWindow, so mWindow is declared first; members are destroyed in
    // reverse order, which keeps the window alive while the dialog's destructor runs.
    OrbilaneDlg mDlg{mWindow};
};

TEST_F(OrbilaneDlgTest, OpensWithZeroAndOneIconsAndARunningWorker) {
    mWindow.mTexts[kTimestampField] = "Static";
    EXPECT_TRUE(mDlg.OnInitDialog());
    EXPECT_EQ(mWindow.mTexts[kTimestampField], "0");
    EXPECT_EQ(mWindow.mTexts[kPortField], "1");
    ASSERT_NE(mDlg.mIcon, nullptr);  // icon 128 of the resources
    // The same icon is set twice, big first and then small.
    ASSERT_EQ(mWindow.mIconsSet.size(), 2u);
    EXPECT_EQ(mWindow.mIconsSet[0], std::make_pair(mDlg.mIcon, IconSize::Big));
    EXPECT_EQ(mWindow.mIconsSet[1], std::make_pair(mDlg.mIcon, IconSize::Small));
    // OnInitDialog starts the worker, and mWorkerAlive reads 1 while it runs.
    EXPECT_TRUE(mDlg.mWorkerThread.joinable());
    EXPECT_EQ(mDlg.mTitling, 0);
    EXPECT_EQ(mDlg.mWorkerAlive, 1);

    // OnClose joins the worker and brings mWorkerAlive back to 0 before it issues one quit request
    // with code 0; no box is shown.
    mDlg.OnClose();
    EXPECT_EQ(mDlg.mWorkerAlive, 0);
    EXPECT_FALSE(mDlg.mWorkerThread.joinable()) << "the worker must have ended before the quit request";
    EXPECT_EQ(mWindow.mQuitRequests, std::vector<int>{0});
    EXPECT_TRUE(testsupport::RecordedBoxes().empty());
}

TEST_F(OrbilaneDlgTest, OkAndCancelRunTheCloseStepsOtherCommandsAreNotTaken) {
    // Each command gets its own window and dialog in an inner scope, so the dialog's worker has
    // ended and its quit requests are counted per window.
    for (int command : {OrbilaneDlg::kIdOk, OrbilaneDlg::kIdCancel}) {
        FakeDialogWindow window;
        {
            OrbilaneDlg dlg(window);
            ASSERT_TRUE(dlg.OnInitDialog());
            EXPECT_TRUE(dlg.OnCommand(command, OrbilaneDlg::kClicked));
            EXPECT_FALSE(dlg.mWorkerThread.joinable()) << "command " << command;
            EXPECT_EQ(window.mQuitRequests, std::vector<int>{0}) << "command " << command;
        }
    }
    // Start on port 0 ends at the port, before any server is asked.
    mWindow.mTexts[kTimestampField] = "0";
    mWindow.mTexts[kPortField] = "0";
    // The click is reported as handled even though Start fails at the port; the failure shows up
    // only as the one recorded box.
    EXPECT_TRUE(mDlg.OnCommand(kStart, OrbilaneDlg::kClicked));
    ASSERT_EQ(testsupport::RecordedBoxes().size(), 1u);
    EXPECT_EQ(testsupport::RecordedBoxes()[0].text, "Coult not initialize COM0. ERROR: 2");
    EXPECT_TRUE(mDlg.OnCommand(kStop, OrbilaneDlg::kClicked));
    EXPECT_EQ(mWindow.Enabled(kStop), false);
    EXPECT_EQ(mWindow.Enabled(kStart), true);
    // Only the click notification is taken: for these other codes OnCommand returns false.
    EXPECT_FALSE(mDlg.OnCommand(kStart, 5));          // BN_DOUBLECLICKED
    EXPECT_FALSE(mDlg.OnCommand(kPortField, 0x300));  // EN_CHANGE while typing
    // None of the commands above on mWindow asked to quit.
    EXPECT_TRUE(mWindow.mQuitRequests.empty());
}

TEST_F(OrbilaneDlgTest, WindowClosedWithoutCloseStepsStillEndsItsWorker) {
    FakeDialogWindow window;
    {
        OrbilaneDlg dlg(window);
        ASSERT_TRUE(dlg.OnInitDialog());
    }  // a running std::thread destroyed unjoined would end the process
    // The dialog's destructor ends the worker without issuing a quit request.
    EXPECT_TRUE(window.mQuitRequests.empty());
}

TEST_F(OrbilaneDlgTest, ReadsTheNumberAtTheStartOfEachField) {
    OpenWindow();
    mWindow.mTexts[kTimestampField] = "123";
    mWindow.mTexts[kPortField] = "7abc";
    // "7abc" gives 7 because the number is read from the start of the text and whatever follows it
    // is ignored; no box is shown.
    EXPECT_TRUE(mDlg.ReadFields());
    EXPECT_EQ(mDlg.mComPortNumber, 7);
    EXPECT_EQ(mDlg.mTimestamp, 123);
    EXPECT_TRUE(testsupport::RecordedBoxes().empty());
}

struct RefusedCase {
    const char* timestampText;
    const char* portText;
    int refusedField;
    const char* message;
};

TEST_F(OrbilaneDlgTest, RefusedFieldIsReportedFocusedAndLeftUnchanged) {
    const std::string blanks63(63, ' ');
    // 2147483648 is one past the largest value a 32-bit int can hold, so it is refused rather than
    // wrapped.
    const RefusedCase cases[] = {
        {"44", "abc", kPortField, "Enter an integer."},
        {"44", "", kPortField, "Enter an integer."},
        {"44", "2147483648", kPortField, "Enter an integer."},
        // The number lies beyond the 63 characters the field buffer holds.
        {"44", nullptr, kPortField, "Enter an integer."},
        // The timestamp is exchanged first; refusing it stops before the port.
        {"Static", "9", kTimestampField, "Enter a positive integer."},
    };
    for (const auto& c : cases) {
        FakeDialogWindow window;
        OrbilaneDlg dlg(window);
        // These values are preset so the test can show that a refusal leaves both fields' numbers
        // as they were.
        dlg.mComPortNumber = 3;
        dlg.mTimestamp = 44;
        window.mTexts[kTimestampField] = c.timestampText;
        // A null portText means 63 blanks followed by "5". The digit is the 64th character, so
        // only blanks are read and the port is refused.
        window.mTexts[kPortField] = c.portText ? c.portText : blanks63 + "5";
        // Cleared per case, because the fixture clears the recorder only once.
        testsupport::ClearRecordedBoxes();

        const std::string label = window.mTexts[kTimestampField] + " / " + window.mTexts[kPortField];
        EXPECT_FALSE(dlg.ReadFields()) << label;
        const auto boxes = testsupport::RecordedBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message) << label;
        EXPECT_EQ(boxes[0].caption, "Orbilane");
        EXPECT_EQ(boxes[0].icon, 48u);
        EXPECT_EQ(boxes[0].owner, window.NativeHandle());
        // Focus and select-all both land on the refused field; when the timestamp is refused, the
        // port field is never read.
        EXPECT_EQ(window.mFocus, c.refusedField) << label;
        EXPECT_EQ(window.mSelectedAll, c.refusedField);
        EXPECT_EQ(dlg.mComPortNumber, 3);
        EXPECT_EQ(dlg.mTimestamp, 44);
    }
}

TEST_F(OrbilaneDlgTest, LongTextIsReadUpToTheBuffer) {
    mWindow.mTexts[kTimestampField] = "0";
    // Here 62 blanks plus "5" make 63 characters, so the digit falls inside the buffer and reads
    // as 5; the 40 nines beyond it are cut off.
    mWindow.mTexts[kPortField] = std::string(62, ' ') + "5" + std::string(40, '9');
    EXPECT_TRUE(mDlg.ReadFields());
    EXPECT_EQ(mDlg.mComPortNumber, 5);
}

TEST_F(OrbilaneDlgTest, NegativeTimestampShowsUnsignedAndReadsBack) {
    OpenWindow();
    // Shown unsigned, -5 becomes 2^64 - 5 = 18446744073709551611, and reading that text back wraps
    // it to -5 again.
    mDlg.mTimestamp = -5;
    EXPECT_EQ(mDlg.OnUpdateDisplay(), 0);
    EXPECT_EQ(mWindow.mTexts[kTimestampField], "18446744073709551611");
    mDlg.mTimestamp = 0;
    EXPECT_TRUE(mDlg.ReadFields());
    EXPECT_EQ(mDlg.mTimestamp, -5);
}

TEST_F(OrbilaneDlgTest, RefreshWritesOnlyChangedTextsAndResetsTheTypedPort) {
    OpenWindow();
    // Right after opening, the fields already hold what ShowFields would write, so it makes no
    // writes.
    mDlg.ShowFields();
    EXPECT_TRUE(mWindow.mTextWrites.empty()) << "unchanged fields must not be rewritten";

    // This value exceeds 32 bits. Only the timestamp field changes, because the port field still
    // matches.
    mDlg.mTimestamp = 9876543210;
    mDlg.OnUpdateDisplay();
    ASSERT_EQ(mWindow.mTextWrites.size(), 1u);
    EXPECT_EQ(mWindow.mTextWrites[0], std::make_pair(kTimestampField, std::string("9876543210")));

    // A number typed while titling runs is replaced at the next refresh.
    mWindow.mTexts[kPortField] = "42";
    // The refresh writes mComPortNumber, still 1 from opening, over the typed "42".
    mDlg.OnUpdateDisplay();
    EXPECT_EQ(mWindow.mTexts[kPortField], "1");
}

TEST_F(OrbilaneDlgTest, WindowOperationsReachTheWindow) {
    OpenWindow();
    // These calls come from another thread: PostUpdate adds exactly the one posted message checked
    // below, and the enable calls reach the fake window's states.
    std::thread worker([this] {
        mDlg.PostUpdate();
        mDlg.EnableButton(kStop, true);
        mDlg.EnableButton(kStart, false);
    });
    worker.join();
    EXPECT_EQ(mWindow.Posted(), (std::vector<FakeDialogWindow::PostedMessage>{{1024, 0, 0}}));
    EXPECT_TRUE(mWindow.mEnabled[kStop]);
    EXPECT_FALSE(mWindow.mEnabled[kStart]);

    // The wait cursor nests: after two begins, the cursor stops waiting only at the second end.
    mDlg.BeginWaitCursor();
    mDlg.BeginWaitCursor();
    mDlg.EndWaitCursor();
    EXPECT_TRUE(mWindow.mCursor.IsWaiting());
    mDlg.EndWaitCursor();
    EXPECT_FALSE(mWindow.mCursor.IsWaiting());

    int owner = 0;
    // The owner pointer is passed through unchanged, and nullptr stays nullptr.
    mDlg.ShowErrorBox("Could not connect", "Quorvex Connection Error", &owner);
    mDlg.ShowErrorBox("no owner", "caption", nullptr);
    const auto boxes = testsupport::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Could not connect");
    EXPECT_EQ(boxes[0].caption, "Quorvex Connection Error");
    EXPECT_EQ(boxes[0].owner, &owner);
    EXPECT_EQ(boxes[0].icon, 16u);
    EXPECT_EQ(boxes[1].owner, nullptr);
}

TEST_F(OrbilaneDlgTest, MinimisedWindowPaintsAndDragsItsIcon) {
    OpenWindow();
    // OnPaint returns false while the window is not minimised. When minimised, it paints mIcon
    // once and returns true, and OnQueryDragIcon hands back that same icon.
    EXPECT_FALSE(mDlg.OnPaint());
    mWindow.mMinimised = true;
    EXPECT_TRUE(mDlg.OnPaint());
    EXPECT_EQ(mWindow.mPaintedIcons, std::vector<IconHandle>{mDlg.mIcon});
    EXPECT_EQ(mDlg.OnQueryDragIcon(), mDlg.mIcon);
}

}  // namespace
