#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (only what is missing).
set -euo pipefail
# Elsewhere a sentence says what is needed, before any command could fail in a shell error.
if ! command -v apt-get >/dev/null 2>&1; then
  echo "This needs a Debian or Ubuntu machine with apt-get (run as root or with sudo) to install its build and test tools, and this machine has no apt-get." >&2
  exit 1
fi
packages=(
  cmake make
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  googletest
  wine wine64
  xvfb xauth x11-utils
  socat
  fonts-nanum fonts-nanum-coding
  imagemagick
  nsis
  wixl
  zip
  pandoc
  osslsigncode openssl
  fonts-wine
  nlohmann-json3-dev
  clang libclang-rt-14-dev
  stress-ng
  inotify-tools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
