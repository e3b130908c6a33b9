/*
 * Keeps window classes in a table keyed by lower-cased name and computes handles for system icons
 * and cursors. Registration and lookup both fold names through Lower, so a change to the folding
 * must serve both. Icon and cursor lookups share SystemResource and need no table, as the handle
 * comes straight from the number.
 */
#include "window_classes.h"

#include <algorithm>
#include <cctype>

namespace telvo::winapi {
namespace {

constexpr WORD kFirstSystemIcon = 32512, kLastSystemIcon = 32518;
constexpr WORD kFirstSystemCursor = 32512, kLastSystemCursor = 32651;

std::string Lower(const char* s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    return r;
}

uintptr_t SystemResource(HINSTANCE instance, LPCSTR name, WORD first, WORD last, uintptr_t base)
{
    if (instance || !IsResourceId(name))
        return 0;
    auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    // Icon 32512 (0x7F00) gives 0x17F00 and the cursor of that number 0x27F00, so the two bases
    // keep the kinds apart. A null name becomes id 0 and falls below the range.
    return (id < first || id > last) ? 0 : base + id;
}

}  // namespace

bool IsResourceId(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

ATOM RegisterWindowClass(ClassTable& table, const WNDCLASSA* wc)
{
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IsResourceId(wc->lpszClassName) || !*wc->lpszClassName)
        return 0;
    std::string key = Lower(wc->lpszClassName);
    if (table.classes.count(key))
        return 0;
    table.names[key] = wc->lpszClassName;
    WNDCLASSA copy = *wc;
    // Points at the string in names, as the caller's buffer may not last; map entries stay put
    // while others are added.
    copy.lpszClassName = table.names[key].c_str();
    copy.lpszMenuName = nullptr;
    table.classes[key] = copy;
    return static_cast<ATOM>(0xC000 + table.classes.size());
}

const WNDCLASSA* FindWindowClass(const ClassTable& table, LPCSTR name)
{
    if (!name || IsResourceId(name))
        return nullptr;
    auto it = table.classes.find(Lower(name));
    return it == table.classes.end() ? nullptr : &it->second;
}

uintptr_t SystemIcon(HINSTANCE instance, LPCSTR name)
{
    return SystemResource(instance, name, kFirstSystemIcon, kLastSystemIcon, 0x10000);
}

uintptr_t SystemCursor(HINSTANCE instance, LPCSTR name)
{
    return SystemResource(instance, name, kFirstSystemCursor, kLastSystemCursor, 0x20000);
}

}  // namespace telvo::winapi
