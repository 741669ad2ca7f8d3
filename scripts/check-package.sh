#!/usr/bin/env bash
# Checks the package that `make package` left in BUILD_DIR (default build): Debian's own checker
# (lintian), its control fields, its file list, its menu entry and changelog, and a division by the
# packaged quorvel-cli run from an unpacked copy whose folders are read-only, with a fresh HOME, as an
# installed program runs for a user.
# Usage: scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="$build_dir/quorvel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "check-package: no package at $deb (make package)" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "check-package: $*" >&2
    failures=$((failures + 1))
}

# Debian's checker: any error fails the check; its warnings are shown for whoever reads the log.
if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" >&2 || fail "lintian finds errors in the package (above)"
else
    fail "lintian is not installed (scripts/install-deps.sh package)"
fi

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "package name is not quorvel"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
# cairo, pango and glib are loaded at run time for the PDF, libzip for reading .xlsx files, libcrypto
# (libssl3) for the fingerprints, so they are
# declared by hand. .xlsx files are written by our own code: libxlsxwriter is only the tests' oracle.
for dependency in fonts-wqy-microhei qt6-translations-l10n libqt6widgets6 libc6 libcairo2 libpango-1.0-0 \
    libpangocairo-1.0-0 libglib2.0-0 libzip4 libssl3; do
    grep -q "\b$dependency\b" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
if grep -q "libxlsxwriter" <<<"$depends"; then
    fail "Depends names libxlsxwriter, which the programs do not use: $depends"
fi

# The file list, exactly: nothing missing, nothing extra.
expected="$work/expected"
{
    printf '%s\n' ./usr/bin/quorvel ./usr/bin/quorvel-cli ./usr/share/applications/quorvel.desktop \
        ./usr/share/doc/quorvel/README.md ./usr/share/doc/quorvel/changelog.gz ./usr/share/doc/quorvel/copyright \
        ./usr/share/icons/hicolor/scalable/apps/quorvel.svg ./usr/share/lintian/overrides/quorvel \
        ./usr/share/man/man1/quorvel.1.gz ./usr/share/man/man1/quorvel-cli.1.gz
    for size in 16 22 24 32 48 64 128 256; do
        echo "./usr/share/icons/hicolor/${size}x${size}/apps/quorvel.png"
    done
} | sort >"$expected"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/actual"
diff -u "$expected" "$work/actual" >&2 || fail "the file list differs from the expected one (above)"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# The menu entry.
entry="$root/usr/share/applications/quorvel.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses the menu entry"
grep -qx 'Name\[zh_CN\]=学生分班' "$entry" || fail "the menu entry has no Name[zh_CN]=学生分班"
grep -qx 'Categories=Office;Education;' "$entry" || fail "the menu entry's categories are not Office;Education;"
grep -qx 'Exec=quorvel' "$entry" || fail "the menu entry does not start quorvel"
changelog_version=$(zcat "$root/usr/share/doc/quorvel/changelog.gz" | sed -n '1s/^quorvel (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
    fail "the changelog's latest entry is for version '$changelog_version', the package's is $version"
zcat "$root/usr/share/man/man1/quorvel-cli.1.gz" | grep -q '^\.SH FILES' || fail "the manual page has no FILES section"
grep -q 'Unicode-ICU' "$root/usr/share/doc/quorvel/copyright" || fail "the copyright file lacks the ICU licence"
grep -q 'Unihan' "$root/usr/share/doc/quorvel/copyright" || fail "the copyright file lacks the Unicode data notice"

# A division from the read-only unpacked copy: the data must go to the fresh HOME, nowhere else; its
# rules come from that HOME too (there are none).
chmod -R a-w "$root"
home="$work/home"
mkdir "$home"
before=$(find "$root" | sort)
if (cd "$work" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$root/usr/bin/quorvel-cli" divide \
        --classes 4 >"$work/out" 2>"$work/err"); then
    data="$home/.local/share/Quorvel"
    for file in fenban.edb xinxi.edb banji.edb 学生名册模板.xls; do
        [ -s "$data/$file" ] || fail "the packaged quorvel-cli left no $file in $data"
    done
    [ "$(awk 'BEGIN { block = 0 } /^$/ { block++; next } block == 1' "$work/out" | wc -l)" -eq 4 ] ||
        fail "the packaged quorvel-cli did not print four summary lines"
else
    fail "the packaged quorvel-cli divide failed: $(cat "$work/err")"
fi
# The class lists as PDF: cairo and pango are loaded when it is written, from the declared packages.
if (cd "$work" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$root/usr/bin/quorvel-cli" divide \
        --classes 4 --pdf "$work/lists.pdf" >/dev/null 2>"$work/err"); then
    [ "$(head -c 4 "$work/lists.pdf")" = "%PDF" ] || fail "the packaged quorvel-cli wrote no PDF"
else
    fail "the packaged quorvel-cli could not write the PDF: $(cat "$work/err")"
fi
# The class workbook with its charts (our own writer), read back (libzip, loaded when an .xlsx file is
# first read, from the declared package).
if (cd "$work" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$root/usr/bin/quorvel-cli" divide \
        --classes 4 --export-classes "$work/classes.xlsx" >/dev/null 2>"$work/err"); then
    "$root/usr/bin/quorvel-cli" read "$work/classes.xlsx" --sheets >"$work/sheets" 2>"$work/err" ||
        fail "the packaged quorvel-cli could not read its class workbook back: $(cat "$work/err")"
    grep -q '1班' "$work/sheets" || fail "the class workbook read back has no sheet for class 1"
else
    fail "the packaged quorvel-cli could not write the class workbook: $(cat "$work/err")"
fi
# A record of the division and its check: libcrypto (libssl3) is loaded for the fingerprints, from the
# declared package.
if (cd "$work" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$root/usr/bin/quorvel-cli" divide \
        --classes 4 --record "$work/record.txt" >/dev/null 2>"$work/err"); then
    cp "$home/.local/share/Quorvel/学生名册模板.xls" "$work/roster.xls"
    # verify names each thing it checked, a line each, and ends with its verdict.
    [ "$(cd "$work" && HOME="$home" "$root/usr/bin/quorvel-cli" verify "$work/record.txt" --roster "$work/roster.xls" \
        2>"$work/err" | tail -n 1)" = 一致 ] || fail "the packaged quorvel-cli does not verify its own record: $(cat "$work/err")"
else
    fail "the packaged quorvel-cli could not write a division record: $(cat "$work/err")"
fi
for program in quorvel quorvel-cli; do
    if readelf -d "$root/usr/bin/$program" | grep -qE 'NEEDED.*lib(cairo|pango|gobject|glib|zip|xlsxwriter|crypto)'; then
        fail "$program links cairo, pango, glib, libzip or libxlsxwriter: it loads the others when needed, libxlsxwriter never"
    fi
done
[ "$(find "$root" | sort)" = "$before" ] || fail "the packaged quorvel-cli wrote into its own read-only folder"

if [ "$failures" -ne 0 ]; then
    echo "check-package: $failures check(s) failed for $deb" >&2
    exit 1
fi
echo "check-package: $deb is sound"
