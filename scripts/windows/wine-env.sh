# Sourced by the Windows test scripts: Wine set up for our programs in the prefix $WINEPREFIX.
# wine_start makes the prefix and starts a virtual display when there is none; the programs find the DLLs
# of Qt, the mingw runtime and our cross-built libraries on the Wine PATH.
wine_dll_folders() {
    local cache=${QUORVEL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-windows}
    local qt
    qt=$(ls -d "$cache"/qt-*-mingw64 "$cache"/qt-source/prefix 2>/dev/null | head -1)
    local folders=("$qt/bin" "$cache/deps/prefix/bin" /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32/12-posix)
    local joined="" folder
    for folder in "${folders[@]}"; do
        joined+="${joined:+;}$(winepath -w "$folder" 2>/dev/null)"
    done
    echo "$joined"
}

wine_start() {
    if [ -z "${DISPLAY:-}" ]; then
        # The first free display number from 97 on.
        local number=97
        while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
        Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$number"
        sleep 1
    fi
    wineboot --init >/dev/null 2>&1
    wineserver -w
    # A Chinese Windows has Microsoft YaHei and SimSun; Wine has neither, so WenQuanYi Micro Hei stands
    # in for both, as the system's replacement fonts.
    cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$WINEPREFIX/drive_c/windows/Fonts/"
    local family
    for family in "Microsoft YaHei" "Microsoft YaHei UI" "SimSun" "NSimSun" "SimHei"; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$family" /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
    done
    wineserver -w
    WINEPATH=$(wine_dll_folders)
    export WINEPATH
}
