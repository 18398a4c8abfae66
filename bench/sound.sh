#!/usr/bin/env bash
# Sound: `duet -c "playsound F && echo back"` for a 10-minute MP3 beside a 1-second WAV (wall time
# and peak RSS), the same for an 8 KB WAV at 1 Hz, and the time from `playsound2` to the first
# audio frame in the output of SDL's disk driver for both, with the device open and after it has
# rested. Prints one tab-separated row per measure: work, duet, dash, bash, ratio, target, holds
# (the 1-second WAV stands in the dash column).
set -euo pipefail

duet_src=$(realpath "${DUET:-build/stage/duet}")
runs=${RUNS:-20}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$(dirname "$duet_src")" "$tmp/install"
duet="$tmp/install/$(basename "$duet_src")"
cd "$tmp"

# A 10-minute 128 kbit/s stereo MP3 and a 1-second WAV, both a tone at 44.1 kHz.
sox -n -r 44100 -c 2 -b 16 long.wav synth 600 sine 440 vol 0.5
lame --quiet -b 128 long.wav long.mp3
rm long.wav
sox -n -r 44100 -c 2 -b 16 short.wav synth 1 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 quiet.wav trim 0 1
# 4,000 frames at 1 Hz: over an hour of sound in 8 KB.
/usr/bin/python3 -c '
import struct
data = struct.pack("<h", 4096) * 4000
fmt = struct.pack("<IHHIIHH", 16, 1, 1, 1, 2, 2, 16)
open("onehz.wav", "wb").write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + fmt +
                              b"data" + struct.pack("<I", len(data)) + data)'

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null

row() {  # work duet wav - ratio target holds
    local IFS=$'\t'
    echo "$*"
}

median_ms() {  # hyperfine's median of one command, in ms
    hyperfine -N -w 3 -r "$runs" --export-json "$tmp/h.json" "$1" >/dev/null 2>&1
    /usr/bin/python3 -c 'import json,sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$tmp/h.json"
}

peak_rss() {  # the largest maximum resident set size of ten runs, in KiB
    local max=0 kib
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        kib=$(/usr/bin/time -f %M "$duet" -c "$1" 2>&1 >/dev/null | tail -n 1)
        ((kib > max)) && max=$kib
    done
    echo "$max"
}

# The frames before the first sound in the disk driver's output (which starts when the device
# opens), for a line whose last word plays the sound: the time its `playsound2` took to start it.
# The median of ten, each line ended by a keyboard interrupt after $2 seconds.
first_frame_ms() {
    local all=()
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        SDL_DISKAUDIOFILE=$tmp/out.raw timeout -s INT "$2" "$duet" -c "$1" >/dev/null || true
        all+=("$(/usr/bin/python3 - "$tmp/out.raw" <<'EOF'
import array, sys
s = array.array("h", open(sys.argv[1], "rb").read())
first = next((i for i, v in enumerate(s) if abs(v) > 100), len(s))
print("%.1f" % (first // 2 / 44100 * 1000))
EOF
)")
    done
    printf '%s\n' "${all[@]}" | sort -n | sed -n 5p
}

ratio_row() {  # work duet wav: the ratio of the two wall times, at most 1.5
    local ratio
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    row "$1" "$2" "$3" - "$ratio" 1.5 "$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "yes" : "no") }')"
}

short=$(median_ms "$duet -c 'playsound short.wav && echo back'")
ratio_row "playsound 10-min MP3 vs 1-s WAV, && echo back (wall ms)" \
    "$(median_ms "$duet -c 'playsound long.mp3 && echo back'")" "$short"
ratio_row "playsound 1 Hz WAV vs 1-s WAV, && echo back (wall ms)" \
    "$(median_ms "$duet -c 'playsound onehz.wav && echo back'")" "$short"

long=$(peak_rss "playsound long.mp3 && echo back")
short=$(peak_rss "playsound short.wav && echo back")
row "playsound 10-min MP3 vs 1-s WAV, peak RSS (KiB)" "$long" "$short" - "+$((long - short))" \
    "+16384" "$( ((long - short <= 16384)) && echo yes || echo no)"

tiny=$(peak_rss "playsound onehz.wav && echo back")
row "playsound 1 Hz WAV, peak RSS (KiB)" "$tiny" - - - 102400 \
    "$( ((tiny < 102400)) && echo yes || echo no)"

# A silent background sound opens the device first; after a rest the device is closed, and the
# second sound opens it again, which starts a fresh output file.
for f in long.mp3 short.wav; do
    for how in open rested; do
        if [ $how = open ]; then
            ms=$(first_frame_ms "playsound quiet.wav && playsound2 $f" 1)
        else
            ms=$(first_frame_ms "playsound2 quiet.wav && sleep 1.5 && playsound2 $f" 3.5)
        fi
        row "playsound2 $f to its first frame, device $how (ms)" "$ms" - - - 50 \
            "$(awk -v m="$ms" 'BEGIN { print (m < 50 ? "yes" : "no") }')"
    done
done
