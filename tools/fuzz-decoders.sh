#!/usr/bin/env bash
# Builds the fuzz targets of the decoders and of the other parsers of outside
# data with clang into build/fuzz and runs each of them for a short time
# (FERNMOOR_FUZZ_SECONDS, 15 by default) on fresh inputs grown from small
# valid files. Fails when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FERNMOOR_FUZZ_SECONDS:-15}

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DFUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target fuzz_targets parser_fuzz_targets

# Absolute, since the targets that read named files change their folder.
run=$PWD/build/fuzz/run
rm -rf "$run"
mkdir -p "$run"
build/fuzz/bin/fuzz_seeds "$run/seeds"
build/fuzz/bin/audio_fuzz_seeds "$run/seeds"
# Targets that read named files work in folders of their own below $TMPDIR.
mkdir -p "$run/tmp"
TMPDIR="$run/tmp" build/fuzz/bin/parser_fuzz_seeds "$run/seeds"

targets=(bmp png qzg wave ogg archive patch_index system_file already default_ini cursor update_list compiler
  script_image layer_save text_output engine_state save_file)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$run/corpus-$t" "$run/crashes-$t"
  TMPDIR="$run/tmp" build/fuzz/bin/${t}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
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
