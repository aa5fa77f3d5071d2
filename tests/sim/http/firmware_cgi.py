#!/usr/bin/python3
"""CGI of the device's firmware update ("system/update.php?app=set") for
lighttpd: checks the multipart/form-data upload, appends one line to
upload.log beside itself and answers with the text of answer.txt there.

  ok=<0|1> name=<field> filename=<name> type=<content type> sha=<sha256 of the file> auth=<AUTH_TYPE>
"""
import hashlib
import os
import re
import sys

here = os.path.dirname(os.path.abspath(__file__))


def parts(body, boundary):
    out = []
    for chunk in body.split(b"--" + boundary)[1:]:
        if chunk.startswith(b"--"):
            break
        head, _, data = chunk.lstrip(b"\r\n").partition(b"\r\n\r\n")
        out.append((head.decode(errors="replace"), data[:-2] if data.endswith(b"\r\n") else data))
    return out


def main():
    length = int(os.environ.get("CONTENT_LENGTH", "0") or "0")
    body = sys.stdin.buffer.read(length)
    m = re.search(r'boundary="?([^";]+)"?', os.environ.get("CONTENT_TYPE", ""))
    found = parts(body, m.group(1).encode()) if m else []
    line = "ok=0"
    if os.environ.get("REQUEST_METHOD") == "POST" and os.environ.get("QUERY_STRING") == "app=set" and len(found) == 1:
        head, data = found[0]
        name = re.search(r'Content-Disposition: form-data; name="([^"]*)"; filename="([^"]*)"', head)
        ctype = re.search(r"Content-Type: (\S+)", head)
        if name and ctype:
            line = (f"ok=1 name={name.group(1)} filename={name.group(2)} type={ctype.group(1)} "
                    f"sha={hashlib.sha256(data).hexdigest()}")
    line += f" auth={os.environ.get('AUTH_TYPE', '-')}"
    with open(os.path.join(here, "upload.log"), "a") as log:
        log.write(line + "\n")
    with open(os.path.join(here, "answer.txt"), "rb") as f:
        answer = f.read()
    sys.stdout.buffer.write(b"Content-Type: text/plain\r\n\r\n" + answer)


if __name__ == "__main__":
    main()
