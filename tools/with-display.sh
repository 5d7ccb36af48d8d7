#!/usr/bin/env bash
# Runs a command on a private virtual display (1920 × 1080) with a plain window manager, for tests and
# screenshots that need real windows as a desktop shows them.
if [ -z "${TARVEL_ON_VIRTUAL_DISPLAY:-}" ]; then
    export TARVEL_ON_VIRTUAL_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
fi
rc=$(mktemp)
# no title bars or borders, windows where they ask to be; the server's built-in font only
printf 'NoTitle\nBorderWidth 0\nRandomPlacement\nUsePPosition "on"\n' > "$rc"
for f in TitleFont ResizeFont MenuFont IconFont IconManagerFont; do printf '%s "fixed"\n' "$f" >> "$rc"; done
twm -f "$rc" > /dev/null 2>&1 &
wm=$!
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTED > /dev/null 2>&1 || true
    xprop -root | grep -q WM_ 2>/dev/null && break
    sleep 0.05
done
"$@"
status=$?
kill "$wm" 2> /dev/null
rm -f "$rc"
exit $status
