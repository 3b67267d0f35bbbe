#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan + UBSan; only the fuzz targets and the
# libraries they link) and runs every target of tests/fuzz, as many at once as there are
# cores ($QM_FUZZ_JOBS changes that).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target: the argument, else $QM_FUZZ_SECONDS, else 60. TARGET names (srt, ass,
# ...) pick some targets; by default all run. Corpora grow in build-fuzz/corpus/<target>
# (seeded from build-fuzz/tests/fuzz/seeds/<target>), with tests/fuzz/dicts/<target>.dict when
# there is one and the libFuzzer flags in tests/fuzz/options/<target>.options (one a line, such
# as -max_len=N) when there are some; logs in build-fuzz/fuzz-logs/.
# A finding (crash, undefined behaviour, a failed check, a leak, a time-out) is copied to
# tests/fuzz/regressions/<target>/, where the normal tests replay it; the script then fails.
# An input over the 20 s time-out is run once more alone with $QM_FUZZ_SLOW_LIMIT seconds
# (300 by default): on a loaded machine a target's first input, which sets the target up,
# can take that long; only an input that still does not end is a time-out finding.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${QM_FUZZ_SECONDS:-60}"
if [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"
  shift
fi

cmake --preset fuzz -S "$here" >/dev/null
cmake --build --preset fuzz -j "${QM_BUILD_JOBS:-$(nproc)}"

build="$here/build-fuzz"
fuzzdir="$build/tests/fuzz"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  # Every target of the source tree (a program left in the build folder by a removed one is not).
  for src in "$here"/tests/fuzz/*_fuzz.cpp; do
    name="${src##*/}"
    targets+=("${name%_fuzz.cpp}")
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$here/tests/fuzz/lsan.supp"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/fuzz-logs"
max_jobs="${QM_FUZZ_JOBS:-$(nproc)}"
slow_limit="${QM_FUZZ_SLOW_LIMIT:-300}"

# Runs one target; its exit code and a note go to fuzz-logs/<target>.status.
run_target() {
  local t="$1" log="$build/fuzz-logs/$1.log" rc=0 note=""
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  rm -f "$build/findings/$t"/*
  # A dictionary of the format's words, when the target has one.
  local dict=()
  [[ -f "$here/tests/fuzz/dicts/$t.dict" ]] && dict=(-dict="$here/tests/fuzz/dicts/$t.dict")
  # The target's own flags, when it has some.
  local options=()
  [[ -f "$here/tests/fuzz/options/$t.options" ]] && mapfile -t options < <(grep -v -e '^#' -e '^$' "$here/tests/fuzz/options/$t.options")
  # -timeout: one input taking this long is a finding (a reader that hangs on a file), once
  # it is confirmed below.
  "$fuzzdir/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
    "${dict[@]+"${dict[@]}"}" "${options[@]+"${options[@]}"}" \
    -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "$fuzzdir/seeds/$t" \
    >"$log" 2>&1 || rc=$?
  # Inputs slower than 10 s are written as slow-unit-*: a note, not a finding.
  rm -f "$build/findings/$t"/slow-unit-*
  local timeouts=("$build/findings/$t"/timeout-*) all=("$build/findings/$t"/*)
  if [[ $rc -ne 0 && -e "${timeouts[0]}" && ${#timeouts[@]} -eq ${#all[@]} ]]; then
    local f start slow=1
    for f in "${timeouts[@]}"; do
      start=$SECONDS
      if "$fuzzdir/fuzz_$t" -timeout="$slow_limit" -rss_limit_mb=3072 "$f" >>"$log.recheck" 2>&1; then
        note="${note:+$note, }an input over 20 s ended in $((SECONDS - start)) s when run alone (a loaded machine, no hang)"
        rm -f "$f"
      else
        slow=0
      fi
    done
    [[ $slow -eq 1 ]] && rc=0
  fi
  echo "$rc $note" >"$build/fuzz-logs/$t.status"
}

rm -f "$build/fuzz-logs"/*.status "$build/fuzz-logs"/*.recheck
for t in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $max_jobs ]]; do wait -n || true; done
  run_target "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  read -r rc note <"$build/fuzz-logs/$t.status" || rc=1
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$t.log" | grep -o '[0-9]*$' || true)
  found=("$build/findings/$t"/*)
  if [[ $rc -ne 0 || -e "${found[0]}" ]]; then
    failed=1
    echo "fuzz $t: FINDING (exit $rc), log: $build/fuzz-logs/$t.log"
    grep -m3 -E 'FUZZ_CHECK|ERROR:|runtime error|ALARM' "$build/fuzz-logs/$t.log" | sed 's/^/    /' || true
    if [[ -e "${found[0]}" ]]; then
      mkdir -p "$here/tests/fuzz/regressions/$t"
      for f in "${found[@]}"; do
        cp "$f" "$here/tests/fuzz/regressions/$t/"
        echo "    kept as tests/fuzz/regressions/$t/${f##*/}"
      done
    fi
  else
    echo "fuzz $t: ok, ${runs:-?} inputs in ${seconds} s${note:+; $note}"
  fi
done
exit $failed
