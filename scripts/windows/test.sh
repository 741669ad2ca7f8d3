#!/usr/bin/env bash
# make windows-test: the Windows build's tests under Wine, in a throw-away Wine prefix on a virtual display.
#   1. the installer and the test programs (build.sh --tests);
#   2. every test suite that runs without the Linux tools it calls out to, under Wine (ctest with Wine as
#      the cross-compiling emulator; the window's suites on Qt's offscreen platform);
#   3. compare-outputs.sh: quorvel-cli.exe against the Linux build's quorvel-cli, byte for byte;
#   4. window-smoke.sh: the window started under Wine on the virtual display, its title, a screenshot;
#   5. install-check.sh: the installer run silently, its shortcut started, the uninstaller run.
# Usage: test.sh LINUX_BUILD_DIR   (the Linux build whose quorvel-cli the outputs are compared with)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
linux_build=${1:-build}
[ "${linux_build#/}" = "$linux_build" ] && linux_build="$root/$linux_build"
if [ ! -x "$linux_build/src/cli/quorvel-cli" ]; then
    make -C "$root" build BUILD="$linux_build"
fi
"$root/scripts/install-deps.sh" windows-test
"$here/build.sh" --tests

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/quorvel-wine.XXXXXX)
export WINEDEBUG=-all WINEARCH=win64
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
source "$here/wine-env.sh"
wine_start

# The suites on Qt's offscreen platform, as on Linux, and without a display: Wine would hold their
# windows to the virtual screen's size. The display is the smoke run's.
( cd "$root/build-windows/build" && env -u DISPLAY QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" )
"$here/compare-outputs.sh" "$linux_build/src/cli/quorvel-cli" "$root/build-windows/stage/Quorvel/quorvel-cli.exe"
"$here/window-smoke.sh" "$root/build-windows/stage/Quorvel" "$root/build-windows/screenshots"
"$here/install-check.sh" "$root"/build-windows/Quorvel-*-setup.exe
