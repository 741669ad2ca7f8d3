#!/usr/bin/env bash
# Lays out the Windows program as it is installed: the two executables, the DLLs they load (found by
# following their import tables, so only what is used is shipped), Qt's platform and style plugins, Qt's
# Chinese translation, the icon, the licences of what is shipped, and the uninstaller's file list.
# Usage: stage.sh BUILD_DIR QT_PREFIX DEPS_PREFIX STAGE_DIR
set -euo pipefail
build=$1 qt=$2 deps=$3 stage=$4
rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations"

cp "$build/src/app/quorvel.exe" "$build/src/cli/quorvel-cli.exe" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
cp "$build/packaging/windows/quorvel.ico" "$stage/"
# libzip is loaded when the first .xlsx is read, so no import table names it.
cp "$deps/bin/libzip.dll" "$stage/"
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe

# Every DLL an executable or plugin imports that is not part of Windows, and theirs in turn.
search=("$qt/bin" "$deps/bin" /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
pending=("$stage"/*.exe "$stage"/*.dll "$stage"/platforms/*.dll "$stage"/styles/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r'); do
        [ -e "$stage/$dll" ] && continue
        for folder in "${search[@]}"; do
            if [ -f "$folder/$dll" ]; then
                cp "$folder/$dll" "$stage/"
                pending+=("$stage/$dll")
                break
            fi
        done
    done
done

# Debian ships the mingw runtime DLLs with their symbols (libstdc++ alone is 23 MB with them).
x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.dll

# The licences of everything shipped, as Debian records them.
{
    echo "Quorvel for Windows ships these libraries beside the program; their licences follow."
    for package in libqt6core6 libz-mingw-w64 libzip4 libexpat1 gcc-mingw-w64-base mingw-w64-common; do
        printf '\n==== %s ====\n\n' "$package"
        cat "/usr/share/doc/$package/copyright"
    done
} > "$stage/THIRD-PARTY-LICENSES.txt"

# What the uninstaller removes: the files laid out here, by name, and then their folders.
list="$(dirname "$stage")/uninstall-files.nsh"
( cd "$stage" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|^|  Delete "$INSTDIR\\|; s|$|"|' ) > "$list"
( cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|^|  RMDir "$INSTDIR\\|; s|$|"|' ) >> "$list"
echo "Staged $(find "$stage" -type f | wc -l) files, $(du -sk "$stage" | cut -f1) KiB, in $stage"
