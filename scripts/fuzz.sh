#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UndefinedBehaviorSanitizer) into build/fuzz
# and runs each of them.
#   scripts/fuzz.sh regress   every kept input of fuzz/corpus/<harness>/ once, then a short run
#                             with a fixed seed and a fixed number of inputs (what `make test` does)
#   scripts/fuzz.sh SECONDS   each harness for SECONDS from its corpus (what `make fuzz` does);
#                             new inputs go to build/fuzz/work/<harness>/, findings to build/fuzz/findings/
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-regress}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKINEMA_FUZZ=ON -DKINEMA_TESTS=OFF -DKINEMA_BENCH=OFF -DKINEMA_TOOLS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" >/dev/null

status=0
for harness in build/fuzz/fuzz-*_fuzz; do
  name=$(basename "$harness")
  name=${name#fuzz-}
  corpus=fuzz/corpus/$name
  work=build/fuzz/work/$name
  findings=build/fuzz/findings/$name
  mkdir -p "$corpus" "$work" "$findings"
  if [ -z "$(ls -A "$corpus")" ]; then
    KINEMA_FUZZ_SEEDS="$corpus" "$harness"  # a new harness starts from the films the tests write
  fi
  if [ "$mode" = regress ]; then
    if ! "$harness" -runs=0 "$corpus" >"build/fuzz/$name.log" 2>&1 ||
       ! "$harness" -seed=1 -runs=2000 -max_total_time=20 -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$findings/" \
           "$work" "$corpus" >>"build/fuzz/$name.log" 2>&1; then
      echo "fuzz: $name FAILED (see build/fuzz/$name.log)"
      tail -30 "build/fuzz/$name.log"
      status=1
    else
      echo "fuzz: $name passed ($(ls "$corpus" | wc -l) kept inputs)"
    fi
  else
    echo "fuzz: $name for ${mode}s"
    "$harness" -max_total_time="$mode" -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$findings/" \
      "$work" "$corpus" 2>&1 | tail -3 || status=1
  fi
done
exit $status
