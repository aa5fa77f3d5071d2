#!/usr/bin/env bash
# Writes the seed corpora of the RTP fuzz targets from real peer output:
# GStreamer payloader captures (RFC 4571 framing, the targets' input form),
# RTSP answers and interleaved frames built from them, FFmpeg's SDP files
# and the parameter sets of the captures.
#   tests/fuzz/rtp/make_corpus.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
fixtures=$root/tests/fixtures/rtp
corpus=$root/tests/fuzz/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
py=/usr/bin/python3

# First packets of a capture, so seeds stay small.
head_packets() { # file count out
  $py - "$1" "$2" "$3" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
count, pos, out = int(sys.argv[2]), 0, b''
while pos + 2 <= len(data) and count:
    n = int.from_bytes(data[pos:pos + 2], 'big')
    out += data[pos:pos + 2 + n]
    pos += 2 + n
    count -= 1
open(sys.argv[3], 'wb').write(out)
PY
}

mkdir -p "$corpus"/{fuzz_rtp_h264,fuzz_rtp_h265,fuzz_rtp_jpeg,fuzz_rtp_mpeg4,fuzz_rtp_audio,fuzz_rtsp_framing,fuzz_sdp,fuzz_picture_size}
head_packets "$fixtures/h264_640x360.rtp" 40 "$corpus/fuzz_rtp_h264/gst_h264_640x360"
head_packets "$fixtures/h265_1920x1080.rtp" 40 "$corpus/fuzz_rtp_h265/gst_h265_1920x1080"
head_packets "$fixtures/jpeg_320x240.rtp" 12 "$corpus/fuzz_rtp_jpeg/gst_jpeg_320x240"

gst-launch-1.0 -q videotestsrc num-buffers=5 ! video/x-raw,width=176,height=144,framerate=10/1 \
  ! avenc_mpeg4 ! rtpmp4vpay pt=96 config-interval=1 ! rtpstreampay ! filesink location="$tmp/mp4v.rtp"
head_packets "$tmp/mp4v.rtp" 20 "$corpus/fuzz_rtp_mpeg4/gst_mp4v_176x144"
gst-launch-1.0 -q audiotestsrc num-buffers=4 ! audio/x-raw,rate=8000,channels=1 ! mulawenc \
  ! rtppcmupay pt=0 ! rtpstreampay ! filesink location="$corpus/fuzz_rtp_audio/gst_pcmu"
gst-launch-1.0 -q audiotestsrc num-buffers=8 ! audio/x-raw,rate=16000,channels=1 ! voaacenc \
  ! rtpmp4gpay pt=97 ! rtpstreampay ! filesink location="$corpus/fuzz_rtp_audio/gst_aac_16000"

# The framing sees RTSP answers and "$" frames on one connection. (The
# answer_* seeds beside these are answers of GStreamer's RTSP server, kept as
# captured.)
$py - "$fixtures/h264_640x360.rtp" "$corpus/fuzz_rtsp_framing" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
frames, pos = b'', 0
for _ in range(12):
    n = int.from_bytes(data[pos:pos + 2], 'big')
    frames += b'$\x00' + data[pos:pos + 2 + n]
    pos += 2 + n
rtcp = b'$\x01\x00\x08\x80\xc8\x00\x01\x00\x00\x00\x01'
sdp = b'v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:rtsp://cam/t1\r\n'
answers = [
    b'RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://cam/\r\nContent-Length: %d\r\n\r\n' % len(sdp) + sdp,
    b'RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 12345678;timeout=60\r\n'
    b'Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=1A2B3C4D;mode="PLAY"\r\n\r\n',
    b'RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 12345678\r\nRTP-Info: url=rtsp://cam/t1;seq=1;rtptime=0\r\n\r\n',
    b'RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\nWWW-Authenticate: Digest realm="cam", nonce="3f2a", qop="auth"\r\n'
    b'WWW-Authenticate: Basic realm="cam"\r\nContent-Length: 0\r\n\r\n',
]
out = sys.argv[2]
open(out + '/describe_play_frames', 'wb').write(b'\x40' + answers[0] + answers[1] + answers[2] + frames + rtcp)
open(out + '/challenge', 'wb').write(b'\x00' + answers[3])
open(out + '/tunnel_then_frames', 'wb').write(b'\x03HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n' + frames)
PY

# FFmpeg's own SDP for each payload format.
ff() { ffmpeg -v error -y -f lavfi -i "$1" -t 0.2 "${@:3}" -f rtp -sdp_file "$corpus/fuzz_sdp/$2" rtp://127.0.0.1:9 >/dev/null 2>&1 || true; }
ff testsrc=size=320x240 ffmpeg_h264.sdp -c:v libx264 -pix_fmt yuv420p -bsf:v dump_extra -flags +global_header
ff testsrc=size=320x240 ffmpeg_h265.sdp -c:v libx265 -pix_fmt yuv420p -x265-params log-level=none -flags +global_header
ff testsrc=size=320x240 ffmpeg_mjpeg.sdp -c:v mjpeg -pix_fmt yuvj420p -huffman default
ff testsrc=size=320x240 ffmpeg_mp4v.sdp -c:v mpeg4 -flags +global_header
ff sine=r=16000 ffmpeg_aac.sdp -c:a aac -ac 1 -flags +global_header
ff sine=r=8000 ffmpeg_pcmu.sdp -c:a pcm_mulaw -ac 1
ff sine=r=8000 ffmpeg_g726.sdp -c:a g726 -ac 1 -ar 8000 -b:a 32k

# The sequence parameter sets of the captures, behind the selector byte.
$py - "$fixtures" "$corpus/fuzz_picture_size" <<'PY'
import sys
fix, out = sys.argv[1], sys.argv[2]
def packets(name):
    d, pos = open(fix + '/' + name, 'rb').read(), 0
    while pos + 2 <= len(d):
        n = int.from_bytes(d[pos:pos + 2], 'big')
        yield d[pos + 2:pos + 2 + n]
        pos += 2 + n
for p in packets('h264_1920x1080.rtp'):
    if p[12] & 0x1f == 7:
        open(out + '/h264_sps_1080p', 'wb').write(b'\x00' + p[13:]); break
for p in packets('h265_1920x1080.rtp'):
    if (p[12] >> 1) & 0x3f == 33:
        open(out + '/h265_sps_1080p', 'wb').write(b'\x01' + p[12:]); break
PY
$py - "$tmp/mp4v.rtp" "$corpus/fuzz_picture_size" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
n = int.from_bytes(d[0:2], 'big')
payload = d[2 + 12:2 + n]
open(sys.argv[2] + '/mp4v_vol', 'wb').write(b'\x02' + payload)
open(sys.argv[2] + '/mp4v_vop', 'wb').write(b'\x03' + payload)
PY
