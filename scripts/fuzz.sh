#!/usr/bin/env bash
# Runs every fuzz target of faults/ for a fixed time each and prints what it
# found. Not part of the test suite.
#
#   scripts/fuzz.sh [--seconds N] [--seed S] [--asan] [--build DIR] [target...]
#
# --seconds: the budget of each target (default 60). --asan: the driver with
# AddressSanitizer and UndefinedBehaviorSanitizer on the parsers
# (rudu-fuzz-asan). An input that crashes, hangs or breaks a target's rule is
# kept in <build>/fuzz-out; the target then goes on with the next seed until
# its budget is spent. Replay a kept input with
#   <build>/bin/rudu-fuzz <target> --replay <file>
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=60 seed=1 build=build driver=rudu-fuzz targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --asan) driver=rudu-fuzz-asan; shift ;;
    --build) build="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target "$driver" rudu-legacyreader >/dev/null || exit 1
bin="$build/bin/$driver"
[ -x "$bin" ] || bin="$build/faults/$driver"
out="$build/fuzz-out"
mkdir -p "$out"
fixture="$PWD/tests/fixtures/legacy/DateTestDatabase.mdb"
# The legacy reader lives beside the driver in the program folder.
if [ "$(dirname "$bin")" != "$build/bin" ]; then cp "$build/bin/rudu-legacyreader" "$(dirname "$bin")/"; fi
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < <("$bin" --list --legacy-fixture "$fixture" 2>/dev/null | awk '{print $1}')
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

printf '%-14s %8s %8s %7s %7s %7s\n' target budget inputs crashes hangs rules
total_faults=0
for t in "${targets[@]}"; do
  start=$(date +%s) s=$seed inputs=0 crashes=0 hangs=0 rules=0 note=""
  while :; do
    left=$(( seconds - ($(date +%s) - start) ))
    [ "$left" -le 0 ] && break
    log="$out/$t-$s.log"
    "$bin" "$t" --seconds "$left" --seed "$s" --out "$out" --legacy-fixture "$fixture" >"$log" 2>&1
    rc=$?
    case $rc in
      0) n=$(sed -n 's/.*: \([0-9]*\) inputs in.*/\1/p' "$log"); inputs=$((inputs + ${n:-0}))
         extra=$(grep -o 'reader crashes.*' "$log" || true); [ -n "$extra" ] && note="$extra"
         break ;;
      3) hangs=$((hangs + 1)) ;;
      4) rules=$((rules + 1)) ;;
      *) crashes=$((crashes + 1)) ;;
    esac
    s=$((s + 1000))
  done
  printf '%-14s %7ss %8s %7s %7s %7s %s\n' "$t" "$seconds" "$inputs" "$crashes" "$hangs" "$rules" "$note"
  total_faults=$((total_faults + crashes + hangs + rules))
done
echo "faults: $total_faults (inputs kept in $out)"
[ "$total_faults" -eq 0 ]
