#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for ZELVO_FUZZ_SECONDS
# (default 60) from the seeds in tests/fuzz/corpus, after the threaded state
# test built with the same sanitizers. Fails on any finding.
set -euo pipefail
source "$(dirname "$0")/common.sh"

zelvo_install_packages clang libclang-rt-14-dev

build="${ZELVO_FUZZ_BUILD:-$ZELVO_ROOT/build-fuzz}"
seconds="${ZELVO_FUZZ_SECONDS:-60}"

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ZELVO_ROOT}"
export CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S "$ZELVO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZELVO_FUZZ=ON
cmake --build "$build" --parallel "$(zelvo_jobs)"

status=0

# Threads saving, restoring and editing the state at once, under the sanitizers.
if ! ZELVO_TEST_TMP="$build/test-tmp" UBSAN_OPTIONS=halt_on_error=1 "$build/tests/fuzz/state_threads_asan"; then
    echo "state_threads_asan failed"
    status=1
fi

# Every target the build defines, as it lists them.
mapfile -t targets < "$build/fuzz-targets.txt"
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets listed"; exit 1; }
for target in "${targets[@]}"; do
    binary="$build/tests/fuzz/$target"
    if [ ! -x "$binary" ]; then
        echo "$target was not built"
        status=1
        continue
    fi

    # Work on a copy: new inputs land there, not in the repository.
    work="$build/corpus/$target"
    mkdir -p "$work" "$build/findings"
    if [ -d "$ZELVO_ROOT/tests/fuzz/corpus/$target" ]; then
        cp -n "$ZELVO_ROOT/tests/fuzz/corpus/$target"/* "$work"/ 2>/dev/null || true
    fi

    echo "== $target: ${seconds} s"
    # UBSan stops at its first report, as ASan does: else libFuzzer goes on past it.
    if ! UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$binary" "$work" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
            -artifact_prefix="$build/findings/$target-" -print_final_stats=1 > "$build/$target.log" 2>&1; then
        echo "$target found a fault:"
        tail -n 60 "$build/$target.log"
        status=1
    else
        grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|Done' "$build/$target.log" | tail -n 3 || true
    fi
done
exit $status
