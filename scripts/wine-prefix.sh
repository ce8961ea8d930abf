#!/usr/bin/env bash
# Makes the Wine prefix the tests of the Windows build run in, once: a
# prefix that is already there is left as it is. WINEDEBUG=-all keeps
# Wine's own messages out of the programs' standard error.
set -euo pipefail
prefix=${1:?usage: wine-prefix.sh PREFIX}
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
if [ ! -f "$prefix/system.reg" ] || [ ! -f "$prefix/drive_c/windows/system32/cmd.exe" ]; then
  mkdir -p "$prefix"
  wineboot -i >/dev/null 2>&1
fi
# Wait until the prefix's server has written the registry, so that the
# first test does not race it.
wineserver -w
test -f "$prefix/drive_c/windows/system32/cmd.exe"
echo "wine prefix ready: $prefix"
