#!/usr/bin/env bash
# Starts the built standalone application under Xvfb with a fresh HOME and
# takes screenshots of its window. Usage:
#   scripts/screenshot.sh OUT_PREFIX [skin 0|1] [scale] [count] [seconds between]
# Writes OUT_PREFIX-1.png ... ; needs xvfb, x11-apps (xwd) and netpbm.
# ZELVO_SHOT_SCREEN sets the virtual screen (default 1920x1600).
set -euo pipefail
source "$(dirname "$0")/common.sh"

prefix="$1"
skin="${2:-1}"
scale="${3:-1.0}"
count="${4:-1}"
pause="${5:-1}"

app="$(find "$ZELVO_BUILD" -type f -name 'ZELVO MORDAVEL' -perm -u+x -path '*Standalone*' | head -n 1)"
[ -n "$app" ] || { echo "no standalone application in $ZELVO_BUILD"; exit 1; }

home="$(mktemp -d)"
mkdir -p "$home/.config/Halvenor"
cat > "$home/.config/Halvenor/ZELVO MORDAVEL.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="skin" val="$skin"/>
  <VALUE name="scale" val="$scale"/>
</PROPERTIES>
XML

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 "${ZELVO_SHOT_SCREEN:-1920x1600}x24" -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $app_pid $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT
sleep 1

HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY="$display" "$app" > "$home/app.log" 2>&1 &
app_pid=$!
sleep "${ZELVO_SHOT_WAIT:-4}"

for i in $(seq 1 "$count"); do
    xwd -root -display "$display" | xwdtopnm 2> /dev/null | pnmtopng > "$prefix-$i.png"
    [ "$i" -lt "$count" ] && sleep "$pause"
done
echo "wrote $prefix-1.png .. $prefix-$count.png"
