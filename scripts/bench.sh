#!/usr/bin/env bash
# Builds the benchmarks in build/ and runs them all, then prints every "ratio <name> <value> <goal>"
# line they wrote. Exits non-zero when a ratio is above its goal, when a program that compares
# against a floor prints no ratio, or when a program fails. Not part of ctest: timings on a shared
# machine belong here, not in CI.
#
# Builds and runs hold /tmp/orvale-build.lock, so other people's builds neither overlap nor skew the
# figures. The programs that show a window (bench_startup, bench_idle_frames, bench_device_window,
# bench_hostile_document, bench_catalog_shown) run under Xvfb (xvfb-run) when there is no display:
# offscreen renders in software, which is not what users run.
#
# BENCH_BUILD_DIR=DIR   build folder (default build/)
# ORVALE_BENCH_RUNS=N   runs per start-up and memory figure (default 7)
# Extra arguments go to every program (e.g. --benchmark_filter=...).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
build_dir="${BENCH_BUILD_DIR:-$repo/build}"
lock=/tmp/orvale-build.lock

# Programs that print ratios first; the others only report timings.
ratio_programs=(bench_catalog bench_provider bench_startup bench_idle_frames bench_device_window bench_hostile_document
  bench_catalog_shown)
other_programs=(bench_jinja bench_schema_form)

if [ ! -f "$build_dir/build.ninja" ]; then
  flock "$lock" cmake -S . -B "$build_dir" -G Ninja -DORVALE_BUILD_BENCH=ON
fi
flock "$lock" cmake --build "$build_dir" --target "${ratio_programs[@]}" "${other_programs[@]}" bare_window orvale-launcher

out="$(mktemp -d "${TMPDIR:-/tmp}/orvale-bench.XXXXXX")"
trap 'rm -rf "$out"' EXIT
status=0

run() {
  local name="$1"
  shift
  echo "== $name"
  local rc=0
  if { [ "$name" = bench_startup ] || [ "$name" = bench_idle_frames ] || [ "$name" = bench_device_window ] ||
       [ "$name" = bench_hostile_document ] || [ "$name" = bench_catalog_shown ]; } &&
     [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] &&
     command -v xvfb-run > /dev/null; then
    QT_QPA_PLATFORM=xcb flock "$lock" xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
      "$build_dir/bench/$name" "$@" 2>&1 | tee "$out/$name.log" || rc=$?
  else
    flock "$lock" "$build_dir/bench/$name" "$@" 2>&1 | tee "$out/$name.log" || rc=$?
  fi
  if [ "$rc" -ne 0 ]; then
    echo "bench: $name failed (exit $rc)" >&2
    status=1
  fi
}

for p in "${ratio_programs[@]}" "${other_programs[@]}"; do
  run "$p" "$@"
done

echo "== ratios (value, goal)"
# Colour codes may end up at the start of a line when a program forces colour.
for p in "${ratio_programs[@]}" "${other_programs[@]}"; do
  sed 's/\x1b\[[0-9;]*m//g' "$out/$p.log" | grep '^ratio ' > "$out/$p.ratios" || true
done
for p in "${ratio_programs[@]}"; do
  if [ ! -s "$out/$p.ratios" ]; then
    echo "bench: $p printed no ratio" >&2
    status=1
  fi
done
cat "$out"/*.ratios | awk '
  { verdict = ($3 + 0 <= $4 + 0) ? "ok" : "MISSED"; print $0 "  " verdict; if (verdict != "ok") missed = 1 }
  END { exit missed }' || status=1
exit "$status"
