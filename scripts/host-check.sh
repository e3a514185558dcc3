#!/usr/bin/env bash
# The built VST3 and LV2 in a real Linux host, Debian's Ardour 7, headless:
# for each format a new session with a stereo track, a test signal and the
# plug-in; a factory preset from the host's list; two parameters set through
# the host; a bounce; save, quit, reopen in a fresh process; the values the
# host reads and a second bounce, which must null against the first.
#
# Usage: bash scripts/host-check.sh        (builds into build/ when needed)
#
# Needs Debian's ardour (installed when missing). Nothing is written outside a
# temporary folder, which is also HOME for Ardour.
#
# Ardour's side, not the plug-in's, and worked around here only in the check:
# - Its Lua session tool hides the Dummy backend unless asked
#   (hide-dummy-backend), and crashes (AudioEngine::start) when one process
#   closes a session and opens another; each half runs in its own process.
# - Its Lua ARDOUR.LuaAPI.list_plugins can crash; the plug-ins are asked for
#   by name and URI instead.
# - It uses a VST3 only after its scanner has cached it, and trusts that cache
#   only while the module is older than the cache file, whose time has whole
#   seconds: the module is dated back before the scan.
# - Ardour 7.3 keeps the values an LV2 plug-in reports (patch:Set) for its
#   generic editor, out of reach of Lua; its LV2 controls, which Lua reads,
#   follow only what the host itself sets. For LV2 the check reads through the
#   host what the host set, and everything through the sound.
# - Ardour tells an LV2 plug-in where the transport is only through a MIDI
#   input it feeds, and then gives the bar and the sample but not the beat.
#   The track is a MIDI track with a stereo output; the test signal turns its
#   MIDI into stereo audio and passes the MIDI on to the plug-in.
# - Its Lua session tool dies now and then by a signal in its export or its
#   save (malloc finds the heap corrupted), also in a session with neither the
#   plug-in nor the test signal: 2 of 20 runs of a bare track on one machine.
#   A half that the host ends by a signal before its last line is run again
#   from a clean start, at most five times in all, and says so.
set -euo pipefail
source "$(dirname "$0")/common.sh"

zelvo_install_packages ardour
if [ ! -f "$ZELVO_BUILD/CMakeCache.txt" ]; then
    zelvo_configure
fi
cmake --build "$ZELVO_BUILD" --parallel "$(zelvo_jobs)" \
    --target ZelvoMordavel_VST3 ZelvoMordavel_LV2 zelvo_host_values

ARTEFACTS="$ZELVO_BUILD/app/ZelvoMordavel_artefacts/Release"
HERE="$ZELVO_ROOT/scripts/host-check"
WORK="$(mktemp -d /tmp/zelvo-host-check.XXXXXX)"
KEEP=0
trap '[ "$KEEP" = 1 ] || rm -rf "$WORK"' EXIT
export HOME="$WORK/home"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.config/ardour7/scripts" "$HOME/.config/ardour7/export"

cp -r "$ARTEFACTS/VST3/ZELVO MORDAVEL.vst3" "$HOME/.vst3/"
cp -r "$ARTEFACTS/LV2/ZELVO MORDAVEL.lv2" "$HOME/.lv2/"
cp "$HERE/zelvo_test_signal.lua" "$HOME/.config/ardour7/scripts/"
cp "$HERE/zelvo-float.preset" "$HOME/.config/ardour7/export/"

MODULE="$HOME/.vst3/ZELVO MORDAVEL.vst3/Contents/x86_64-linux/ZELVO MORDAVEL.so"
touch -d "-10 seconds" "$MODULE"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner \
    "$HOME/.vst3/ZELVO MORDAVEL.vst3" > "$WORK/vst3-scan.log" 2>&1 \
    || { cat "$WORK/vst3-scan.log"; echo "host-check: the VST3 scan failed"; exit 1; }

# What the plug-in holds: fresh, and after the preset with the two settings.
"$ZELVO_BUILD/tests/zelvo_host_values" > "$WORK/start.tsv"
"$ZELVO_BUILD/tests/zelvo_host_values" --preset "Through The Wall" bite=0.9 rate=6 > "$WORK/saved.tsv"

LOG="$WORK/host-check.log"
: > "$LOG"
lua() {
    # A hung host ends the check instead of holding it.
    # The host's own threads may write into a line of ours: matched anywhere.
    timeout 300 ardour7-lua "$@" 2>&1 | tee -a "$LOG" | grep -o 'HOSTCHECK .*' || true
}

# half PHASE BOUNCE: one half of the check for $format in a fresh process,
# run again when the host dies by a signal before its last line (see above).
half() {
    local phase="$1" bounce="$2" attempt rc out="$WORK/half.log"
    for attempt in 1 2 3 4 5; do
        rm -rf "$bounce"
        [ "$phase" != create ] || rm -rf "$session"
        rc=0
        timeout 300 ardour7-lua "$HERE/session.lua" phase="$phase" "${common[@]}" bounce="$bounce" > "$out" 2>&1 || rc=$?
        if grep -q 'HOSTCHECK .* ends with' "$out" || [ "$rc" -le 128 ]; then
            break
        fi
        echo "host-check: Ardour died by signal $((rc - 128)) in $format $phase, attempt $attempt"
    done
    cat "$out" >> "$LOG"
    grep -o 'HOSTCHECK .*' "$out" || true
}

for format in VST3 LV2; do
    session="$WORK/sessions/$format"
    mkdir -p "$WORK/sessions"
    common=(format="$format" dir="$session" name="zelvo-$format"
            start="$WORK/start.tsv" saved="$WORK/saved.tsv")
    echo "== $format"
    half create "$WORK/before-$format"
    half reopen "$WORK/after-$format"
    lua "$HERE/null.lua" "$format" "$WORK/before-$format/zelvo-$format.wav" "$WORK/after-$format/zelvo-$format.wav"
done

# Each run ends by counting its own failures, so a result line lost in the
# host's output cannot hide one.
passed=$(grep -o 'HOSTCHECK PASS' "$LOG" | wc -l)
failed=$(grep -o 'HOSTCHECK .* ends with [0-9]* failures' "$LOG" | awk '{ n += $(NF - 1) } END { print n + 0 }')
ends=$(grep -o 'HOSTCHECK .* ends with' "$LOG" | wc -l)
if [ "$ends" -ne 6 ]; then
    echo "host-check: a host session did not run to its end (see below)"
    tail -40 "$LOG"
    failed=$((failed + 1))
fi
echo "host-check: $passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then
    KEEP=1
    echo "host-check: the sessions, bounces and the host's log are in $WORK"
    exit 1
fi
