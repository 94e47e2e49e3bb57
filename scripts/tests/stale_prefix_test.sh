#!/usr/bin/env bash
# scripts/wine-run makes its Wine prefixes anew when they are not what it
# makes now: one made by an earlier version of it, or one made before
# 32-bit Wine was installed, which has no 32-bit part (syswow64) and cannot
# run 32-bit programs. A current one it keeps.
#   stale_prefix_test.sh WINE_RUN SCRATCH BITS
set -euo pipefail

wine_run=$1
scratch=$2
bits=$3
template=$scratch/null-display/template

cleanup() {
    local prefix
    for prefix in "$scratch"/null-display/*/; do
        WINEPREFIX=${prefix%/} /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    done
    rm -rf "$scratch"
}
rm -rf "$scratch"
trap cleanup EXIT

# A prefix as one made by an earlier version, or before 32-bit Wine: no
# record of what it holds, no 32-bit part, and a copy made from it.
mkdir -p "$template/drive_c/windows/system32" "$scratch/null-display/locale-C/drive_c"
touch "$template/stale" "$scratch/null-display/locale-C/stale"

LC_ALL=C "$wine_run" "$scratch" --prepare "$bits"
[[ ! -e $template/stale && ! -e $scratch/null-display/locale-C/stale ]] ||
    { echo "FAILED: the stale prefix and its copy were kept"; exit 1; }
[[ -f $template/wine-run-template && -d $template/drive_c/windows/system32 ]] ||
    { echo "FAILED: no prefix was made in its place"; exit 1; }
if [[ -x /usr/lib/wine/wine && ! -d $template/drive_c/windows/syswow64 ]]; then
    echo "FAILED: 32-bit Wine is installed, yet the new prefix has no syswow64"
    exit 1
fi

# Made now, it is kept.
touch "$template/current"
LC_ALL=C "$wine_run" "$scratch" --prepare "$bits"
[[ -e $template/current ]] || { echo "FAILED: a current prefix was made anew"; exit 1; }
echo "the stale prefix was made anew, the current one kept"
