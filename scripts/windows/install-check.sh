#!/usr/bin/env bash
# The installer under Wine, as a user would meet it: a silent per-user install, the Start-menu shortcut's
# target present and started (it makes the user's data folder), the uninstaller run silently: the
# program and its shortcut gone, the data folder kept.
# Usage: install-check.sh SETUP.exe   (in a Wine prefix set up by wine-env.sh's wine_start)
set -euo pipefail
setup=$1
fail() { echo "install check: $*" >&2; exit 1; }
unix() { winepath -u "$1" 2>/dev/null; }

wine "$setup" /S
wineserver -w
local_appdata=$(unix "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
appdata=$(unix "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
program="$local_appdata/Programs/Quorvel"
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/学生分班.lnk"
[ -f "$program/quorvel.exe" ] && [ -f "$program/quorvel-cli.exe" ] && [ -f "$program/uninstall.exe" ] ||
    fail "the program is not in $program"
[ -f "$shortcut" ] || fail "no Start-menu shortcut 学生分班"
# The shortcut names its target's full path in its link information (the local base path).
target=$(strings -a "$shortcut" | grep -i '^[A-Z]:\\.*\\quorvel\.exe$' | head -1)
[ -n "$target" ] || fail "the shortcut names no quorvel.exe"
[ -f "$(unix "$target")" ] || fail "the shortcut's target $target does not exist"
echo "installed in $program ($(du -sk "$program" | cut -f1) KiB); shortcut 学生分班 -> $target"

# Started from its shortcut, the installed program keeps its data in the user's folder, not beside itself.
data="$local_appdata/Quorvel"
wine start /unix "$shortcut"
for _ in $(seq 60); do
    [ -f "$data/学生名册模板.xls" ] && break
    sleep 1
done
[ -f "$data/学生名册模板.xls" ] || fail "the program started from its shortcut made no data folder in $data"
[ ! -e "$program/学生名册模板.xls" ] || fail "the installed program wrote its data beside itself"
echo "started from the shortcut: data folder $data"
wine taskkill /f /im quorvel.exe >/dev/null 2>&1 || true
wineserver -w

wine "$program/uninstall.exe" /S
wineserver -w
[ ! -e "$program/quorvel.exe" ] || fail "the uninstaller left the program"
[ ! -e "$program" ] || fail "the uninstaller left the folder $program: $(ls "$program")"
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut"
[ -f "$data/学生名册模板.xls" ] || fail "the uninstaller removed the user's data"
echo "uninstalled: program and shortcut gone, the data folder kept"
