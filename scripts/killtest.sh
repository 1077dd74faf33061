#!/usr/bin/env bash
# Kills the program's long storage operations at random moments and checks the
# program folder after every kill. Not part of the test suite.
#
#   scripts/killtest.sh [--kills N] [--seed S] [--max-delay MS] [--build DIR] [--keep]
#
# A temporary program folder gets a fresh database (rudu-mkdb) and the driver
# faults/KillDriver.cpp prepares documents and source files in it. Then, N
# times (default 60), one of the operations - posting edits, storing a
# favorites folder, importing a file, the checked exit backup, the updater's
# installation of program files - runs in a loop and is killed with SIGKILL after a random delay (fixed seed). After each
# kill the engine validates the database and the existing backups
# ("gfix -v -full -n", read-only) and the driver compares the database with its
# journal of committed steps. The script ends non-zero when any check failed.
# Page warnings of the validation (orphan pages: pages an interrupted
# transaction had taken, a loss of space, not of data) are counted, not
# failed; any error is a failure.
set -uo pipefail
cd "$(dirname "$0")/.."
kills=60 seed=2026 build=build keep=0 maxdelay=6000
while [ $# -gt 0 ]; do
  case "$1" in
    --kills) kills="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --max-delay) maxdelay="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target rudu-killdriver rudu-mkdb rudu-lockarea >/dev/null || exit 1
driver="$build/bin/rudu-killdriver"
gfix=$(command -v gfix || echo /usr/bin/gfix)

folder=$(mktemp -d /tmp/rudu-kill.XXXXXX)
# The engine's tools use the lock area of this program folder, as the driver does.
FIREBIRD_LOCK=$("$build/tools/rudu-lockarea" "$folder") || exit 1
export FIREBIRD_LOCK
[ "$keep" -eq 1 ] || trap 'rm -rf "$folder" "$FIREBIRD_LOCK"' EXIT
mkdir -p "$folder/update"
cp dist/Update.ini "$folder/update/Update.ini"
cp dist/index.htm "$folder/index.htm"
chmod u+w "$folder/update/Update.ini"
journal="$folder/journal.txt"
"$build/tools/rudu-mkdb" "$folder" >/dev/null || exit 1
"$driver" "$folder" prepare || exit 1

validate() { # prints the engine's errors in a database file, nothing when sound
  local out rc
  out=$("$gfix" -v -full -n -user SYSDBA "$1" 2>&1); rc=$?
  local w
  w=$(printf '%s\n' "$out" | sed -n 's/.*warnings[[:space:]]*:[[:space:]]*\([0-9]*\).*/\1/p' | sort -n | tail -1)
  [ -n "$w" ] && [ "$w" -gt "$warnings" ] && warnings=$w
  printf '%s\n' "$out" | grep -v -E '^Summary of validation errors$|warnings[[:space:]]*:|^[[:space:]]*$'
  [ "$rc" -eq 0 ] || [ -n "$w" ] || echo "gfix ended with $rc"
}

RANDOM=$seed
ops=(post favorites import backup update)
declare -A count steps
problems=0 warnings=0
begin=$(date +%s)
for ((i = 0; i < kills; i++)); do
  op=${ops[$((RANDOM % ${#ops[@]}))]}
  delay=$(( 200 + (RANDOM * 32768 + RANDOM) % (maxdelay - 200) ))
  touch "$journal"
  before=$(wc -l <"$journal")
  "$driver" "$folder" "$op" "$journal" >"$folder/driver.log" 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  if ! kill -KILL "$pid" 2>/dev/null; then
    echo "kill $i ($op): the driver had ended by itself:"; cat "$folder/driver.log"; problems=$((problems + 1))
  fi
  wait "$pid" 2>/dev/null
  after=$(wc -l <"$journal")
  count[$op]=$(( ${count[$op]:-0} + 1 ))
  steps[$op]=$(( ${steps[$op]:-0} + after - before ))
  bad=""
  for f in "$folder/QMSX.FDB" "$folder/DataBackup/QMSX.FDB" "$folder/DataBackup/QMSX_BenFen.FDB"; do
    [ -f "$f" ] || continue
    validate "$f" >"$folder/validate.txt"
    v=$(cat "$folder/validate.txt")
    [ -n "$v" ] && bad+="validation of $f: $v"$'\n'
  done
  c=$("$driver" "$folder" check "$journal" 2>&1) || bad+="$c"$'\n'
  if [ -n "$bad" ]; then
    problems=$((problems + 1))
    echo "kill $i ($op after ${delay} ms): PROBLEM"; echo "$bad"
  else
    echo "kill $i ($op after ${delay} ms): sound; $((after - before)) steps committed"
  fi
done
echo
echo "kills: $kills in $(( $(date +%s) - begin )) s (seed $seed, delays 200..$maxdelay ms)"
for op in "${ops[@]}"; do
  echo "  $op: ${count[$op]:-0} kills, ${steps[$op]:-0} steps committed in all"
done
echo "database: $(du -h "$folder/QMSX.FDB" | cut -f1); failed checks: $problems; most orphan-page warnings of one validation: $warnings"
[ "$problems" -eq 0 ]
