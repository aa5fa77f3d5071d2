#include "httpauth.h"

#include "base64.h"
#include "md5.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool iequals(const std::string &a, const char *b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Param {
    std::string name;
    std::string value;
};

// auth-params of one challenge: name=token or name="quoted", comma separated.
std::vector<Param> parseParams(const std::string &s, std::size_t pos)
{
    std::vector<Param> out;
    const std::size_t n = s.size();
    while (pos < n) {
        while (pos < n && (isBlank(s[pos]) || s[pos] == ','))
            ++pos;
        const std::size_t nameStart = pos;
        while (pos < n && s[pos] != '=' && s[pos] != ',' && !isBlank(s[pos]))
            ++pos;
        Param p;
        p.name = s.substr(nameStart, pos - nameStart);
        while (pos < n && isBlank(s[pos]))
            ++pos;
        if (pos < n && s[pos] == '=') {
            ++pos;
            while (pos < n && isBlank(s[pos]))
                ++pos;
            if (pos < n && s[pos] == '"') {
                ++pos;
                while (pos < n && s[pos] != '"') {
                    if (s[pos] == '\\' && pos + 1 < n)
                        ++pos;
                    p.value += s[pos++];
                }
                if (pos < n)
                    ++pos;
            } else {
                const std::size_t v = pos;
                while (pos < n && s[pos] != ',' && !isBlank(s[pos]))
                    ++pos;
                p.value = s.substr(v, pos - v);
            }
        }
        if (!p.name.empty())
            out.push_back(std::move(p));
    }
    return out;
}

std::string md5Hex(const std::string &text)
{
    MD5Context ctx;
    unsigned char raw[16];
    char hex[33];
    MD5Init(&ctx);
    MD5Update(&ctx, text.data(), static_cast<unsigned int>(text.size()));
    MD5Final(raw, &ctx);
    DigestToHex(raw, hex);
    return hex;
}

std::string sha256Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray(text.data(), int(text.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Quoted-string value with '"' and '\' escaped.
std::string quoted(const std::string &v)
{
    std::string out = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

std::string BasicCredentials(const std::string &user, const std::string &password)
{
    // An account may have an empty password; without a user there is no login.
    if (user.empty())
        return {};
    const std::string joined = user + ":" + password;
    char *b64 = Base64Encode(joined.data(), int(joined.size()));
    if (!b64)
        return {};
    std::string out(b64);
    std::free(b64);
    return out;
}

bool CHttpAuth::AddChallenge(const std::string &value)
{
    std::size_t pos = 0;
    while (pos < value.size() && isBlank(value[pos]))
        ++pos;
    const std::size_t start = pos;
    while (pos < value.size() && !isBlank(value[pos]))
        ++pos;
    const std::string scheme = value.substr(start, pos - start);
    if (iequals(scheme, "Basic")) {
        m_basicAsked = true;
        if (m_scheme != Digest)
            m_scheme = Basic;
        return true;
    }
    if (!iequals(scheme, "Digest"))
        return false;
    const std::vector<Param> params = parseParams(value, pos);
    std::string nonce, realm, opaque, algorithm, qopList;
    for (const Param &p : params) {
        if (iequals(p.name, "realm"))
            realm = p.value;
        else if (iequals(p.name, "nonce"))
            nonce = p.value;
        else if (iequals(p.name, "opaque"))
            opaque = p.value;
        else if (iequals(p.name, "algorithm"))
            algorithm = p.value;
        else if (iequals(p.name, "qop"))
            qopList = p.value;
    }
    // Without a nonce there is nothing to answer: a malformed challenge,
    // refused without forgetting the one held.
    if (nonce.empty())
        return false;
    std::string qop;
    for (const Param &item : parseParams(qopList, 0)) {
        if (iequals(item.name, "auth"))
            qop = "auth";
        else if (iequals(item.name, "auth-int") && qop.empty())
            qop = "auth-int";
    }
    if (nonce != m_nonce) {
        m_nonceCount = 0;
        m_cnonce.clear();
    }
    m_scheme = Digest;
    m_realm = realm;
    m_nonce = nonce;
    m_opaque = opaque;
    m_algorithm = algorithm;
    m_qop = qop;
    return true;
}

void CHttpAuth::ClearChallenge()
{
    const bool basic = m_basicAsked;
    Reset();
    m_basicAsked = basic;
}

void CHttpAuth::Reset() { *this = CHttpAuth(); }

std::string CHttpAuth::Authorization(const std::string &user, const std::string &password,
                                     const std::string &method, const std::string &uri)
{
    if (m_scheme == Digest)
        return digestValue(user, password, method, uri);
    if (m_basicAsked) {
        const std::string basic = BasicCredentials(user, password);
        return basic.empty() ? std::string() : "Basic " + basic;
    }
    return {};
}

std::string CHttpAuth::digestValue(const std::string &user, const std::string &password, const std::string &method,
                                   const std::string &uri)
{
    if (user.empty())
        return {};
    std::string (*hash)(const std::string &) = nullptr;
    bool sess = false;
    if (m_algorithm.empty() || iequals(m_algorithm, "MD5")) {
        hash = md5Hex;
    } else if (iequals(m_algorithm, "MD5-sess")) {
        hash = md5Hex;
        sess = true;
    } else if (iequals(m_algorithm, "SHA-256")) {
        hash = sha256Hex;
    } else if (iequals(m_algorithm, "SHA-256-sess")) {
        hash = sha256Hex;
        sess = true;
    } else {
        return {};  // an algorithm we cannot answer
    }

    const bool withQop = !m_qop.empty();
    if ((withQop || sess) && m_cnonce.empty()) {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx",
                      static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
        m_cnonce = buf;
    }
    char nc[9] = "";
    if (withQop)
        std::snprintf(nc, sizeof nc, "%08x", ++m_nonceCount);

    std::string ha1 = hash(user + ":" + m_realm + ":" + password);
    if (sess)
        ha1 = hash(ha1 + ":" + m_nonce + ":" + m_cnonce);
    std::string a2 = method + ":" + uri;
    if (m_qop == "auth-int")
        a2 += ":" + hash(std::string());  // RTSP requests carry no body
    const std::string ha2 = hash(a2);
    const std::string response = withQop
                                     ? hash(ha1 + ":" + m_nonce + ":" + nc + ":" + m_cnonce + ":" + m_qop + ":" + ha2)
                                     : hash(ha1 + ":" + m_nonce + ":" + ha2);

    std::string out = "Digest username=" + quoted(user) + ", realm=" + quoted(m_realm) + ", algorithm="
                      + quoted(m_algorithm.empty() ? std::string("MD5") : m_algorithm) + ", nonce=" + quoted(m_nonce)
                      + ", uri=" + quoted(uri) + ", response=" + quoted(response);
    if (withQop)
        out += ", qop=" + m_qop + ", nc=" + nc + ", cnonce=" + quoted(m_cnonce);
    else if (sess)
        out += ", cnonce=" + quoted(m_cnonce);
    if (!m_opaque.empty())
        out += ", opaque=" + quoted(m_opaque);
    return out;
}
