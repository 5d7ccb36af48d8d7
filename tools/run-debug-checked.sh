#!/usr/bin/env bash
# Runs a command built in Debug and fails when it fails, or when the framework reported a leaked object or
# a failed assertion on the way: both only print (to stderr) and let the program go on.
log=$(mktemp)
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
reports=$(grep -E "Leaked objects detected|JUCE Assertion failure" "$log" | sort | uniq -c)
rm -f "$log"
if [ -n "$reports" ]; then
    echo "leaks or assertions reported by the Debug build:"
    echo "$reports"
    exit 1
fi
exit "$status"
