#!/bin/sh
# Runs a program without the permission to raise its priority ("priority")
# or to lock its memory ("memory"), as a user without such limits is: the
# limits at nothing, and as root the capabilities that pass them dropped.
# Exits 77 (skipped) where this user cannot be given the one without the
# other.
withheld=$1
shift
case $withheld in
priority) limits="--rtprio=0:0 --nice=0:0" capabilities=-sys_nice ;;
memory) limits="--memlock=65536:65536" capabilities=-ipc_lock ;;
*) echo "without_permission.sh: priority or memory, not '$withheld'" >&2; exit 2 ;;
esac
if [ "$(id -u)" = 0 ]; then
    exec prlimit $limits -- setpriv --inh-caps=$capabilities --bounding-set=$capabilities -- "$@"
fi
if [ "$withheld" = memory ]; then
    echo "without_permission.sh: only root may take real time without locking memory" >&2
    exit 77
fi
exec prlimit $limits -- "$@"
