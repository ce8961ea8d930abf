#!/bin/sh
# tests/support/on_one_processor.sh: runs a command on one processor, the
# first this process may use, so that a test program meets the forms the
# programs take there (the read-ahead read on the caller's thread, no
# writer threads).
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
exec taskset -c "$cpu" "$@"
