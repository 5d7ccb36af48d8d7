#!/usr/bin/env bash
# Prints where the built plug-ins are.
set -euo pipefail
build=${1:-build}
base="$build/Source/Tarvel_artefacts/Release"
echo
echo "Tarvel plug-ins:"
for f in "$base/VST3/Tarvel.vst3" "$base/LV2/Tarvel.lv2" "$base/Standalone/Tarvel"; do
    if [ -e "$f" ]; then
        echo "  $(realpath "$f")"
    else
        echo "  missing: $f" >&2
        exit 1
    fi
done
