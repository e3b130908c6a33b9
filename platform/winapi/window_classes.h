// Window classes, system icons and cursors as Windows names them, written
// once for every backend that stands in for Windows.
#ifndef TELVO_WINAPI_WINDOW_CLASSES_H
#define TELVO_WINAPI_WINDOW_CLASSES_H

#include "platform.h"

#include <cstdint>
#include <map>
#include <string>

namespace telvo::winapi {

// Registered classes by lower-case name (Windows compares names without
// case), each holding its own copy of its name.
struct ClassTable {
    std::map<std::string, WNDCLASSA> classes;
    std::map<std::string, std::string> names;
};

// A name that is a number in disguise (MAKEINTRESOURCE): below 64 KiB.
bool IsResourceId(LPCSTR name);

// RegisterClassA: 0 for a class without procedure or name, or one already
// registered.
ATOM RegisterWindowClass(ClassTable& table, const WNDCLASSA* wc);
const WNDCLASSA* FindWindowClass(const ClassTable& table, LPCSTR name);

// LoadIconA and LoadCursorA with no instance: a handle of its own for each
// system icon or cursor, 0 for anything else.
uintptr_t SystemIcon(HINSTANCE instance, LPCSTR name);
uintptr_t SystemCursor(HINSTANCE instance, LPCSTR name);

}  // namespace telvo::winapi

#endif
