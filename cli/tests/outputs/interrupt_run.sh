#!/usr/bin/env bash
# Interrupts a program while it writes its files, as a user or a job's
# timeout does, and says how it ended.
#   interrupt_run.sh FOLDER SIGNALS IGNORED PROGRAM [ARGUMENT]...
# Starts PROGRAM in a process group of its own, with SIGINT, SIGTERM and
# SIGHUP at their default actions except those in IGNORED (","-list of
# names, as nohup leaves SIGHUP; may be empty). Once a new file
# .ostrel-* in FOLDER holds bytes (a file half written), sends each signal
# of SIGNALS (","-list of names) to the group in turn, a second apart while
# it still runs, then writes "status N": N as a shell gives it, 128 plus
# the signal's number for a death by signal. Exits 1 when no such file
# appeared or the program did not end in time.
set -uo pipefail

folder=$1
IFS=, read -r -a signals <<<"$2"
ignored=$3
shift 3

# Job control: the program runs in a group of its own and, unlike a
# background job of a script, does not start with Ctrl-C ignored.
set -m
perl -e 'my %ignored = map { $_ => 1 } split /,/, shift;
         $SIG{$_} = $ignored{$_} ? "IGNORE" : "DEFAULT" for qw(INT TERM HUP);
         exec { $ARGV[0] } @ARGV or die "cannot run $ARGV[0]: $!\n"' "$ignored" "$@" &
program=$!

waited=0
until [[ -n $(find "$folder" -maxdepth 1 -name '.ostrel-*' -size +0c) ]]; do
    if ! kill -0 "$program" 2>/dev/null; then
        wait "$program"
        echo "the program ended (status $?) before a new file with bytes appeared in $folder" >&2
        exit 1
    fi
    if ((waited++ >= 1200)); then # 2 minutes on a busy machine
        kill -KILL -- "-$program"
        echo "no new file with bytes appeared in $folder" >&2
        exit 1
    fi
    sleep 0.1
done

for signal in "${signals[@]}"; do
    kill -s "$signal" -- "-$program" 2>/dev/null
    for ((tick = 0; tick < 10; tick++)); do
        kill -0 "$program" 2>/dev/null || break 2
        sleep 0.1
    done
done

waited=0
while kill -0 "$program" 2>/dev/null; do
    if ((waited++ >= 600)); then
        kill -KILL -- "-$program"
        wait "$program"
        echo "the program did not end after ${signals[*]}" >&2
        exit 1
    fi
    sleep 0.1
done
wait "$program"
echo "status $?"
