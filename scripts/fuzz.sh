#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang (ASan and UBSan) into build-fuzz/
# (or $PELLOMAR_FUZZ_BUILD_DIR) and runs each for a while.
#   scripts/fuzz.sh [SECONDS [TARGET...]]    default: 60 seconds, every target
# Each target starts from its seeds in fuzz/corpus/<target> and keeps what it
# finds in <build>/corpus/<target>; a crash leaves its input in
# <build>/findings/ and makes the script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLOMAR_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_form fuzz_article fuzz_message_file fuzz_settings fuzz_cookie_jar)
jobs=${PELLOMAR_JOBS:-5}

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLOMAR_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
# The settings target writes and reads a file per execution; in RAM that is
# no disk write, four to five times the executions while the disk is busy.
tmp=${PELLOMAR_FUZZ_TMPDIR:-}
if [ -z "$tmp" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then tmp=/dev/shm; fi
if [ -n "$tmp" ]; then export TMPDIR=$tmp; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
mkdir -p "$build/findings"
failed=0
printf '%-18s %12s %8s %8s %s\n' target executions cov ft result
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  log="$build/findings/$t.log"
  if "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -max_len=65536 \
      -artifact_prefix="$build/findings/$t-" "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log)"
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' "$log" | tail -1)
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' "$log" | tail -1)
  printf '%-18s %12s %8s %8s %s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $failed
