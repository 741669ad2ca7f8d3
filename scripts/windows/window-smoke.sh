#!/usr/bin/env bash
# The window under Wine on a virtual display, as a person starts it: quorvel.exe from an unpacked
# folder opens its main window with its Chinese title and writes its data folder; a screenshot of the
# screen is left in OUT_DIR. (The window's commands themselves are driven by the window's own suite,
# app_tests, which runs under Wine on Qt's offscreen platform.)
# Usage: window-smoke.sh STAGE_DIR OUT_DIR   (in a Wine prefix set up by wine-env.sh's wine_start)
set -euo pipefail
stage=$1 out=$2
mkdir -p "$out"
folder=$(mktemp -d /tmp/quorvel-window.XXXXXX)
trap 'wine taskkill /f /im quorvel.exe >/dev/null 2>&1 || true; rm -rf "$folder"' EXIT
cp -r "$stage"/. "$folder/"
( cd "$folder" && wine quorvel.exe >/dev/null 2>&1 & )
title="Quorvel学生分班系统V1.0"
for _ in $(seq 90); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"$title\"" && break
    sleep 1
done
xwininfo -root -tree | grep -q "\"$title\"" || { echo "window smoke: no window titled $title" >&2; exit 1; }
[ -f "$folder/学生名册模板.xls" ] || { echo "window smoke: the unpacked program wrote no data beside itself" >&2; exit 1; }
sleep 2
if command -v import >/dev/null; then
    import -window root "$out/main-window.png"
    echo "window smoke: main window up, screenshot $out/main-window.png"
else
    echo "window smoke: main window up"
fi
