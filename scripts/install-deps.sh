#!/usr/bin/env bash
# Installs the Debian packages that a step needs, if missing, and says in one
# line per step what it installs and why.
#
#   scripts/install-deps.sh build     what building and running the tool needs
#   scripts/install-deps.sh tests     what the test command needs besides
#   scripts/install-deps.sh           both
#
# scripts/run-example.sh installs only the build step; the test command
# (scripts/test-all.sh) installs both.
set -euo pipefail

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
# step WHY PACKAGE...: says what the step needs and why, and notes the
# packages that are not installed yet.
step() {
  local why=$1 p step_missing=()
  shift
  for p in "$@"; do
    have_pkg "$p" || step_missing+=("$p")
  done
  if ((${#step_missing[@]})); then
    echo "install-deps: $* ($why): installing ${step_missing[*]}"
    missing+=("${step_missing[@]}")
  else
    echo "install-deps: $* ($why): installed already"
  fi
}

build_steps() {
  step "to build and run the tool" cmake make g++
}

test_steps() {
  step "for the unit, screen and end-to-end tests and the benchmarks" libgtest-dev libbenchmark-dev tmux
  step "for the build with Debian's default clang++" clang
  step "for libFuzzer and its sanitizer runtime" clang-16 libclang-rt-16-dev
  step "to make the Debian package and check it and the manual pages" dpkg-dev file lintian groff-base man-db locales
  # googletest: its sources (/usr/src/googletest) are built for Windows.
  step "for the Windows build and its tests under Wine" googletest g++-mingw-w64-x86-64-posix wine wine64
}

case ${1:-all} in
  build) build_steps ;;
  tests) test_steps ;;
  all) build_steps; test_steps ;;
  *) echo "usage: $0 [build|tests]" >&2; exit 2 ;;
esac

if ((${#missing[@]})); then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
