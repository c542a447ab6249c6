#include "kuhttpexchange.h"

#include "kutlsstream.h"

#include <QAuthenticator>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTcpSocket>

#include <cstring>

namespace {

// Answer heads are a few hundred bytes; anything near this is no server of ours.
constexpr int maxHeadBytes = 64 * 1024;
constexpr int maxLineBytes = 4096;
constexpr qint64 readChunk = 64 * 1024;
QNetworkReply::NetworkError networkError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// Not the socket's errorString(): nothing of the URL goes into the log unmasked.
QString errorText(QNetworkReply::NetworkError error)
{
    return QStringLiteral("network error %1 (%2)")
            .arg(int(error))
            .arg(QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error)));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

kuHttpExchange::kuHttpExchange(const QUrl& url, const kuHttpOptions& options, QObject* parent)
    : QObject(parent), m_url(url), m_tls(url.scheme() == QLatin1String("https")), m_options(options)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        fail(QNetworkReply::TimeoutError, QStringLiteral("time-out: no answer within %1 ms").arg(m_options.timeoutMs));
    });
}

kuHttpExchange::~kuHttpExchange()
{
    abort(false);
}

void kuHttpExchange::start(Done done)
{
    Q_ASSERT(m_state == State::Idle || m_state == State::Finished);
    // Out of their signals by now.
    qDeleteAll(std::exchange(m_dropped, {}));
    ++m_run;
    m_current = m_url;
    m_result = kuHttpResult();
    m_result.url = m_url;
    m_result.finalUrl = m_url;
    m_body.emplace(m_options.limit);
    if (m_options.sink)
        m_body->setSink(m_options.sink);
    m_announced = -1;
    m_framing = Framing::None;
    m_head.clear();
    m_line.clear();
    m_remaining = 0;
    m_redirects = 0;
    m_serverKeepsOpen = false;
    m_done = std::move(done);
    m_timer.start(m_options.timeoutMs);
    m_state = State::Connecting;
    // The connection kept from the last answer, unless it has gone or has something unasked to say.
    // Bytes that came meanwhile were read as they came (readSocket), and let the connection go.
    const bool usable = m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
                        (!m_tlsStream ? !m_tls : m_tlsStream->secured() && m_tlsStream->idle());
    if (m_socket && !usable)
        dropSocket();
    if (!m_socket) {
        // Told from the event loop, as every other outcome is.
        QMetaObject::invokeMethod(
                this,
                [this, run = m_run] {
                    if (run == m_run)
                        connectTo(m_current);
                },
                Qt::QueuedConnection);
        return;
    }
    // Sent at once, in this wake-up of the thread; an outcome reached meanwhile is told
    // from the event loop all the same.
    m_starting = true;
    sendRequest();
    // Out now rather than at the socket's next turn of the event loop: a wake-up less.
    if (m_socket)
        m_socket->flush();
    m_starting = false;
}

void kuHttpExchange::connectTo(const QUrl& url)
{
    if (m_state == State::Finished)
        return;
    const QString scheme = url.scheme();
    if ((scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty()) {
        fail(QNetworkReply::ProtocolUnknownError);
        return;
    }
    const bool tls = scheme == QLatin1String("https");
    auto* socket = new QTcpSocket(this);
    m_socket = socket;
    m_tlsStream.reset();
    m_state = State::Connecting;
    m_reached = false;
    // Chosen as the socket itself would (the application's proxy, none for a loopback host),
    // so that a failure can name the proxy it went through.
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    m_proxy = QNetworkProxyFactory::proxyForQuery(
                      QNetworkProxyQuery(url.host(), port, QString(), QNetworkProxyQuery::TcpSocket))
                      .value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    if (m_proxy.type() == QNetworkProxy::DefaultProxy)
        m_proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    socket->setProxy(m_proxy);
    // Through a proxy: once it has made the tunnel.
    connect(socket, &QAbstractSocket::connected, this, [this] { m_reached = true; });
    connect(socket, &QIODevice::readyRead, this, &kuHttpExchange::readSocket);
    connect(socket, &QAbstractSocket::errorOccurred, this, &kuHttpExchange::socketError);
    connect(socket, &QAbstractSocket::disconnected, this, &kuHttpExchange::socketClosed);
    connect(socket, &QAbstractSocket::proxyAuthenticationRequired, this, &kuHttpExchange::proxyAuthentication);
    connect(socket, &QAbstractSocket::connected, this, tls ? &kuHttpExchange::startTls : &kuHttpExchange::sendRequest);
    // Read and written straight, without buffers of the socket's own: the answer is taken
    // as it comes, and a poll costs a write and a read.
    socket->connectToHost(url.host(), port, QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void kuHttpExchange::startTls()
{
    if (m_state != State::Connecting || !m_socket)
        return;
    m_tlsStream = std::make_unique<kuTlsStream>(m_options.tls, m_current.host());
    handshake();
}

void kuHttpExchange::handshake()
{
    const kuTlsStream::Handshake step = m_tlsStream->handshake();
    sendTls();
    if (step == kuTlsStream::Handshake::Going || m_state == State::Finished)
        return;
    if (step == kuTlsStream::Handshake::Failed)
        return fail(QNetworkReply::SslHandshakeFailedError);
    // Decided before the request goes: a refused server never sees it.
    const QList<QSslError> errors = m_tlsStream->certificateErrors();
    QString refusal;
    if (!errors.isEmpty() && !m_options.tls.acceptErrors(m_url.host(), m_current.host(), errors, &refusal)) {
        m_result.certificateRefusal = refusal;
        return fail(QNetworkReply::SslHandshakeFailedError);
    }
    sendRequest();
}

void kuHttpExchange::sendTls()
{
    if (!m_socket || !m_tlsStream)
        return;
    const QByteArray bytes = m_tlsStream->takeOutgoing();
    if (!bytes.isEmpty() && m_socket->write(bytes) != bytes.size())
        fail(networkError(m_socket->error()));
}

void kuHttpExchange::sendRequest()
{
    if (m_state != State::Connecting || !m_socket)
        return;
    m_state = State::Head;
    // The same text every time the exchange is started again, unless redirected.
    if (m_redirects == 0 && !m_request.isEmpty()) {
        send(m_request);
        return;
    }
    QByteArray target = m_current.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = m_current.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool tls = m_current.scheme() == QLatin1String("https");
    const int port = m_current.port();
    if (port != -1 && port != (tls ? 443 : 80))
        host += ':' + QByteArray::number(port);
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    // As the terminal has always introduced itself.
    request += "User-Agent: Mozilla/5.0\r\n";
    request += "Accept-Encoding: gzip, deflate\r\n";
    request += m_options.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (m_redirects == 0)
        m_request = request;
    send(request);
}

void kuHttpExchange::send(const QByteArray& bytes)
{
    if (!m_tlsStream) {
        if (m_socket->write(bytes) != bytes.size())
            fail(networkError(m_socket->error()));
        return;
    }
    if (!m_tlsStream->write(bytes))
        return fail(QNetworkReply::UnknownNetworkError, QStringLiteral("TLS failure: %1").arg(m_tlsStream->failure()));
    sendTls();
}

void kuHttpExchange::readSocket()
{
    if (!m_socket)
        return;
    // Read into a buffer kept for the exchange: a new one per read costs an allocation
    // of the whole chunk every poll.
    if (m_readBuffer.isEmpty())
        m_readBuffer.resize(int(readChunk));
    // A redirect puts a new socket in its place: this one's reading ends there.
    QTcpSocket* const socket = m_socket;
    qint64 got = 0;
    while (m_socket == socket && (got = socket->read(m_readBuffer.data(), readChunk)) > 0) {
        if (m_options.timeoutOnSilence && m_timer.isActive())
            m_timer.start(m_options.timeoutMs);
        if (!m_tlsStream) {
            // A kept connection between requests: bytes nobody asked for, it is not used again.
            if (m_state == State::Finished)
                return dropSocket();
            if (m_state == State::Connecting)
                return fail(QNetworkReply::ProtocolFailure, QStringLiteral("answer before the request"));
            consume(m_readBuffer.constData(), got);
        } else {
            m_tlsStream->received(m_readBuffer.constData(), got);
            if (m_tlsStream->secured())
                readPlainText();
            else if (m_state == State::Connecting)
                handshake();
        }
        // Less than asked for: the socket is empty for now, and says so when more comes.
        if (got < readChunk)
            return;
    }
    // The socket reads nothing more: the server closed it or it broke.
    if (m_socket == socket && got < 0) {
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
            closedByServer();
        else if (m_state == State::Finished)
            dropSocket();
        else
            fail(networkError(m_socket->error()));
    }
}

void kuHttpExchange::readPlainText()
{
    QTcpSocket* const socket = m_socket;
    while (m_socket == socket) {
        const qint64 got = m_tlsStream->read(m_readBuffer.data(), readChunk);
        // The session's own messages (a ticket, a key update) may need an answer.
        sendTls();
        if (got == 0 || m_socket != socket)
            return;
        if (got < 0) {
            if (m_tlsStream->failure().isEmpty())
                return closedByServer();
            if (m_state == State::Finished)
                return dropSocket();
            return fail(QNetworkReply::UnknownNetworkError,
                        QStringLiteral("TLS failure: %1").arg(m_tlsStream->failure()));
        }
        // Between requests: text nobody asked for, the connection is not used again.
        if (m_state == State::Finished)
            return dropSocket();
        consume(m_readBuffer.constData(), got);
    }
}

void kuHttpExchange::consume(const char* data, qint64 size)
{
    qint64 at = 0;
    while (at < size && m_state != State::Finished) {
        const char* from = data + at;
        const qint64 left = size - at;
        switch (m_state) {
        case State::Head:
            at += readHead(from, left);
            if (m_state == State::Body && m_framing == Framing::Length && m_remaining == 0)
                completeAt(at < size);
            break;
        case State::Body: {
            const qint64 take = m_framing == Framing::Length ? qMin(left, m_remaining) : left;
            bodyBytes(from, take);
            at += take;
            if (m_framing == Framing::Length) {
                m_remaining -= take;
                if (m_remaining == 0 && m_state == State::Body)
                    completeAt(at < size);
            }
            break;
        }
        case State::ChunkData: {
            const qint64 take = qMin(left, m_remaining);
            bodyBytes(from, take);
            at += take;
            m_remaining -= take;
            if (m_remaining == 0 && m_state == State::ChunkData)
                m_state = State::ChunkEnd;
            break;
        }
        case State::ChunkSize:
        case State::ChunkEnd:
        case State::Trailer: {
            bool whole = false;
            at += readLine(from, left, &m_line, &whole);
            if (!whole || m_state == State::Finished)
                break;
            const QByteArray line = m_line.trimmed();
            m_line.clear();
            if (m_state == State::ChunkEnd) {
                if (!line.isEmpty())
                    return fail(QNetworkReply::ProtocolFailure, QStringLiteral("malformed chunked body"));
                m_state = State::ChunkSize;
            } else if (m_state == State::Trailer) {
                if (line.isEmpty())
                    completeAt(at < size);
            } else {
                bool ok = false;
                const int extension = line.indexOf(';');
                const qint64 chunk = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
                if (!ok || chunk < 0)
                    return fail(QNetworkReply::ProtocolFailure, QStringLiteral("malformed chunked body"));
                m_remaining = chunk;
                m_state = chunk == 0 ? State::Trailer : State::ChunkData;
            }
            break;
        }
        default:
            return;
        }
    }
}

qint64 kuHttpExchange::readLine(const char* data, qint64 size, QByteArray* line, bool* complete)
{
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', size_t(size)));
    const qint64 used = newline ? qint64(newline - data) + 1 : size;
    line->append(data, int(used));
    *complete = newline != nullptr;
    if (line->size() > maxLineBytes)
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("malformed chunked body"));
    return used;
}

qint64 kuHttpExchange::readHead(const char* data, qint64 size)
{
    const int before = m_head.size();
    const qint64 room = qMin<qint64>(size, maxHeadBytes + 4 - before);
    m_head.append(data, int(room));
    const int end = m_head.indexOf("\r\n\r\n", qMax(0, before - 3));
    if (end < 0) {
        if (m_head.size() > maxHeadBytes)
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("answer head larger than %1 bytes").arg(maxHeadBytes));
        return room;
    }
    const QByteArray head = m_head.left(end);
    m_head.clear();
    takeHead(head);
    return end + 4 - before;
}

void kuHttpExchange::takeHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    const QByteArray version = statusLine.value(0);
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!version.startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
        return fail(QNetworkReply::ProtocolFailure, QStringLiteral("no HTTP answer"));
    // An interim answer: the real one follows.
    if (status < 200 && status != 101)
        return;
    qint64 length = -1;
    bool chunked = false;
    QByteArray encoding;
    QByteArray location;
    QByteArray connection;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool valid = false;
            const qint64 announced = value.toLongLong(&valid);
            if (!valid || announced < 0 || (length >= 0 && length != announced))
                return fail(QNetworkReply::ProtocolFailure, QStringLiteral("invalid Content-Length"));
            length = announced;
        } else if (name == "transfer-encoding") {
            chunked = value.toLower().contains("chunked");
        } else if (name == "content-encoding") {
            encoding = value;
        } else if (name == "location") {
            location = value;
        } else if (name == "connection") {
            connection = value.toLower();
        }
    }
    m_result.status = status;
    const bool http10 = version == "HTTP/1.0";
    m_serverKeepsOpen = http10 ? connection.contains("keep-alive") : !connection.contains("close");
    if (isRedirect(status) && !location.isEmpty() && m_options.followRedirects)
        return followRedirect(location);
    if (status != 200)
        return fail(QNetworkReply::NoError, QStringLiteral("HTTP status %1").arg(status));
    if (chunked) {
        m_framing = Framing::Chunked;
        m_state = State::ChunkSize;
    } else if (length >= 0) {
        m_framing = Framing::Length;
        m_remaining = length;
        m_announced = length;
        m_state = State::Body;
    } else {
        m_framing = Framing::UntilClose;
        m_serverKeepsOpen = false;
        m_state = State::Body;
    }
    if (!m_body->begin(encoding, m_framing == Framing::Length ? length : -1))
        return fail(QNetworkReply::NoError, m_body->failure());
}

void kuHttpExchange::bodyBytes(const char* data, qint64 size)
{
    if (!m_body->add(data, size))
        return fail(QNetworkReply::NoError, m_body->failure());
    if (m_options.progress)
        m_options.progress(m_body->wireBytes(), m_announced);
}

void kuHttpExchange::followRedirect(const QByteArray& location)
{
    const QUrl next = m_current.resolved(QUrl::fromEncoded(location));
    if (m_redirects >= maxRedirects)
        return fail(QNetworkReply::TooManyRedirectsError);
    if (m_current.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
        return fail(QNetworkReply::InsecureRedirectError);
    ++m_redirects;
    // The server answered this one: the next request goes to the new place, on a connection of its own.
    dropSocket();
    m_current = next;
    m_result.finalUrl = next;
    m_result.status = 0;
    m_serverKeepsOpen = false;
    m_state = State::Connecting;
    connectTo(next);
}

void kuHttpExchange::proxyAuthentication(const QNetworkProxy&, QAuthenticator*)
{
    // The socket sends the proxy's own credentials from the settings by itself: asked here, the
    // proxy has refused them (or none were given). Given again, a wrong password would go twice;
    // left unanswered, the request fails and names the proxy.
}

void kuHttpExchange::socketError()
{
    if (m_state == State::Finished)
        return dropSocket();
    if (!m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError)
        return socketClosed();
    readSocket();
    if (m_state != State::Finished)
        fail(networkError(error));
}

void kuHttpExchange::socketClosed()
{
    if (m_state == State::Finished)
        return dropSocket();
    if (!m_socket)
        return;
    // What came before the close is still to be read.
    readSocket();
    if (m_socket)
        closedByServer();
}

void kuHttpExchange::closedByServer()
{
    if (m_state == State::Body && m_framing == Framing::UntilClose)
        complete();
    else if (m_state != State::Finished)
        fail(QNetworkReply::RemoteHostClosedError);
    else
        dropSocket();
}

void kuHttpExchange::completeAt(bool bytesFollow)
{
    // Bytes after the answer belong to no request of ours: the connection is not used again.
    if (bytesFollow)
        m_serverKeepsOpen = false;
    complete();
}

void kuHttpExchange::complete()
{
    if (!m_body->finish())
        return fail(QNetworkReply::NoError, m_body->failure());
    m_result.body = m_body->take();
    m_state = State::Finished;
    finish();
}

void kuHttpExchange::fail(QNetworkReply::NetworkError error, const QString& failure)
{
    if (m_state == State::Finished)
        return;
    m_state = State::Finished;
    m_result.error = error;
    m_result.failure = failure.isEmpty() ? errorText(error) : failure;
    m_result.explanation = explain(error);
    m_result.body.clear();
    m_body->fail(m_result.failure);
    dropSocket();
    finish();
}

QString kuHttpExchange::explain(QNetworkReply::NetworkError error) const
{
    // A cancel is the caller's; a refused certificate is told with its own reason.
    if (error == QNetworkReply::OperationCanceledError || !m_result.certificateRefusal.isEmpty())
        return QString();
    const bool timedOut = error == QNetworkReply::TimeoutError;
    QString server = m_current.host();
    if (m_current.port() != -1)
        server += QLatin1Char(':') + QString::number(m_current.port());
    // The server answered, but not so that its answer could be taken.
    if (m_result.answered()) {
        QString why;
        if (error == QNetworkReply::TooManyRedirectsError)
            why = tr("слишком много перенаправлений");
        else if (error == QNetworkReply::InsecureRedirectError)
            why = tr("перенаправление на незащищенное соединение");
        else if (m_result.status != 200)
            why = tr("код HTTP %1").arg(m_result.status);
        else if (m_body && m_body->exceededLimit())
            why = tr("он больше %1 КБ").arg(m_options.limit / 1024);
        else if (timedOut)
            why = tr("он не пришел полностью за %1 с").arg(m_options.timeoutMs / 1000.0);
        else if (error == QNetworkReply::RemoteHostClosedError)
            why = tr("соединение закрыто, не дойдя до его конца");
        else
            why = tr("он поврежден");
        return tr("Ответ сервера %1 не принят: %2.").arg(server, why);
    }
    const bool proxied = m_proxy.type() != QNetworkProxy::NoProxy;
    const QString proxy = QStringLiteral("%1:%2").arg(m_proxy.hostName()).arg(m_proxy.port());
    if (proxied) {
        switch (error) {
        case QNetworkReply::ProxyConnectionRefusedError:
            return tr("Прокси-сервер %1 не отвечает: по этому адресу соединения не принимаются. "
                      "Проверьте адрес и порт прокси-сервера.")
                    .arg(proxy);
        case QNetworkReply::ProxyNotFoundError:
            return tr("Прокси-сервер %1 не найден. Проверьте адрес прокси-сервера.").arg(proxy);
        case QNetworkReply::ProxyTimeoutError:
            return tr("Прокси-сервер %1 не отвечает.").arg(proxy);
        case QNetworkReply::ProxyConnectionClosedError:
            return tr("Прокси-сервер %1 закрыл соединение, не ответив.").arg(proxy);
        case QNetworkReply::ProxyAuthenticationRequiredError:
            // Only what the user gave for this proxy is ever sent to it.
            return m_proxy.user().isEmpty() ? tr("Прокси-сервер %1 требует имя пользователя и пароль. "
                                                 "Укажите их в настройках прокси-сервера.")
                                                      .arg(proxy)
                                            : tr("Прокси-сервер %1 не принял имя пользователя и пароль. "
                                                 "Проверьте их в настройках прокси-сервера.")
                                                      .arg(proxy);
        default:
            break;
        }
    }
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return tr("Сервер %1 не принимает соединений.").arg(server);
    case QNetworkReply::HostNotFoundError:
        return tr("Сервер %1 не найден.").arg(server);
    case QNetworkReply::RemoteHostClosedError:
        return tr("Сервер %1 закрыл соединение, не ответив.").arg(server);
    case QNetworkReply::SslHandshakeFailedError:
        return tr("Защищенное соединение с сервером %1 не установлено.").arg(server);
    case QNetworkReply::ProtocolFailure:
        return tr("Ответ сервера %1 не принят: он не по протоколу HTTP.").arg(server);
    default:
        break;
    }
    // No tunnel yet: the proxy owes the answer.
    if (proxied && !m_reached) {
        return timedOut ? tr("Прокси-сервер %1 не отвечает.").arg(proxy)
                        : tr("Прокси-сервер %1 не пропускает соединение с сервером %2.").arg(proxy, server);
    }
    return timedOut ? tr("Сервер %1 не отвечает.").arg(server) : tr("Сервер %1 недоступен.").arg(server);
}

void kuHttpExchange::finish()
{
    m_timer.stop();
    // Kept, still watched, for the next start() when the server keeps it open for us. Never
    // after a redirect: it leads elsewhere.
    // Bytes that come after the answer are read as they come, and let it go (readSocket).
    const bool reusable = m_socket && m_options.keepAlive && m_serverKeepsOpen && m_result.succeeded() &&
                          m_redirects == 0 && m_socket->state() == QAbstractSocket::ConnectedState;
    if (!reusable)
        dropSocket();
    if (Done done = std::move(m_done)) {
        m_done = nullptr;
        if (m_starting) {
            QMetaObject::invokeMethod(
                    this,
                    [this, done, run = m_run] {
                        if (run == m_run)
                            done(m_result);
                    },
                    Qt::QueuedConnection);
            return;
        }
        done(m_result);
    }
}

void kuHttpExchange::abort(bool notify)
{
    if (m_state == State::Finished || m_state == State::Idle) {
        m_state = State::Finished;
        return;
    }
    if (!notify)
        m_done = nullptr;
    fail(QNetworkReply::OperationCanceledError);
}

void kuHttpExchange::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    m_tlsStream.reset();
    socket->disconnect(this);
    socket->abort();
    // Deleted at the next start or with this exchange: we may be in one of its signals,
    // and a deferred delete would wake the thread once more.
    m_dropped.append(socket);
}
