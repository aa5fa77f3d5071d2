#!/usr/bin/python3
"""LAN discovery simulator for the discovery library tests, on loopback only.

One process, N devices; device i lives on 127.0.1.(i+1) with
  - a UDP responder for WS-Discovery Probes, bound to the group and port
    (membership on 127.0.0.1) and to its own address and the same port;
    it answers from its own address;
  - an HTTP server: for IP devices (channels 0 and 2) the CGI set
    /cgi-bin/deviceinfo.cgi, /cgi-bin/system.cgi?action=reboot|reset|default
    and /cgi-bin/network.cgi?action=set&ip=&mask=&gateway= with Basic or
    Digest authentication; for ONVIF devices (channel 1) the device service
    (/onvif/device_service) and media service (/onvif/media_service) with a
    WS-Security UsernameToken; for every device the web login pages
    /system/network.php, /admin/network.html, /setup.php?setup_code=1040100
    and /setup.cgi?setup_code=1040100 with Basic authentication.

Prints one line "DEVICE <name> <address> <http port> <channel> <mac>" per
device, then "READY <udp port> <group>", then per request, in order:
  REQ <device> <operation> <arguments>     answered
  AUTHFAIL <device> <operation> <reason>   refused (401 or ter:NotAuthorized)

Devices: --fleet N (mixed channels 0, 1, 2 in turn) and any number of
--device key=value,... with the keys name, channel, mac, model, fullname,
firmware, family, vendor, type, channels, monitors, auth (basic|digest),
password, modeltype (the "model_type" parameter), zeroconf (default: the
zero-configuration address 127.0.2.(i+1), where nothing answers; "none":
no such address; "only": the device answers HTTP there and not at its IP
address; "both": at either), and fault: wronglogin, delay:<ms>, silent, othermac, badxml,
long, huge, unknownmodel, page404 (the web login pages answer 404),
pagelogin (they refuse the login with 401), zeroconfnopage (at the
zero-configuration address they close the connection without a word).
Every HTTP request is also logged, before any fault, as
  CONN <device> <address it reached> <method> <path> <login|->
(login: it carried an Authorization header).
--run PROGRAM ARGS... (last) runs a program once the devices are ready,
prints its output as "RUN <line>" and ends; with --netns the simulator
first brings up lo with a multicast route (for a private network
namespace made by unshare -n).
"""
import argparse
import base64
import hashlib
import http.server
import os
import secrets
import select
import socket
import socketserver
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request
import uuid
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "onvif"))
import onvif_device  # noqa: E402
import wsse_token  # noqa: E402

NS = {
    "s": "http://www.w3.org/2003/05/soap-envelope",
    "a": "http://schemas.xmlsoap.org/ws/2004/08/addressing",
    "d": "http://schemas.xmlsoap.org/ws/2005/04/discovery",
    "dn": "http://www.onvif.org/ver10/network/wsdl",
    "ds": "urn:orvalite2:devsearch",
    "tt": "http://www.onvif.org/ver10/schema",
    "tds": "http://www.onvif.org/ver10/device/wsdl",
    "trt": "http://www.onvif.org/ver10/media/wsdl",
}
OWN_TYPES = {0: "IpDevice", 2: "IpDeviceV2"}
WEB_PAGES = {"/system/network.php", "/admin/network.html", "/setup.php?setup_code=1040100",
             "/setup.cgi?setup_code=1040100"}
MAX_BODY = 256 * 1024
LOCK = threading.Lock()
SEEN_NONCES = set()
ARGS = None


def emit(line):
    with LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def esc(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


class Device:
    def __init__(self, index, spec):
        self.index = index
        self.address = f"127.0.1.{index + 1}"
        self.name = spec.get("name", f"dev{index + 1:02d}")
        self.channel = int(spec.get("channel", index % 3))
        self.mac = spec.get("mac", f"00:1A:2B:00:{index // 256:02X}:{index % 256:02X}")
        self.uuid = str(uuid.UUID(int=0x5EA4C400000000000000000000000000 + index))
        defaults = {
            0: ("IPC-A100", "SModel", "0"),
            1: ("OnvifCam-2", "ONVIF", "1"),
            2: ("SDK-NVR8", "SModel3", "2"),
        }[self.channel]
        self.model = spec.get("model", defaults[0])
        self.family = spec.get("family", defaults[1])
        self.vendor = spec.get("vendor", defaults[2] if self.channel != 1 else "1")
        self.type = spec.get("type", "1")
        self.fullname = spec.get("fullname", f"Device {index + 1:02d}")
        self.firmware = spec.get("firmware", "2.4.1")
        self.channels = spec.get("channels", "8" if self.channel == 2 else "1")
        self.monitors = spec.get("monitors", "0")
        self.auth = spec.get("auth", "basic")
        self.user = ARGS.user
        self.password = spec.get("password", ARGS.password)
        self.faults = {}
        for f in filter(None, spec.get("fault", "").split("+")):
            key, _, value = f.partition(":")
            self.faults[key] = value
        if "wronglogin" in self.faults:
            self.password = self.password + "-changed"
        if "long" in self.faults:
            self.fullname = "N" * 300
            self.model = "M" * 300
            self.firmware = "F" * 300
        if "huge" in self.faults:
            self.channels = self.monitors = "1000000000"
        if "unknownmodel" in self.faults:
            self.vendor = "9"
            self.model = ""
        self.model_type_param = spec.get("modeltype", "PNVR" if self.family == "SNModel2" else "")
        zeroconf = spec.get("zeroconf", "")
        self.zeroconf = "" if zeroconf == "none" else f"127.0.2.{index + 1}"
        self.listen = self.zeroconf if zeroconf == "only" else self.address
        self.also_listen = self.zeroconf if zeroconf == "both" else ""
        self.http_port = 0
        self.nonces = set()

    def reported_mac(self):
        return "00:1A:2B:FF:FF:FF" if "othermac" in self.faults else self.mac

    # ---- search ----
    def probe_match(self, relates_to, asked):
        if self.channel == 1:
            if "NetworkVideoTransmitter" not in asked and "Device" not in asked:
                return None
            types = "dn:NetworkVideoTransmitter tds:Device"
            scopes = " ".join([
                "onvif://www.onvif.org/type/video_encoder",
                "onvif://www.onvif.org/name/" + urllib.parse.quote(self.fullname),
                "onvif://www.onvif.org/hardware/" + urllib.parse.quote(self.model),
                "onvif://www.onvif.org/MAC/" + self.mac.lower(),
            ])
            xaddrs = f"http://{self.address}:{self.http_port}/onvif/device_service"
            extra = ""
        else:
            own = OWN_TYPES[self.channel]
            if own not in asked:
                return None
            types = "ds:" + own
            scopes = NS["ds"] + "/brand/any"
            xaddrs = f"http://{self.address}:{self.http_port}/cgi-bin/deviceinfo.cgi"
            rtsp = self.http_port if self.channel == 2 else 554
            fields = [("Name", self.fullname), ("Model", self.model), ("Mac", self.mac.lower().replace(":", "")),
                      ("Address", self.address), ("ZeroConf", self.zeroconf),
                      ("Mask", "255.0.0.0"), ("Gateway", "127.0.0.1"), ("Firmware", self.firmware),
                      ("ModelType", self.family), ("RtspPort", rtsp), ("HttpPort", self.http_port),
                      ("HttpsPort", 443), ("Ssl", 0)]
            extra = "<ds:Device>" + "".join(f"<ds:{k}>{esc(v)}</ds:{k}>" for k, v in fields) + "</ds:Device>"
        return (
            '<?xml version="1.0" encoding="UTF-8"?>'
            f'<s:Envelope xmlns:s="{NS["s"]}" xmlns:a="{NS["a"]}" xmlns:d="{NS["d"]}" xmlns:dn="{NS["dn"]}" '
            f'xmlns:tds="{NS["tds"]}" xmlns:ds="{NS["ds"]}"><s:Header>'
            f'<a:MessageID>urn:uuid:{uuid.uuid4()}</a:MessageID><a:RelatesTo>{esc(relates_to)}</a:RelatesTo>'
            '<a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:To>'
            '<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</a:Action></s:Header>'
            '<s:Body><d:ProbeMatches><d:ProbeMatch>'
            f'<a:EndpointReference><a:Address>urn:uuid:{self.uuid}</a:Address></a:EndpointReference>'
            f'<d:Types>{types}</d:Types><d:Scopes>{esc(scopes)}</d:Scopes><d:XAddrs>{esc(xaddrs)}</d:XAddrs>'
            f'<d:MetadataVersion>1</d:MetadataVersion>{extra}</d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>'
        ).encode()

    # ---- CGI set ----
    def info_lines(self):
        kv = [("vendor", self.vendor), ("model", self.model), ("model_type_name", self.family),
              ("model_type", self.model_type_param), ("type", self.type),
              ("name", self.fullname), ("mac", self.reported_mac()), ("ip", self.address),
              ("zeroconf", self.zeroconf), ("mask", "255.0.0.0"), ("gateway", "127.0.0.1"),
              ("firmware", self.firmware), ("http_port", self.http_port), ("https_port", 443),
              ("rtsp_port", self.http_port if self.channel == 2 else 554), ("ssl", 0),
              ("channels", self.channels), ("monitors", self.monitors), ("options", "audio=1;io=2"),
              ("ptz", 0), ("ptz_options", ""), ("fisheye", 0), ("va", 0),
              ("config", "[video]\nfps=30\n"), ("streams", "1000000000" if "huge" in self.faults else 2)]
        for i, (res, codec, fps, rate) in enumerate([("1920x1080", "H264", 30, 4096), ("640x360", "MJPEG", 15, 512)]):
            kv += [(f"stream{i}_url", f"rtsp://{self.address}:554/stream{i}"), (f"stream{i}_resolution", res),
                   (f"stream{i}_codec", codec), (f"stream{i}_width", res.split("x")[0]),
                   (f"stream{i}_height", res.split("x")[1]), (f"stream{i}_fps", fps),
                   (f"stream{i}_bitrate", rate), (f"stream{i}_gop", 30), (f"stream{i}_id", i),
                   (f"stream{i}_channel", 0)]
        return "".join(f"{k}={urllib.parse.quote(str(v), safe='')}\n" for k, v in kv).encode()


# ---- HTTP authentication ----
def check_http_auth(dev, handler, scheme):
    """None when the request carries the device's login, else the reason."""
    value = handler.headers.get("Authorization") or ""
    if not value:
        return "no-credentials"
    kind, _, rest = value.partition(" ")
    if scheme == "basic":
        if kind.lower() != "basic":
            return "scheme"
        try:
            user, _, password = base64.b64decode(rest.strip()).decode().partition(":")
        except (ValueError, UnicodeDecodeError):
            return "basic-format"
        return None if (user, password) == (dev.user, dev.password) else "basic-login"
    if kind.lower() != "digest":
        return "scheme"
    params = {}
    for part in urllib.request.parse_http_list(rest):
        k, _, v = part.partition("=")
        params[k.strip().lower()] = v.strip().strip('"')
    if params.get("username") != dev.user or params.get("nonce") not in dev.nonces:
        return "digest-nonce"
    if params.get("uri") != handler.path:
        return "digest-uri"
    md5 = lambda s: hashlib.md5(s.encode()).hexdigest()  # noqa: E731
    ha1 = md5(f"{dev.user}:{params.get('realm', '')}:{dev.password}")
    ha2 = md5(f"{handler.command}:{params.get('uri')}")
    if params.get("qop"):
        expected = md5(f"{ha1}:{params['nonce']}:{params.get('nc', '')}:{params.get('cnonce', '')}:"
                       f"{params['qop']}:{ha2}")
    else:
        expected = md5(f"{ha1}:{params['nonce']}:{ha2}")
    return None if params.get("response") == expected else "digest-login"


def challenge(dev, scheme):
    if scheme == "basic":
        return 'Basic realm="devsim"'
    nonce = secrets.token_hex(16)
    with LOCK:
        dev.nonces.add(nonce)
    return f'Digest realm="devsim", qop="auth", nonce="{nonce}", algorithm=MD5'


# ---- ONVIF ----
envelope = onvif_device.envelope
fault = onvif_device.fault


def onvif_answer(dev, op, req):
    """(arguments for the log, response body)."""
    t = lambda path: (req.findtext(path, default="", namespaces=NS) or "").strip()  # noqa: E731
    media = f"http://{dev.address}:{dev.http_port}/onvif/media_service"
    if op == "GetSystemDateAndTime":
        now = time.gmtime()
        return "", onvif_device.system_date_and_time(now.tm_year, now.tm_mon, now.tm_mday, now.tm_hour, now.tm_min,
                                                     now.tm_sec)
    if op == "GetDeviceInformation":
        return "", onvif_device.device_information("SimVision", dev.model, dev.firmware, f"SN{dev.index:04d}",
                                                   f"HW-{dev.index}")
    if op == "GetNetworkInterfaces":
        return "", (f'<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces token="eth0"><tt:Enabled>true'
                    f'</tt:Enabled><tt:Info><tt:Name>eth0</tt:Name><tt:HwAddress>{dev.reported_mac()}</tt:HwAddress>'
                    f'</tt:Info><tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:Manual><tt:Address>'
                    f'{dev.address}</tt:Address><tt:PrefixLength>8</tt:PrefixLength></tt:Manual><tt:DHCP>false'
                    f'</tt:DHCP></tt:Config></tt:IPv4></tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>')
    if op == "GetCapabilities":
        return "", (f'<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>'
                    f'http://{dev.address}:{dev.http_port}/onvif/device_service</tt:XAddr></tt:Device>'
                    f'<tt:Media><tt:XAddr>{media}</tt:XAddr></tt:Media></tds:Capabilities>'
                    f'</tds:GetCapabilitiesResponse>')
    if op == "GetServices":
        return "", (f'<tds:GetServicesResponse><tds:Service><tds:Namespace>{NS["tds"]}</tds:Namespace>'
                    f'<tds:XAddr>http://{dev.address}:{dev.http_port}/onvif/device_service</tds:XAddr></tds:Service>'
                    f'<tds:Service><tds:Namespace>{NS["trt"]}</tds:Namespace><tds:XAddr>{media}</tds:XAddr>'
                    f'</tds:Service></tds:GetServicesResponse>')
    if op == "GetProfiles":
        count = 200 if "huge" in dev.faults else 2
        profiles = ""
        for i in range(count):
            w, h, enc = (1920, 1080, "H264") if i == 0 else (640, 360, "JPEG")
            profiles += (f'<trt:Profiles token="prof{i}" fixed="true"><tt:Name>p{i}</tt:Name>'
                         f'<tt:VideoEncoderConfiguration token="enc{i}"><tt:Name>e{i}</tt:Name>'
                         f'<tt:Encoding>{enc}</tt:Encoding><tt:Resolution><tt:Width>{w}</tt:Width>'
                         f'<tt:Height>{h}</tt:Height></tt:Resolution><tt:RateControl><tt:FrameRateLimit>25'
                         f'</tt:FrameRateLimit><tt:BitrateLimit>2048</tt:BitrateLimit></tt:RateControl>'
                         f'<tt:H264><tt:GovLength>50</tt:GovLength></tt:H264></tt:VideoEncoderConfiguration>'
                         f'</trt:Profiles>')
        return "", f'<trt:GetProfilesResponse>{profiles}</trt:GetProfilesResponse>'
    if op == "GetStreamUri":
        token = t("trt:ProfileToken")
        return f"profile={token}", (f'<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>'
                                    f'rtsp://{dev.address}:8554/{esc(token)}</tt:Uri></trt:MediaUri>'
                                    f'</trt:GetStreamUriResponse>')
    if op == "SystemReboot":
        return "", "<tds:SystemRebootResponse><tds:Message>Rebooting</tds:Message></tds:SystemRebootResponse>"
    if op == "SetSystemFactoryDefault":
        return t("tds:FactoryDefault"), "<tds:SetSystemFactoryDefaultResponse/>"
    if op == "SetNetworkInterfaces":
        manual = "tds:NetworkInterface/tt:IPv4/tt:Manual/"
        return (f"token={t('tds:InterfaceToken')} address={t(manual + 'tt:Address')} "
                f"prefix={t(manual + 'tt:PrefixLength')}",
                "<tds:SetNetworkInterfacesResponse><tds:RebootNeeded>false</tds:RebootNeeded>"
                "</tds:SetNetworkInterfacesResponse>")
    if op == "SetNetworkDefaultGateway":
        return f"gateway={t('tds:IPv4Address')}", "<tds:SetNetworkDefaultGatewayResponse/>"
    raise KeyError(op)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    device = None

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body, content_type="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def hang(self):
        """Keeps the connection without a word until the client leaves (at most 60 s)."""
        sock = self.connection
        for _ in range(300):
            ready, _, _ = select.select([sock], [], [], 0.2)
            if ready:
                try:
                    if not sock.recv(4096):
                        break
                except OSError:
                    break
        self.close_connection = True

    def faulty(self):
        dev = self.device
        if "silent" in dev.faults:
            self.hang()
            return True
        if "delay" in dev.faults:
            time.sleep(int(dev.faults["delay"] or "1000") / 1000.0)
        return False

    def authorized(self, op, scheme):
        dev = self.device
        reason = check_http_auth(dev, self, scheme)
        if reason is None:
            return True
        emit(f"AUTHFAIL {dev.name} {op} {reason}")
        self.reply(401, b"login required", extra=[("WWW-Authenticate", challenge(dev, scheme))])
        return False

    def log_connection(self):
        login = "login" if self.headers.get("Authorization") else "-"
        emit(f"CONN {self.device.name} {self.connection.getsockname()[0]} {self.command} {self.path} {login}")

    def do_GET(self):
        dev = self.device
        self.log_connection()
        if self.faulty():
            return
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if self.path in WEB_PAGES:
            if "zeroconfnopage" in dev.faults and self.connection.getsockname()[0] == dev.zeroconf:
                self.close_connection = True
                return
            if "page404" in dev.faults:
                self.reply(404, b"not found")
                return
            if "pagelogin" in dev.faults:
                emit(f"AUTHFAIL {dev.name} GET page-login")
                self.reply(401, b"login required", extra=[("WWW-Authenticate", challenge(dev, "basic"))])
                return
            if self.authorized("GET", "basic"):
                emit(f"REQ {dev.name} GET {self.path}")
                self.reply(200, b"<html><body>network</body></html>", "text/html")
            return
        if dev.channel == 1 or not url.path.startswith("/cgi-bin/"):
            self.reply(404, b"not found")
            return
        op = url.path[len("/cgi-bin/"):]
        if op not in ("deviceinfo.cgi", "system.cgi", "network.cgi"):
            self.reply(404, b"not found")
            return
        if not self.authorized(op, dev.auth):
            return
        if op == "deviceinfo.cgi":
            emit(f"REQ {dev.name} deviceinfo.cgi")
            body = b"<<this is not\x00 a list>>\n" if "badxml" in dev.faults else dev.info_lines()
            self.reply(200, body)
        elif op == "system.cgi":
            emit(f"REQ {dev.name} system.cgi action={query.get('action', '')}")
            self.reply(200, b"OK\n")
        else:
            emit(f"REQ {dev.name} network.cgi ip={query.get('ip', '')} mask={query.get('mask', '')} "
                 f"gateway={query.get('gateway', '')}")
            self.reply(200, b"OK\n")

    def do_POST(self):
        dev = self.device
        self.log_connection()
        length = int(self.headers.get("Content-Length") or 0)
        if length <= 0 or length > MAX_BODY or dev.channel != 1:
            self.reply(400, b"bad request")
            return
        data = self.rfile.read(length)
        if self.faulty():
            return
        ctype = "application/soap+xml; charset=utf-8"
        try:
            root = ET.fromstring(data)
            req = root.find("s:Body", NS)[0]
        except (ET.ParseError, TypeError, IndexError):
            self.reply(400, fault("ter:WellFormed", "not a SOAP envelope"), ctype)
            return
        op = req.tag.split("}")[-1]
        if op != "GetSystemDateAndTime":
            reason = wsse_token.check_token(root.find("s:Header", NS), dev.user, dev.password, SEEN_NONCES, LOCK)
            if reason:
                emit(f"AUTHFAIL {dev.name} {op} {reason}")
                self.reply(400, fault("ter:NotAuthorized", "Sender not authorized"), ctype)
                return
        try:
            args, body = onvif_answer(dev, op, req)
        except KeyError:
            self.reply(400, fault("ter:ActionNotSupported", op), ctype)
            return
        emit(f"REQ {dev.name} {op} {args}".rstrip())
        if "badxml" in dev.faults:
            self.reply(200, b"<s:Envelope><s:Body><unclosed>", ctype)
            return
        self.reply(200, envelope(body), ctype)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        # HTTPServer names itself by a reverse lookup of its address, which
        # waits on the computer's resolver; the name is never used here.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        onvif_device.report_handler_error()


def parse_probe(data):
    """(message id, asked type local names, brand) of a Probe, or None."""
    try:
        root = ET.fromstring(data)
    except ET.ParseError:
        return None
    probe = root.find("s:Body/d:Probe", NS)
    if probe is None:
        return None
    message_id = root.findtext("s:Header/a:MessageID", default="", namespaces=NS).strip()
    types = [t.split(":")[-1] for t in (probe.findtext("d:Types", default="", namespaces=NS) or "").split()]
    scopes = (probe.findtext("d:Scopes", default="", namespaces=NS) or "").split()
    brand = ""
    for s in scopes:
        if s.startswith(NS["ds"] + "/brand/"):
            brand = s.rsplit("/", 1)[-1]
    return message_id, types or ["Device"], brand


def open_udp(devices, port, group):
    """Binds every device's sockets on one port; the port when it was free on all of them."""
    sockets = []
    try:
        for dev in devices:
            uni = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            uni.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            uni.bind((dev.address, port))
            port = uni.getsockname()[1]
            multi = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            multi.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            multi.bind((group, port))
            multi.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                             struct.pack("4s4s", socket.inet_aton(group), socket.inet_aton("127.0.0.1")))
            sockets.append((dev, uni, multi))
    except OSError:
        for _, uni, multi in sockets:
            uni.close()
            multi.close()
        return None, None
    return port, sockets


def udp_loop(sockets):
    by_fd = {}
    for dev, uni, multi in sockets:
        by_fd[uni.fileno()] = (dev, uni, uni)
        by_fd[multi.fileno()] = (dev, multi, uni)
    while True:
        ready, _, _ = select.select(list(by_fd), [], [], 1.0)
        for fd in ready:
            dev, sock, uni = by_fd[fd]
            try:
                data, peer = sock.recvfrom(65535)
            except OSError:
                continue
            probe = parse_probe(data)
            if probe is None:
                continue
            message_id, types, brand = probe
            answer = dev.probe_match(message_id, types)
            if answer is None:
                continue
            emit(f"REQ {dev.name} Probe types={','.join(types)} brand={brand or '-'}")
            try:
                uni.sendto(answer, peer)
            except OSError:
                pass


def parse_device(text):
    spec = {}
    for item in filter(None, text.split(",")):
        k, _, v = item.partition("=")
        spec[k.strip()] = v.strip()
    return spec


def netns_setup():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["ip", "route", "add", "224.0.0.0/4", "dev", "lo"], check=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0, help="UDP port of the group and of every device")
    parser.add_argument("--group", default="239.255.255.250")
    parser.add_argument("--fleet", type=int, default=0)
    parser.add_argument("--device", action="append", default=[])
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="4321a")
    parser.add_argument("--netns", action="store_true")
    parser.add_argument("--run", nargs=argparse.REMAINDER)
    ARGS = parser.parse_args()
    if ARGS.netns:
        netns_setup()
    specs = [{} for _ in range(ARGS.fleet)] + [parse_device(d) for d in ARGS.device]
    if not specs or len(specs) > 250:
        sys.exit("between 1 and 250 devices")
    devices = [Device(i, s) for i, s in enumerate(specs)]
    for dev in devices:
        handler = type(f"Handler{dev.index}", (Handler,), {"device": dev})
        server = Server((dev.listen, 0), handler)
        dev.http_port = server.server_address[1]
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
        if dev.also_listen:
            second = Server((dev.also_listen, dev.http_port), handler)
            threading.Thread(target=second.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    port, sockets = None, None
    for _ in range(20):
        port, sockets = open_udp(devices, ARGS.port, ARGS.group)
        if sockets or ARGS.port:
            break
    if not sockets:
        sys.exit("no UDP port free on every device address")
    threading.Thread(target=udp_loop, args=(sockets,), daemon=True).start()

    # A test that dies without stopping its peer leaves no simulator behind.
    parent = os.getppid()
    for dev in devices:
        emit(f"DEVICE {dev.name} {dev.address} {dev.http_port} {dev.channel} {dev.mac}")
    emit(f"READY {port} {ARGS.group}")
    if ARGS.run:
        try:
            done = subprocess.run(ARGS.run, capture_output=True, text=True, timeout=60)
            output = done.stdout + done.stderr
        except (OSError, subprocess.TimeoutExpired) as e:
            output = f"failed: {e}"
        for line in output.splitlines():
            emit(f"RUN {line}")
        emit("RUN-END")
        return
    while os.getppid() == parent:
        time.sleep(1.0)


if __name__ == "__main__":
    main()
