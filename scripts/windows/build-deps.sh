#!/usr/bin/env bash
# Cross-builds for 64-bit Windows the libraries Quorvel needs that Debian does not package for mingw:
# expat (linked statically), libzip (a DLL, loaded when an .xlsx is first read), and for the tests
# GoogleTest and libxlsxwriter. expat, libzip and libxlsxwriter come from Debian's own source packages,
# the newest versions the archive serves with Debian's patches applied, fetched through a private apt
# configuration (the machine's sources list stays as it is); GoogleTest from the source Debian installs
# under /usr/src/googletest.
# Usage: build-deps.sh OUT_DIR      (OUT_DIR/prefix is the result; a finished OUT_DIR is left alone)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
prefix="$out/prefix"
stamp="$prefix/.complete"
[ -f "$stamp" ] && exit 0
rm -rf "$prefix" "$out/src" "$out/build"
mkdir -p "$out/src" "$out/build"

apt_dir="$out/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/srcparts"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f"
done > "$apt_dir/srcparts/src.sources"
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$apt_dir/srcparts/src.list"
fi
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/srcparts"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/cache/archives")
apt-get "${apt_opts[@]}" update -q >/dev/null

# The newest source of a package that the archive serves, unpacked with Debian's patches applied. The
# security archive lists updates whose sources it may not serve: those are passed over for the next.
fetch_source() {
    local version
    for version in $(apt-cache "${apt_opts[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -r -V); do
        mkdir -p "$out/src/$1"
        if ( cd "$out/src/$1" && apt-get "${apt_opts[@]}" source -q "$1=$version" >/dev/null 2>&1 ); then
            echo "$1 $version"
            return 0
        fi
        rm -rf "${out:?}/src/$1"
    done
    echo "No source of $1 could be fetched" >&2
    return 1
}

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$prefix" -DQUORVEL_WINDOWS_PREFIXES="$prefix")

fetch_source expat
# Debian's security patches test `#if XML_DTD == 1`, as the autotools build defines it; expat's CMake
# build defines it empty, so it is given as 1 here and the configuration header leaves it alone.
cmake -S "$(ls -d "$out"/src/expat/expat-*/ | head -1)expat" -B "$out/build/expat" "${cross[@]}" \
      -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
      -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=OFF -DCMAKE_C_FLAGS=-DXML_DTD=1 >/dev/null
cmake --build "$out/build/expat" >/dev/null
cmake --install "$out/build/expat" >/dev/null

fetch_source libzip
cmake -S "$(ls -d "$out"/src/libzip/libzip-*/ | head -1)" -B "$out/build/libzip" "${cross[@]}" \
      -DBUILD_SHARED_LIBS=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
      -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
      -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
cmake --build "$out/build/libzip" >/dev/null
cmake --install "$out/build/libzip" >/dev/null

# libxlsxwriter, linked statically by the .xlsx writer's tests only, as the oracle they compare with.
fetch_source libxlsxwriter
cmake -S "$(ls -d "$out"/src/libxlsxwriter/libxlsxwriter-*/ | head -1)" -B "$out/build/libxlsxwriter" "${cross[@]}" \
      -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF >/dev/null
cmake --build "$out/build/libxlsxwriter" >/dev/null
cmake --install "$out/build/libxlsxwriter" >/dev/null

cmake -S /usr/src/googletest -B "$out/build/googletest" "${cross[@]}" -DBUILD_SHARED_LIBS=OFF \
      -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$out/build/googletest" >/dev/null
cmake --install "$out/build/googletest" >/dev/null

find "$prefix" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
rm -rf "$out/build"
touch "$stamp"
echo "Windows libraries in $prefix"
