"""WS-Security UsernameToken (password digest) check of the ONVIF simulators."""
import base64
import datetime
import hashlib

NS = {
    "wsse": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
    "wsu": "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd",
}
DIGEST_TYPE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest"


def check_token(header, user, password, seen_nonces, lock, max_skew=0.0, now=None):
    """None when the token in the SOAP header is right, else the reason.

    seen_nonces is a set shared by the caller's requests (each nonce is
    accepted once), guarded by lock; max_skew > 0 refuses a Created time
    further than that many seconds from now (a datetime, UTC)."""
    if header is None:
        return "no-security-header"
    token = header.find("wsse:Security/wsse:UsernameToken", NS)
    if token is None:
        return "no-token"
    got_user = token.findtext("wsse:Username", default="", namespaces=NS)
    got_password = token.find("wsse:Password", NS)
    nonce = token.findtext("wsse:Nonce", default="", namespaces=NS)
    created = token.findtext("wsu:Created", default="", namespaces=NS)
    if got_user != user:
        return "user"
    if got_password is None or got_password.get("Type") != DIGEST_TYPE:
        return "password-type"
    try:
        raw_nonce = base64.b64decode(nonce, validate=True)
    except ValueError:
        return "nonce"
    if not raw_nonce:
        return "nonce"
    expected = base64.b64encode(hashlib.sha1(raw_nonce + created.encode() + password.encode()).digest())
    if (got_password.text or "").strip().encode() != expected:
        return "digest"
    if max_skew > 0:
        try:
            when = datetime.datetime.fromisoformat(created.replace("Z", "+00:00"))
        except ValueError:
            return "created"
        reference = now if now is not None else datetime.datetime.now(datetime.timezone.utc)
        if abs((when - reference).total_seconds()) > max_skew:
            return "clock"
    with lock:
        if nonce in seen_nonces:
            return "nonce-replayed"
        seen_nonces.add(nonce)
    return None
