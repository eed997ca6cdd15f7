#!/usr/bin/env bash
# Builds the decoder fuzz targets with clang into build/fuzz and runs each of
# them for a short time (FERNMOOR_FUZZ_SECONDS, 15 by default) on fresh
# inputs grown from small valid files. Fails when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FERNMOOR_FUZZ_SECONDS:-15}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DFUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_targets

run=build/fuzz/run
rm -rf "$run"
mkdir -p "$run"
build/fuzz/bin/fuzz_seeds "$run/seeds"
build/fuzz/bin/audio_fuzz_seeds "$run/seeds"

targets=(bmp png qzg wave ogg)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$run/corpus-$t" "$run/crashes-$t"
  build/fuzz/bin/${t}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$run/crashes-$t/" "$run/corpus-$t" "$run/seeds/$t" >"$run/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${targets[$i]}: $(grep -o 'Done [0-9]* runs' "$run/${targets[$i]}.log" || echo done)"
  else
    status=1
    echo "fuzz ${targets[$i]} found a fault; inputs in $run/crashes-${targets[$i]}" >&2
    tail -n 60 "$run/${targets[$i]}.log" >&2
  fi
done
exit $status
