#!/bin/sh
# Runs a Windows program under Wine in a prefix of its own made for one desktop setting:
#   wine-setting.sh PREFIX SETTING PROGRAM [ARGUMENTS...]
# SETTING is one of
#   plain     the defaults: 96 DPI, the standard colours, the build machine's locale
#   dpi144    a desktop at 150 %: LogPixels 144
#   dark      a dark high-contrast colour scheme: white text on black windows
#   japanese  Japanese locale (ja_JP.UTF-8), so ANSI code page 932
# The prefix is made on first use; the setting is written into it before every run and the prefix's Wine
# server restarted, since Wine reads both when it starts.
set -eu
prefix=$1
setting=$2
shift 2
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

reg() { wine reg add "$@" /f >/dev/null 2>&1; }
case "$setting" in
plain) ;;
dpi144) reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 ;;
dark)
    for pair in "Window=0 0 0" "WindowText=255 255 255" "ButtonFace=0 0 0" "ButtonText=255 255 255" \
        "Background=0 0 0" "Highlight=0 0 255" "HighlightText=255 255 255" "GrayText=0 255 0" \
        "ButtonHilight=255 255 255" "ButtonShadow=128 128 128" "ActiveCaption=0 0 128" "TitleText=255 255 255"; do
        reg 'HKCU\Control Panel\Colors' /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}"
    done
    ;;
japanese)
    export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
    ;;
*)
    echo "unknown setting: $setting" >&2
    exit 2
    ;;
esac
wineserver -k 2>/dev/null || true
wineserver -w
status=0
wine "$@" || status=$?
wineserver -k 2>/dev/null || true
exit $status
