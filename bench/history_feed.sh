#!/usr/bin/env bash
# 64 MiB history texts of several shapes (real lines, one line without a break, breaks only, NUL
# bytes, alternating one-byte lines, lines over the cap, carriage returns) through the history's
# own code, linked from the Release build: the file read, a line added and the file compacted.
# Nothing may grow quadratic: the slowest shape stays under a second.
# Prints one row: work, duet, dash (-), bash (-), ratio (-), target, holds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${DUET_BUILD:-$(dirname "$(dirname "${DUET:-build-release/stage/duet}")")}
fixtures=$(mktemp -d /tmp/duet-bench-history-feed.XXXXXX)
trap 'rm -rf "$fixtures"' EXIT
c++ -std=c++20 -O2 -no-pie -Isrc -o "$fixtures/history_feed" bench/history_feed.cpp \
    "$build/libdueteditor.a" "$build/libduetplatform.a" "$build/libduettext.a" -ldl
"$fixtures/history_feed" "$fixtures"
