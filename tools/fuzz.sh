#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time. What a run finds is kept: each target's
# corpus lives in a store outside the checkout (ORVENDA_FUZZ_STORE, default /var/cache/orvenda/fuzz for root,
# ~/.cache/orvenda/fuzz otherwise), starts from the seeds in fuzz/corpus and is minimised after every run, so
# CI runs on this machine go on from where the last one stopped. A fault's input is kept in fuzz-artifacts/ and
# in the store's artifacts/.
#   tools/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
if [ -z "${ORVENDA_FUZZ_STORE:-}" ]; then
  if [ "$(id -u)" = 0 ]; then ORVENDA_FUZZ_STORE=/var/cache/orvenda/fuzz; else ORVENDA_FUZZ_STORE=$HOME/.cache/orvenda/fuzz; fi
fi
store=$ORVENDA_FUZZ_STORE
mkdir -p "$store/artifacts"

source tools/ccache.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja "${CCACHE_ARGS[@]}" -DORVENDA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
count() { find "$1" -type f 2>/dev/null | wc -l; }
for target in "$build"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  kept="$store/$name"
  seeds="fuzz/corpus/${name#fuzz_}"
  mkdir -p "$kept" "$seeds"
  before=$(count "$kept")
  echo "== $name for ${seconds}s (kept corpus: $before inputs)"
  # New inputs are written into the first directory: the store; the seeds are only read.
  if ! "$target" "$kept" "$seeds" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$work/$name-" >"$work/$name.log" 2>&1; then
    echo "!! $name found a fault:"
    tail -n 60 "$work/$name.log"
    mkdir -p fuzz-artifacts
    cp "$work/$name"-* fuzz-artifacts/ 2>/dev/null || true
    cp "$work/$name"-* "$store/artifacts/" 2>/dev/null || true
    status=1
    continue
  fi
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$work/$name.log" | tail -n 2
  # Minimise: keep the inputs that add coverage (seeds included, so nothing they cover is lost), then swap in.
  rm -rf "$kept.min" "$kept.old" && mkdir -p "$kept.min"
  if "$target" -merge=1 -rss_limit_mb=4096 -timeout=10 "$kept.min" "$kept" "$seeds" >"$work/$name.merge.log" 2>&1; then
    mv "$kept" "$kept.old" && mv "$kept.min" "$kept" && rm -rf "$kept.old"
  else
    echo "   (minimising failed; the corpus is kept as it is)"
    tail -n 5 "$work/$name.merge.log"
  fi
  echo "   corpus: $before -> $(count "$kept") inputs"
done
exit $status
