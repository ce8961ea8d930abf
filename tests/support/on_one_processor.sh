#!/bin/sh
# tests/support/on_one_processor.sh: runs a command on one processor, the
# one this script was running on (so that such tests run side by side
# spread over the processors the test command may use), so that a test
# program meets the forms the programs take there: the read-ahead read on
# the caller's thread, no writer threads.
cpu=$(awk '{ print $39 }' /proc/self/stat)
exec taskset -c "$cpu" "$@"
