#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each one for a bounded
# time on a seed corpus made from the repository's test data. Fails on any crash, leak, timeout or
# sanitizer report. Installs nothing: scripts/setup.sh does.
#   FUZZ_SECONDS   time per target (default 30)
#   FUZZ_TARGETS   space-separated subset, e.g. "jinja dns_message" (default: all)
#   FUZZ_JOBS      build parallelism (default: nproc)
#   FUZZ_SEED      libFuzzer's random seed (default 1, so that a run can be repeated; 0 picks one)
# Findings are kept in build-fuzz/findings/<target>/; the corpus grows in build-fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
dir="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-30}"
all="mqtt_packet device_message dns_message catalog bundle jinja markdown document schema_form"
targets="${FUZZ_TARGETS:-$all}"

for tool in clang++ cmake ninja python3; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

CXX=clang++ cmake -S fuzz -B "$dir" -G Ninja >/dev/null
build_targets=()
for t in $targets; do build_targets+=("fuzz_$t"); done
cmake --build "$dir" --parallel "${FUZZ_JOBS:-$(nproc)}" --target "${build_targets[@]}"

rm -rf "$dir/seeds"
python3 fuzz/make_seeds.py "$root" "$dir/seeds"

symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[ -x "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-$symbolizer}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
for t in $targets; do
  corpus="$dir/corpus/$t"
  findings="$dir/findings/$t"
  mkdir -p "$corpus" "$findings"
  seeds=("$dir/seeds/$t")
  [ -d "fuzz/regressions/$t" ] && seeds+=("fuzz/regressions/$t")
  log="$dir/fuzz_$t.log"
  echo "fuzz: $t for ${seconds}s"
  # Inputs that once failed are replayed first: each must pass again.
  if [ -d "fuzz/regressions/$t" ] && [ -n "$(ls -A "fuzz/regressions/$t")" ]; then
    if ! "$dir/fuzz_$t" -rss_limit_mb=2048 -timeout=25 "fuzz/regressions/$t"/* >"$log" 2>&1; then
      echo "fuzz: $t FAILED on a saved regression input; see $log" >&2
      tail -n 40 "$log" >&2
      failed+=("$t")
      continue
    fi
  fi
  # The whole document path must stay fast and small on any input: tighter bounds for it.
  limits=(-timeout=25 -rss_limit_mb=2048 -max_len=65536)
  [ "$t" = document ] && limits=(-timeout=5 -rss_limit_mb=1536 -malloc_limit_mb=128 -max_len=131072)
  # One process, no forking: a finding stops it with a non-zero status and an artifact file.
  if ! "$dir/fuzz_$t" -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" "${limits[@]}" \
      -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$findings/" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz: $t FAILED; input saved in $findings/, log in $log" >&2
    grep -E "ERROR: |runtime error:|SUMMARY: |^#[0-9]+ 0x" "$log" | head -n 40 >&2 || true
    failed+=("$t")
    continue
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | tr '\n' ' ' | sed "s/^/fuzz: $t /" || true
  echo
done

total=$(echo "$targets" | wc -w)
echo "fuzz: $((total - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
