#!/usr/bin/env bash
# Renders the demo: synthesised programme material through four contrasting factory programs and
# through economy mode, with a response picture of each, then prints a table of the renders.
# Usage: tools/demo/make-demo.sh [build folder] [output folder]
set -euo pipefail

build=${1:-build}
out=${2:-demo-out}
render="$build/tools/tarvel-render"
generate="$build/tools/tarvel-demo-input"
for tool in "$render" "$generate"; do
    if [ ! -x "$tool" ]; then
        echo "make-demo: $tool is not built" >&2
        exit 1
    fi
done

mkdir -p "$out"
input="$out/demo-input.wav"
"$generate" "$input" 6

# file stem | label in the table | options
renders=(
    "20-mix-big-smile|20 Mix, Big Smile|--program 20"
    "22-mix-dark-vintage|22 Mix, Dark Vintage|--program 22"
    "25-extreme-telephone|25 Extreme Telephone|--program 25"
    "19-drum-bus-punch|19 Drum Bus, Punch|--program 19"
    "20-mix-big-smile-economy|20 Mix, Big Smile (economy)|--program 20 --economy"
)

field() { # the value after "key:" in a render summary
    sed -n "s/^$1: *//p" <<<"$2"
}

table=$(printf '%-30s %-12s %-12s %-22s %s\n' "Render" "Peak in" "Peak out" "Latency" "Speed")
for entry in "${renders[@]}"; do
    IFS='|' read -r stem label options <<<"$entry"
    # shellcheck disable=SC2086 # options are words on purpose
    summary=$("$render" "$input" "$out/$stem.wav" $options --response "$out/$stem.png")
    latency=$(field latency "$summary" | sed 's/, removed$//')
    speed=$(field speed "$summary" | sed 's/ real time$//')
    table+=$'\n'$(printf '%-30s %-12s %-12s %-22s %s' "$label" "$(field 'input peak' "$summary")" \
        "$(field 'output peak' "$summary")" "$latency" "$speed")
done

echo
echo "Demo renders in $(cd "$out" && pwd) (input: demo-input.wav, 6 s at 48 kHz):"
echo
echo "$table"
