// A raw web peer for the snapshot downloader: a QTcpServer on 127.0.0.1
// that reads each request up to its empty line and answers the n-th
// connection with the n-th script: byte pieces sent one after another,
// then a close, or silence.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace treetest {

struct PeerScript {
    QList<QByteArray> pieces;
    bool silent = false;
};

class SnapshotPeer : public QObject
{
public:
    bool listen(quint16 port = 0)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                take(socket);
        });
        return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
    }
    quint16 port() const { return m_server.serverPort(); }
    // Scripts by connection; connections beyond them get the last one.
    void setScripts(const QList<PeerScript> &scripts) { m_scripts = scripts; }
    void answer(const QByteArray &reply) { m_scripts = {PeerScript{{reply}, false}}; }

    QList<QByteArray> requests;
    int connections = 0;
    int disconnects = 0;
    QList<QPointer<QTcpSocket>> sockets;

private:
    void take(QTcpSocket *socket)
    {
        const int index = connections++;
        sockets << socket;
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++disconnects;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, index] {
            const bool had = buffer->contains("\r\n\r\n");
            buffer->append(socket->readAll());
            if (had || !buffer->contains("\r\n\r\n"))
                return;
            requests << buffer->left(buffer->indexOf("\r\n\r\n") + 4);
            const PeerScript script = m_scripts.isEmpty() ? PeerScript{{}, true}
                                                          : m_scripts.value(qMin(index, m_scripts.size() - 1));
            if (!script.silent)
                send(socket, script.pieces, 0);
        });
    }
    // One piece per turn of the event loop, so each goes out on its own.
    void send(QPointer<QTcpSocket> socket, const QList<QByteArray> &pieces, int at)
    {
        if (!socket)
            return;
        if (at >= pieces.size()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(pieces.at(at));
        socket->flush();
        QTimer::singleShot(5, this, [this, socket, pieces, at] { send(socket, pieces, at + 1); });
    }

    QTcpServer m_server;
    QList<PeerScript> m_scripts;
};

} // namespace treetest
