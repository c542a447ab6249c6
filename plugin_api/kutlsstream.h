#pragma once

#include "kutlspolicy.h"

#include <QByteArray>
#include <QList>
#include <QSslError>
#include <QString>

#include <memory>

// The TLS of one connection, fed and drained by hand: what the socket gives goes in with
// received(), what must be sent comes out of takeOutgoing(). The socket under it stays a
// plain one, read and written without buffers of its own, so a poll costs no more than its
// bytes. The server's certificate is verified against the system's CAs and the policy's;
// whatever is wrong with it is gathered for the policy to decide on, before a byte of ours
// is sent.
class kuTlsStream
{
public:
    enum class Handshake
    {
        Going,  // waits for the server
        Done,   // secured; certificateErrors() says what the policy must decide on
        Failed, // failure() says why
    };

    kuTlsStream(const kuTlsPolicy& policy, const QString& host);
    ~kuTlsStream();
    kuTlsStream(const kuTlsStream&) = delete;
    kuTlsStream& operator=(const kuTlsStream&) = delete;

    Handshake handshake();
    bool secured() const { return m_secured; }
    QList<QSslError> certificateErrors() const { return m_errors; }

    // Bytes from the socket.
    void received(const char* data, qint64 size);
    // Bytes for the socket: the handshake's, the records of what was written, alerts.
    QByteArray takeOutgoing();
    // Plain text to send; false when the connection can carry nothing more.
    bool write(const QByteArray& text);
    // Plain text received: the count, 0 when nothing is there yet, -1 when the server
    // closed the TLS session or it broke (failure() then says why, empty for a close).
    qint64 read(char* data, qint64 size);
    // Nothing received and still undecoded.
    bool idle() const;
    QString failure() const { return m_failure; }

    struct Session;

private:
    std::unique_ptr<Session> m_session;
    QList<QSslError> m_errors;
    QString m_failure;
    bool m_secured = false;
};
