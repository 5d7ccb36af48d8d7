#!/usr/bin/env bash
# Runs a test program built in Debug under gdb and fails when it fails or crashes, when the framework
# reports a leaked object, or when a framework assertion fails anywhere but in the framework's own
# plug-in hosting code. Leak reports and assertions only print and let the program go on; gdb gives
# each assertion its call stack, which tells the test host's framework (reading a plug-in's
# description, say) from the plug-in. Those of the hosting code are listed, not counted.
set -u
log=$(mktemp)
script=$(mktemp)
cat > "$script" << 'EOF'
set pagination off
set confirm off
set print thread-events off
set breakpoint pending on
handle SIGTRAP nostop noprint nopass
break juce::logAssertion
commands
silent
printf "@@assertion\n"
bt 6
printf "@@end\n"
continue
end
run
bt 20
EOF
gdb -q -batch -x "$script" --args "$@" 2>&1 | grep -v -E '^\[(New Thread|Thread .* exited|Thread debugging|New LWP)|^Using host libthread|^Breakpoint 1 at|^Function "juce::logAssertion" not defined|^Make breakpoint pending' | tee "$log"
rm -f "$script"

problems=0
leaks=$(grep -E "Leaked objects detected" "$log" | sort | uniq -c)
if [ -n "$leaks" ]; then
    echo "== leaked objects:"
    echo "$leaks"
    problems=1
fi

# one line per assertion: where it failed, and whether a hosting-code frame is among its first callers
assertions=$(awk '
    /^@@assertion/ { inside = 1; where = ""; hosting = 0; frame = 0; next }
    /^@@end/ { inside = 0; print (hosting ? "hosting " : "other ") where; next }
    inside && /^#/ {
        ++frame
        if (frame == 1 && match ($0, /lineNum=[0-9]+/)) where = substr ($0, RSTART + 8, RLENGTH - 8)
        if (frame == 1 && match ($0, /filename=0x[0-9a-f]+ "[^"]*"/)) { f = substr ($0, RSTART, RLENGTH); sub (/.*\//, "", f); sub (/"$/, "", f); where = f ":" where }
        if (frame >= 2 && frame <= 4 && $0 ~ /juce_(VST3|LV2)PluginFormat\.cpp/) hosting = 1
    }' "$log" | sort | uniq -c)
if [ -n "$assertions" ]; then
    echo "== framework assertions (hosting: in the framework's own plug-in hosting code, not counted):"
    echo "$assertions"
    if echo "$assertions" | grep -q " other "; then
        problems=1
    fi
fi

if ! grep -q -E '^\[Inferior 1 \(process [0-9]+\) exited normally\]' "$log"; then
    echo "== the program did not exit normally:"
    grep -E '^\[Inferior 1|received signal|terminated with signal' "$log"
    problems=1
fi
rm -f "$log"
if [ "$problems" -ne 0 ]; then
    echo "debug run: FAILED"
    exit 1
fi
echo "debug run: no leak, no assertion outside the framework's hosting code"
