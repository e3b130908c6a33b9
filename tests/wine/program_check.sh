#!/bin/bash
# What the Windows build made, read from the file itself: a 32-bit Windows
# GUI program for i386, importing only DLLs that come with Windows, and
# exporting the sound kit's seven operations and nothing else.
#
#   program_check.sh   (TELVO_EXE: the program; OBJDUMP: mingw's objdump)
set -u
fail() { echo "FAILED: $*"; exit 1; }
note() { echo "- $*"; }

[ -e "${TELVO_EXE:-}" ] || fail "no Windows program at ${TELVO_EXE:-(TELVO_EXE unset)}: scripts/build-windows.sh makes it"
command -v "${OBJDUMP:-}" >/dev/null || { echo "SKIPPED: no objdump for PE files (${OBJDUMP:-unset})"; exit 77; }

headers=$("$OBJDUMP" -p "$TELVO_EXE") || fail "objdump cannot read $TELVO_EXE"
grep -q 'file format pei-i386' <<<"$headers" || fail "not an i386 PE file"
grep -Eq '^Magic[[:space:]]+010b[[:space:]]+\(PE32\)' <<<"$headers" || fail "not PE32"
grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" || fail "not a GUI program"
note "PE32, i386, Windows GUI"

# Windows' own DLLs that the program uses. Anything else, a DLL of the tool
# chain (the C++ or thread runtime) above all, would have to ship beside it.
windows_dlls="gdi32.dll glu32.dll kernel32.dll msvcrt.dll opengl32.dll shlwapi.dll user32.dll winmm.dll"
imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "no import table"
for dll in $imports; do
    grep -qw "$dll" <<<"$windows_dlls" || fail "imports $dll, not one of $windows_dlls"
done
for dll in kernel32.dll user32.dll gdi32.dll opengl32.dll winmm.dll; do
    grep -qx "$dll" <<<"$imports" || fail "does not import $dll"
done
note "imports $(echo $imports)"

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $NF; next } on { on = 0 }' <<<"$headers" | sort)
want=$(printf '%s\n' SSND_FreeMPG SSND_GetCaps SSND_Init SSND_PlayMPG SSND_Poll SSND_PrepareMPG SSND_Uninit)
[ "$exports" = "$want" ] || fail "exports $(echo $exports), not the kit's seven operations"
note "exports $(echo $exports)"
echo "PASSED: program_check"
