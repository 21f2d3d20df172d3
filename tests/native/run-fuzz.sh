#!/bin/sh
# run-fuzz.sh TARGET SEEDS WORK MAX_LEN
# Runs one libFuzzer target for $FUZZ_SECONDS seconds (default 10): first every seed, then new
# inputs. What it finds goes to WORK (a scratch corpus, kept between runs) and a crashing input to
# WORK/crash-*; the seeds are never written to. The last lines of its report show the executions.
set -eu
target=$1 seeds=$2 work=$3 max_len=$4
seconds=${FUZZ_SECONDS:-10}
mkdir -p "$work/corpus"
log="$work/fuzz.log"
status=0
"$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "run-fuzz: $(basename "$target") failed; reproduce with: $target $work/crash-..." >&2
  exit "$status"
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
