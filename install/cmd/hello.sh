#!/bin/sh
# A sample plug-in: every file cmd/WORD.sh answers the word WORD, with the rest as its arguments.
printf 'Hello from a plug-in!'
for arg in "$@"; do printf ' [%s]' "$arg"; done
printf '\n'
