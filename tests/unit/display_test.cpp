// Opening and closing the display window: the order of acquisition, every
// failure with its clean-up and box, the refused mode, and the viewport.
#include "display.h"
#include "fake_platform.h"
#include "gl_recorder.h"
#include "pictures.h"
#include "test_support.h"
#include "tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

const UINT errorBox = MB_OK | MB_ICONEXCLAMATION;
const UINT shutdownBox = MB_OK | MB_ICONINFORMATION;

// The pictures are in place before the test body runs, so Open fails just when the test itself
// arranges it. The handles and the fullscreen flag that the tests read are globals of the program,
// so ResetAll comes ahead of anything else.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::ResetAll();
        dir.WriteAllPictures();
    }

    int Open() { return OpenDisplayWindow("telvo", 640, 480, 16, 1); }

    // Index in the call log of the first call named `name` from `from` on.
    static size_t IndexOf(const std::string& name, size_t from = 0)
    {
        const auto& calls = fake::Calls();
        for (size_t i = from; i < calls.size(); i++)
            if (calls[i].name == name)
                return i;
        // A name that was not logged gives the log's size, one past the last valid index, so be
        // sure of the call before indexing with the result.
        return calls.size();
    }

    // The calls logged from `start` on, `count` of them at most.
    using NameAndArgs = std::pair<std::string, std::string>;
    static std::vector<NameAndArgs> CallsFrom(size_t start, size_t count = SIZE_MAX)
    {
        std::vector<NameAndArgs> out;
        const auto& calls = fake::Calls();
        for (size_t i = start; i < calls.size() && out.size() < count; i++)
            out.emplace_back(calls[i].name, calls[i].args);
        return out;
    }

    // The names of the calls after the first one named `name`.
    static std::vector<std::string> NamesAfter(const std::string& name)
    {
        std::vector<std::string> all = fake::CallNames();
        // The first match decides. For a call made on both opening and closing, clear the log
        // before closing, or the result starts at the opening call. An absent name and a name
        // logged last both give an empty vector.
        auto it = std::find(all.begin(), all.end(), name);
        return it == all.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, all.end());
    }

    support::ScratchDir dir;
};

TEST_F(DisplayTest, OpensFullScreenInItsFixedOrder)
{
    ASSERT_EQ(Open(), 1);
    std::vector<NameAndArgs> opening = {
        {"GetModuleHandleA", ""},
        {"LoadIconA", "32517"},    // IDI_WINLOGO
        {"LoadCursorA", "32512"},  // IDC_ARROW
        {"RegisterClassA", "OpenGL"},
        {"ChangeDisplaySettingsA", "mode,4"},  // CDS_FULLSCREEN
        {"ShowCursor", "0"},
        {"CreateWindowExA", "0,0,640,480"},
        {"GetDC", ""},
        {"ChoosePixelFormat", ""},
        {"SetPixelFormat", "7"},
        {"wglCreateContext", ""},
        {"wglMakeCurrent", "rc"},
        {"ShowWindow", "5"},  // SW_SHOW
        {"SetForegroundWindow", ""},
        {"SetFocus", ""},
        {"SetTimer", "1,260"},  // the start-up follows
    };
    // Takes as many log entries as the list holds, 16, so the start-up calls after SetTimer stay
    // out of the comparison.
    EXPECT_EQ(CallsFrom(0, opening.size()), opening);
    EXPECT_TRUE(fake::Boxes().empty());

    const WNDCLASSA& wc = fake::RegisteredClass();
    EXPECT_EQ(wc.style, UINT(CS_HREDRAW | CS_VREDRAW | CS_OWNDC));
    EXPECT_EQ(fake::RegisteredClassName(), "OpenGL");
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.lpszMenuName, nullptr);
    EXPECT_NE(wc.lpfnWndProc, nullptr);

    const DEVMODEA& mode = fake::LastDisplayMode();
    EXPECT_EQ(mode.dmSize, 148);
    EXPECT_EQ(mode.dmPelsWidth, 640u);
    EXPECT_EQ(mode.dmPelsHeight, 480u);
    EXPECT_EQ(mode.dmBitsPerPel, 16u);
    // dmFields tells Windows which members to honour. The refresh rate is not among them, so the
    // zero in dmDisplayFrequency asks for nothing in particular.
    EXPECT_EQ(mode.dmFields, DWORD(DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT));
    EXPECT_EQ(mode.dmDisplayFrequency, 0u);
    // ShowCursor keeps a count, and the cursor is visible while it is zero or more: one hide takes
    // it from 0 to -1, and closing must undo exactly that one.
    EXPECT_EQ(fake::CursorCount(), -1);

    EXPECT_EQ(fake::WindowExStyle(), DWORD(WS_EX_APPWINDOW));
    // An OpenGL window needs both clip styles, so that GL does not draw over child or sibling
    // windows.
    EXPECT_EQ(fake::WindowStyle(), DWORD(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    EXPECT_EQ(fake::WindowTitle(), "telvo");

    const PIXELFORMATDESCRIPTOR& pfd = fake::LastPixelFormat();
    EXPECT_EQ(sizeof(PIXELFORMATDESCRIPTOR), 40u);
    EXPECT_EQ(pfd.nSize, 40);
    EXPECT_EQ(pfd.nVersion, 1);
    EXPECT_EQ(pfd.dwFlags, DWORD(PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER));
    EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
    EXPECT_EQ(pfd.cColorBits, 16);
    EXPECT_EQ(pfd.cDepthBits, 16);
    EXPECT_EQ(pfd.cAlphaBits, 0);
    EXPECT_EQ(pfd.cAccumBits, 0);
    EXPECT_EQ(pfd.cStencilBits, 0);
    EXPECT_EQ(pfd.iLayerType, PFD_MAIN_PLANE);

    EXPECT_EQ(fake::CurrentContext(), renderingContext);
    EXPECT_EQ(fake::Window(), windowHandle);
    EXPECT_EQ(fullscreen, 1);
}

TEST_F(DisplayTest, FirstFrameUsesTheRequestedViewportWhateverSizeWasReported)
{
    // In full screen the reported size could equal the requested one, and the last two checks
    // could not tell which of the two had set the viewport.
    fake::SetModeSupported(false);  // windowed: the client area is smaller
    ASSERT_EQ(Open(), 1);
    std::vector<std::vector<double>> viewports;
    for (const auto& c : glrec::Calls())
        if (c.name == "glViewport")
            viewports.push_back(c.args);
    // The report from window creation came before any context and changed
    // nothing; the one from showing did, and the explicit call wins.
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(viewports[0], (std::vector<double>{0, 0, double(fake::ClientWidth()), double(fake::ClientHeight())}));
    EXPECT_EQ(viewports[1], (std::vector<double>{0, 0, 640, 480}));
}

struct OpenFailure {
    const char* call;
    const char* text;
    std::vector<std::string> cleanup;  // calls between the failure and the box
};

// DisplayTest already brings the Test base, hence WithParamInterface; TestWithParam would add a
// second one.
class OpenFailureTest : public DisplayTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, CleansUpThenShowsItsBoxAndReturnsZero)
{
    const OpenFailure& row = GetParam();
    fake::FailCall(row.call);
    EXPECT_EQ(Open(), 0);

    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, row.text);
    EXPECT_EQ(fake::Boxes()[0].caption, "ERROR");
    EXPECT_EQ(fake::Boxes()[0].type, errorBox);
    EXPECT_EQ(fake::Boxes()[0].owner, nullptr);

    // Between the failed call and the box: the clean-up, in release order.
    std::vector<std::string> after = NamesAfter(row.call);
    // The box is last in the expected list, so this also shows that nothing is released after it.
    // For wglMakeCurrent the search stops at the failed activation, so the second call of that
    // name, which lets the context go, is still in the remainder.
    std::vector<std::string> expected = row.cleanup;
    expected.push_back("MessageBoxA");
    EXPECT_EQ(after, expected);

    // Everything taken is given back.
    EXPECT_FALSE(fake::ModeChanged());
    EXPECT_EQ(fake::CursorCount(), 0);
    EXPECT_EQ(fake::Window(), nullptr);
    EXPECT_FALSE(fake::ContextAlive());
    EXPECT_EQ(fake::CurrentContext(), nullptr);
    EXPECT_EQ(windowHandle, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(renderingContext, nullptr);
}

// All six rows fail after the mode switch and the hiding of the cursor, so both are undone in each
// row, ahead of the other releases.
const std::vector<std::string> restoreMode = {"ChangeDisplaySettingsA", "ShowCursor"};

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The lists grow with what has been taken: DestroyWindow is due once the window exists, ReleaseDC
// once GetDC has succeeded, and the two wgl releases only in the last row, where a context had
// been created before the failure.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"CreateWindowExA", "Window Creation Error.", restoreMode},
        OpenFailure{"GetDC", "Can't Create A GL Device Context.", Plus(restoreMode, {"DestroyWindow"})},
        OpenFailure{"ChoosePixelFormat", "Can't Find A Suitable PixelFormat.",
                    Plus(restoreMode, {"ReleaseDC", "DestroyWindow"})},
        OpenFailure{"SetPixelFormat", "Can't Set The PixelFormat.", Plus(restoreMode, {"ReleaseDC", "DestroyWindow"})},
        OpenFailure{"wglCreateContext", "Can't Create A GL Rendering Context.",
                    Plus(restoreMode, {"ReleaseDC", "DestroyWindow"})},
        OpenFailure{"wglMakeCurrent", "Can't Activate The GL Rendering Context.",
                    Plus(restoreMode, {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow"})}),
    [](const ::testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.call); });

TEST_F(DisplayTest, FailedStartUpClosesEverythingThenSaysInitializationFailed)
{
    support::ScratchDir empty;  // no pictures at all
    EXPECT_EQ(Open(), 0);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, "Initialization Failed.");
    EXPECT_EQ(fake::Boxes()[0].type, errorBox);
    // SetTimer is the start-up's first call, so what follows it here is the full release with the
    // box last. No sound call appears, because the start-up ended before it reached the kit.
    EXPECT_EQ(NamesAfter("SetTimer"),
              (std::vector<std::string>{"ChangeDisplaySettingsA", "ShowCursor", "wglMakeCurrent", "wglDeleteContext",
                                        "ReleaseDC", "DestroyWindow", "MessageBoxA"}));
    EXPECT_FALSE(fake::ModeChanged());
    EXPECT_EQ(fake::TimerPeriod(1), 0u);  // the timer went with the window
}

TEST_F(DisplayTest, FailedClassRegistrationTakesNothing)
{
    fake::FailCall("RegisterClassA");
    EXPECT_EQ(Open(), 0);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, "Failed To Register The Window Class.");
    EXPECT_EQ(fake::Boxes()[0].caption, "ERROR");
    EXPECT_EQ(fake::Boxes()[0].type, errorBox);
    // Registration comes ahead of the mode switch, so there is nothing to undo and the box follows
    // the failed call directly.
    EXPECT_EQ(NamesAfter("RegisterClassA"), (std::vector<std::string>{"MessageBoxA"}));
}

TEST_F(DisplayTest, RefusedModeAnsweredYesGoesOnInAWindow)
{
    fake::SetModeSupported(false);
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text,
              "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?");
    EXPECT_EQ(fake::Boxes()[0].caption, "Vadu GL");
    EXPECT_EQ(fake::Boxes()[0].type, UINT(MB_YESNO | MB_ICONEXCLAMATION));
    EXPECT_EQ(fake::Boxes()[0].owner, nullptr);
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(fake::WindowExStyle(), DWORD(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE));
    EXPECT_EQ(fake::WindowStyle(), DWORD(WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    EXPECT_EQ(fake::Calls()[IndexOf("CreateWindowExA")].args, "0,0,640,480");
    EXPECT_TRUE(fake::CallNames({"ShowCursor"}).empty());

    // Closing leaves the display mode and the cursor alone.
    CloseDisplayWindow();
    // The one mode call is the refused request from Open; a second would mean that closing tried
    // to restore a mode that was never changed.
    EXPECT_EQ(fake::CallNames({"ChangeDisplaySettingsA", "ShowCursor"}),
              (std::vector<std::string>{"ChangeDisplaySettingsA"}));
    EXPECT_EQ(fake::Window(), nullptr);
}

TEST_F(DisplayTest, RefusedModeAnsweredNoClosesWithoutAWindow)
{
    fake::SetModeSupported(false);
    fake::AnswerNextBox(IDNO);
    EXPECT_EQ(Open(), 0);
    ASSERT_EQ(fake::Boxes().size(), 2u);
    EXPECT_EQ(fake::Boxes()[1].text, "Program Will Now Close.");
    EXPECT_EQ(fake::Boxes()[1].caption, "ERROR");
    EXPECT_EQ(fake::Boxes()[1].type, UINT(MB_OK | MB_ICONSTOP));
    // The question and the closing notice are the last two calls: nothing had been taken, so no
    // release follows, and no window is created.
    EXPECT_EQ(NamesAfter("ChangeDisplaySettingsA"), (std::vector<std::string>{"MessageBoxA", "MessageBoxA"}));
}

TEST_F(DisplayTest, CloseReleasesInReverseOrder)
{
    ASSERT_EQ(Open(), 1);
    size_t start = fake::Calls().size();
    CloseDisplayWindow();
    // A null mode with flags 0 returns Windows to the mode stored in the registry. The context is
    // made non-current before it is deleted, and the device context is released while its window
    // still exists.
    EXPECT_EQ(CallsFrom(start), (std::vector<NameAndArgs>{{"ChangeDisplaySettingsA", "null,0"},
                                                          {"ShowCursor", "1"},
                                                          {"wglMakeCurrent", "null"},
                                                          {"wglDeleteContext", ""},
                                                          {"ReleaseDC", ""},
                                                          {"DestroyWindow", ""}}));
    EXPECT_FALSE(fake::ModeChanged());
    EXPECT_EQ(fake::CursorCount(), 0);
    EXPECT_TRUE(fake::Boxes().empty());
}

struct CloseFailure {
    const char* call;
    const char* text;
};

class CloseFailureTest : public DisplayTest, public ::testing::WithParamInterface<CloseFailure> {};

TEST_P(CloseFailureTest, ReportsTheStepAndGoesOnClosing)
{
    ASSERT_EQ(Open(), 1);
    // Both this and the clearing of the log come after Open: a failing wglMakeCurrent would stop
    // the opening, and its successful call there would be the first match for NamesAfter.
    fake::FailCall(GetParam().call);
    fake::ClearLog();
    CloseDisplayWindow();
    ASSERT_EQ(fake::Boxes().size(), 1u);
    EXPECT_EQ(fake::Boxes()[0].text, GetParam().text);
    EXPECT_EQ(fake::Boxes()[0].caption, "SHUTDOWN ERROR");
    EXPECT_EQ(fake::Boxes()[0].type, shutdownBox);
    EXPECT_EQ(fake::Boxes()[0].owner, nullptr);
    // The box comes right after its step; every later step still runs.
    std::vector<std::string> after = NamesAfter(GetParam().call);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0], "MessageBoxA");
    std::vector<std::string> steps = {"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow"};
    // The row's call must be in steps, since failed + 1 is formed without a check. With ReleaseDC
    // failing, rest is DestroyWindow alone, and the log after the failure is MessageBoxA,
    // DestroyWindow.
    auto failed = std::find(steps.begin(), steps.end(), GetParam().call);
    std::vector<std::string> rest(failed + 1, steps.end());
    EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()), rest);
    // The handles are dropped even when their release failed, so a null here does not show that
    // the release worked.
    EXPECT_EQ(renderingContext, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(windowHandle, nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CloseFailureTest,
                         ::testing::Values(CloseFailure{"wglMakeCurrent", "Release Of DC And RC Failed."},
                                           CloseFailure{"wglDeleteContext", "Release Rendering Context Failed."},
                                           CloseFailure{"ReleaseDC", "Release Device Context Failed."},
                                           CloseFailure{"DestroyWindow", "Could Not Release hWnd."}),
                         [](const ::testing::TestParamInfo<CloseFailure>& info) {
                             return std::string(info.param.call);
                         });

TEST_F(DisplayTest, ViewportAndProjectionForAGivenSize)
{
    // ResizeViewport acts only while there is a context, as the next test shows, so a made-up
    // non-null handle stands for one here.
    renderingContext = reinterpret_cast<HGLRC>(static_cast<uintptr_t>(0x3000));
    struct Row {
        int width, height;
        std::vector<double> viewport;
        double aspect;
    };
    // A height of 0 counts as 1, which avoids a division by zero: 640 by 0 gives a viewport of 640
    // by 1 and an aspect of 640. For 5 by 3 the aspect must be 1.666..., where whole-number
    // division would give 1.
    const Row rows[] = {
        {640, 480, {0, 0, 640, 480}, 640.0 / 480.0},
        {640, 0, {0, 0, 640, 1}, 640.0},
        {0, 0, {0, 0, 0, 1}, 0.0},
        {5, 3, {0, 0, 5, 3}, 5.0 / 3.0},  // not an integer division
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.width);
        glrec::Reset();
        ResizeViewport(r.width, r.height);
        std::vector<std::pair<std::string, std::vector<double>>> calls;
        for (const auto& c : glrec::Calls())
            calls.emplace_back(c.name, c.args);
        // The near plane is 0.1 as a float widened to double, hence its long form; the comparison
        // is exact. Ending on the model-view matrix matters because the drawing that follows sets
        // its transforms there.
        EXPECT_EQ(calls, (decltype(calls){{"glViewport", r.viewport},
                                          {"glMatrixMode", {GL_PROJECTION}},
                                          {"glLoadIdentity", {}},
                                          {"gluPerspective", {45.0, r.aspect, 0.10000000149011612, 100.0}},
                                          {"glMatrixMode", {GL_MODELVIEW}},
                                          {"glLoadIdentity", {}}}));
    }
}

TEST_F(DisplayTest, SizeReportWithoutAContextChangesNothing)
{
    ResizeViewport(800, 600);
    EXPECT_TRUE(glrec::Calls().empty());
}

}  // namespace
