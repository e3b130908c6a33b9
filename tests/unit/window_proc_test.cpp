// The display window's procedure, message by message.
#include "display.h"
#include "fake_platform.h"
#include "gl_recorder.h"
#include "test_support.h"
#include "window_proc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Calls DisplayWindowProc directly, with no window and no message loop, and checks what each
// message leaves behind: the shared key table and active flag, the platform calls and the GL
// calls. Every test starts from the reset state, and tests that compare the full call log for
// several inputs reset the fake platform before each one. The handle is an arbitrary non-null
// value that only has to be passed along.
HWND const someWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x77));

class WindowProcTest : public ::testing::Test {
protected:
    void SetUp() override { support::ResetAll(); }
};

TEST_F(WindowProcTest, KeysFollowDownAndUpAndIgnoreCodesBeyondTheTable)
{
    EXPECT_EQ(DisplayWindowProc(someWindow, WM_KEYDOWN, VK_ESCAPE, 0), 0);
    EXPECT_EQ(keys[VK_ESCAPE], 1);
    // Auto-repeat: more key-downs keep it down; one key-up releases it.
    DisplayWindowProc(someWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    DisplayWindowProc(someWindow, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(DisplayWindowProc(someWindow, WM_KEYUP, VK_ESCAPE, 0), 0);
    EXPECT_EQ(keys[VK_ESCAPE], 0);
    // Releasing one key leaves the others as they were.
    EXPECT_EQ(keys['A'], 1);

    unsigned char before[256];
    std::memcpy(before, keys, sizeof(keys));
    // 256 is the first code past the table and ~0 the largest possible; both must be dropped
    // before they are used as an index.
    for (WPARAM code : {WPARAM(256), WPARAM(1000), ~WPARAM(0)}) {
        EXPECT_EQ(DisplayWindowProc(someWindow, WM_KEYDOWN, code, 0), 0);
        EXPECT_EQ(DisplayWindowProc(someWindow, WM_KEYUP, code, 0), 0);
    }
    EXPECT_EQ(std::memcmp(before, keys, sizeof(keys)), 0);
    // Codes past the table are still answered here with 0, not handed to the default handling.
    EXPECT_TRUE(fake::CallNames({"DefWindowProcA"}).empty());
}

TEST_F(WindowProcTest, ActiveFollowsTheMinimisedStateOnly)
{
    struct Row {
        WPARAM wParam;
        unsigned char active;
    };
    // The low word of wParam is the activation state, the high word the minimised flag, so 0x10001
    // is active yet minimised and gives 0. The flag carries over from row to row, so the second
    // row also shows it being set again.
    const Row rows[] = {
        {WA_INACTIVE | (1u << 16), 0},  // minimised
        {WA_ACTIVE, 1},                 // restored and activated
        {WA_INACTIVE, 1},               // another window in front: still drawn
        {WA_ACTIVE | (1u << 16), 0},
        {2 | (0u << 16), 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DisplayWindowProc(someWindow, WM_ACTIVATE, r.wParam, 0), 0);
        EXPECT_EQ(active, r.active) << std::hex << r.wParam;
    }
}

TEST_F(WindowProcTest, CloseRequestPostsQuitWithoutDestroying)
{
    EXPECT_EQ(DisplayWindowProc(someWindow, WM_CLOSE, 0, 0), 0);
    // The whole log is compared, because the default handling of WM_CLOSE would destroy the window
    // while the loop still needs it.
    EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"PostQuitMessage"}));
    EXPECT_EQ(fake::Calls()[0].args, "0");
}

TEST_F(WindowProcTest, ScreenSaverAndMonitorPowerAreRefusedOtherCommandsPassOn)
{
    struct Row {
        WPARAM command;
        bool passedOn;
    };
    // Commands are matched on their full value: SC_SCREENSAVE is refused, but the same value with
    // its lowest bit set passes on.
    const Row rows[] = {
        {SC_SCREENSAVE, false},        {SC_MONITORPOWER, false}, {SC_SCREENSAVE | 1, true},
        {SC_MONITORPOWER | 0xF, true}, {SC_CLOSE, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        fake::Reset();
        // The result is 0 either way, so only the call log tells a refused command from one passed
        // on.
        EXPECT_EQ(DisplayWindowProc(someWindow, WM_SYSCOMMAND, r.command, 0), 0);
        std::vector<std::string> expected;
        if (r.passedOn)
            expected.push_back("DefWindowProcA");
        EXPECT_EQ(fake::CallNames(), expected);
    }
}

TEST_F(WindowProcTest, EveryTimerTickPollsAndRearmsTimerOne)
{
    // The timer's id is not looked at: a tick from 7 also polls first and then sets timer 1 to 260
    // ms.
    for (WPARAM id : {WPARAM(1), WPARAM(7)}) {
        fake::Reset();
        EXPECT_EQ(DisplayWindowProc(someWindow, WM_TIMER, id, 0), 0);
        EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"SSND_Poll", "SetTimer"}));
        EXPECT_EQ(fake::Calls()[1].args, "1,260");
    }
}

TEST_F(WindowProcTest, SizeReportSetsViewportFromLowAndHighWords)
{
    renderingContext = reinterpret_cast<HGLRC>(static_cast<uintptr_t>(0x3000));
    // The low word is the width, 800, and the high word the height, 480.
    EXPECT_EQ(DisplayWindowProc(someWindow, WM_SIZE, SIZE_RESTORED, LPARAM((480 << 16) | 800)), 0);
    // Each half is an unsigned 16-bit value.
    EXPECT_EQ(DisplayWindowProc(someWindow, WM_SIZE, SIZE_RESTORED, LPARAM((0xFFFFu << 16) | 0xFFFFu)), 0);
    std::vector<std::vector<double>> viewports;
    for (const auto& c : glrec::Calls())
        if (c.name == "glViewport")
            viewports.push_back(c.args);
    // Read as signed, 0xFFFF would turn into -1 instead of 65535.
    EXPECT_EQ(viewports, (std::vector<std::vector<double>>{{0, 0, 800, 480}, {0, 0, 65535, 65535}}));
    EXPECT_TRUE(fake::CallNames({"DefWindowProcA"}).empty());
}

TEST_F(WindowProcTest, OtherMessagesGoToTheDefaultHandling)
{
    EXPECT_EQ(DisplayWindowProc(someWindow, 0x000F /* paint */, 0, 0), 0);
    EXPECT_EQ(fake::CallNames(), (std::vector<std::string>{"DefWindowProcA"}));
    // The log writes the message number in decimal: 0x000F is 15.
    EXPECT_EQ(fake::Calls()[0].args, "15,0");
    EXPECT_EQ(active, 1);
}

}  // namespace
