// The program's texts are in the ANSI code page: taken as Latin-1 and made
// UTF-8 for the window systems that want it.
#ifndef TELVO_WINAPI_ANSI_TEXT_H
#define TELVO_WINAPI_ANSI_TEXT_H

#include <string>

namespace telvo::winapi {

inline std::string AnsiToUtf8(const char* s)
{
    std::string out;
    if (!s)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p < 0x80) {
            out.push_back(static_cast<char>(*p));
        } else {
            out.push_back(static_cast<char>(0xC0 | (*p >> 6)));
            out.push_back(static_cast<char>(0x80 | (*p & 0x3F)));
        }
    }
    return out;
}

}  // namespace telvo::winapi

#endif
