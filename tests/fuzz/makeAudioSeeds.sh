#!/usr/bin/env bash
# Makes the seed sounds of the WAV and Ogg fuzz targets with sox (never committed):
# makeAudioSeeds.sh <folder>; <folder>/wavReader and <folder>/oggReader are filled afresh.
set -euo pipefail
out="$1"
rm -rf "$out/wavReader" "$out/oggReader"
mkdir -p "$out/wavReader" "$out/oggReader"
sox -n -r 8000 -b 16 -c 1 "$out/wavReader/mono16.wav" synth 0.05 sine 440
sox -n -r 11025 -b 8 -c 2 "$out/wavReader/stereo8.wav" synth 0.05 sine 440
sox -n -r 8000 -b 24 -c 1 "$out/wavReader/mono24.wav" synth 0.02 sine 440
# A chunk of odd size (with its pad byte) between the header and the format chunk.
python3 - "$out/wavReader/mono16.wav" "$out/wavReader/oddChunk.wav" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
body = data[12:]
junk = b'junk' + struct.pack('<I', 3) + b'abc\0'
chunks = junk + body
open(sys.argv[2], 'wb').write(b'RIFF' + struct.pack('<I', len(chunks) + 4) + b'WAVE' + chunks)
PY
sox -n -r 8000 -c 1 "$out/oggReader/mono.ogg" synth 0.1 sine 440
sox -n -r 11025 -c 2 "$out/oggReader/stereo.ogg" synth 0.1 sine 440
sox -n -r 8000 -c 6 "$out/oggReader/six.ogg" synth 0.05 sine 440
