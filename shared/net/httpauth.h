// Authorization values for RTSP and HTTP requests. Basic goes only to a peer
// that challenged with Basic; Digest answers the challenge it got: qop=auth
// with cnonce and nc when offered (RFC 7616/2617), the RFC 2069 form
// otherwise; MD5 and SHA-256 (and their -sess variants).
#pragma once

#include <string>

// Base64 of "user:password"; empty without a user (the password may be empty).
std::string BasicCredentials(const std::string &user, const std::string &password);

class CHttpAuth {
public:
    enum Scheme { None, Basic, Digest };

    // Reads one WWW-Authenticate value ("Digest realm=..." or "Basic ...").
    // A Digest offer wins over a Basic one. False when the scheme is unknown
    // or a Digest challenge carries no nonce.
    bool AddChallenge(const std::string &value);
    // Forgets the challenge; the peer's Basic consent is kept.
    void ClearChallenge();
    // Forgets everything (a different peer).
    void Reset();

    Scheme GetScheme() const { return m_scheme; }
    bool BasicAsked() const { return m_basicAsked; }
    const std::string &Realm() const { return m_realm; }
    const std::string &Nonce() const { return m_nonce; }
    bool QopOffered() const { return !m_qop.empty(); }

    // The value for "Authorization: " for one request; empty when the peer
    // asked for nothing or there is no user.
    std::string Authorization(const std::string &user, const std::string &password, const std::string &method,
                              const std::string &uri);

    // Fixes the client nonce (tests replay RFC examples with it).
    void SetClientNonce(const std::string &cnonce) { m_cnonce = cnonce; }

private:
    std::string digestValue(const std::string &user, const std::string &password, const std::string &method,
                            const std::string &uri);

    Scheme m_scheme = None;
    bool m_basicAsked = false;
    std::string m_realm;
    std::string m_nonce;
    std::string m_opaque;
    std::string m_algorithm;  // as the peer spelled it; empty = MD5
    std::string m_qop;        // "auth" or "auth-int" when offered
    std::string m_cnonce;
    unsigned m_nonceCount = 0;
};
