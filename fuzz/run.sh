#!/usr/bin/env bash
# Builds the libFuzzer harness of the envelope reader with clang and runs it for a bounded
# time. Usage: fuzz/run.sh [seconds]   (default 60)
# New findings are written to fuzz/crashes/, which the Python tests replay; the inputs the
# fuzzer discovers along the way stay in the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz

if ! command -v clang++ >/dev/null 2>&1 || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1; then
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  echo "Installing clang and its runtime libraries"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-14-dev
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPULSEWAVE_PYTHON=OFF -DPULSEWAVE_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target fuzz_reader -j2

mkdir -p "$build/corpus" fuzz/crashes
# The first directory receives new inputs; the checked-in seeds are only read.
"$build/fuzz/fuzz_reader" "$build/corpus" fuzz/corpus \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=fuzz/crashes/ -print_final_stats=1
