#pragma once

#include "kubodyreader.h"
#include "kumsgpackcheck.h"
#include "kutlspolicy.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAuthenticator;
class QTcpSocket;
class kuTlsStream;

// How one GET ended.
struct kuHttpResult
{
    QUrl url;       // as asked for
    QUrl finalUrl;  // after redirects
    int status = 0; // HTTP status of the last answer; 0 when no answer came
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // The whole body of a complete answer with status 200, within the limits; else empty.
    QByteArray body;
    // Why there is no body, for the log (never the URL); empty on success.
    QString failure;
    // Why the server's certificate was refused, for the user; empty when it was not.
    QString certificateRefusal;
    // Why there is no body, in the user's words: the proxy or the server by its address, or
    // why the server's answer was refused. Empty on success, for a cancel or a refused certificate.
    QString explanation;

    bool answered() const { return status != 0; }
    bool succeeded() const { return failure.isEmpty(); }
};

struct kuHttpOptions
{
    int timeoutMs = 8000;
    qint64 limit = kuMsgPackCheck::maxHexBytes;
    kuTlsPolicy tls;
    // The connection may carry a later request once this one is answered. Polls only: a
    // request on a kept connection that the server closes meanwhile fails, read by the server
    // or not, and nothing is ever sent twice; what a lost poll carried comes with the snapshots.
    bool keepAlive = false;
    // A redirect is followed. Not for a request that changes something on the server: sent
    // again elsewhere, it might be taken twice; a redirect answer then ends it (status kept).
    bool followRedirects = true;
    // The time-out counts from the last bytes the server sent, not from the start: a
    // long download goes on while its bytes flow.
    bool timeoutOnSilence = false;
    // The body's bytes go here as they come, in the exchange's thread, and not into the
    // result: for a body too large to hold. False from it refuses the body.
    std::function<bool(const char* data, qint64 size)> sink;
    // After each piece of the body, in the exchange's thread: its bytes as they came and
    // the length the server announced, -1 for none.
    std::function<void(qint64 received, qint64 announced)> progress;
};

// One HTTP/1.1 GET, done entirely in the thread this object lives in: the
// connection, TLS, the answer's head, the body with its limits and inflation.
// It is never sent again: a connection that closes before the whole answer is
// there ends the exchange with an error. Redirects are followed (at most 3,
// never to a less safe scheme) only after the server answered with one, and
// only when the options allow it.
// Once done, the same GET may be started again, on the connection kept from
// the last answer when the options allow it.
class kuHttpExchange : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const kuHttpResult&)>;
    static constexpr int maxRedirects = 3;

    kuHttpExchange(const QUrl& url, const kuHttpOptions& options, QObject* parent = nullptr);
    ~kuHttpExchange() override;

    // Sends the request, on the connection kept from the last answer if it is still open
    // and silent, else on a new one. done runs once, in this thread, never inside start().
    // Not while the exchange runs: only new or once done has run.
    void start(Done done);
    // Ends the exchange as cancelled; done runs now unless told not to.
    void abort(bool notify = true);
    bool isFinished() const { return m_state == State::Finished; }

private:
    enum class State
    {
        Idle,
        Connecting,
        Head,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        Finished
    };
    enum class Framing
    {
        None,
        Length,
        Chunked,
        UntilClose
    };

    void connectTo(const QUrl& url);
    void startTls();
    void handshake();
    void sendTls();
    void sendRequest();
    void send(const QByteArray& bytes);
    void readSocket();
    void readPlainText();
    void closedByServer();
    void consume(const char* data, qint64 size);
    qint64 readHead(const char* data, qint64 size);
    void takeHead(const QByteArray& head);
    qint64 readLine(const char* data, qint64 size, QByteArray* line, bool* complete);
    void bodyBytes(const char* data, qint64 size);
    void socketError();
    void socketClosed();
    void proxyAuthentication(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void followRedirect(const QByteArray& location);
    void completeAt(bool bytesFollow);
    void complete();
    void fail(QNetworkReply::NetworkError error, const QString& failure = QString());
    QString explain(QNetworkReply::NetworkError error) const;
    void finish();
    void dropSocket();

    const QUrl m_url;
    const bool m_tls;
    const kuHttpOptions m_options;
    QUrl m_current;
    Done m_done;
    QTcpSocket* m_socket = nullptr;
    // The proxy m_socket goes through; NoProxy when none.
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    // The TLS of m_socket, for https.
    std::unique_ptr<kuTlsStream> m_tlsStream;
    QTimer m_timer;
    kuHttpResult m_result;
    std::optional<kuBodyReader> m_body;
    State m_state = State::Idle;
    Framing m_framing = Framing::None;
    QByteArray m_request; // to m_url
    QByteArray m_head;
    QByteArray m_line;
    QByteArray m_readBuffer;
    qint64 m_remaining = 0; // of the body (Length) or of the chunk
    // The body's length, when the answer gives it.
    qint64 m_announced = -1;
    int m_redirects = 0;
    bool m_serverKeepsOpen = false;
    // The socket got through to the server, through the proxy's tunnel if there is one.
    bool m_reached = false;
    bool m_starting = false;
    // Counts the starts: what a run left queued does nothing in a later one.
    quint64 m_run = 0;
    // Connections given up, aborted; deleted at the next start.
    QList<QTcpSocket*> m_dropped;
};
