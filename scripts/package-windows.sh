#!/usr/bin/env bash
# Builds the Windows release zip in one go: cross-builds krenvato.exe and
# msort.exe with MinGW-w64 and packs them with README.txt and the manuals as
# Windows text: build/windows-release/krenvato-VERSION-windows-x64.zip
# (scripts/test-windows.sh builds and checks the same zip with warnings as
# errors).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/windows-release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKRENVATO_TESTS=OFF
cmake --build build/windows-release -j "${JOBS:-$(nproc)}" --target package
ls -l build/windows-release/krenvato-*-windows-x64.zip
