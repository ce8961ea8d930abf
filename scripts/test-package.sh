#!/usr/bin/env bash
# Makes the Debian package and the tarball with cpack in a configured and
# built build directory and checks them: lintian passes the package with no
# error and no warning (its overrides, each with its reason, are shown); dpkg
# installs it into a scratch root (a dpkg database of its own, which knows
# the machine's packages that it depends on), where `man krenvato` shows the
# English page and, with LANG=de_DE.UTF-8, the German one; the installed
# README's links resolve; dpkg removes it again and leaves nothing. The
# tarball is unpacked into a scratch directory. Both hold the same files.
# The example log is run with the installed and the unpacked krenvato: each
# must end with status 0 and leave the same files, and write the same
# console text, as the build tree's krenvato. The runs see no COMSPEC and a
# PATH with nothing on it, so the installed krenvato has to find kcmd beside
# itself and kcmd has to find msort beside itself, as after an installation.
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

# lintian: no error, no warning; the overrides and their reasons shown.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh tests)"
echo "--- lintian ${deb##*/} ---"
lintian_out=$(lintian --show-overrides "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[[ -n $lintian_out ]] && echo "$lintian_out"
echo "--- end of lintian's output ---"
! grep -q '^[EW]:' <<<"$lintian_out" || fail "lintian reports errors or warnings"

# dpkg's database in the scratch root, which knows the machine's packages
# that the package depends on, so that dpkg checks the dependencies.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/available"
for package in $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends"); do
  { dpkg-query -s "$package" 2>/dev/null && echo; } >>"$root/var/lib/dpkg/status" || true
done
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-not-root "$@"; }
dpkg_root -i "$deb" >"$scratch/dpkg-install.log" 2>&1 ||
  fail "dpkg does not install the package: $(cat "$scratch/dpkg-install.log")"
[[ $(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' krenvato 2>/dev/null) == "install ok installed" ]] ||
  fail "dpkg does not have the package as installed"

# What it holds: the same files under usr/ in the installed package and at
# the top of the tarball.
doc=share/doc/krenvato
expected=(bin/krenvato bin/msort bin/kcmd
  share/man/man1/krenvato.1.gz share/man/man1/msort.1.gz share/man/man1/kcmd.1.gz
  share/man/de/man1/krenvato.1.gz share/man/de/man1/msort.1.gz share/man/de/man1/kcmd.1.gz
  $doc/README.md $doc/doc/design.md $doc/doc/file_formats.md $doc/doc/windows.md $doc/bench/README.md $doc/copyright $doc/changelog.Debian.gz
  $doc/examples/PUSALIDE.LOG $doc/examples/shrink-and-replace.sh share/lintian/overrides/krenvato)
mkdir "$scratch/tar"
tar -xzf "$tarball" -C "$scratch/tar"
tar_root=$(find "$scratch/tar" -mindepth 1 -maxdepth 1 -type d)
for tree in "$root/usr" "$tar_root"; do
  for file in "${expected[@]}"; do
    [[ -f $tree/$file ]] || fail "${tree#"$scratch"/} lacks $file"
  done
  for program in krenvato msort kcmd; do
    [[ -x $tree/bin/$program ]] || fail "${tree#"$scratch"/}/bin/$program is not executable"
  done
  held=$(cd "$tree" && find . -type f | sed 's|^\./||' | sort)
  wanted=$(printf '%s\n' "${expected[@]}" | sort)
  [[ $held == "$wanted" ]] || fail "${tree#"$scratch"/} holds other files: $(comm -3 <(echo "$wanted") <(echo "$held") | tr -s '\t\n' '  ')"
done
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/de/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)
  [[ -z $warnings ]] || fail "groff warns on ${page#"$root"/}: $warnings"
done

# Every relative link of the installed documents leads to an installed file.
for document in "$root/usr/$doc/README.md" "$root/usr/$doc"/doc/*.md "$root/usr/$doc"/bench/*.md; do
  for target in $(grep -o '\]([^)#]*' "$document" | cut -c3- | grep -v '^[a-z]*:' || true); do
    [[ -e $(dirname "$document")/$target ]] || fail "${document#"$root"/} links to $target, which is not installed"
  done
done

# man finds the installed pages: the English one, and the German one in a
# German locale (built here, so that the machine's locales stay as they are).
mkdir "$scratch/locale"
localedef -i de_DE -f UTF-8 "$scratch/locale/de_DE.UTF-8" 2>"$scratch/localedef.err" ||
  fail "localedef cannot build de_DE.UTF-8: $(cat "$scratch/localedef.err")"
show_page() { env MANPATH="$root/usr/share/man" MANWIDTH=80 LOCPATH="$scratch/locale" LC_ALL= LANGUAGE= "$@" man krenvato; }
english=$(show_page LANG=C.UTF-8 2>&1) || fail "man krenvato failed: $english"
german=$(show_page LANG=de_DE.UTF-8 2>&1) || fail "LANG=de_DE.UTF-8 man krenvato failed: $german"
echo "--- man krenvato ---"
head -n 8 <<<"$english"
echo "--- LANG=de_DE.UTF-8 man krenvato ---"
head -n 8 <<<"$german"
echo "---"
grep -q '^DESCRIPTION' <<<"$english" || fail "man krenvato does not show the English page"
grep -q '^BESCHREIBUNG' <<<"$german" || fail "LANG=de_DE.UTF-8 man krenvato does not show the German page"
grep -q 'Einträge' <<<"$german" || fail "the German page does not show its umlauts"
! grep -q 'Ã\|\\\[\|man:' <<<"$german" || fail "the German page is shown with wrong characters or a warning"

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
run_example deb "$root/usr/bin/krenvato"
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

# Removed again, the package leaves nothing behind in the scratch root.
dpkg_root --purge krenvato >"$scratch/dpkg-remove.log" 2>&1 ||
  fail "dpkg does not remove the package: $(cat "$scratch/dpkg-remove.log")"
left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
[[ -z $left ]] || fail "the removed package left files: $left"

if ((failed)); then exit 1; fi
echo "lintian passes the package; dpkg installs and removes it; it and the tarball hold the programs, the man pages in English and German and the documents, and run the example as the build tree does"
