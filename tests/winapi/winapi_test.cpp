// The Windows calls of platform/winapi over a scripted native side: what a
// window procedure is told and when, the queue's order, timers, keys, the
// screen-saver question, destruction, handles that must be refused, device
// and rendering contexts; and the mode's client area fitted to a screen.
#include "fake_backend.h"
#include "fitted_area.h"
#include "platform.h"
#include "recording_window.h"
#include "windowing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fake_backend::Calls;
using fake_backend::Count;

using namespace testwindow;

// The focus, the message queue and the current context outlive a single test, so TearDown has to
// put them back: SetUp only resets the scripted native side and the record of messages.
class Winapi : public testing::Test {
protected:
    // Once for the whole suite, not in SetUp: registering the same name a second time returns 0,
    // which would fail every test after the first.
    static void SetUpTestSuite() { ASSERT_NE(RegisterRecordingClass("WinapiTest"), 0); }

    void SetUp() override
    {
        fake_backend::Reset();
        testwindow::Reset();
    }

    // Windows go first, so the final loop also takes whatever their destruction leaves in the
    // queue. PeekMessageA hands out WM_QUIT like other messages, so a quit left by one test cannot
    // reach the next.
    void TearDown() override
    {
        for (HWND w : windows)
            DestroyWindow(w);
        wglMakeCurrent(nullptr, nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Keeps the handle for TearDown to destroy. A failed creation returns null and is not kept, so
    // callers check the result before using it.
    HWND Create(DWORD style = WS_OVERLAPPEDWINDOW, int w = 320, int h = 240, HWND parent = nullptr)
    {
        HWND hwnd = CreateWindowExA(0, "WinapiTest", "test", style, 0, 0, w, h, parent, nullptr, nullptr, nullptr);
        if (hwnd)
            windows.push_back(hwnd);
        return hwnd;
    }

    // The window is destroyed by TearDown, but the context is only made not current there;
    // deleting it is up to the test.
    GlWindow MakeGlWindow() { return WithCurrentContext(Create(WS_POPUP, 64, 48)); }

    std::vector<HWND> windows;
};

// Refusal means a failing return value and nothing else: the two checks after the made-up handles
// cover all the calls before them, so a single message or native request from one of them fails
// the test.
TEST_F(Winapi, HandlesItDidNotGiveOutAreRefused)
{
    HWND bogus = reinterpret_cast<HWND>(0xdead0);
    HDC bogusDc = reinterpret_cast<HDC>(0xdead4);
    HGLRC bogusRc = reinterpret_cast<HGLRC>(0xdead8);
    PIXELFORMATDESCRIPTOR p = ProgramFormat();
    EXPECT_FALSE(DestroyWindow(bogus));
    EXPECT_FALSE(ShowWindow(bogus, SW_SHOW));
    EXPECT_FALSE(SetForegroundWindow(bogus));
    EXPECT_EQ(SetFocus(bogus), nullptr);
    EXPECT_EQ(GetDC(bogus), nullptr);
    EXPECT_EQ(ReleaseDC(bogus, bogusDc), 0);
    EXPECT_EQ(ChoosePixelFormat(bogusDc, &p), 0);
    EXPECT_FALSE(SetPixelFormat(bogusDc, 1, &p));
    EXPECT_EQ(wglCreateContext(bogusDc), nullptr);
    EXPECT_FALSE(wglMakeCurrent(bogusDc, bogusRc));
    EXPECT_FALSE(wglDeleteContext(bogusRc));
    EXPECT_FALSE(SwapBuffers(bogusDc));
    EXPECT_EQ(SetTimer(bogus, 1, 100, nullptr), 0u);
    MSG m{bogus, WM_CLOSE, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageA(&m), 0);
    // The empty call list expected below also shows that the filter is checked before the native
    // events are pumped, because a pump would have been noted.
    EXPECT_FALSE(PeekMessageA(&m, bogus, 0, 0, PM_REMOVE)) << "a filter on a window that is not there";
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(Calls().empty()) << "nothing reached the native side";

    // A destroyed window's handles go stale, and stay refused.
    HWND w = Create();
    ASSERT_NE(w, nullptr);
    HDC dc = GetDC(w);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(DestroyWindow(w));
    windows.clear();
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(GetDC(w), nullptr);
    EXPECT_EQ(ChoosePixelFormat(dc, &p), 0);
    EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 0u);
}

TEST_F(Winapi, WindowsAreMadeOnlyOfAKnownClassAtSizesAMessageCanCarry)
{
    WNDCLASSA again{};
    again.lpfnWndProc = RecordingProc;
    again.lpszClassName = "winapitest";  // class names ignore case
    EXPECT_EQ(RegisterClassA(&again), 0);

    struct Case {
        const char* what;
        const char* cls;
        int width, height;
        HWND parent;
        bool surfaceRefused;
        bool made;
    };
    // WM_SIZE carries each side in 16 bits. The limit is 0x7fff, 32767, the largest value that
    // stays positive when that half is read as a signed number; 0x8000 would read as -32768.
    const Case cases[] = {
        {"the class in other case", "WINAPITEST", 320, 240, nullptr, false, true},
        {"the largest sides", "WinapiTest", 0x7fff, 0x7fff, nullptr, false, true},
        {"no such class", "NoSuchClass", 320, 240, nullptr, false, false},
        {"no width", "WinapiTest", 0, 240, nullptr, false, false},
        {"a negative height", "WinapiTest", 320, -1, nullptr, false, false},
        {"wider than WM_SIZE carries", "WinapiTest", 0x8000, 240, nullptr, false, false},
        {"a parent that is not there", "WinapiTest", 320, 240, reinterpret_cast<HWND>(0xdead0), false, false},
        {"no native surface", "WinapiTest", 320, 240, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned on every pass, so a refusal cannot carry over into the next case.
        fake_backend::refuseSurfaces = c.surfaceRefused;
        received.clear();
        HWND w = CreateWindowExA(0, c.cls, "x", WS_POPUP, 0, 0, c.width, c.height, c.parent, nullptr, nullptr, nullptr);
        EXPECT_EQ(w != nullptr, c.made);
        // This holds for the refused surface too, where the class, size and parent are all good:
        // the procedure must not hear of a window whose creation then fails.
        EXPECT_EQ(received.empty(), !c.made) << "only a window made is told anything";
        // These windows are made without Create, so TearDown does not know them and they must be
        // destroyed here.
        if (w) {
            EXPECT_TRUE(DestroyWindow(w));
        }
    }
}

TEST_F(Winapi, CreationAndShowingTellTheProcedureAtOnce)
{
    HWND w = Create(WS_OVERLAPPEDWINDOW, 320, 240);
    ASSERT_NE(w, nullptr);
    auto sizes = Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u) << "WM_SIZE from inside CreateWindowExA";
    EXPECT_EQ(sizes[0].hwnd, w);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(sizes[0].lParam), 320);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 240);
    EXPECT_TRUE(Of(WM_ACTIVATE).empty()) << "a hidden window is not active";
    EXPECT_EQ(GetFocus(), nullptr);

    received.clear();
    EXPECT_FALSE(ShowWindow(w, SW_SHOW)) << "it was hidden before";
    auto activations = Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].wParam, static_cast<WPARAM>(WA_ACTIVE));
    EXPECT_EQ(GetFocus(), w);
    EXPECT_TRUE(Of(WM_SIZE).empty()) << "the size has not changed";
    EXPECT_EQ(SysCommands(), (std::vector<WPARAM>{SC_SCREENSAVE, SC_MONITORPOWER}));
    // Index 1 relies on the order just checked, screen saver first and monitor second.
    EXPECT_EQ(Of(WM_SYSCOMMAND)[1].lParam, 2) << "the monitor's power-off";

    // Already active: raising and focusing again tells nothing new.
    received.clear();
    SetForegroundWindow(w);
    SetFocus(w);
    EXPECT_TRUE(received.empty());
    // The calls have not been cleared since the test began, so these totals cover the first
    // showing and both repeats together: one raise and one focus for all three.
    EXPECT_EQ(Count("raise"), 1);
    EXPECT_EQ(Count("focus"), 1);

    // WS_VISIBLE shows the window from inside CreateWindowExA.
    received.clear();
    // The first window still has the focus at this point. The single WM_ACTIVATE expected below
    // belongs to the new window, so the old one is not told that it lost its place.
    HWND shown = Create(WS_POPUP | WS_VISIBLE, 64, 48);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(GetFocus(), shown);
    ASSERT_EQ(Of(WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(Of(WM_ACTIVATE)[0].hwnd, shown);
}

// The question is part of the first showing only: a window hidden and shown
// again is not asked again, and the answer holds for the window's life.
TEST_F(Winapi, ScreenSaverQuestionIsAskedOnceHoweverOftenTheWindowIsShown)
{
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "procedure refuses" : "procedure passes on");
        // SetUp ran only once for both passes, so the counts start again here.
        fake_backend::Reset();
        refuseScreenSaver = refuse;
        received.clear();
        HWND w = Create();
        ASSERT_NE(w, nullptr);
        ShowWindow(w, SW_SHOW);
        EXPECT_TRUE(ShowWindow(w, SW_HIDE));
        EXPECT_EQ(GetFocus(), nullptr) << "a hidden window has no focus";
        EXPECT_FALSE(ShowWindow(w, SW_SHOW));
        EXPECT_TRUE(ShowWindow(w, SW_SHOW));
        EXPECT_EQ(SysCommands(), (std::vector<WPARAM>{SC_SCREENSAVE, SC_MONITORPOWER}));
        EXPECT_EQ(Count("show first"), 1);
        // SW_SHOW is asked for three times: at first, after hiding, and while already shown. The
        // last changes nothing but still reaches the native side, hence one "show first" and two
        // plain "show".
        EXPECT_EQ(Count("show"), 2);
        EXPECT_EQ(Count("hold screen saver"), refuse ? 1 : 0);
        EXPECT_EQ(Count("release screen saver"), 0);
        // Destroyed within the pass, so that the release is counted against the hold of the same
        // window.
        DestroyWindow(w);
        windows.clear();
        EXPECT_EQ(Count("release screen saver"), refuse ? 1 : 0);
    }

    // Two refusing windows hold it off once, until the last of them goes.
    fake_backend::Reset();
    refuseScreenSaver = true;
    HWND a = Create(), b = Create();
    ShowWindow(a, SW_SHOW);
    ShowWindow(b, SW_SHOW);
    EXPECT_EQ(Count("hold screen saver"), 1);
    DestroyWindow(a);
    EXPECT_EQ(Count("release screen saver"), 0);
    DestroyWindow(b);
    EXPECT_EQ(Count("release screen saver"), 1);
    windows.clear();
}

TEST_F(Winapi, QueueHandsOutInputThenQuitThenTimers)
{
    HWND w = Create();
    ASSERT_NE(w, nullptr);
    // The three messages are prepared in the reverse of the order expected: the timer falls due
    // first, the quit is posted next, and the key arrives only inside the first PeekMessageA.
    // Handing them out first come, first served would fail.
    SetTimer(w, 7, 10, nullptr);
    // The timer was set at 1000 with a period of 10, so at 1030 three periods have passed, yet
    // only one message is expected.
    fake_backend::nowMs += 30;
    PostQuitMessage(5);
    fake_backend::pending = [w] {
        telvo::winapi::KeyStroke esc;
        esc.vk = VK_ESCAPE;
        telvo::winapi::PostKey(*telvo::winapi::FindWindow(w), esc);
    };

    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN)) << "the native events are taken first";
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_EQ(m.hwnd, w);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 5u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.hwnd, w);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "one timer message per period at most";
    // Four looks were made above, and the one that found nothing counts as well.
    EXPECT_GE(Count("pump"), 4) << "every look at the queue pumps the native events";
}

TEST_F(Winapi, TimerMessagesAreNeverQueuedTwiceAndSetTimerRearmsFromNow)
{
    HWND w = Create();
    ASSERT_NE(w, nullptr);
    MSG m;
    uint64_t& clock = fake_backend::nowMs;

    SetTimer(w, 1, 20, nullptr);
    // Set at 1000 and due at 1020: this step stops at 1019, one millisecond short, and the next
    // goes on to 1100.
    clock += 19;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "due only once its period has passed";
    clock += 81;  // five periods pass without anyone looking
    // Looking with PM_NOREMOVE must not use up the timer; the removing call right after it still
    // finds the message.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "the missed periods are not made up";

    SetTimer(w, 1, 200, nullptr);
    // The timer is set at 1100, due at 1300, and set again at 1220, due at 1420. The look at 1419
    // finds nothing, although the first due time is long past, and the look at 1420 finds the
    // message.
    clock += 120;
    SetTimer(w, 1, 200, nullptr);  // re-armed: due 200 ms from here, not from the first call
    clock += 199;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    clock += 1;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));

    // Periods below Windows' least, 10 ms, are taken as 10 ms.
    SetTimer(w, 1, 1, nullptr);
    // The timer is set at 1420. A period of 1 ms taken literally would be due by 1429; raised to
    // 10 ms it is due at 1430 exactly.
    clock += 9;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    clock += 1;
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    // The clock of the timers is timeGetTime's, wrapping at 2^32 ms.
    clock = (uint64_t(1) << 32) + 5;
    EXPECT_EQ(timeGetTime(), 5u);

    // Timers die with their window.
    SetTimer(w, 1, 10, nullptr);
    DestroyWindow(w);
    windows.clear();
    // Three periods of the timer, so one that survived its window would be due by now.
    clock += 30;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

int timerProcCalls = 0;
void CALLBACK CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++timerProcCalls; }
// Adds 100 rather than 1, so the total tells a wrong procedure from a right one called too often:
// 101 against 2.
void CALLBACK OtherTimerProc(HWND, UINT, UINT_PTR, DWORD) { timerProcCalls += 100; }

TEST_F(Winapi, TimerProceduresAreCalledOnlyForTheTimersThatHoldThem)
{
    HWND w = Create();
    ASSERT_NE(w, nullptr);
    timerProcCalls = 0;
    SetTimer(w, 3, 50, CountingTimerProc);
    fake_backend::nowMs += 50;
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    DispatchMessageA(&m);
    EXPECT_EQ(timerProcCalls, 1);
    EXPECT_TRUE(Of(WM_TIMER).empty()) << "the procedure, not the window procedure";

    // A made-up message naming another procedure, or another timer, calls
    // nothing.
    MSG forged = m;
    // The lParam of WM_TIMER names the procedure to call. It must match what the timer itself
    // holds, or any posted message could make DispatchMessageA jump to an address of its choosing.
    forged.lParam = reinterpret_cast<LPARAM>(&OtherTimerProc);
    DispatchMessageA(&forged);
    forged = m;
    // Only timer 3 was set. The procedure named is still the right one here, so the id alone has
    // to stop the call.
    forged.wParam = 4;
    DispatchMessageA(&forged);
    EXPECT_EQ(timerProcCalls, 1);

    // The message loop of a box dispatches the due timers only.
    PostQuitMessage(0);
    EXPECT_FALSE(telvo::winapi::DispatchDueTimer()) << "none due yet";
    // The timer was set at 1000 and went off at 1050, so it is due again at 1100, which this step
    // reaches.
    fake_backend::nowMs += 50;
    EXPECT_TRUE(telvo::winapi::DispatchDueTimer());
    EXPECT_EQ(timerProcCalls, 2);
    EXPECT_FALSE(telvo::winapi::DispatchDueTimer()) << "the next period has started";
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT)) << "the queue is left as it was";
}

TEST_F(Winapi, KeysAreWindowsKeyMessagesAndAltF4Closes)
{
    using telvo::winapi::KeyStroke;
    constexpr LPARAM kScan = LPARAM{0x3e} << 16;
    struct Case {
        const char* what;
        // As the cases fill it in: the virtual key, whether it is down, whether it repeats,
        // whether Alt is held, and the scan code.
        KeyStroke key;
        UINT message;
        LPARAM lParam;
        bool closes;
    };
    // Each lParam starts from a repeat count of 1. A release sets bits 30 and 31: 3 << 30 is
    // 0xc0000000, giving 0xc0000001. With Alt held bit 29 joins them: 7 << 29 is 0xe0000000,
    // giving 0xe0000001. Alt itself and F10 are system keys even without the Alt flag, so their
    // bit 29 stays clear.
    const Case cases[] = {
        {"Esc down", {VK_ESCAPE, true, false, false, 0}, WM_KEYDOWN, 1, false},
        {"a repeat", {'A', true, true, false, 0}, WM_KEYDOWN, 1 | (LPARAM{1} << 30), false},
        {"a release", {'A', false, false, false, 0}, WM_KEYUP, 1 | (LPARAM{3} << 30), false},
        {"the scan code", {VK_F4, true, false, false, 0x3e}, WM_KEYDOWN, 1 | kScan, false},
        {"Alt+F4", {VK_F4, true, false, true, 0x3e}, WM_SYSKEYDOWN, 1 | kScan | (LPARAM{1} << 29), true},
        {"Alt+F4 released", {VK_F4, false, false, true, 0}, WM_SYSKEYUP, 1 | (LPARAM{7} << 29), false},
        {"Alt itself", {VK_MENU, true, false, false, 0}, WM_SYSKEYDOWN, 1, false},
        {"F10", {VK_F10, true, false, false, 0}, WM_SYSKEYDOWN, 1, false},
        {"Alt+Esc", {VK_ESCAPE, true, false, true, 0}, WM_SYSKEYDOWN, 1 | (LPARAM{1} << 29), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the close request end in a WM_QUIT, which the check after the dispatch looks for.
        closeQuits = true;
        HWND w = Create();
        ASSERT_NE(w, nullptr);
        // Creating the window has already told the procedure its size; only what the key brings
        // about should be left in the record.
        received.clear();
        telvo::winapi::PostKey(*telvo::winapi::FindWindow(w), c.key);
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.wParam, c.key.vk);
        EXPECT_EQ(m.lParam, c.lParam);
        EXPECT_TRUE(TranslateMessage(&m));
        DispatchMessageA(&m);
        // The default handling of the key makes the close command, whose
        // default handling is the close request.
        bool quit = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message == WM_QUIT;
        EXPECT_EQ(quit, c.closes);
        EXPECT_EQ(SysCommands(), c.closes ? std::vector<WPARAM>{SC_CLOSE} : std::vector<WPARAM>{});
        EXPECT_EQ(Of(WM_CLOSE).size(), c.closes ? 1u : 0u);
    }

    // Without a procedure of its own for WM_CLOSE the window is destroyed.
    closeQuits = false;
    HWND w = Create();
    DefWindowProcA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    // A refused handle is the sign that the window is gone. It is still in the fixture's list,
    // which does no harm, as destroying a stale handle only returns false.
    EXPECT_EQ(GetDC(w), nullptr);
}

TEST_F(Winapi, ActivationAndSizeAreToldOnlyWhenTheyChange)
{
    HWND w = Create(WS_OVERLAPPEDWINDOW, 320, 240);
    ShowWindow(w, SW_SHOW);
    telvo::winapi::Window* win = telvo::winapi::FindWindow(w);
    ASSERT_NE(win, nullptr);

    // As a backend tells of the native window being minimised and restored.
    received.clear();
    // The flag alone tells nobody; the procedure hears of it when ReportSize is called.
    win->minimized = true;
    telvo::winapi::ReportSize(*win);
    telvo::winapi::ReportActivation(*win, false, true);
    // The same two reports again with nothing changed. The counts of one below fail if either
    // repeat gets through.
    telvo::winapi::ReportSize(*win);
    telvo::winapi::ReportActivation(*win, false, true);
    ASSERT_EQ(Of(WM_SIZE).size(), 1u);
    EXPECT_EQ(Of(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_EQ(Of(WM_SIZE)[0].lParam, 0);
    ASSERT_EQ(Of(WM_ACTIVATE).size(), 1u);
    // The low half says inactive and the high half says minimised, which makes 0x10000 in all.
    EXPECT_EQ(Of(WM_ACTIVATE)[0].wParam, static_cast<WPARAM>(WA_INACTIVE | (1 << 16)));

    received.clear();
    win->minimized = false;
    win->native->width = 640;
    telvo::winapi::ReportSize(*win);
    ASSERT_EQ(Of(WM_SIZE).size(), 1u);
    EXPECT_EQ(Of(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // Both sides travel in one number: 240 (0xf0) in the high half and 640 (0x280) in the low half
    // make 0x00f00280.
    EXPECT_EQ(Of(WM_SIZE)[0].lParam, telvo::winapi::SizeLParam(640, 240));
    EXPECT_EQ(LOWORD(Of(WM_SIZE)[0].lParam), 640);
    EXPECT_EQ(HIWORD(Of(WM_SIZE)[0].lParam), 240);

    // Focus: SetFocus(NULL) gives the previous one back; focusing again
    // activates; hiding deactivates and drops the focus.
    received.clear();
    // Restoring reported only the size, so the window is still inactive although it kept the
    // focus. Dropping the focus therefore tells nothing, and the one WM_ACTIVATE counted below
    // comes from focusing it again.
    EXPECT_EQ(SetFocus(nullptr), w);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(w), nullptr);
    EXPECT_EQ(GetFocus(), w);
    ASSERT_EQ(Of(WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(Of(WM_ACTIVATE)[0].wParam, static_cast<WPARAM>(WA_ACTIVE));
    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(GetFocus(), nullptr);
    ASSERT_EQ(Of(WM_ACTIVATE).size(), 2u);
    // The window is no longer minimised, so the high half is clear this time.
    EXPECT_EQ(Of(WM_ACTIVATE)[1].wParam, static_cast<WPARAM>(WA_INACTIVE));
    // Focus requests made earlier in the test must not count in the check below.
    Calls().clear();
    SetFocus(w);
    EXPECT_EQ(Count("focus"), 0) << "a hidden window's surface is not focused";
}

TEST_F(Winapi, DestroyingTellsTheProcedureAndDropsWhatTheWindowHeld)
{
    auto [w, dc, rc] = MakeGlWindow();
    ASSERT_NE(rc, nullptr);
    ShowWindow(w, SW_SHOW);
    SetTimer(w, 1, 10, nullptr);
    PostQuitMessage(0);
    // Input is handed out before a quit, so if this key outlived its window it would come first
    // below, ahead of WM_QUIT.
    telvo::winapi::PostToQueue(reinterpret_cast<uintptr_t>(w), WM_KEYDOWN, VK_ESCAPE, 1);
    // The window procedure's own DestroyWindow while it is told of the
    // destruction is refused.
    BOOL again = TRUE;
    onMessage = [&again](HWND hwnd, UINT message) {
        if (message == 0x0002)  // WM_DESTROY
            again = DestroyWindow(hwnd);
    };
    received.clear();
    EXPECT_TRUE(DestroyWindow(w));
    windows.clear();
    // The hook refers to a local variable, so it must be gone before the test returns.
    onMessage = nullptr;
    EXPECT_FALSE(again);
    std::vector<UINT> told;
    for (const Received& m : received)
        told.push_back(m.message);
    // The whole list is compared, so an extra message fails, and so does a deactivation that comes
    // after WM_DESTROY.
    EXPECT_EQ(told, (std::vector<UINT>{WM_ACTIVATE, 0x0002, 0x0082})) << "deactivated, WM_DESTROY, WM_NCDESTROY";
    EXPECT_EQ(Count("detach"), 1) << "the current context loses its drawable";
    EXPECT_EQ(GetFocus(), nullptr);

    // Ten periods of the window's timer, so it would be due if it were still there.
    fake_backend::nowMs += 100;
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT)) << "its posted messages and timers went with it";
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    // The context outlives its window, but there is nothing to swap.
    EXPECT_FALSE(SwapBuffers(dc));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    // Destroying the window had already detached the context, so letting go of it asks nothing
    // more of the native side.
    EXPECT_EQ(Count("release"), 0) << "nothing was current any more";
    EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(Winapi, PixelFormatAndContextsFollowWgl)
{
    // Set before the window is made, because a surface takes its format at its creation; a later
    // change would not reach it.
    fake_backend::offered = {16, 16};
    HWND w = Create(WS_POPUP, 64, 64);
    HDC dc = GetDC(w);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDC(w), dc) << "one private DC";
    EXPECT_EQ(ReleaseDC(w, dc), 1);
    EXPECT_EQ(ReleaseDC(w, reinterpret_cast<HDC>(0xdead4)), 0);

    struct Refused {
        const char* what;
        void (*change)(PIXELFORMATDESCRIPTOR&);
    };
    // Each entry spoils one field of a descriptor that is otherwise accepted, as the call after
    // the loop shows, so each refusal is due to that field alone.
    const Refused refused[] = {
        {"alpha", [](PIXELFORMATDESCRIPTOR& p) { p.cAlphaBits = 8; }},
        {"stencil", [](PIXELFORMATDESCRIPTOR& p) { p.cStencilBits = 8; }},
        {"accumulation", [](PIXELFORMATDESCRIPTOR& p) { p.cAccumBits = 32; }},
        {"colour index", [](PIXELFORMATDESCRIPTOR& p) { p.iPixelType = 1; }},
        {"more colour than the surface offers", [](PIXELFORMATDESCRIPTOR& p) { p.cColorBits = 24; }},
        {"more depth than the surface offers", [](PIXELFORMATDESCRIPTOR& p) { p.cDepthBits = 24; }},
        {"no OpenGL", [](PIXELFORMATDESCRIPTOR& p) { p.dwFlags = PFD_DRAW_TO_WINDOW; }},
        {"wrong record size", [](PIXELFORMATDESCRIPTOR& p) { p.nSize = 10; }},
        {"wrong version", [](PIXELFORMATDESCRIPTOR& p) { p.nVersion = 2; }},
    };
    for (const Refused& r : refused) {
        PIXELFORMATDESCRIPTOR p = ProgramFormat();
        r.change(p);
        EXPECT_EQ(ChoosePixelFormat(dc, &p), 0) << r.what;
    }
    PIXELFORMATDESCRIPTOR p = ProgramFormat();
    int format = ChoosePixelFormat(dc, &p);
    ASSERT_EQ(format, 1);
    EXPECT_EQ(wglCreateContext(dc), nullptr) << "no context before the pixel format is set";
    // The refusal comes before the native side is asked for anything.
    EXPECT_EQ(Count("context"), 0);
    // Tried while no format is set, so the number 2 is refused for itself and not for differing
    // from an earlier choice.
    EXPECT_FALSE(SetPixelFormat(dc, format + 1, &p));
    ASSERT_TRUE(SetPixelFormat(dc, format, &p));
    EXPECT_TRUE(SetPixelFormat(dc, format, &p)) << "set once for the window's life, the same again";

    fake_backend::refuseContexts = true;
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    // A native failure must leave the DC usable: the same call succeeds next.
    fake_backend::refuseContexts = false;
    HGLRC rc = wglCreateContext(dc);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(Count("current"), 0) << "a new context is not current";
    EXPECT_FALSE(SwapBuffers(dc)) << "nothing current to swap";

    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    // A swap presents, telling whether anything was drawn since the last.
    telvo::winapi::SetDrawnSinceSwap(true);
    EXPECT_TRUE(SwapBuffers(dc));
    // The first swap takes the mark away, so the second, with nothing drawn between them, is
    // presented as undrawn. That gives one of each.
    EXPECT_FALSE(telvo::winapi::DrawnSinceSwap());
    EXPECT_TRUE(SwapBuffers(dc));
    EXPECT_EQ(Count("present drawn"), 1);
    EXPECT_EQ(Count("present undrawn"), 1);

    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr)) << "releasing nothing current succeeds";
    // Of the two calls above only the first had a context to let go.
    EXPECT_EQ(Count("release"), 1);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    EXPECT_TRUE(wglDeleteContext(rc)) << "deleting the current context releases it first";
    // The second release comes from wglDeleteContext itself, as the context was made current again
    // just before.
    EXPECT_EQ(Count("release"), 2);
    EXPECT_FALSE(wglDeleteContext(rc));
    EXPECT_FALSE(wglMakeCurrent(dc, rc));
    EXPECT_FALSE(SwapBuffers(dc));
}

TEST_F(Winapi, CursorFollowsTheDisplayCounter)
{
    struct Step {
        BOOL show;
        int count;
        const char* native;
    };
    // ShowCursor returns the counter after the change, and the cursor shows only from 0 upwards:
    // 0, -1, -2, -1, 0. One TRUE after two FALSE is therefore not enough. The steps end where they
    // began, leaving the counter even for other tests.
    const Step steps[] = {
        {FALSE, -1, "cursor off"}, {FALSE, -2, "cursor off"}, {TRUE, -1, "cursor off"}, {TRUE, 0, "cursor on"}};
    for (const Step& s : steps) {
        Calls().clear();
        EXPECT_EQ(ShowCursor(s.show), s.count);
        // Comparing the whole list shows that each call tells the native side exactly once, even
        // when the cursor's state stays the same, as at -2.
        EXPECT_EQ(Calls(), std::vector<std::string>{s.native}) << "at " << s.count;
    }
}

// The mode's client area as a screen that keeps its own mode shows it: as
// large as fits, the aspect kept, centred; the same size is left alone.
TEST(FittedClientArea, FillsOneDirectionKeepsTheAspectAndCentres)
{
    struct Case {
        int clientWidth, clientHeight, drawableWidth, drawableHeight;
        telvo::winapi::FittedRect want;
    };
    // The smaller of the two ratios sets the scale. For 1920x1080 they are 1920/640 = 3 and
    // 1080/480 = 2.25, so the area is 1440x1080 and x is (1920 - 1440) / 2 = 240. For 1280x1024
    // the width decides with 2, giving 1280x960 and y = (1024 - 960) / 2 = 32.
    const Case cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},        // the mode itself
        {640, 480, 1024, 768, {0, 0, 1024, 768}},      // 4:3, larger
        {640, 480, 1920, 1080, {240, 0, 1440, 1080}},  // 16:9: bars left and right
        {640, 480, 1280, 720, {160, 0, 960, 720}},
        {640, 480, 1280, 1024, {0, 32, 1280, 960}},  // 5:4: bars above and below
        {640, 480, 1366, 768, {171, 0, 1024, 768}},  // odd margin: the extra pixel right
        {640, 480, 320, 240, {0, 0, 320, 240}},      // smaller than the mode
    };
    for (const Case& c : cases) {
        telvo::winapi::FittedRect r =
            telvo::winapi::FitClientArea(c.clientWidth, c.clientHeight, c.drawableWidth, c.drawableHeight);
        // The client size is 640x480 throughout, so a failure names the drawable's size to tell
        // the cases apart.
        EXPECT_EQ(r.x, c.want.x) << c.drawableWidth << "x" << c.drawableHeight;
        EXPECT_EQ(r.y, c.want.y) << c.drawableWidth << "x" << c.drawableHeight;
        EXPECT_EQ(r.width, c.want.width) << c.drawableWidth << "x" << c.drawableHeight;
        EXPECT_EQ(r.height, c.want.height) << c.drawableWidth << "x" << c.drawableHeight;
    }
}

}  // namespace
