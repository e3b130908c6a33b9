// The platform as telvo sees it: the Windows user-interface, GDI/WGL and
// multimedia-timer calls it makes, the BMP reader and the sound kit.
//
// On Windows these are the real headers and libraries; only our own extras
// (the reader, the kit, the short display-mode record) are declared here.
// Elsewhere only what the program uses is declared, with the names, types
// and values it is written against: implemented once by our own layer
// (platform/winapi) over a backend's native side, SDL2 on Linux
// (platform/sdl) or the browser for the web page (platform/web), and the
// unit tests link a scripted fake instead. The reader (platform/bmp) and
// the kit (platform/sound) serve every system.
#ifndef TELVO_PLATFORM_H
#define TELVO_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32

// std::min and std::max in the platform code, not the header's macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#include <GL/gl.h>
#include <GL/glu.h>

#ifdef __cplusplus
extern "C" {
#endif

#else  // the Windows subset

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// Basic types. LONG and DWORD are 32 bits wide as on Windows, also on LP64.
#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef WORD ATOM;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct HWND__* HWND;
typedef struct HDC__* HDC;
typedef struct HGLRC__* HGLRC;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define MAKEINTRESOURCEA(i) ((LPSTR)((uintptr_t)((WORD)(i))))

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagPIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;

// ---------------------------------------------------------------------------
// Messages and their parameters.
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113

#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1

#define SC_CLOSE 0xF060
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_F4 0x73
#define VK_F10 0x79

// Window classes and styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_OWNDC 0x0020

#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_POPUP 0x80000000L
#define WS_VISIBLE 0x10000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)

#define SW_HIDE 0
#define SW_SHOW 5

// Display modes.
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFREQUENCY 0x00400000L

#define CDS_FULLSCREEN 0x00000004
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_RESTART 1
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)

// Message boxes.
#define MB_OK 0x00000000L
#define MB_YESNO 0x00000004L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONSTOP 0x00000010L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define MB_ICONMASK 0x000000F0L
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Pixel formats.
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

// ---------------------------------------------------------------------------
// The program's entry point, called by the runtime's start-up (each backend
// provides main(), which calls it and exits with its result).
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// User interface.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
int WINAPI ShowCursor(BOOL bShow);
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI SetForegroundWindow(HWND hWnd);
HWND WINAPI SetFocus(HWND hWnd);
HWND WINAPI GetFocus(void);
BOOL WINAPI PeekMessageA(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);
void WINAPI PostQuitMessage(int nExitCode);
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);

// Device contexts and OpenGL contexts.
HDC WINAPI GetDC(HWND hWnd);
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
int WINAPI ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd);
BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* ppfd);
BOOL WINAPI SwapBuffers(HDC hdc);
HGLRC WINAPI wglCreateContext(HDC hdc);
BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc);
BOOL WINAPI wglDeleteContext(HGLRC hglrc);

// The millisecond clock: milliseconds since an arbitrary start, modulo 2^32.
DWORD WINAPI timeGetTime(void);

#endif  // the Windows subset

// ---------------------------------------------------------------------------
// The display-mode record in its 148-byte form, as Windows 95 and NT 4 knew
// it: without the two panning fields that later headers append. Windows
// tells the forms apart by dmSize and reads no further.
typedef struct telvo_devicemodeA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    BYTE dmPrinterOrPosition[16];
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
} DEVMODEA_148;

#ifdef __cplusplus
static_assert(sizeof(DEVMODEA_148) == 148, "the display-mode record must be 148 bytes");
#else
_Static_assert(sizeof(DEVMODEA_148) == 148, "the display-mode record must be 148 bytes");
#endif

#ifdef _WIN32
// The headers declare only the long form (156 bytes, whatever Windows
// version they target), so the program's DEVMODEA is the short record and
// its mode changes go through this adapter. The short record is the long
// one's beginning.
#ifdef __cplusplus
static_assert(offsetof(DEVMODEA_148, dmSize) == offsetof(DEVMODEA, dmSize) &&
                  offsetof(DEVMODEA_148, dmFields) == offsetof(DEVMODEA, dmFields) &&
                  offsetof(DEVMODEA_148, dmBitsPerPel) == offsetof(DEVMODEA, dmBitsPerPel) &&
                  offsetof(DEVMODEA_148, dmPelsWidth) == offsetof(DEVMODEA, dmPelsWidth) &&
                  offsetof(DEVMODEA_148, dmPelsHeight) == offsetof(DEVMODEA, dmPelsHeight) &&
                  offsetof(DEVMODEA_148, dmReserved2) == offsetof(DEVMODEA, dmReserved2),
              "the short display-mode record must be the beginning of the long one");
#endif
static inline LONG ChangeDisplaySettings148A(DEVMODEA_148* lpDevMode, DWORD dwFlags)
{
    return ChangeDisplaySettingsA((DEVMODEA*)lpDevMode, dwFlags);
}
#define DEVMODEA DEVMODEA_148
#define ChangeDisplaySettingsA ChangeDisplaySettings148A
// The program's swaps keep the show's pace of 60 frames a second, which
// Windows leaves to the display's refresh (platform/windows/swap_pace.cpp).
BOOL WINAPI PacedSwapBuffers(HDC hdc);
#define SwapBuffers PacedSwapBuffers
#else
typedef DEVMODEA_148 DEVMODEA;
LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* lpDevMode, DWORD dwFlags);
#endif

// ---------------------------------------------------------------------------
// The BMP reader. Returns a malloc'ed record whose malloc'ed block holds
// width x height pixels of 3 bytes (red, green, blue), bottom row first, no
// fill between rows; the caller frees the block, then the record. On failure
// it has shown one message box (caption "Error") and returns null.
typedef struct PictureImage {
    int32_t width;
    int32_t height;
    unsigned char* pixels;
} PictureImage;

PictureImage* LoadBmpImage(const char* name);

// ---------------------------------------------------------------------------
// The sound kit: decodes an MPEG audio stream and streams it as 16-bit PCM to
// the sound device. Every operation returns 0 for success or a negative error
// code; with error mode bit 0 set (SSND_Init(1)) a failure shows its message
// box and ends the process instead of returning.
//
// On Windows the kit's operations are the names the program exports, as a
// kit linked in from its own library carries them.
#ifdef _WIN32
#define SSND_EXPORT __declspec(dllexport)
#else
#define SSND_EXPORT
#endif
SSND_EXPORT int SSND_Init(int mode);
SSND_EXPORT int SSND_GetCaps(void);
SSND_EXPORT int SSND_PrepareMPG(const char* source, long offset, int flags, int bufferSize, int inputKind);
SSND_EXPORT int SSND_PlayMPG(void);
SSND_EXPORT int SSND_Poll(void);
SSND_EXPORT int SSND_FreeMPG(void);
SSND_EXPORT int SSND_Uninit(void);

#ifdef __cplusplus
}
#endif

#endif
