#!/usr/bin/env bash
# Machine instructions per unit of work of each script benchmark, in Kavrel and in Lua 5.4, counted by
# callgrind: each program runs at two sizes (its first argument), and the difference of the two
# totals divided by the difference in work drops start-up and compilation out.
#
#    bench/script/instructions.sh [path/to/kavrel] [program...]   (default: build/bench/bench/bench_scriptRun, all)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
kavrel="${1:-$root/build/bench/bench/bench_scriptRun}"
shift || true
lua="${LUA:-lua5.4}"
command -v valgrind > /dev/null || { echo "no valgrind" >&2; exit 1; }

# program: small size, large size, units of work at each size, unit
declare -A small large smallUnits largeUnits unit
add()
{
   small[$1]=$2 large[$1]=$3 smallUnits[$1]=$4 largeUnits[$1]=$5 unit[$1]=$6
}
# fib(n) makes 2 fib(n + 1) - 1 calls.
add fib 18 20 8361 21891 call
add loop 100000 300000 100000 300000 step
add sum 100000 300000 100000 300000 step
# A step is two element accesses.
add arrays 100000 300000 100000 300000 step
add method 20000 60000 20000 60000 call
add methodLocal 20000 60000 20000 60000 call
add methodField 20000 60000 20000 60000 call
add methodArray 20000 60000 20000 60000 call
add call1 20000 60000 20000 60000 call
add fields 100000 300000 100000 300000 step
add compile 10000 30000 10000 30000 statement
add names 10000 30000 10000 30000 object
# The same loops in a file's top-level code.
add loopTop 100000 300000 100000 300000 step
add sumTop 100000 300000 100000 300000 step
add methodTop 20000 60000 20000 60000 call
add methodLocalTop 20000 60000 20000 60000 call
add methodFieldTop 20000 60000 20000 60000 call
add methodArrayTop 20000 60000 20000 60000 call
add call1Top 20000 60000 20000 60000 call
add fieldsTop 100000 300000 100000 300000 step
order=(fib loop sum arrays method methodLocal methodField methodArray fields call1 compile names loopTop sumTop methodTop
   methodLocalTop methodFieldTop methodArrayTop fieldsTop call1Top)
[ $# -gt 0 ] && order=("$@")
for name in "${order[@]}"; do
   [ -n "${unit[$name]:-}" ] || { echo "no sizes for '$name'; the programs counted: ${!unit[*]}" >&2; exit 1; }
done

# Total instructions of one run.
count()
{
   local out
   out="$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 > /dev/null)"
   grep -o 'Collected : [0-9]*' <<< "$out" | tail -n 1 | cut -d' ' -f3
}

perUnit()
{
   local name=$1
   shift
   local a b
   a="$(count "$@" "${small[$name]}")"
   b="$(count "$@" "${large[$name]}")"
   awk -v a="$a" -v b="$b" -v u="$((largeUnits[$name] - smallUnits[$name]))" 'BEGIN { printf "%.0f", (b - a) / u }'
}

printf '| %-14s | %-9s | %8s | %8s | %s\n' program unit Kavrel "Lua 5.4" ratio
printf '|%s|%s|%s|%s|%s\n' ---------------- ----------- ---------- ---------- -------
for name in "${order[@]}"; do
   ours="$(perUnit "$name" "$kavrel" "$here/$name.cs")"
   theirs="$(perUnit "$name" "$lua" "$here/$name.lua")"
   ratio="$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
   printf '| %-14s | %-9s | %8s | %8s | %s\n' "$name" "${unit[$name]}" "$ours" "$theirs" "$ratio"
done
