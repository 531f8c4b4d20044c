#!/usr/bin/env bash
# Installs what is missing, builds, and starts a program (KestrinNet unless
# another is named: KestrinCast or KestrinLine).
set -euo pipefail
cd "$(dirname "$0")/.."
program="${1:-KestrinNet}"
case "$program" in KestrinNet|KestrinCast|KestrinLine) ;; *) echo "unknown program: $program" >&2; exit 2 ;; esac
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target "$program"
exec "build/programs/$program"
