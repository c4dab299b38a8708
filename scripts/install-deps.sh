#!/usr/bin/env bash
# Installs what building and testing Kernlist needs on Debian: the native compilers (clang with its
# sanitizer and libFuzzer runtimes for the asan preset) and GoogleTest, the MinGW-w64 cross compilers, Wine,
# Xvfb and the tools that drive and photograph windows, the Japanese locale in which a test runs Kernlist in
# code page 932, and what the tests of kernlist-cli use: Python (its csv and json modules read the exports),
# osslsigncode and openssl (they sign the fixtures of --verify). Idempotent and quiet: it does nothing when
# everything is there.
set -euo pipefail

packages=(cmake make g++ clang-14 libclang-rt-14-dev googletest g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          mingw-w64-x86-64-dev mingw-w64-i686-dev binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
          wine wine64 xvfb xauth xdotool imagemagick locales libbenchmark-dev python3 osslsigncode openssl)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
has_japanese_locale() { locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; }
[ ${#missing[@]} -eq 0 ] && has_japanese_locale && exit 0

if [ "$(id -u)" -ne 0 ]; then
    [ ${#missing[@]} -eq 0 ] || echo "Missing packages: ${missing[*]}" >&2
    has_japanese_locale || echo "Missing locale: ja_JP.UTF-8 (localedef -i ja_JP -f UTF-8 ja_JP.UTF-8)" >&2
    echo "Run this script as root." >&2
    exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Wine takes its ANSI code page from this locale: 932 under ja_JP.UTF-8.
has_japanese_locale || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
