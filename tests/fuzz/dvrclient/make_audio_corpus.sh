#!/usr/bin/env bash
# Seeds of fuzz_dvrclient_audio: packets of FFmpeg's codings of lavfi sound
# (u-law, G.726 at 24 kbit/s, IMA ADPCM in 64- and 128-byte blocks) behind
# their road byte, and frames of the H.264 seeds for the codec object.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../corpus/fuzz_dvrclient_audio
h264=$here/../corpus/fuzz_dvrclient_h264
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
src=(-hide_banner -loglevel error -f lavfi -i "anoisesrc=d=1:c=pink:r=8000:a=0.5,aformat=sample_fmts=s16:channel_layouts=mono" -map 0:a)
ffmpeg "${src[@]}" -c:a pcm_mulaw -f mulaw -y "$work/mulaw"
ffmpeg "${src[@]}" -c:a g726le -code_size 3 -f g726le -y "$work/g726"
ffmpeg "${src[@]}" -c:a adpcm_ima_wav -block_size 64 -f data -y "$work/ima64"
ffmpeg "${src[@]}" -c:a adpcm_ima_wav -block_size 128 -f data -y "$work/ima128"
seed() { # name road-byte file skip count
  { printf "\\x$2"; dd if="$3" bs=1 skip="$4" count="$5" status=none; } > "$out/$1"
}
seed g711_320 00 "$work/mulaw" 1000 320
seed g726_60 01 "$work/g726" 600 60
seed g726_61 01 "$work/g726" 300 61
seed ima_104 02 "$work/ima128" 0 104
seed ima_256 02 "$work/ima128" 256 256
seed ima_64 02 "$work/ima64" 640 64
seed codec_g711 03 "$work/mulaw" 0 160
seed codec_g726 04 "$work/g726" 0 183
seed codec_ima 05 "$work/ima128" 128 209
for f in seed0 seed1 libx264_1; do
  { printf '\x06'; cat "$h264/$f"; } > "$out/h264_$f"
  { printf '\x86'; cat "$h264/$f"; } > "$out/h264_noweave_$f"
done
