#!/usr/bin/env bash
# Installs the system packages the build and the tests need, if missing.
set -euo pipefail
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# dpkg-dev (dpkg-shlibdeps) and file let cpack name the Debian package's
# library dependencies; groff-base checks the man pages. googletest: its
# sources (/usr/src/googletest) are built for the Windows build;
# g++-mingw-w64-x86-64-posix and wine make and run that build.
for p in cmake g++ libgtest-dev googletest libbenchmark-dev tmux clang-16 libclang-rt-16-dev dpkg-dev file \
         groff-base g++-mingw-w64-x86-64-posix wine wine64; do
  have_pkg "$p" || need+=("$p")
done
if ((${#need[@]})); then
  echo "installing: ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
