/*
 * Implements a connection plug-in that sends the login and each order request as one hand-written
 * HTTP/1.1 GET, each on its own QSslSocket. Each public request method builds a query and calls
 * get, which opens the socket, writes the request once TLS is up, and gathers bytes until
 * readAnswer says the answer is complete. It then calls the given callback, which emits the
 * matching kuAbstractConn signal. A time-out, a disconnect or a socket error ends the request
 * early with whatever readAnswer makes of the bytes so far. statusAuthorization must set the
 * session before orders go out, since each order query carries it as ID.
 */
#include "kuchecklink.h"

#include "kunottaken.h"
#include "kuordercodes.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace {

// The whole answer when it is in: the body of a 200, the kuNotTaken reply of a redirect; null
// while more is to come. Anything else is an empty body: no answer to take.
bool readAnswer(const QByteArray& data, bool ended, QByteArray* body)
{
    // Nothing can be judged until the blank line after the headers arrives; if the connection ends
    // before it, the answer is an empty body.
    const int headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (ended)
            *body = QByteArray();
        return ended;
    }
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    // The status is the second space-separated word of the first line, e.g. 200 from "HTTP/1.1 200
    // OK"; a malformed line gives 0 and so an empty body.
    const int status = lines.value(0).split(' ').value(1).toInt();
    qint64 length = -1;
    for (const QByteArray& line : lines) {
        // Header lines still end in '\r', which trimmed removes; 15 is the length of
        // "content-length:".
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    const QByteArray rest = data.mid(headEnd + 4);
    // With Content-Length 5 and only 3 body bytes in, whole is false and the reader waits; without
    // Content-Length the body is whole only once the connection ends.
    const bool whole = length >= 0 ? rest.size() >= length : ended;
    if (!whole && !ended)
        return false;
    // A redirect is answered by kuNotTaken::reply even if its body is incomplete, and it is never
    // followed.
    if (status / 100 == 3)
        *body = kuNotTaken::reply(status);
    else
        *body = status == 200 && whole ? rest.left(length >= 0 ? int(length) : rest.size()).trimmed() : QByteArray();
    return true;
}

class CheckLinkConn : public kuAbstractConn
{
public:
    CheckLinkConn(const QUrl& server, QObject* parent) : kuAbstractConn(parent), m_server(server) {}

    void authorize(const QString& login, const QString& password, const QString& version, const QString& os) override
    {
        QUrlQuery query;
        query.setQueryItems({{"ID", login}, {"PW", password}, {"VER", version}, {"OS", os}});
        get("kuAuthorized", query, [this](const QByteArray& body) { emit on_receivedAuthorizedData(body); });
    }
    void statusAuthorization(const QVariantList& listResponse) override
    {
        // The session is the first element of the login response; an empty list leaves it empty.
        m_session = listResponse.value(0).toString();
    }
    QString sessionId() const override { return m_session; }
    QString serverUrl() const override { return m_server.toString(); }
    void newOrder(const QJsonObject& o) override { order(kuOrder::NewOrder, o); }
    void modifyOrder(const QJsonObject& o) override { order(kuOrder::ChangeOrder, o); }
    void cancelOrder(const QJsonObject& o) override { order(kuOrder::CancelOrder, o); }
    void newStopOrder(const QJsonObject& o) override { order(kuOrder::NewStopOrder, o); }
    void modifyStopOrder(const QJsonObject& o) override { order(kuOrder::ChangeStopOrder, o); }
    void cancelStopOrder(const QJsonObject& o) override { order(kuOrder::CancelStopOrder, o); }

private:
    void order(int code, const QJsonObject& o)
    {
        QUrlQuery query;
        // A missing or non-numeric orderID is sent as OID 0.
        query.setQueryItems({{"ID", m_session},
                             {"TYPE", QString::number(code)},
                             {"OID", QString::number(o.value(QStringLiteral("orderID")).toInt())}});
        // Handed back as given, its mark with it.
        QJsonObject typed = o;
        typed.insert(QStringLiteral("type"), code);
        get("kuOrderManager", query, [this, typed](const QByteArray& body) { emit on_receivedOrderStatus(body, typed); });
    }

    // One request on a connection of its own, ended by its one reply: the answer, or empty at the
    // time-out or when the connection ends without one. Nothing is ever sent twice.
    void get(const char* script, const QUrlQuery& query, const std::function<void(const QByteArray&)>& done)
    {
        auto* socket = new QSslSocket(this);
        auto* timer = new QTimer(socket);
        auto data = std::make_shared<QByteArray>();
        const auto finish = [socket, timer, done](const QByteArray& body) {
            // The "told" property lets finish run once: whichever of a complete read, a
            // disconnect, an error or the time-out comes first reports, and later signals from the
            // aborted socket do nothing.
            if (socket->property("told").toBool())
                return;
            socket->setProperty("told", true);
            timer->stop();
            socket->abort();
            socket->deleteLater();
            done(body);
        };
        // The check's certificate, written anew each run: read here, when the request goes.
        QFile ca(qEnvironmentVariable("VELMORAN_CHECK_CA"));
        QSslConfiguration tls = socket->sslConfiguration();
        // If the file cannot be opened, the socket keeps its default CA certificates.
        if (ca.open(QIODevice::ReadOnly))
            tls.setCaCertificates(QSslCertificate::fromData(ca.readAll(), QSsl::Pem));
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(tls);
        const QByteArray target = m_server.path().toUtf8() + '/' + script + '?' +
                                  query.query(QUrl::FullyEncoded).toUtf8();
        const QByteArray host = m_server.host().toUtf8() + ':' + QByteArray::number(m_server.port());
        // The request is written only after the handshake; Connection: close makes the server end
        // the connection, which the disconnected handler relies on when no Content-Length is sent.
        connect(socket, &QSslSocket::encrypted, socket, [socket, target, host] {
            socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        });
        connect(socket, &QSslSocket::readyRead, socket, [socket, data, finish] {
            *data += socket->readAll();
            QByteArray body;
            if (readAnswer(*data, false, &body))
                finish(body);
        });
        connect(socket, &QSslSocket::disconnected, socket, [data, finish] {
            QByteArray body;
            readAnswer(*data, true, &body);
            finish(body);
        });
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error), socket,
                [socket, data, finish](QAbstractSocket::SocketError error) {
                    // When the peer closes, bytes still buffered are read so that a complete
                    // answer is not lost.
                    if (error == QAbstractSocket::RemoteHostClosedError)
                        *data += socket->readAll();
                    QByteArray body;
                    readAnswer(*data, true, &body);
                    finish(body);
                });
        timer->setSingleShot(true);
        // The timer is the socket's child, so it is deleted with it; its time-out reports an empty
        // body.
        connect(timer, &QTimer::timeout, socket, [finish] { finish(QByteArray()); });
        timer->start(VELMORAN_CHECK_LINK_TIMEOUT_MS);
        socket->connectToHostEncrypted(m_server.host(), quint16(m_server.port()));
    }

    const QUrl m_server;
    QString m_session;
};

} // namespace

QPointer<kuAbstractConn> kuCheckLinkPlugin::create(QObject* parent)
{
    // The server URL is fixed at build time by VELMORAN_CHECK_LINK_URL.
    return new CheckLinkConn(QUrl(server()), parent);
}

QString kuCheckLinkPlugin::server() const
{
    return QStringLiteral(VELMORAN_CHECK_LINK_URL);
}
