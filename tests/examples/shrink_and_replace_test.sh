#!/usr/bin/env bash
# tests/examples/shrink_and_replace_test.sh: runs examples/shrink-and-replace.sh
# with the built krenvato on copies of the example log: the log replaced by
# the shrunken copy, the old one kept as PUSALIDE.BAK; a missing and an empty
# log left as they are with krenvato's status; a log that a writer appended
# to during the run left as it is, with status 75.
#
#   shrink_and_replace_test.sh KRENVATO_EXE SOURCE_DIR
set -uo pipefail
krenvato=$1
source_dir=$2
script=$source_dir/examples/shrink-and-replace.sh
example=$source_dir/examples/PUSALIDE.LOG
scratch=$(mktemp -d /tmp/krenvato-shrink-replace-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# run NAME [N]: the script on directory NAME, away from any controlling
# terminal (krenvato clears it); its status in $status.
run() {
  local name=$1
  shift
  status=0
  setsid -w env KRENVATO="${KRENVATO:-$krenvato}" "$script" "$scratch/$name" "$@" \
    >"$scratch/$name.out" 2>"$scratch/$name.err" </dev/null || status=$?
}

# The shrunken log the script must put in place: krenvato's own, run here.
mkdir "$scratch/reference"
cp "$example" "$scratch/reference/"
(cd "$scratch/reference" && setsid -w "$krenvato" 2 >/dev/null </dev/null) || fail "krenvato failed on the example"

mkdir "$scratch/replaced"
cp "$example" "$scratch/replaced/"
run replaced 2
[[ $status == 0 ]] || fail "replaced: status $status: $(cat "$scratch/replaced.err")"
cmp -s "$scratch/replaced/PUSALIDE.LOG" "$scratch/reference/KRENVATO.LOG" || fail "replaced: PUSALIDE.LOG is not the shrunken log"
cmp -s "$scratch/replaced/PUSALIDE.BAK" "$example" || fail "replaced: PUSALIDE.BAK is not the old log"
[[ ! -e $scratch/replaced/KRENVATO.LOG ]] || fail "replaced: KRENVATO.LOG is still there"
[[ -s $scratch/replaced.out ]] || fail "replaced: no console text on standard output"

mkdir "$scratch/missing"
run missing
[[ $status == 53 ]] || fail "missing: status $status, not 53"
[[ -z $(ls -A "$scratch/missing") ]] || fail "missing: files were made: $(ls -A "$scratch/missing")"

mkdir "$scratch/empty"
: >"$scratch/empty/PUSALIDE.LOG"
run empty
[[ $status == 62 ]] || fail "empty: status $status, not krenvato's 62"
[[ -f $scratch/empty/PUSALIDE.LOG && ! -s $scratch/empty/PUSALIDE.LOG ]] || fail "empty: PUSALIDE.LOG was changed"
[[ ! -e $scratch/empty/PUSALIDE.BAK ]] || fail "empty: PUSALIDE.BAK was made"

# A writer that appends an entry while krenvato runs, after krenvato has
# read the log: krenvato wrapped by a script that appends when it ends.
mkdir "$scratch/grown"
cp "$example" "$scratch/grown/"
entry=$'Datei: C:\\NEU\\EINTRAG.TXT\r\nangehängt während des Laufs\r\n'
cat >"$scratch/krenvato-and-writer" <<WRAPPER
#!/usr/bin/env bash
"$krenvato" "\$@"
status=\$?
printf '%s' '$entry' >>PUSALIDE.LOG
exit \$status
WRAPPER
chmod +x "$scratch/krenvato-and-writer"
KRENVATO=$scratch/krenvato-and-writer run grown
[[ $status == 75 ]] || fail "grown: status $status, not 75"
cmp -s "$scratch/grown/PUSALIDE.LOG" <(cat "$example"; printf '%s' "$entry") || fail "grown: PUSALIDE.LOG lost the appended entry"
[[ ! -e $scratch/grown/PUSALIDE.BAK ]] || fail "grown: the log was replaced"

if ((failed)); then exit 1; fi
echo "shrink-and-replace.sh replaces the log, and leaves a missing, empty or grown log as it is"
