#!/usr/bin/env bash
# Runs a command on a private virtual display (1920 × 1080), for tests and screenshots that need real windows.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
