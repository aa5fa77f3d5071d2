#!/usr/bin/python3
"""ONVIF camera simulator for the PTZ and ONVIF library tests, on loopback only.

Speaks SOAP 1.2 over HTTP/1.1: GetSystemDateAndTime (no login), and with a
WS-Security UsernameToken (password digest, checked against --user and
--password, each nonce accepted once) GetDeviceInformation,
GetCapabilities (media, events and PTZ), GetProfiles,
GetVideoEncoderConfigurations, the PTZ operations ContinuousMove, Stop,
GotoPreset, SetPreset and OperatePresetTour, and the PullPoint events
CreatePullPointSubscription, PullMessages, Renew and Unsubscribe.
--events motion,input,other scripts the events, handed out one per
PullMessages once a subscription exists (after --event-delay-ms). The service addresses it hands out name a host that is
not this one and paths that are not the usual ones, so a client has to take
the path and keep its own host. --http-digest guards every request with
HTTP Digest too (MD5, qop=auth); --host 127.x or ::1.

Prints "READY <port>" once it listens, then one line per request, in the
order the requests arrived:
  REQ <operation> <path> <arguments>      answered
  AUTHFAIL <operation> <reason>            refused with ter:NotAuthorized
  HTTP401 <path> <with|without>            refused for HTTP Digest
  BADPATH <operation> <path>               refused, wrong service path
--silent accepts connections and reads requests but never answers;
SIGUSR1 makes the camera go silent from then on, SIGUSR2 makes it answer again.
--clock-offset S makes the device clock run S seconds ahead; --max-skew S
refuses a token whose Created time is further than S seconds from it.
--accept-after MS keeps its queue of pending connections full for MS
milliseconds after READY, so that a client's connection is set up only by
a later try of its handshake (about a second later on Linux), as over a
slow network.
"""
import argparse
import datetime
import hashlib
import http.server
import os
import re
import select
import signal
import socket
import socketserver
import sys
import threading
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import onvif_device  # noqa: E402
import wsse_token  # noqa: E402

NS = {
    **onvif_device.NS,
    "wsse": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
    "wsu": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd",
}
FOREIGN = "http://192.0.2.77:8899"
PATHS = {"device": "/onvif/device_service", "media": "/onvif/Media", "ptz": "/onvif/PTZ",
         "events": "/onvif/Events", "subscription": "/onvif/Events/pull/"}
SERVICE_OF = {
    "GetSystemDateAndTime": "device", "GetCapabilities": "device", "GetDeviceInformation": "device",
    "GetProfiles": "media", "GetVideoEncoderConfigurations": "media",
    "ContinuousMove": "ptz", "Stop": "ptz", "GotoPreset": "ptz", "SetPreset": "ptz", "OperatePresetTour": "ptz",
    "CreatePullPointSubscription": "events",
    "PullMessages": "subscription", "Renew": "subscription", "Unsubscribe": "subscription",
}
TOPICS = {
    "motion": ("tns1:VideoSource/MotionAlarm", "State"),
    "input": ("tns1:Device/Trigger/DigitalInput", "LogicalState"),
    "other": ("tns1:AudioAnalytics/Audio/DetectedSound", "IsSoundDetected"),
}
MAX_BODY = 256 * 1024

ARGS = None
LOCK = threading.Lock()
SEEN_NONCES = set()
SILENT = threading.Event()
EVENTS = threading.Condition(LOCK)
PENDING = []          # scripted events not yet handed out
SUBSCRIPTIONS = {}    # path -> True while it exists
NEXT_SUBSCRIPTION = [1]


def emit(line):
    with LOCK:
        write(line)


def write(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def now():
    return datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=ARGS.clock_offset)


envelope = onvif_device.envelope
fault = onvif_device.fault


def check_login(header):
    """None when the token is right, else the reason."""
    return wsse_token.check_token(header, ARGS.user, ARGS.password, SEEN_NONCES, LOCK, ARGS.max_skew, now())


def text(el, path):
    return (el.findtext(path, default="", namespaces=NS) or "").strip()


def answer(op, req):
    """(arguments for the log, response body) of an accepted request."""
    if op == "GetSystemDateAndTime":
        t = now()
        return "", onvif_device.system_date_and_time(t.year, t.month, t.day, t.hour, t.minute, t.second)
    if op == "GetCapabilities":
        return "", (f'<tds:GetCapabilitiesResponse><tds:Capabilities>'
                    f'<tt:Device><tt:XAddr>{FOREIGN}{PATHS["device"]}</tt:XAddr></tt:Device>'
                    f'<tt:Events><tt:XAddr>{FOREIGN}{PATHS["events"]}</tt:XAddr></tt:Events>'
                    f'<tt:Media><tt:XAddr>{FOREIGN}{PATHS["media"]}</tt:XAddr></tt:Media>'
                    f'<tt:PTZ><tt:XAddr>{FOREIGN}{PATHS["ptz"]}</tt:XAddr></tt:PTZ>'
                    f'</tds:Capabilities></tds:GetCapabilitiesResponse>')
    if op == "GetProfiles":
        # The first profile has no PTZ configuration: a client must pick the second.
        return "", ('<trt:GetProfilesResponse>'
                    '<trt:Profiles token="prof_video" fixed="true"><tt:Name>video</tt:Name>'
                    '<tt:VideoEncoderConfiguration token="venc_main"><tt:Name>main</tt:Name>'
                    '</tt:VideoEncoderConfiguration></trt:Profiles>'
                    '<trt:Profiles token="prof_ptz" fixed="true"><tt:Name>ptz</tt:Name>'
                    '<tt:PTZConfiguration token="ptzcfg"><tt:Name>ptz</tt:Name></tt:PTZConfiguration>'
                    '</trt:Profiles></trt:GetProfilesResponse>')
    if op == "GetDeviceInformation":
        return "", onvif_device.device_information("Sim", "SimCam", ARGS.firmware, "0001", "1")
    if op == "GetVideoEncoderConfigurations":
        # The sub stream's comes first: a client must take its profile's.
        return "", ('<trt:GetVideoEncoderConfigurationsResponse>'
                    + encoder("venc_sub", 640, 360, 15, 512) + encoder("venc_main", 1280, 720, 25, 2048)
                    + '</trt:GetVideoEncoderConfigurationsResponse>')
    profile = text(req, "tptz:ProfileToken")
    if op == "ContinuousMove":
        pt = req.find("tptz:Velocity/tt:PanTilt", NS)
        zoom = req.find("tptz:Velocity/tt:Zoom", NS)
        parts = [f"profile={profile}"]
        if pt is not None:
            parts.append(f"pan={float(pt.get('x', 'nan')):.3f} tilt={float(pt.get('y', 'nan')):.3f}")
        if zoom is not None:
            parts.append(f"zoom={float(zoom.get('x', 'nan')):.3f}")
        return " ".join(parts), "<tptz:ContinuousMoveResponse/>"
    if op == "Stop":
        return (f"profile={profile} pantilt={text(req, 'tptz:PanTilt')} zoom={text(req, 'tptz:Zoom')}",
                "<tptz:StopResponse/>")
    if op == "GotoPreset":
        return f"profile={profile} preset={text(req, 'tptz:PresetToken')}", "<tptz:GotoPresetResponse/>"
    if op == "SetPreset":
        preset = text(req, "tptz:PresetToken")
        return (f"profile={profile} preset={preset}",
                f"<tptz:SetPresetResponse><tptz:PresetToken>{preset}</tptz:PresetToken></tptz:SetPresetResponse>")
    if op == "OperatePresetTour":
        return (f"profile={profile} tour={text(req, 'tptz:PresetTourToken')} op={text(req, 'tptz:Operation')}",
                "<tptz:OperatePresetTourResponse/>")
    raise KeyError(op)


def encoder(token, w, h, fps, kbps):
    return (f'<trt:Configurations token="{token}"><tt:Name>{token}</tt:Name><tt:Encoding>H264</tt:Encoding>'
            f'<tt:Resolution><tt:Width>{w}</tt:Width><tt:Height>{h}</tt:Height></tt:Resolution>'
            f'<tt:RateControl><tt:FrameRateLimit>{fps}</tt:FrameRateLimit>'
            f'<tt:BitrateLimit>{kbps}</tt:BitrateLimit></tt:RateControl></trt:Configurations>')


def iso(t):
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


def notification(kind):
    topic, item = TOPICS[kind]
    return (f'<wsnt:NotificationMessage><wsnt:Topic Dialect="http://www.onvif.org/ver10/tev/topicExpression/'
            f'ConcreteSet">{topic}</wsnt:Topic><wsnt:Message><tt:Message UtcTime="{iso(now())}" '
            'PropertyOperation="Changed"><tt:Source><tt:SimpleItem Name="Source" Value="vs0"/></tt:Source>'
            f'<tt:Data><tt:SimpleItem Name="{item}" Value="true"/></tt:Data></tt:Message></wsnt:Message>'
            '</wsnt:NotificationMessage>')


def event_answer(op, req, path):
    """(arguments for the log, response body) of an event-service request, or
    (None, fault) when the subscription does not exist."""
    if op == "CreatePullPointSubscription":
        with LOCK:
            sub = f"{PATHS['subscription']}{NEXT_SUBSCRIPTION[0]}"
            NEXT_SUBSCRIPTION[0] += 1
            SUBSCRIPTIONS[sub] = True
            count = len(SUBSCRIPTIONS)
        until = now() + datetime.timedelta(seconds=60)
        return (f"sub={sub} subscriptions={count}",
                '<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference>'
                f'<wsa:Address>{FOREIGN}{sub}</wsa:Address></tev:SubscriptionReference>'
                f'<wsnt:CurrentTime>{iso(now())}</wsnt:CurrentTime>'
                f'<wsnt:TerminationTime>{iso(until)}</wsnt:TerminationTime>'
                '</tev:CreatePullPointSubscriptionResponse>')
    with LOCK:
        known = path in SUBSCRIPTIONS
    if not known:
        return None, fault("ter:InvalidArgVal", "no such subscription")
    if op == "Unsubscribe":
        with LOCK:
            SUBSCRIPTIONS.pop(path, None)
            count = len(SUBSCRIPTIONS)
        return f"sub={path} subscriptions={count}", "<wsnt:UnsubscribeResponse/>"
    if op == "Renew":
        return f"sub={path}", (f'<wsnt:RenewResponse><wsnt:TerminationTime>{iso(now())}</wsnt:TerminationTime>'
                               '</wsnt:RenewResponse>')
    # PullMessages: the next scripted event once it is due, else an empty
    # answer after at most a second.
    sent = []
    with EVENTS:
        EVENTS.wait_for(lambda: PENDING and time_due(), timeout=1.0)
        if PENDING and time_due():
            sent.append(PENDING.pop(0))
    body = "".join(notification(k) for k in sent)
    return (f"sub={path} events={','.join(sent) or '-'}",
            f'<tev:PullMessagesResponse><tev:CurrentTime>{iso(now())}</tev:CurrentTime>'
            f'<tev:TerminationTime>{iso(now())}</tev:TerminationTime>{body}</tev:PullMessagesResponse>')


def time_due():
    return datetime.datetime.now().timestamp() >= START[0] + ARGS.event_delay_ms / 1000.0


START = [0.0]


DIGEST_REALM = "onvif-sim"
DIGEST_NONCE = "5b2d0c1e9a"


def digest_ok(header, method, uri):
    """Checks an RFC 7616 Digest answer (MD5, qop=auth) to our challenge."""
    if not header.lower().startswith("digest "):
        return False
    params = {}
    for m in re.finditer(r'(\w+)=(?:"((?:[^"\\]|\\.)*)"|([^,\s]+))', header[7:]):
        params[m.group(1).lower()] = m.group(2) if m.group(2) is not None else m.group(3)
    if params.get("username") != ARGS.user or params.get("nonce") != DIGEST_NONCE or params.get("uri") != uri:
        return False
    md5 = lambda s: hashlib.md5(s.encode()).hexdigest()
    ha1 = md5(f"{ARGS.user}:{DIGEST_REALM}:{ARGS.password}")
    ha2 = md5(f"{method}:{uri}")
    want = md5(f"{ha1}:{DIGEST_NONCE}:{params.get('nc', '')}:{params.get('cnonce', '')}:auth:{ha2}")
    return params.get("qop") == "auth" and params.get("response") == want


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length <= 0 or length > MAX_BODY:
            self.reply(400, fault("ter:InvalidArgVal", "length"))
            return
        data = self.rfile.read(length)
        if ARGS.silent or SILENT.is_set():
            self.hang()
            return
        if ARGS.http_digest and not digest_ok(self.headers.get("Authorization") or "", "POST", self.path):
            emit(f"HTTP401 {self.path} {'with' if self.headers.get('Authorization') else 'without'}")
            self.send_response(401)
            self.send_header("WWW-Authenticate", f'Digest realm="{DIGEST_REALM}", qop="auth", nonce="{DIGEST_NONCE}"')
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        try:
            root = ET.fromstring(data)
            body = root.find("s:Body", NS)
            req = body[0]
        except (ET.ParseError, TypeError, IndexError):
            self.reply(400, fault("ter:WellFormed", "not a SOAP envelope"))
            return
        op = req.tag.split("}")[-1]
        service = SERVICE_OF.get(op)
        if service is None:
            emit(f"UNKNOWN {op}")
            self.reply(400, fault("ter:ActionNotSupported", op))
            return
        path_ok = (self.path.startswith(PATHS[service]) if service == "subscription"
                   else self.path == PATHS[service])
        if not path_ok:
            emit(f"BADPATH {op} {self.path}")
            self.reply(400, fault("ter:InvalidArgVal", "wrong service address"))
            return
        if op != "GetSystemDateAndTime":
            reason = check_login(root.find("s:Header", NS))
            if reason:
                emit(f"AUTHFAIL {op} {reason}")
                self.reply(400, fault("ter:NotAuthorized", "Sender not authorized"))
                return
        if service in ("events", "subscription"):
            args, response = event_answer(op, req, self.path)
            if args is None:
                emit(f"NOSUB {op} {self.path}")
                self.reply(400, response)
                return
        else:
            args, response = answer(op, req)
        emit(f"REQ {op} {self.path} {args}".rstrip())
        self.reply(200, envelope(response))

    def hang(self):
        """Keeps the connection open without a word until the client leaves (at most 120 s)."""
        emit(f"SILENT {self.path}")
        sock = self.connection
        for _ in range(600):
            if not SILENT.is_set() and not ARGS.silent:
                break
            ready, _, _ = select.select([sock], [], [], 0.2)
            if ready:
                try:
                    if not sock.recv(4096):
                        break
                except OSError:
                    break
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 1

    def server_bind(self):
        # HTTPServer names itself by a reverse lookup of its address, which
        # waits on the computer's resolver; the name is never used here.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        onvif_device.report_handler_error()


def fill_queue(address):
    """Connections of our own that fill the pending queue (one more than the
    backlog of 1), so the kernel drops a client's handshake until they go."""
    fillers = []
    for _ in range(2):
        s = socket.socket(socket.AF_INET6 if ":" in address[0] else socket.AF_INET, socket.SOCK_STREAM)
        s.connect(address[:2])
        fillers.append(s)
    return fillers


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--clock-offset", type=float, default=0.0)
    parser.add_argument("--max-skew", type=float, default=0.0)
    parser.add_argument("--accept-after", type=int, default=0)
    parser.add_argument("--events", default="", help="comma-separated: motion, input, other")
    parser.add_argument("--event-delay-ms", type=int, default=0)
    parser.add_argument("--firmware", default="V1.2.3 build 2026")
    # Every request must also pass HTTP Digest (MD5, qop=auth).
    parser.add_argument("--http-digest", action="store_true")
    ARGS = parser.parse_args()
    PENDING.extend(k for k in ARGS.events.split(",") if k in TOPICS)
    START[0] = datetime.datetime.now().timestamp()
    signal.signal(signal.SIGUSR1, lambda *_: SILENT.set())
    signal.signal(signal.SIGUSR2, lambda *_: SILENT.clear())
    if not ARGS.host.startswith("127.") and ARGS.host != "::1":
        sys.exit("loopback only")
    if ":" in ARGS.host:
        Server.address_family = socket.AF_INET6
    server = Server((ARGS.host, ARGS.port), Handler)
    fillers = fill_queue(server.server_address) if ARGS.accept_after > 0 else []
    # A test that dies without stopping its peer leaves no simulator behind.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            threading.Event().wait(1.0)
        server.shutdown()

    threading.Thread(target=watch_parent, daemon=True).start()
    emit(f"READY {server.server_address[1]}")
    if fillers:
        threading.Event().wait(ARGS.accept_after / 1000.0)
        for _ in fillers:
            server.get_request()[0].close()
        for s in fillers:
            s.close()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
