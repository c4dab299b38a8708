#!/bin/sh
# Runs a Windows program under Wine in a private prefix beside the build, quietly.
# WINEPREFIX may be set by the caller; otherwise the prefix lives in the current build tree.
: "${WINEPREFIX:=${KERNLIST_WINEPREFIX:-$PWD/wineprefix}}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
