#!/usr/bin/env bash
# Builds everything with clang twice, with AddressSanitizer + UBSan (no
# recovery) and with ThreadSanitizer, JUCE included, and runs every test in
# each (the window tests in the ASan build only). Fails on any report; the
# only ones let pass are JUCE's own (its LV2 hosting's, its GIF reader's, its
# VST3 wrapper's controller's) and fontconfig's own, listed with their
# reasons in tests/sanitize/.
#   ZELVO_SANITIZE_ONLY=address|thread  one of the two builds only
#   ZELVO_SANITIZE_KERNEL=OFF           the engine's sample loop without ASan/UBSan
#                                       (the slowest file to build under them)
set -euo pipefail
source "$(dirname "$0")/common.sh"

zelvo_install_packages clang libclang-rt-14-dev llvm

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ZELVO_ROOT}"
export CCACHE_NOHASHDIR=1

supp="$ZELVO_ROOT/tests/sanitize"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

status=0
for kind in address thread; do
    if [ -n "${ZELVO_SANITIZE_ONLY:-}" ] && [ "$ZELVO_SANITIZE_ONLY" != "$kind" ]; then
        continue
    fi
    case "$kind" in
        address) build="${ZELVO_ASAN_BUILD:-$ZELVO_ROOT/build-asan}" ;;
        thread) build="${ZELVO_TSAN_BUILD:-$ZELVO_ROOT/build-tsan}" ;;
    esac

    echo "== $kind: building in $build"
    CC=clang CXX=clang++ cmake -S "$ZELVO_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DZELVO_SANITIZE="$kind" -DZELVO_SANITIZE_KERNEL="${ZELVO_SANITIZE_KERNEL:-ON}"
    cmake --build "$build" --parallel "$(zelvo_jobs)"

    # The window tests (the application under Xvfb) in the ASan build only.
    case "$kind" in
        address) echo "== $kind: every test"; only=() ;;
        thread) echo "== $kind: every test but the window tests"; only=(-LE window) ;;
    esac
    if ! (cd "$build" && ctest --output-on-failure --parallel "$(zelvo_jobs)" --timeout 1800 "${only[@]}"); then
        echo "$kind: a test failed or a sanitizer reported"
        status=1
    fi
done
exit $status
