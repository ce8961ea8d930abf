# bench/keep_last.awk: the peer of the benchmark. A two-pass awk program
# that keeps the last KEEP entries of every name, as krenvato does.
#
#   awk -v keep=1 -f keep_last.awk PUSALIDE.LOG PUSALIDE.LOG > OUT
#
# Pass one counts the entries of each name; pass two copies an entry when at
# most KEEP entries of its name remain, with the separator line in front.
BEGIN { RS = "\r\n"; ORS = "\r\n"; if (keep == "") keep = 1 }
FNR == 1 { sep = $0; if (NR == 1) next }
NR == FNR { if (substr($0, 1, 7) == "Datei: ") count[substr($0, 8)]++; next }
FNR == 1 { next }
$0 == sep { next }
substr($0, 1, 7) == "Datei: " {
  name = substr($0, 8)
  skip = (count[name]-- > keep)
  if (!skip) { print sep; print }
  next
}
!skip { print }
