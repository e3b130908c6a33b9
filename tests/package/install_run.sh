#!/bin/bash
# The install rules, as a user gets them from cmake --install: what lands
# where, and the installed telvo started from anywhere. One scenario per
# call:
#
#   install_run.sh SCENARIO
#
# Environment: TELVO_BUILD_DIR (the build tree to install), TELVO_VERSION
# (the project's version), TELVO_WITH_RECORD and TELVO_WITH_MAKE (1 where
# telvo-record and telvo-make are built), X_PROBE, MAKE_PICTURES, MAKE_SOUNDTRACK.
set -u

scenario=${1:?scenario}
source "$(dirname "$0")/../harness.sh"
harness_begin install

[ -d "${TELVO_BUILD_DIR:-}" ] || fail "TELVO_BUILD_DIR does not name the build tree"
[ -n "${TELVO_VERSION:-}" ] || fail "TELVO_VERSION is not set"

# install_tree PREFIX: cmake --install of the build tree into PREFIX
install_tree() {
    cmake --install "$TELVO_BUILD_DIR" --prefix "$1" >"$tmp/install.log" 2>&1 ||
        { cat "$tmp/install.log"; fail "cmake --install failed"; }
}

# A prefix with a space in it: the launcher's paths are quoted throughout.
prefix="$tmp/inst root/usr"

case $scenario in
tree)
    # Exactly the programs, the sample set, the desktop entry, its icon and
    # the manual pages; nothing of the build (tests, libraries) besides.
    need desktop-file-validate man python3
    install_tree "$prefix"
    record_want=""
    [ "${TELVO_WITH_RECORD:-0}" = 1 ] && record_want=bin/telvo-record
    make_want=""
    [ "${TELVO_WITH_MAKE:-0}" = 1 ] && make_want=$'bin/telvo-make\nshare/man/man1/telvo-make.1.gz'
    pictures_want=$(picture_names | sed 's|^|share/telvo/data/|')
    want=$(sort <<EOF
bin/telvo
$record_want
$make_want
libexec/telvo/telvo
$pictures_want
share/telvo/data/fast_intro.mp3
share/applications/telvo.desktop
share/icons/hicolor/scalable/apps/telvo.svg
share/man/man1/telvo-record.1.gz
share/man/man6/telvo.6.gz
EOF
)
    want=$(grep . <<<"$want")
    have=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
    [ "$have" = "$want" ] || fail "the installed files are not the expected ones: $(diff <(echo "$want") <(echo "$have") | grep '^[<>]' | tr '\n' ' ')"
    note "$(wc -l <<<"$have") files installed"

    # The sample set is the build's, byte for byte.
    for f in "$TELVO_BUILD_DIR"/show/data/*.bitmap "$TELVO_BUILD_DIR"/show/data/fast_intro.mp3; do
        cmp -s "$f" "$prefix/share/telvo/data/${f##*/}" || fail "the installed ${f##*/} is not the build's"
    done

    # The programs: the launcher a shell script, the two others the built ones.
    [ -x "$prefix/bin/telvo" ] && [ -x "$prefix/libexec/telvo/telvo" ] || fail "an installed program is not executable"
    head -n1 "$prefix/bin/telvo" | grep -qx '#!/bin/sh' || fail "bin/telvo is not the launcher"
    sh -n "$prefix/bin/telvo" || fail "the launcher does not parse"
    ! grep -n 'eval' "$prefix/bin/telvo" || fail "the launcher evaluates text"
    if [ -n "$record_want" ]; then
        version=$("$prefix/bin/telvo-record" --version) || fail "telvo-record --version failed"
        [ "$version" = "telvo-record $TELVO_VERSION" ] || fail "telvo-record --version says \"$version\""
        note "$version"
    fi

    # The desktop entry is valid and starts the launcher by name; its icon
    # is a well-formed SVG.
    out=$(desktop-file-validate "$prefix/share/applications/telvo.desktop" 2>&1) && [ -z "$out" ] ||
        fail "desktop-file-validate: $out"
    grep -qx 'Exec=telvo' "$prefix/share/applications/telvo.desktop" || fail "the desktop entry does not start telvo"
    grep -qx 'Icon=telvo' "$prefix/share/applications/telvo.desktop" || fail "the desktop entry names no icon"
    python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
        "$prefix/share/icons/hicolor/scalable/apps/telvo.svg" || fail "the icon is not an SVG"

    # The manual pages render without a warning, under their names and
    # sections, with the version and the installed data directory.
    for page in man6/telvo.6.gz:TELVO:6 man1/telvo-record.1.gz:TELVO-RECORD:1; do
        IFS=: read -r file title section <<<"$page"
        warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/$file" 2>&1 >"$tmp/page.txt")
        [ -z "$warnings" ] || fail "$file: $warnings"
        head -n1 "$tmp/page.txt" | grep -q "^$title($section) " || fail "$file is not $title($section): $(head -n1 "$tmp/page.txt")"
        grep -q "telvo $TELVO_VERSION" "$tmp/page.txt" || fail "$file does not give the version"
        grep -q "share/telvo" "$tmp/page.txt" || fail "$file does not say where the sample set is"
    done
    ;;

launcher)
    # The installed telvo started from anywhere: in a directory with a
    # ./data of its own it reads that; elsewhere it reads the installed
    # sample set. Told by the program's working directory while its window
    # is up; the show is then closed as a user would.
    [ -x "${X_PROBE:-}" ] || fail "X_PROBE does not name the x_probe helper"
    install_tree "$prefix"
    start_xvfb
    own="$tmp/my show"
    empty="$tmp/some where"
    mkdir -p "$own/data" "$empty" "$tmp/links"
    make_pictures "$own/data"
    make_soundtrack "$own/data"
    ln -s "$prefix/bin/telvo" "$tmp/links/telvo"

    # run_from DIR LAUNCHER WANT_CWD WHAT
    run_from() {
        work=$1
        show_command=("$2")
        start_show
        wait_window telvo 60 >/dev/null || fail "$4: no window \"telvo\": $(cat "$tmp/show.log")"
        cwd=$(readlink "/proc/$show_pid/cwd")
        exe=$(readlink "/proc/$show_pid/exe")
        [ "$cwd" = "$3" ] || fail "$4: the show runs in $cwd, not $3"
        [ "$exe" = "$prefix/libexec/telvo/telvo" ] || fail "$4: the process is $exe, not the program"
        find_window Error | grep -q . && fail "$4: a picture could not be read"
        expect_close_ends_show
        note "$4: runs in $cwd"
    }
    run_from "$own" "$prefix/bin/telvo" "$own" "from a directory with ./data"
    run_from "$empty" "$prefix/bin/telvo" "$prefix/share/telvo" "from a directory without ./data"
    run_from "$empty" "$tmp/links/telvo" "$prefix/share/telvo" "through a symbolic link"
    # The tree moved elsewhere as a whole still finds itself.
    mv "$tmp/inst root" "$tmp/moved root"
    prefix="$tmp/moved root/usr"
    run_from "$empty" "$prefix/bin/telvo" "$prefix/share/telvo" "moved"

    # A ./data that is not a directory is not taken for the data.
    : >"$empty/data"
    run_from "$empty" "$prefix/bin/telvo" "$prefix/share/telvo" "beside a file named data"
    rm "$empty/data"

    # No ./data and no installed sample set: one line that says so.
    mv "$prefix/share/telvo/data" "$prefix/share/telvo/gone"
    work=$empty
    show_command=("$prefix/bin/telvo")
    start_show
    wait_exit 30
    expect_status 1
    [ "$(cat "$tmp/show.log")" = "telvo: no ./data here, and no sample data at $prefix/share/telvo/data" ] ||
        fail "without any data the launcher said: $(cat "$tmp/show.log")"
    note "without any data: $(cat "$tmp/show.log")"
    ;;

record)
    # The installed telvo-record started from anywhere, as the launcher
    # starts telvo: ./data where it holds a picture, else the installed
    # sample set, also once the tree is moved; none of them, and it says
    # where it looked.
    [ "${TELVO_WITH_RECORD:-0}" = 1 ] || skip "telvo-record is not built here"
    install_tree "$prefix"
    own="$tmp/my show"
    empty="$tmp/some where"
    mkdir -p "$own/data" "$empty"
    make_pictures "$own/data"
    make_soundtrack "$own/data"
    # record_from DIR WANT_DATA WHAT
    record_from() {
        work=$1
        rm -f "$work/out.mkv"
        status=0
        (exec_in_work -u DISPLAY -u WAYLAND_DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "$prefix/bin/telvo-record" \
            --frames 30 out.mkv) >"$tmp/record.log" 2>&1 || status=$?
        expect_status 0
        [ -s "$work/out.mkv" ] || fail "$3: no out.mkv"
        grep -qxF "telvo-record: the pictures and soundtrack of $2" "$tmp/record.log" ||
            fail "$3: not the pictures of $2: $(head -n1 "$tmp/record.log")"
        note "$3: $(head -n1 "$tmp/record.log")"
    }
    record_from "$own" "$own/data" "from a directory with ./data"
    record_from "$empty" "$prefix/share/telvo/data" "from a directory without ./data"
    mkdir "$empty/data"
    record_from "$empty" "$prefix/share/telvo/data" "beside a ./data with no picture"
    mv "$tmp/inst root" "$tmp/moved root"
    prefix="$tmp/moved root/usr"
    record_from "$empty" "$prefix/share/telvo/data" "moved"

    mv "$prefix/share/telvo/data" "$prefix/share/telvo/gone"
    rm -f "$empty/out.mkv"
    status=0
    work=$empty
    (exec_in_work -u DISPLAY "$prefix/bin/telvo-record" out.mkv) >"$tmp/record.log" 2>&1 || status=$?
    expect_status 1
    want="telvo-record: no picture of the show in $empty/data, $prefix/share/telvo/data; --data DIR names the folder that holds them"
    [ "$(cat "$tmp/record.log")" = "$want" ] || fail "without any data telvo-record said: $(cat "$tmp/record.log")"
    [ ! -e "$empty/out.mkv" ] && [ ! -e "$empty/out.mkv.part" ] || fail "a file was left without any data"
    note "without any data: $(cat "$tmp/record.log")"
    ;;

*)
    fail "unknown scenario $scenario"
    ;;
esac
pass "$scenario"
