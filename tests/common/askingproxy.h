/*
 * Listens on loopback and answers every complete request head on every accepted socket with a 407
 * Basic challenge, recording each head's Proxy-Authorization value in asked. Each socket gets its
 * own buffer, shared with its readyRead handler. take() cuts buffered bytes at each blank line, so
 * heads sent back to back are each answered, and a head split across reads waits for the rest.
 */
#pragma once

#include <QByteArrayList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// An HTTP proxy on loopback that asks for credentials whatever it gets, and keeps the
// Proxy-Authorization each request carried (empty when none).
class AskingProxy : public QTcpServer
{
public:
    // One entry per request head, in arrival order across all clients; an empty entry when the
    // head had none, so size() counts requests.
    QByteArrayList asked;

    AskingProxy()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                // The lambda's copy of the shared_ptr keeps this socket's buffer alive for as long
                // as the connection exists.
                connect(client, &QIODevice::readyRead, client, [this, client, head] { take(client, head.get()); });
                connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }

private:
    void take(QTcpSocket* client, QByteArray* head)
    {
        *head += client->readAll();
        while (head->contains("\r\n\r\n")) {
            const QByteArray request = head->left(head->indexOf("\r\n\r\n"));
            // Drops the head and its 4-byte terminator: after a 50-byte head, the buffer resumes
            // at byte 54.
            head->remove(0, request.size() + 4);
            QByteArray authorization;
            for (const QByteArray& line : request.split('\n')) {
                // Matches case-insensitively. The line still ends in '\r', which trimmed()
                // removes, and a later matching line overrides an earlier one.
                if (line.toLower().startsWith("proxy-authorization:"))
                    authorization = line.mid(line.indexOf(':') + 1).trimmed();
            }
            asked << authorization;
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                          "Content-Length: 0\r\n\r\n");
        }
    }
};
