#!/usr/bin/env bash
# Installs what building and testing Kernlist needs on Debian: the native compilers (clang with its
# sanitizer and libFuzzer runtimes for the asan preset) and GoogleTest, the MinGW-w64 cross compilers, Wine,
# Xvfb and the tools that drive and photograph windows, the locales in which tests run Kernlist (Japanese for
# code page 932; US English and German for their date formats and code page 1252), and what the tests of kernlist-cli use: Python (its csv and json modules read the exports),
# osslsigncode and openssl (they sign the fixtures of --verify), expat, the independent XML reader that a fuzz
# target compares Kernlist's with, and pefile, the independent reader of the memory integrity fixtures' headers.
# Idempotent and quiet: it does nothing when
# everything is there.
set -euo pipefail

packages=(cmake make g++ clang-14 libclang-rt-14-dev googletest g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          mingw-w64-x86-64-dev mingw-w64-i686-dev binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
          wine wine64 xvfb xauth xdotool imagemagick locales libbenchmark-dev python3 osslsigncode openssl
          libexpat1-dev python3-pefile)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
locales=(ja_JP en_US de_DE)
missing_locales=()
for l in "${locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "$l.utf8" || missing_locales+=("$l")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    [ ${#missing[@]} -eq 0 ] || echo "Missing packages: ${missing[*]}" >&2
    for l in "${missing_locales[@]}"; do
        echo "Missing locale: $l.UTF-8 (localedef -i $l -f UTF-8 $l.UTF-8)" >&2
    done
    echo "Run this script as root." >&2
    exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Wine takes its ANSI code page and date formats from the locale: 932 under ja_JP.UTF-8.
for l in "${missing_locales[@]}"; do
    localedef -i "$l" -f UTF-8 "$l.UTF-8"
done
