// A TLS peer on loopback for the HTTPS tests: certificates made with the
// openssl tool at test time and openssl s_server answering with a file.
#pragma once

#include <testsupport.h>

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace tlspeer {

// openssl req with these arguments and a fresh EC key; true when it made the files.
inline bool makeCertificate(const QString &dir, const QString &name, const QStringList &more)
{
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("openssl"),
        QStringList{"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem", "-days", "2"}
            + more);
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return r.finished && r.exitCode == 0;
}

// openssl s_server on loopback with the named certificate; its port, 0 when it did not start.
inline quint16 startTlsPeer(orvtest::BackgroundProcess &server, const QString &dir, const QString &name)
{
    server.process().setWorkingDirectory(dir);
    if (!server.start(QStringLiteral("openssl"),
                      {"s_server", "-accept", QStringLiteral("127.0.0.1:0"), "-HTTP", "-cert",
                       dir + "/" + name + ".pem", "-key", dir + "/" + name + ".key"}))
        return 0;
    const QRegularExpressionMatch accepted =
        server.waitForMatch(QRegularExpression(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)\\r?\\n")));
    return accepted.hasMatch() ? quint16(accepted.captured(1).toUInt()) : 0;
}

} // namespace tlspeer
