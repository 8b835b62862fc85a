#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UndefinedBehaviorSanitizer) into build/fuzz
# and runs each of them.
#   scripts/fuzz.sh regress   every kept input of fuzz/corpus/<harness>/ once, then a short run
#                             with a fixed seed and a fixed number of inputs (what `make test` does);
#                             then checks that the runs left nothing in the temporary folder
#   scripts/fuzz.sh SECONDS   each harness for SECONDS from its corpus (what `make fuzz` does);
#                             new inputs go to build/fuzz/work/<harness>/, findings to build/fuzz/findings/
#   scripts/fuzz.sh merge     the inputs of build/fuzz/work/<harness>/ that reach new code (new edges:
#                             libFuzzer's -merge=1 without hit counts) join fuzz/corpus/<harness>/
#   scripts/fuzz.sh stop      ends the background run; it still merges what it found
# For SECONDS:
#   FUZZ_HARNESS=NAME         only that harness (playback_fuzz, ...; for merge and regress too)
#   FUZZ_JOBS=N               N fuzzing processes per harness (libFuzzer's -fork=N), 1 by default
#   FUZZ_MERGE=1              afterwards, merge (as above)
#   FUZZ_BACKGROUND=1         in the background, merging at the end: log build/fuzz/background.log,
#                             process id build/fuzz/background.pid
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-regress}
pidfile=build/fuzz/background.pid
logfile=build/fuzz/background.log

# The background run's process group, if it still runs.
background_pid() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid=$(cat "$pidfile")
  [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

if [ "$mode" = stop ]; then
  if pid=$(background_pid); then
    kill -TERM -- "-$pid"
    echo "fuzz: stopping the background run $pid (merging; see $logfile)"
  else
    echo "fuzz: no background run"
  fi
  exit 0
fi
if [ "$mode" != regress ] && [ "$mode" != merge ] && ! [[ $mode =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh regress | SECONDS | merge | stop" >&2
  exit 2
fi
fuzz_jobs=${FUZZ_JOBS:-1}
if ! [[ $fuzz_jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: FUZZ_JOBS must be a positive number, not '$fuzz_jobs'" >&2
  exit 2
fi

if [ "${FUZZ_BACKGROUND:-}" = 1 ] && [[ $mode =~ ^[0-9]+$ ]]; then
  if pid=$(background_pid); then
    echo "fuzz: a background run is going on ($pid); end it with 'make fuzz-stop'" >&2
    exit 1
  fi
  mkdir -p build/fuzz
  # Its own process group (setsid), so that stopping it reaches every fuzzing process.
  # It writes its process id (that of its group) itself.
  rm -f "$pidfile"
  FUZZ_BACKGROUND= FUZZ_MERGE=1 FUZZ_PIDFILE=1 nohup setsid bash "$0" "$mode" >"$logfile" 2>&1 </dev/null &
  for _ in $(seq 50); do
    pid=$(background_pid) && break
    sleep 0.1
  done
  echo "fuzz: running in the background as ${pid:-?} for ${mode}s (log $logfile; 'make fuzz-stop' ends it)"
  exit 0
fi
if [ -n "${FUZZ_PIDFILE:-}" ]; then echo $$ >"$pidfile"; fi

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKINEMA_FUZZ=ON -DKINEMA_TESTS=OFF -DKINEMA_BENCH=OFF -DKINEMA_TOOLS=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" >/dev/null

harnesses=()
for harness in build/fuzz/fuzz-*_fuzz; do
  name=$(basename "$harness")
  name=${name#fuzz-}
  if [ -z "${FUZZ_HARNESS:-}" ] || [ "$FUZZ_HARNESS" = "$name" ]; then harnesses+=("$name"); fi
done
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "fuzz: no harness '$FUZZ_HARNESS' (have: $(cd build/fuzz && ls fuzz-*_fuzz | sed 's/^fuzz-//' | xargs))" >&2
  exit 2
fi

# The harnesses and libFuzzer write their temporary files into a folder of this run.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kinema-fuzz-run.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export TMPDIR=$tmp

# A stop in the background (SIGTERM to the process group) or ^C ends the fuzzing, not the merge.
stopped=0
if [[ $mode =~ ^[0-9]+$ ]]; then trap 'stopped=1' TERM INT; fi

# Only the inputs that reach new edges join the kept corpus (hit counts would keep many more).
merge() {
  local name=$1 corpus=fuzz/corpus/$1 work=build/fuzz/work/$1 before
  before=$(ls "$corpus" | wc -l)
  if "build/fuzz/fuzz-$name" -merge=1 -use_counters=0 -timeout=20 -rss_limit_mb=4096 "$corpus" "$work" \
       >>"build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $name: $(($(ls "$corpus" | wc -l) - before)) new inputs in $corpus"
  else
    echo "fuzz: $name: merging into $corpus FAILED (see build/fuzz/$name.log)"
    status=1
  fi
}

# The tools' and the GStreamer plugin's harnesses run under the tools' own
# bound: no film may make them ask for 300 MB, so a larger allocation, or
# that much memory, is a finding.
rss_limit() { if [[ $1 == tools_* || $1 == gst_* ]]; then echo 2048; else echo 4096; fi; }
malloc_limit() { if [[ $1 == tools_* || $1 == gst_* ]]; then echo 300; else echo 4096; fi; }

status=0
for name in "${harnesses[@]}"; do
  harness=build/fuzz/fuzz-$name
  corpus=fuzz/corpus/$name
  work=build/fuzz/work/$name
  findings=build/fuzz/findings/$name
  mkdir -p "$corpus" "$work" "$findings"
  if [ -z "$(ls -A "$corpus")" ]; then
    KINEMA_FUZZ_SEEDS="$corpus" "$harness"  # a new harness starts from the films the tests write
  fi
  if [ "$mode" = regress ]; then
    if ! "$harness" -runs=0 "$corpus" >"build/fuzz/$name.log" 2>&1 ||
       ! "$harness" -seed=1 -runs=2000 -max_total_time=20 -timeout=20 -rss_limit_mb="$(rss_limit "$name")" -malloc_limit_mb="$(malloc_limit "$name")" \
           -artifact_prefix="$findings/" "$work" "$corpus" >>"build/fuzz/$name.log" 2>&1; then
      echo "fuzz: $name FAILED (see build/fuzz/$name.log)"
      tail -30 "build/fuzz/$name.log"
      status=1
    else
      echo "fuzz: $name passed ($(ls "$corpus" | wc -l) kept inputs)"
    fi
    continue
  fi
  if [ "$mode" = merge ]; then
    : >"build/fuzz/$name.log"
    merge "$name"
    continue
  fi
  [ $stopped = 1 ] && break
  flags=(-max_total_time="$mode" -timeout=20 -rss_limit_mb="$(rss_limit "$name")" -malloc_limit_mb="$(malloc_limit "$name")"
         -artifact_prefix="$findings/")
  if [ "$fuzz_jobs" -gt 1 ]; then
    flags+=(-fork="$fuzz_jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  echo "fuzz: $name for ${mode}s ($fuzz_jobs jobs)"
  "$harness" "${flags[@]}" "$work" "$corpus" >"build/fuzz/$name.log" 2>&1 &
  wait $! || [ $stopped = 1 ] || status=1
  wait $! 2>/dev/null || true  # a stop interrupts the first wait
  tail -3 "build/fuzz/$name.log"
  if [ "${FUZZ_MERGE:-}" = 1 ]; then merge "$name"; fi
done

if [ "$mode" = regress ]; then
  # A harness that ends without its exit (here a kill) leaves nothing behind either.
  build/fuzz/fuzz-playback_fuzz -runs=1000000 fuzz/corpus/playback_fuzz >/dev/null 2>&1 &
  victim=$!
  for _ in $(seq 100); do
    [ -n "$(ls -A "$tmp")" ] && break
    sleep 0.05
  done
  if [ -z "$(ls -A "$tmp")" ]; then
    echo "fuzz: playback_fuzz wrote no input into the temporary folder $tmp"
    status=1
  fi
  kill -KILL "$victim"
  wait "$victim" 2>/dev/null || true
  # The harnesses' watchers remove the inputs of ended processes at once; a moment for them.
  for _ in $(seq 50); do
    [ -z "$(ls -A "$tmp")" ] && break
    sleep 0.1
  done
  if [ -n "$(ls -A "$tmp")" ]; then
    echo "fuzz: the harnesses left files in the temporary folder:"
    ls -lAR "$tmp"
    status=1
  else
    echo "fuzz: nothing left in the temporary folder"
  fi
fi
if [ -n "${FUZZ_PIDFILE:-}" ] && [ "$(cat "$pidfile" 2>/dev/null)" = $$ ]; then rm -f "$pidfile"; fi
exit $status
