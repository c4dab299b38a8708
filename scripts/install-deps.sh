#!/usr/bin/env bash
# Installs what building and testing Kernlist needs on Debian: the native compiler and GoogleTest, the
# MinGW-w64 cross compilers, Wine, Xvfb, the tools that drive and photograph windows, and what the tests of
# kernlist-cli use: Python (its csv and json modules read the exports), osslsigncode and openssl (they sign
# the fixtures of --verify).
# Idempotent and quiet: it does nothing when everything is there.
set -euo pipefail

packages=(cmake make g++ googletest g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          mingw-w64-x86-64-dev mingw-w64-i686-dev binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
          wine wine64 xvfb xauth xdotool imagemagick python3 osslsigncode openssl)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
