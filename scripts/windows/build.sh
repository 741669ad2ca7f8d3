#!/usr/bin/env bash
# make windows: Quorvel for 64-bit Windows, cross-built here with Debian's mingw-w64.
#   build-windows/Quorvel-<version>-setup.exe       the installer (NSIS: per-user or all users)
#   build-windows/Quorvel-<version>-windows-x64.zip  the same program as a folder to unpack anywhere
# Usage: build.sh [--tests]   (--tests also builds the test programs, for scripts/windows/test.sh)
#
# Qt for Windows: the build provided beside the project (../shared/windows/qt-*-mingw64.tar.xz) when it
# is there, unpacked into the cache; otherwise Qt is built from Debian's source package into the cache
# by build-qt.sh (about an hour of two cores, once). The cache is $QUORVEL_WINDOWS_CACHE, by default
# ~/.cache/quorvel-windows; `make clean` leaves it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$root/build-windows"
cache=${QUORVEL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-windows}
with_tests=OFF
[ "${1:-}" = "--tests" ] && with_tests=ON
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")

"$root/scripts/install-deps.sh" windows
mkdir -p "$cache" "$out"

# Qt: the provided build, or one of our own.
provided=$(ls "$root"/../shared/windows/qt-*-mingw64.tar.xz 2>/dev/null | head -1 || true)
if [ -n "$provided" ]; then
    qt="$cache/$(basename "$provided" .tar.xz)"
    if [ ! -f "$qt/.complete" ]; then
        rm -rf "$qt"
        tar -C "$cache" -xf "$provided"
        touch "$qt/.complete"
    fi
else
    qt="$cache/qt-source/prefix"
    if [ ! -f "$qt/.complete" ]; then
        echo "No Qt for Windows provided beside the project: building it from Debian's source (about an hour)."
        "$here/build-qt.sh" "$cache/qt-source"
        touch "$qt/.complete"
    fi
fi
# Qt's Chinese translation where Qt itself looks for it (the tests run from the build folder); the
# installed program carries its own copy beside itself.
mkdir -p "$qt/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$qt/translations/"
"$here/build-deps.sh" "$cache/deps"
deps="$cache/deps/prefix"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O2 as the Linux build (GCC 12's -O3 also warns falsely inside std::string, -Wrestrict).
cmake -S "$root" -B "$out/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
      "-DQUORVEL_WINDOWS_PREFIXES=$qt;$deps" "-DCMAKE_PREFIX_PATH=$qt;$deps" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DQUORVEL_BENCHMARKS=OFF -DQUORVEL_WINDOWS_TESTS=$with_tests -DQUORVEL_WERROR=ON \
      -DCMAKE_CROSSCOMPILING_EMULATOR=wine "${launcher[@]}" >/dev/null
targets=(quorvel quorvel-cli)
[ "$with_tests" = ON ] && targets=(all)
cmake --build "$out/build" -j "$(nproc)" --target "${targets[@]}"

"$here/stage.sh" "$out/build" "$qt" "$deps" "$out/stage/Quorvel"

# The installer, and the portable folder as a .zip.
rm -f "$out"/Quorvel-*-setup.exe "$out"/Quorvel-*-windows-x64.zip
makensis -V2 -DVERSION="$version" -DSTAGE="$out/stage/Quorvel" -DOUTFILE="$out/Quorvel-$version-setup.exe" \
         "$root/packaging/windows/quorvel.nsi"
( cd "$out/stage" && cmake -E tar cf "$out/Quorvel-$version-windows-x64.zip" --format=zip Quorvel )
for made in "$out/Quorvel-$version-setup.exe" "$out/Quorvel-$version-windows-x64.zip"; do
    echo "$(basename "$made"): $(( $(stat -c %s "$made") / 1024 )) KiB"
done
