#!/usr/bin/env bash
# The idle window's cost: starts the built standalone application under Xvfb
# with a settings file in a fresh HOME, leaves it alone, and reports the
# process's user + system time (from /proc) as a share of one core, at 100 %
# and 175 % and at 30 FPS, 15 FPS and STILL. A benchmark, not a test.
#
#   scripts/idle-cpu.sh [seconds] [rounds] [app] [other app]
#
# seconds: how long each case is measured (20); rounds: how often every case
# is repeated (1). With a second application (say, a build of main) the two
# are measured in turns, case by case, so both meet the machine's load alike.
# Prints one line per measurement and the load average before and after.
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds="${1:-20}"
rounds="${2:-1}"
app="${3:-$(find "$ZELVO_BUILD" -type f -name 'ZELVO MORDAVEL' -perm -u+x -path '*Standalone*' | head -n 1)}"
other="${4:-}"
warmup="${ZELVO_IDLE_WARMUP:-6}" # start-up and the title's deciphering are not idle
[ -x "$app" ] || { echo "no standalone application: $app"; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no application: $other"; exit 1; }

work="$(mktemp -d)"
display=":$((200 + RANDOM % 200))"
Xvfb "$display" -screen 0 1920x1600x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

ticks="$(getconf CLK_TCK)"

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure APP SCALE RATE: prints the share of one core in per cent.
measure() {
    local binary="$1" scale="$2" rate="$3"
    local home="$work/home-$RANDOM"
    mkdir -p "$home/.config/Halvenor"
    cat > "$home/.config/Halvenor/ZELVO MORDAVEL.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="skin" val="1"/>
  <VALUE name="scale" val="$scale"/>
  <VALUE name="animaRate" val="$rate"/>
</PROPERTIES>
XML
    HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY="$display" "$binary" > "$home/app.log" 2>&1 &
    app_pid=$!
    sleep "$warmup"
    local t0 c0 t1 c1
    t0="$(date +%s.%N)"; c0="$(cpu_ticks "$app_pid")"
    sleep "$seconds"
    t1="$(date +%s.%N)"; c1="$(cpu_ticks "$app_pid")"
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    rm -rf "$home"
    awk -v c="$((c1 - c0))" -v hz="$ticks" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", 100 * c / hz / (b - a) }'
}

rate_name() { case "$1" in 0) echo "30 FPS";; 1) echo "15 FPS";; *) echo "STILL";; esac; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)  ($(nproc) cores)"
for round in $(seq 1 "$rounds"); do
    for scale in 1.0 1.75; do
        for rate in 0 1 2; do
            line="$(printf 'round %d  %3.0f %%  %-7s' "$round" "$(awk -v s="$scale" 'BEGIN { print 100 * s }')" "$(rate_name "$rate")")"
            line="$line  this: $(measure "$app" "$scale" "$rate") %"
            [ -n "$other" ] && line="$line  other: $(measure "$other" "$scale" "$rate") %"
            echo "$line   (load $(cut -d' ' -f1 /proc/loadavg))"
        done
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
