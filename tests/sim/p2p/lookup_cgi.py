#!/usr/bin/python3
"""CGI of the relay lookup for lighttpd: logs each POST as one line of
lookup.log beside itself and answers by the query's scenario:

  POST method=<m> query=<q> length=<CONTENT_LENGTH> type=<CONTENT_TYPE> auth=<HTTP_AUTHORIZATION> body=<body>

  s=ok&ip=A      {"result":"0","server_ip":"A"}
  s=r100         {"result":"100","server_ip":""}
  s=noresult     {"server_ip":"A"}
  s=numbers      {"result":0,"server_ip":1}
"""
import json
import os
import sys
from urllib.parse import parse_qs

here = os.path.dirname(os.path.abspath(__file__))


def main():
    length = int(os.environ.get("CONTENT_LENGTH", "0") or "0")
    body = sys.stdin.buffer.read(length).decode("utf-8", "replace")
    query = os.environ.get("QUERY_STRING", "")
    q = {k: v[0] for k, v in parse_qs(query).items()}
    with open(os.path.join(here, "lookup.log"), "a") as log:
        log.write(f"POST method={os.environ.get('REQUEST_METHOD')} query={query} length={length} "
                  f"type={os.environ.get('CONTENT_TYPE', '-')} auth={os.environ.get('HTTP_AUTHORIZATION', '-')} "
                  f"body={body}\n")
    s = q.get("s", "ok")
    ip = q.get("ip", "")
    if s == "ok":
        answer = {"result": "0", "server_ip": ip}
    elif s == "r100":
        answer = {"result": "100", "server_ip": ""}
    elif s == "noresult":
        answer = {"server_ip": ip}
    else:
        answer = {"result": 0, "server_ip": 1}
    data = json.dumps(answer).encode()
    sys.stdout.buffer.write(b"Status: 200\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(data))
    sys.stdout.buffer.write(data)


main()
