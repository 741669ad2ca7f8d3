#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Usage: scripts/install-deps.sh build|test|package|windows|windows-test
set -euo pipefail

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libzip-dev libxlsxwriter-dev libexpat1-dev zlib1g-dev time
                libgtest-dev libbenchmark-dev fonts-wqy-microhei libpango1.0-dev libcairo2-dev
                qt6-translations-l10n libssl3)
test_packages=(python3 python3-xlrd python3-xlwt python3-openpyxl libspreadsheet-writeexcel-perl
               xvfb xauth clang libclang-rt-14-dev unicode-data icu-devtools gnumeric poppler-utils)
# make package: icon pictures, dependencies of the executables, and the checks of .ci/run (lintian:
# Debian's own checker of the package).
package_packages=(librsvg2-bin gzip dpkg-dev desktop-file-utils lintian)
# make windows: the cross compiler and zlib for Windows, the installer's maker, the host tools of Qt, and
# what fetches and unpacks Debian's source packages of the libraries built for Windows; the Windows tests
# run under Wine on a virtual display.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nsis qt6-base-dev qt6-base-dev-tools
                  qt6-translations-l10n librsvg2-bin python3 dpkg-dev xz-utils libgtest-dev)
windows_test_packages=(wine wine64 xvfb xauth x11-utils imagemagick fonts-wqy-microhei poppler-utils python3-openpyxl python3-xlrd bc)

wanted=("${build_packages[@]}")
case "${1:-build}" in
    windows) wanted=("${windows_packages[@]}") ;;
    windows-test) wanted=("${windows_packages[@]}" "${windows_test_packages[@]}") ;;
    test) wanted+=("${test_packages[@]}") ;;
    package) wanted+=("${package_packages[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
