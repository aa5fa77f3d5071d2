#!/usr/bin/python3
"""RTSP peer for the client tests: GStreamer's RTSP server on loopback.

Mounts /h264 (H.264 video + G.711 mu-law audio), /h265, /jpeg, /pcma
(H.264 video + G.711 A-law audio), /h264v (video of --pattern) and, with
--mounts N, /live0 to /liveN-1 (the same, each its own encoder) and, with
--camera-paths, a camera's /1/stream1 and /1/stream3. Prints
"READY <port>" once it listens and one line "REQ <method> cseq=<n>
session=<s> auth=<scheme>" per request, so a
test can follow the dialogue.
"""
import argparse
import atexit
import os
import shutil
import signal
import sys
import tempfile

# Only the plug-ins these pipelines use: a fresh home would otherwise make
# GStreamer scan every installed plug-in before the server can start.
PLUGINS = ["coreelements", "app", "videotestsrc", "audiotestsrc", "videoconvertscale", "x264", "x265",
           "jpeg", "rtp", "rtpmanager", "mulaw", "alaw", "udp", "tcp"]


def limit_plugins():
    system = "/usr/lib/x86_64-linux-gnu/gstreamer-1.0"
    if not os.path.isdir(system):
        return
    base = os.environ.get("XDG_CACHE_HOME") or tempfile.gettempdir()
    folder = tempfile.mkdtemp(prefix="gst-plugins-", dir=base)
    atexit.register(shutil.rmtree, folder, True)
    for name in PLUGINS:
        src = os.path.join(system, f"libgst{name}.so")
        if os.path.exists(src):
            os.symlink(src, os.path.join(folder, os.path.basename(src)))
    os.environ["GST_PLUGIN_SYSTEM_PATH_1_0"] = folder
    os.environ["GST_REGISTRY_1_0"] = os.path.join(folder, "registry.bin")


limit_plugins()

import gi  # noqa: E402

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def video(codec, w, h, fps, kbps, pattern="ball"):
    raw = (f"videotestsrc is-live=true pattern={pattern} ! "
           f"video/x-raw,format=I420,width={w},height={h},framerate={fps}/1 ! ")
    if codec == "h264":
        return raw + (f"x264enc tune=zerolatency speed-preset=ultrafast key-int-max={fps} "
                      f"bitrate={kbps} ! rtph264pay name=pay0 pt=96 config-interval=-1")
    if codec == "h265":
        return raw + (f"x265enc tune=zerolatency speed-preset=ultrafast key-int-max={fps} bitrate={kbps} ! "
                      f"rtph265pay name=pay0 pt=96 config-interval=-1")
    return raw + "jpegenc quality=60 ! rtpjpegpay name=pay0 pt=26"


def audio(law):
    enc, pay, pt = ("mulawenc", "rtppcmupay", 0) if law == "mu" else ("alawenc", "rtppcmapay", 8)
    return (f" audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1 ! "
            f"{enc} ! {pay} name=pay1 pt={pt}")


def header(msg, field):
    try:
        res, value = msg.get_header(field, 0)
        return value if res == GstRtsp.RTSPResult.OK and value else "-"
    except Exception:  # noqa: BLE001
        return "-"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--auth", choices=["none", "basic", "digest"], default="none")
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--width", type=int, default=320)
    ap.add_argument("--height", type=int, default=240)
    ap.add_argument("--fps", type=int, default=25)
    ap.add_argument("--kbps", type=int, default=400)
    ap.add_argument("--pattern", default="ball", help="videotestsrc pattern (snow: a busy camera picture)")
    ap.add_argument("--session-timeout", type=int, default=60)
    ap.add_argument("--mounts", type=int, default=0,
                    help="also /live0 ... /liveN-1: video only, each with an encoder of its own")
    ap.add_argument("--camera-paths", action="store_true",
                    help="also a camera's own /1/stream1 (main) and /1/stream3 (second, half the size)")
    args = ap.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    mounts = server.get_mount_points()

    launches = {
        "/h264": video("h264", args.width, args.height, args.fps, args.kbps) + audio("mu"),
        "/pcma": video("h264", args.width, args.height, args.fps, args.kbps) + audio("a"),
        "/h265": video("h265", args.width, args.height, args.fps, args.kbps),
        "/jpeg": video("jpeg", args.width, args.height, args.fps, args.kbps),
        "/h264v": video("h264", args.width, args.height, args.fps, args.kbps, args.pattern),
    }
    if args.camera_paths:
        launches["/1/stream1"] = video("h264", args.width, args.height, args.fps, args.kbps, args.pattern)
        launches["/1/stream3"] = video("h264", args.width // 2, args.height // 2, args.fps, args.kbps // 2,
                                       args.pattern)
    for i in range(args.mounts):
        launches[f"/live{i}"] = video("h264", args.width, args.height, args.fps, args.kbps, args.pattern)
    for path, launch in launches.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch("( " + launch + " )")
        factory.set_shared(True)
        factory.set_protocols(GstRtsp.RTSPLowerTrans.TCP)
        if args.auth != "none":
            factory.add_role_from_structure(Gst.Structure.from_string(
                "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true")[0])
        mounts.add_factory(path, factory)

    if args.auth != "none":
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "user")
        if args.auth == "basic":
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
        else:
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
            auth.add_digest(args.user, args.password, token)
        server.set_auth(auth)

    # The pre-request signals come before the server's own checks, so
    # challenged requests are logged too.
    def log_request(method):
        def handler(client, ctx):
            req = ctx.request
            authz = header(req, GstRtsp.RTSPHeaderField.AUTHORIZATION)
            scheme = authz.split(" ", 1)[0] if authz != "-" else "-"
            sess = header(req, GstRtsp.RTSPHeaderField.SESSION)
            print(f"REQ {method} cseq={header(req, GstRtsp.RTSPHeaderField.CSEQ)} "
                  f"session={sess} auth={scheme}", flush=True)
            return GstRtsp.RTSPStatusCode.OK
        return handler

    def on_client(server_, client):
        for method in ("OPTIONS", "DESCRIBE", "SETUP", "PLAY", "PAUSE", "TEARDOWN"):
            client.connect(f"pre-{method.lower()}-request", log_request(method))

        def on_new_session(client_, session):
            session.set_timeout(args.session_timeout)
        client.connect("new-session", on_new_session)
        print("CLIENT", flush=True)

    server.connect("client-connected", on_client)
    if server.attach(None) == 0:
        print("attach failed", file=sys.stderr, flush=True)
        return 1
    print(f"READY {args.port}", flush=True)
    loop = GLib.MainLoop()
    # SIGTERM ends the loop, so the plug-in folder is removed on the way out.
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
