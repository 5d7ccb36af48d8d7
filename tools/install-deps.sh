#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# fonts-dejavu-core: the text of the renderer's response pictures, drawn without a display.
# xvfb, xauth, x11-utils, twm, imagemagick: the editor tests and screenshots in real windows on a virtual display.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    libflac-dev libvorbis-dev libogg-dev
    libgtest-dev googletest libbenchmark-dev
    lv2-dev lilv-utils xvfb xauth x11-utils twm imagemagick
    fonts-dejavu-core
)

# `install-deps.sh fuzz` adds what the libFuzzer build needs, `install-deps.sh debug` the debugger that gives
# the Debug run's assertions their call stacks.
if [ "${1:-}" = "fuzz" ]; then
    packages+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = "debug" ]; then
    packages+=(gdb)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
