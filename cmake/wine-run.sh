#!/bin/sh
# Runs a Windows program under Wine in a private prefix beside the build, quietly.
# The build's tests pass KERNLIST_WINEPREFIX; a caller may set WINEPREFIX itself.
: "${WINEPREFIX:=${KERNLIST_WINEPREFIX:-$HOME/.wine}}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
