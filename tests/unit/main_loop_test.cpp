// WinMain: the loop, its three ways out, the exit status, and the shutdown.
#include "display.h"
#include "fake_platform.h"
#include "gl_recorder.h"
#include "pictures.h"
#include "test_support.h"
#include "tiles.h"
#include "window_proc.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs the whole program through WinMain on a fake platform and judges it from the recorded calls.
// Each test that reaches the loop installs an idle hook before Run, because Run returns only once
// the loop has ended; the hook posts messages or moves the clock at chosen passes. The exit
// status, the pass, swap and clear counts and the end of the call log then show which way out was
// taken. The list below is the order the shutdown must keep, sound first and window last.
const std::vector<std::string> shutdown = {"SSND_FreeMPG", "SSND_Uninit",    "ChangeDisplaySettingsA",
                                           "ShowCursor",   "wglMakeCurrent", "wglDeleteContext",
                                           "ReleaseDC",    "DestroyWindow"};

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because it also resets the fake platform and the GL recorder,
        // which would undo the clock and logging settings made below.
        support::ResetAll();
        dir.WriteAllPictures();
        fake::SetClock(100000);
        glrec::SetLogging(false);
    }

    static int Run() { return WinMain(nullptr, nullptr, const_cast<LPSTR>(""), 0); }

    static std::vector<std::string> Tail(size_t n)
    {
        std::vector<std::string> names = fake::CallNames();
        // A log shorter than n comes back whole, so a missing shutdown fails the comparison
        // instead of stepping before the start of the vector.
        n = std::min(n, names.size());
        return std::vector<std::string>(names.end() - long(n), names.end());
    }

    static HWND Hwnd() { return fake::Window(); }

    support::ScratchDir dir;
};

TEST_F(MainLoopTest, EscEndsOnTheNextIdlePassWithTheLastMessagesParameter)
{
    // Stays -1 if pass 4 is never reached.
    int drawnAtEsc = -1;
    fake::OnIdle([&](int pass) {
        if (pass == 3)
            fake::PostMessage(Hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
        if (pass == 4)
            drawnAtEsc = int(glrec::Count("glClear"));
    });
    // The key posted during pass 3 is dispatched before pass 4, which finds it down. The status is
    // that message's wParam, VK_ESCAPE.
    EXPECT_EQ(Run(), VK_ESCAPE);
    EXPECT_EQ(fake::IdlePasses(), 4);
    // Four frames drawn, the last one never shown.
    EXPECT_EQ(glrec::Count("glClear"), 4u);
    EXPECT_EQ(fake::SwapCount(), 3);
    EXPECT_EQ(drawnAtEsc, 3);  // the hook runs before that pass draws
    EXPECT_EQ(Tail(shutdown.size()), shutdown);
    EXPECT_EQ(fake::Window(), nullptr);
    EXPECT_FALSE(fake::ModeChanged());
}

TEST_F(MainLoopTest, EscEndsTheLoopAlsoWhileMinimised)
{
    fake::OnIdle([&](int pass) {
        if (pass == 2)
            fake::PostMessage(Hwnd(), WM_ACTIVATE, WA_INACTIVE | (1u << 16), 0);
        if (pass == 5)
            fake::PostMessage(Hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(Run(), VK_ESCAPE);
    // Drawn in passes 1 and 2 only, but swapped in every pass but the last.
    EXPECT_EQ(glrec::Count("glClear"), 2u);
    // Esc posted in pass 5 ends the loop in pass 6, which draws and swaps nothing: 6 - 1 = 5
    // swaps.
    EXPECT_EQ(fake::SwapCount(), 5);
}

TEST_F(MainLoopTest, EscReleasedBeforeAnIdlePassDoesNotEndTheLoop)
{
    fake::OnIdle([&](int pass) {
        if (pass == 1) {
            fake::PostMessage(Hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
            // Both messages are handled before pass 2, so the key is up again when the loop next
            // looks at it.
            fake::PostMessage(Hwnd(), WM_KEYUP, VK_ESCAPE, 0);
        }
        if (pass == 3)
            fake::PostMessage(Hwnd(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(fake::IdlePasses(), 3);
}

TEST_F(MainLoopTest, ClosingTheWindowQuitsWithStatusZero)
{
    fake::OnIdle([&](int pass) {
        if (pass == 2)
            fake::PostMessage(Hwnd(), WM_KEYDOWN, 'X', 0);  // a parameter that must not become the status
        if (pass == 3)
            fake::PostMessage(Hwnd(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(fake::IdlePasses(), 3);
    // A close ends the loop while messages are being taken, after pass 3 was swapped, so passes
    // and swaps agree here, unlike with Esc.
    EXPECT_EQ(fake::SwapCount(), 3);
    // The quit message is taken, not dispatched.
    std::vector<std::string> names = fake::CallNames({"PostQuitMessage", "DispatchMessageA"});
    // A dispatched quit message would leave DispatchMessageA as the last name.
    EXPECT_EQ(names.back(), "PostQuitMessage");
    EXPECT_EQ(Tail(shutdown.size()), shutdown);
}

TEST_F(MainLoopTest, EveryMessageIsTranslatedThenDispatched)
{
    fake::OnIdle([&](int pass) {
        if (pass == 1) {
            fake::PostMessage(Hwnd(), WM_KEYDOWN, 'A', 0);
            fake::PostMessage(Hwnd(), WM_KEYUP, 'A', 0);
            fake::PostMessage(Hwnd(), WM_CLOSE, 0, 0);
        }
    });
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> names = fake::CallNames({"TranslateMessage", "DispatchMessageA"});
    // Three posted messages give three pairs; the quit message that follows adds none.
    EXPECT_EQ(names, (std::vector<std::string>{"TranslateMessage", "DispatchMessageA", "TranslateMessage",
                                               "DispatchMessageA", "TranslateMessage", "DispatchMessageA"}));
}

TEST_F(MainLoopTest, TimerTicksFeedTheSoundWhileTheShowRuns)
{
    fake::OnIdle([&](int pass) {
        fake::AdvanceClock(100);  // 100 ms a frame
        if (pass == 30)
            fake::PostMessage(Hwnd(), WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(Run(), 0);
    // 3000 ms of frames with a 260 ms timer re-armed from each tick.
    size_t polls = fake::CallNames({"SSND_Poll"}).size();
    // Time moves in steps of 100 ms, so a 260 ms timer seen only at those steps fires about every
    // 300 ms, some 10 times; 3000 / 260 allows at most 11 full periods.
    EXPECT_GE(polls, 9u);
    EXPECT_LE(polls, 12u);
}

TEST_F(MainLoopTest, FailedOpenReturnsZeroWithoutTheLoopOrTheShutdown)
{
    fake::FailCall("GetDC");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(fake::IdlePasses(), 0);
    EXPECT_TRUE(fake::CallNames({"SSND_FreeMPG", "SSND_Uninit"}).empty());
    EXPECT_EQ(fake::Boxes().size(), 1u);
}

TEST_F(MainLoopTest, ShowEndsByItselfAfterTwentyOneCyclesAndTwentyHolds)
{
    int holds = 0;
    uint32_t mark = 0;
    bool pairsKept = true;
    fake::OnIdle([&](int) {
        fake::AdvanceClock(1);
        // Once false it stays false, so a single bad pass is still reported after the run.
        pairsKept = pairsKept && incomingPicture - backdropPicture == 1;
        // Each hold writes a new end time, so a changed value counts as one hold.
        if (holdUntilMs != mark) {
            mark = holdUntilMs;
            holds++;
        }
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(pairsKept) << "the incoming picture was not always the one after the backdrop";
    // A cycle is 80000 / 128 = 625 frames, 13125 in all. Passes inside a hold draw nothing and add
    // no clear.
    EXPECT_EQ(glrec::Count("glClear"), 21u * 625u);
    // A hold starts in the frame after a picture switch; the 21st switch ends the show, leaving
    // 20.
    EXPECT_EQ(holds, 20);
    EXPECT_EQ(incomingPicture, 22);
    EXPECT_EQ(Tail(shutdown.size()), shutdown);
    // Cycle j draws picture j in front of picture j - 1 in each of its 625
    // frames; nothing else is bound once the show runs.
    std::vector<GLuint> expected;
    for (int j = 1; j < PICTURE_COUNT; j++)
        for (int m = 0; m < 625; m++) {
            expected.push_back(pictureTextures[j]);
            expected.push_back(pictureTextures[j - 1]);
        }
    const std::vector<GLuint>& binds = glrec::Binds();
    ASSERT_GE(binds.size(), expected.size());
    // Only the end of the bind list is compared, since loading the pictures may bind textures
    // before the first frame.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), binds.end() - long(expected.size())));
    for (int i = 0; i < PICTURE_COUNT; i++)
        EXPECT_NE(pictureTextures[i], 0u) << i;
}

}  // namespace
