#!/usr/bin/env bash
# The 32-bit probe (scripts/probe-32-bit): its own program is a 32-bit x86
# executable; it says "can" for a program that runs and exits 42, and
# "cannot" for one that the kernel refuses, one that exits otherwise and
# one that is not there.
#   probe_32_bit_tests.sh PROBE
set -euo pipefail

probe=$1
# The probe's own program, whatever the environment says.
unset OSTREL_PROBE_32_BIT_PROGRAM
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Its own program, written out: what a kernel without 32-bit support
# refuses.
own=$scratch/own
bash "$probe" --write "$own"
header=$(readelf -h "$own")
for field in 'Class: *ELF32' 'Type: *EXEC' 'Machine: *Intel 80386'; do
    grep -q "$field" <<<"$header" || fail "its own program: no '$field' in its header:"$'\n'"$header"
done

# Run by the probe, it gives the probe's answer for this machine, whichever
# it is: "can" exactly when the program exits 42.
status=0
"$own" || status=$?
answer=$(bash "$probe") || true
if [[ $status -eq 42 ]]; then
    expected=can
else
    expected=cannot
fi
[[ $answer == "$expected" ]] ||
    fail "on this machine its own program exits $status, yet the probe says '$answer'"
echo "this machine: $answer"

# The same program for another processor (the ELF machine field at byte 18
# set to 0x28, 32-bit ARM): refused as a kernel without 32-bit x86 support
# refuses the probe's own.
foreign=$scratch/foreign
cp "$own" "$foreign"
printf '\x28' | dd of="$foreign" bs=1 seek=18 conv=notrunc status=none
printf '#!/bin/sh\nexit 42\n' >"$scratch/exits-42"
printf '#!/bin/sh\nexit 0\n' >"$scratch/exits-0"
chmod +x "$foreign" "$scratch/exits-42" "$scratch/exits-0"

# name | program | what the probe says | its status
cases=(
    "exits 42|$scratch/exits-42|can|0"
    "for another processor|$foreign|cannot|1"
    "exits 0|$scratch/exits-0|cannot|1"
    "not there|$scratch/missing|cannot|1"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name program expected_answer expected_status <<<"$row"
    status=0
    answer=$(bash "$probe" "$program") || status=$?
    if [[ $answer != "$expected_answer" || $status -ne $expected_status ]]; then
        fail "$name: said '$answer' with status $status, expected '$expected_answer' with $expected_status"
    fi
done

if [[ $failures -gt 0 ]]; then
    exit 1
fi
echo "the probe tells each case"
