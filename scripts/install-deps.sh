#!/usr/bin/env bash
# Installs the Debian packages telvo needs, where they are missing. Runs
# apt-get as root (through sudo when not root).
#
#   scripts/install-deps.sh GROUP...
#   scripts/install-deps.sh --print GROUP...   the groups' packages, one a
#                                              line; nothing installed
#
# Groups:
#   show      build the program and the sample-data tools, run the show
#   headless  run the show without a display (Xvfb) and take screenshots
#   record    build and run telvo-record (FFmpeg's libraries, EGL)
#   make      build and run telvo-make: libvips (photos, title cards),
#             FFmpeg's libraries with libavfilter and LAME (the soundtrack),
#             libzip (the Windows zip), the DejaVu font of the title cards
#   test      everything the test suite needs besides "show", "headless" and
#             "record"
#   windows   cross-build the 32-bit Windows program (scripts/build-windows.sh)
#   package   make the Debian package (scripts/package.sh): CPack's
#             dependency scan needs file and dpkg-shlibdeps
#   web       build the web page (scripts/build-web.sh): Emscripten, what
#             building the decoder from its source package needs, and
#             ffmpeg for the poster (with "record", scripts/make-poster.sh)
#   web-test  run the web page's tests: Chromium (driven headless), and
#             Node.js with npm, which installs and runs what drives it;
#             Firefox in a window on an Xvfb with a PulseAudio server of
#             the test's own
#   wine      run the Windows program under wine (32-bit wine, i386 Mesa,
#             X and PulseAudio client libraries; adds the i386 architecture);
#             its real runs need "test" as well
#   desktops  real runs on Wayland desktops: weston, mutter and kwin with their
#             Xwayland, mutter's session bus, PipeWire and screen cast;
#             they need "test" and "record" as well
set -euo pipefail

show=(
  build-essential cmake pkg-config
  libsdl2-dev libmpg123-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libx11-dev libxrandr-dev
  # a Wayland compositor is asked for its seat before SDL's driver starts
  libwayland-dev
  # the sample soundtrack is encoded by lame
  lame
  # SDL's message boxes draw their text in the X server's core fonts
  xfonts-base
)

headless=(
  xvfb imagemagick x11-utils
)

record=(
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # SDL's offscreen video driver gets GL from EGL
  libegl1 libegl-mesa0
)

make=(
  libvips-dev libavformat-dev libavcodec-dev libavfilter-dev libswresample-dev libavutil-dev
  libmp3lame-dev libzip-dev fonts-dejavu-core
)

test=(
  python3
  # the real runs' window probe and the benchmarks' frame watcher
  libxfixes-dev libxdamage-dev
  googletest libgtest-dev libgmock-dev libpng-dev libstb-dev mpg123
  # telvo-record's files are checked with ffmpeg and ffprobe
  ffmpeg
  # real runs under an X server
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xdotool
  # real runs through a sound server of their own: pulseaudio, parec and pactl
  pulseaudio pulseaudio-utils
  # SDL's last resort for a message box, which the layer must not reach
  # without a display (it "shows" the box anyway and answers No)
  zenity
  # sanitizers, fuzzing and instruction counts (and the runtime of the
  # clang installed, libclang-rt-N-dev, added below once clang is there)
  clang valgrind
  # the sources' layout is checked with clang-format
  clang-format
  # the installed files' checks, and the package's run in a fresh Debian root
  desktop-file-utils man-db debootstrap
  # the Windows zip's run under wine unpacks it
  unzip
)

package=(
  file dpkg-dev
)

windows=(
  cmake g++-mingw-w64-i686-posix mingw-w64-i686-dev
  # the decoder's source package is fetched with apt-get source and built
  dpkg-dev make patch bzip2 xz-utils
)

web=(
  emscripten
  dpkg-dev make patch bzip2 xz-utils
  # the poster's still is cut out of telvo-record's recording
  ffmpeg
)

web_test=(
  chromium
  # puppeteer-core comes from npm (scripts/install-web-test-deps.sh) and
  # runs on node, which Debian's npm brings
  npm
  # headless Firefox has no WebGL: it runs in a window on an Xvfb, its
  # sound into a PulseAudio server's null sink
  firefox-esr xvfb pulseaudio pulseaudio-utils
  # Firefox takes full screen only for a click from the X server
  xdotool
)

wine=(
  wine wine32:i386
  libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libglu1-mesa:i386 libpulse0:i386
  # wine's X driver loads these itself: mode changes (XRandR), cursors,
  # input, windows; without them its desktop process dies at start
  libxrandr2:i386 libxinerama1:i386 libxcomposite1:i386 libxcursor1:i386 libxi6:i386
  libxrender1:i386 libxxf86vm1:i386 libxfixes3:i386
)

desktops=(
  weston xwayland mutter kwin-wayland dbus pipewire wireplumber
  # kwin's D-Bus API from the shell (gdbus)
  libglib2.0-bin
  # screenshots of mutter's screen cast, and its D-Bus API from Python
  gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base gstreamer1.0-plugins-good python3-gi gir1.2-glib-2.0
  # each desktop in namespaces of its own
  util-linux mount
)

print=0
if [ "${1:-}" = --print ]; then
  print=1
  shift
fi
[ $# -gt 0 ] || set -- show headless record make test
packages=()
need_i386=0
clang_runtime=0
for group in "$@"; do
  case $group in
  show) packages+=("${show[@]}") ;;
  headless) packages+=("${headless[@]}") ;;
  record) packages+=("${record[@]}") ;;
  make) packages+=("${make[@]}") ;;
  test) packages+=("${test[@]}"); clang_runtime=1 ;;
  windows) packages+=("${windows[@]}") ;;
  package) packages+=("${package[@]}") ;;
  web) packages+=("${web[@]}") ;;
  web-test) packages+=("${web_test[@]}") ;;
  wine) packages+=("${wine[@]}"); need_i386=1 ;;
  desktops) packages+=("${desktops[@]}") ;;
  *) echo "install-deps.sh: unknown group $group" >&2; exit 2 ;;
  esac
done

if [ $print = 1 ]; then
  # The clang runtime's version is known only once clang is installed.
  printf '%s\n' "${packages[@]}" | sort -u
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
updated=0

# What the installed packages provide besides themselves: a name there
# counts as installed (npm, say, comes with a Node.js from elsewhere whose
# package provides it and conflicts with Debian's).
provided=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null |
  awk '$1 == "ii" { $1 = ""; print }' | sed 's/([^)]*)//g; s/,/ /g' | tr -s ' \n' '  ') "

# install_missing PACKAGE...: those not installed yet
install_missing() {
  local p missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" &&
      [[ $provided != *" $p "* ]]; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  # 32-bit wine and its libraries come from the i386 side of the archive.
  if [ $need_i386 = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  if [ $updated = 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
    updated=1
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"
# The sanitizers' and the fuzzers' runtime is that of the clang installed,
# whichever version Debian gives.
if [ $clang_runtime = 1 ]; then
  install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
fi
