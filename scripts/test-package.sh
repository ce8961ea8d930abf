#!/usr/bin/env bash
# Makes the Debian package and the tarball with cpack in a configured and
# built build directory, checks what they hold, unpacks each into a scratch
# root and runs the example log with the unpacked krenvato: it must end with
# status 0 and leave the same files, and write the same console text, as the
# build tree's krenvato. The runs see no COMSPEC and a PATH with nothing on
# it, so the unpacked krenvato has to find kcmd beside itself and kcmd has
# to find msort beside itself, as after an installation.
#
#   scripts/test-package.sh build/gcc
set -euo pipefail
(($# == 1)) || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

echo "=== packages from $build ==="
rm -f "$build"/krenvato_*.deb "$build"/krenvato-*.tar.gz
(cd "$build" && cpack) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/krenvato_*.deb)
tarballs=("$build"/krenvato-*.tar.gz)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || { echo "cpack made no Debian package" >&2; exit 1; }
((${#tarballs[@]} == 1)) && [[ -f ${tarballs[0]} ]] || { echo "cpack made no tarball" >&2; exit 1; }
deb=${debs[0]}
tarball=${tarballs[0]}
echo "${deb##*/}, ${tarball##*/}"

scratch=$(mktemp -d /tmp/krenvato-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# What the package says of itself.
for field in Package Version Architecture Maintainer Section Description Depends; do
  [[ -n $(dpkg-deb -f "$deb" "$field") ]] || fail "the package has no $field field"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The programs carry the C++ runtime; the C runtime is the system's.
[[ $depends == *libc6* ]] || fail "the package does not depend on libc6: Depends: $depends"
[[ $depends != *libstdc++* ]] || fail "the package depends on libstdc++, which the programs carry: Depends: $depends"

# What it holds: the same files under usr/ in the package and at the top of
# the tarball.
expected=(bin/krenvato bin/msort bin/kcmd
  share/man/man1/krenvato.1 share/man/man1/msort.1 share/man/man1/kcmd.1
  share/doc/krenvato/README.md share/doc/krenvato/file_formats.md)
dpkg-deb -x "$deb" "$scratch/deb"
mkdir "$scratch/tar"
tar -xzf "$tarball" -C "$scratch/tar"
tar_root=$(find "$scratch/tar" -mindepth 1 -maxdepth 1 -type d)
for root in "$scratch/deb/usr" "$tar_root"; do
  for file in "${expected[@]}"; do
    [[ -f $root/$file ]] || fail "${root#"$scratch"/} lacks $file"
  done
  for program in krenvato msort kcmd; do
    [[ -x $root/bin/$program ]] || fail "${root#"$scratch"/}/bin/$program is not executable"
  done
  held=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
  wanted=$(printf '%s\n' "${expected[@]}" | sort)
  [[ $held == "$wanted" ]] || fail "${root#"$scratch"/} holds other files: $(comm -3 <(echo "$wanted") <(echo "$held") | tr -s '\t\n' '  ')"
done
for page in "$scratch"/deb/usr/share/man/man1/*.1; do
  warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "groff warns on ${page##*/}: $warnings"
done

# The example, run in a scratch directory of its own by the given krenvato;
# its files are left in run-NAME, its console text in run-NAME.out, its exit
# status in run-NAME.status. setsid
# keeps the run away from a controlling terminal, which it would clear.
mkdir "$scratch/empty-path"
run_example() {
  local name=run-$1 krenvato=$2 status=0
  mkdir "$scratch/$name"
  cp examples/PUSALIDE.LOG "$scratch/$name/"
  (cd "$scratch/$name" &&
    setsid -w env -u COMSPEC PATH="$scratch/empty-path" "$krenvato" \
      </dev/null >"$scratch/$name.out" 2>"$scratch/$name.err") || status=$?
  echo "$status" >"$scratch/$name.status"
}
run_example build-tree "$build/krenvato"
run_example deb "$scratch/deb/usr/bin/krenvato"
run_example tarball "$tar_root/bin/krenvato"

[[ $(cat "$scratch/run-build-tree.status") == 0 ]] || fail "the build tree's krenvato ended with $(cat "$scratch/run-build-tree.status")"
for name in KRENVATO.LOG KRENVATO.TMP KRENVATO.ANZ; do
  [[ -s $scratch/run-build-tree/$name ]] || fail "the build tree's krenvato left no $name"
done
for installed in deb tarball; do
  status=$(cat "$scratch/run-$installed.status")
  [[ $status == 0 ]] || fail "the $installed's krenvato ended with $status: $(cat "$scratch/run-$installed.err")"
  diff -r "$scratch/run-build-tree" "$scratch/run-$installed" >/dev/null ||
    fail "the $installed's krenvato left other files than the build tree's: $(diff -rq "$scratch/run-build-tree" "$scratch/run-$installed" | tr '\n' ' ')"
  cmp -s "$scratch/run-build-tree.out" "$scratch/run-$installed.out" ||
    fail "the $installed's krenvato wrote other console text than the build tree's"
done

if ((failed)); then exit 1; fi
echo "the package and the tarball install the programs, the man pages and the documents, and run the example as the build tree does"
