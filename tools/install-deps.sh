#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is
# missing: as root directly, otherwise through sudo when it is available.
set -eu
# Groups: base builds and runs the emulator; test adds what the tests use;
# robust adds the fuzzing and 32-bit ARM toolchains; web the WebAssembly
# compiler for the browser front end; web-test adds the headless browser its
# tests drive. Default: base.
base=(
  cmake make g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  cc65
  libsdl2-dev libpng-dev
  zlib1g-dev
)
test=(xvfb)
robust=(clang libclang-rt-14-dev googletest g++-arm-linux-gnueabi qemu-user python3)
web=(emscripten)
web_test=(emscripten chromium python3)
packages=()
for group in "${@:-base}"; do
  case "$group" in
    base) packages+=("${base[@]}") ;;
    test) packages+=("${base[@]}" "${test[@]}") ;;
    robust) packages+=("${base[@]}" "${robust[@]}") ;;
    web) packages+=("${base[@]}" "${web[@]}") ;;
    web-test) packages+=("${base[@]}" "${web_test[@]}") ;;
    *) echo "install-deps: unknown group '$group' (base, test, robust, web, web-test)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "Missing packages and no root rights: ${missing[*]}" >&2
  echo "Install them with apt-get and run again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
