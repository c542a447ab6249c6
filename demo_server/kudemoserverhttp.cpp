/*
 * Serves HTTP/1.x over TLS on accepted connections. acceptDescriptor wraps each descriptor in a
 * server-side QSslSocket and gives it a buffer in m_buffers. readSocket splits the buffered bytes
 * into complete requests, records each one and applies injected faults in a fixed order: drop,
 * malformed check, delay, status, then hostile. It then passes the query parameters to handle() or
 * pluginFile(). reply() writes the head and body, delayed, cut short or spread out as the faults
 * ask. A socket's entry in m_buffers is the shared sign that it is still live, and both reading
 * and deferred writing check it.
 */
#include "kudemoserver.h"

#include "kudemopacker.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

QByteArray statusText(int status)
{
    // Any status not listed still goes out with its own number and the generic phrase "Status".
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

void kuDemoServer::acceptDescriptor(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_accepted;
    QSslConfiguration config = socket->sslConfiguration();
    config.setLocalCertificate(m_certificate.certificate());
    config.setPrivateKey(m_certificate.key());
    // Clients are not asked for a certificate; any sslErrors signal on the socket aborts it.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(config);
    // This entry is what readSocket and the deferred writes in reply() look for before touching
    // the socket.
    m_buffers.insert(socket, QByteArray());
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readSocket(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        // Removing the entry first makes any write still queued for this socket do nothing.
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), socket,
            [socket] { socket->abort(); });
    socket->startServerEncryption();
}

void kuDemoServer::readSocket(QSslSocket* socket)
{
    // A socket that was dropped or torn down can still deliver readyRead; with no buffer it is
    // ignored.
    if (!m_buffers.contains(socket))
        return;
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Requests are small; anything larger than this is not one of ours.
    if (buffer.size() > 64 * 1024 && buffer.indexOf("\r\n\r\n") < 0) {
        reply(socket, 400, QByteArray(), true, 0);
        return;
    }
    // The loop lets several pipelined requests from one read be answered in turn on a keep-alive
    // connection.
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        int bodyLength = 0;
        bool close = false;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QByteArray version = requestLine.value(2);
        // HTTP/1.0 closes by default; a Connection header of close or keep-alive overrides this in
        // either direction.
        close = version == "HTTP/1.0";
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "content-length")
                bodyLength = value.toInt();
            else if (name == "connection")
                close = value == "close" ? true : (value == "keep-alive" ? false : close);
        }
        // toInt gives 0 for text that is not a number, so only a negative or oversized length ends
        // here, with 400 and a closed connection.
        if (bodyLength < 0 || bodyLength > 64 * 1024) {
            reply(socket, 400, QByteArray(), true, 0);
            return;
        }
        // The head stays in the buffer and is parsed again once more bytes arrive.
        if (buffer.size() < end + 4 + bodyLength)
            return;
        buffer.remove(0, end + 4 + bodyLength);

        const QByteArray method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const QString targetText = QString::fromLatin1(target);
        m_requests.append(targetText);
        // The "carried" property counts requests per socket, so the first request on a connection
        // records 0.
        const int earlier = socket->property("carried").toInt();
        socket->setProperty("carried", earlier + 1);
        m_earlierOnConnection.append(earlier);
        // A server left running for days keeps only the recent part of its record.
        if (m_requests.size() > requestRecordLimit) {
            // Drops the oldest tenth in one go: at 100001 entries the first 10000 go and 90001
            // remain, so trimming happens once every 10000 requests.
            m_requests.erase(m_requests.begin(), m_requests.begin() + requestRecordLimit / 10);
            m_earlierOnConnection.erase(m_earlierOnConnection.begin(),
                                        m_earlierOnConnection.begin() + requestRecordLimit / 10);
        }
        emit requestReceived(targetText);

        const int question = target.indexOf('?');
        const QByteArray path = question < 0 ? target : target.left(question);
        const QByteArray prefix = QByteArray(basePath) + '/';
        // A path outside basePath gets an empty script. It matches only the faults set for every
        // request, and handle() answers it with errBadNames.
        const QString script = path.startsWith(prefix) ? QString::fromLatin1(path.mid(prefix.size())) : QString();
        // Dropping is checked first, even before the request line is validated, and nothing at all
        // is answered.
        if (takeFault(m_dropFaults, script)) {
            if (m_options.logRequests)
                qInfo("%s %s -> dropped", method.constData(), maskedTarget(target).constData());
            m_buffers.remove(socket);
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (requestLine.size() != 3 || target.isEmpty()) {
            reply(socket, 400, QByteArray(), true, 0);
            return;
        }
        // The delay is taken before the status check, so it uses up its count and applies even
        // when an injected status answers instead.
        const int delay = takeFault(m_delayFaults, script);
        // A failing server does nothing of what it was asked.
        const int failure = takeFault(m_statusFaults, script);
        if (failure) {
            if (m_options.logRequests)
                qInfo("%s %s -> %d (injected)", method.constData(), maskedTarget(target).constData(), failure);
            Shape shape;
            // A box that sends every request back where it went: a client that follows it asks again.
            if (failure / 100 == 3)
                shape.location = target;
            // On a keep-alive connection the loop goes on to the next buffered request without
            // carrying this one out.
            reply(socket, failure, QByteArray(), close, delay, shape);
            if (close)
                return;
            continue;
        }

        // Taken only after the drop and status faults, so requests answered by those do not use up
        // a hostile count.
        const auto hostile = kuDemoHostile::Mode(takeFault(m_hostileFaults, script));
        QByteArray body;
        int status = 200;
        // Any method other than GET gets a MessagePack error with HTTP status 200.
        if (method != "GET") {
            body = kuDemoPacker::errorReply(errNotGet);
        } else {
            Params params;
            // Values stay bytes: the login name arrives percent-encoded in cp1251.
            for (const QByteArray& pair : target.mid(question < 0 ? target.size() : question + 1).split('&')) {
                if (pair.isEmpty())
                    continue;
                const int eq = pair.indexOf('=');
                // Names are percent-decoded and read as Latin-1. A repeated name keeps its last
                // value because QMap::insert replaces, and "a=b=c" gives a the value "b=c".
                const QByteArray name = QByteArray::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
                params.insert(QString::fromLatin1(name),
                              eq < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
            }
            // A file is not a MessagePack reply: failures are HTTP statuses.
            if (script == QLatin1String("kuGetPluginFile"))
                body = pluginFile(params, &status);
            else
                body = handle(script, params, hostile);
        }
        // Hostile modes reshape a reply that is already built, so whatever the script did, such as
        // a login or an order, has taken effect.
        Shape shape;
        switch (hostile) {
        case kuDemoHostile::Oversized:
            body = kuDemoHostile::oversizedHex(m_oversizedBytes);
            break;
        case kuDemoHostile::Gzip:
            body = kuDemoHostile::gzip(body);
            shape.encoding = "gzip";
            break;
        case kuDemoHostile::GzipBomb:
            body = kuDemoHostile::gzipBomb(m_bombBytes);
            shape.encoding = "gzip";
            break;
        case kuDemoHostile::CutOff:
            // A 41-byte body sends 20 bytes while Content-Length announces 41, and the connection
            // closes afterwards.
            shape.sendBytes = body.size() / 2;
            break;
        case kuDemoHostile::Slow:
            shape.spreadMs = m_slowBodyMs;
            break;
        case kuDemoHostile::DbError:
            body = kuDemoPacker::errorReply(99);
            break;
        case kuDemoHostile::Garbage:
            body = QByteArrayLiteral("c1"); // a byte MessagePack never uses
            break;
        default:
            break;
        }
        if (m_options.logRequests) {
            qInfo("%s %s -> %d, %d bytes%s%s", method.constData(), maskedTarget(target).constData(), status,
                  int(body.size()), hostile ? ", hostile: " : "",
                  hostile ? qPrintable(kuDemoHostile::name(hostile)) : "");
        }
        // A hung request is logged and counted, but the loop continues, so later requests already
        // buffered on the same connection are still answered.
        if (hostile == kuDemoHostile::Hang) {
            ++m_hung;
            continue; // the connection stays open, the answer never comes
        }
        reply(socket, status, body, close || shape.sendBytes >= 0, delay, shape);
        // The loop stops after any closing reply, so bytes still buffered behind it are never
        // handled.
        if (close || shape.sendBytes >= 0)
            return;
    }
}

int kuDemoServer::takeFault(QHash<QString, Fault>& faults, const QString& script)
{
    // The script's own fault wins over the one stored under the empty name.
    auto it = faults.find(script);
    if (it == faults.end())
        it = faults.find(QString());
    if (it == faults.end())
        return 0;
    const int value = it->value;
    // A fault with remaining -1 never counts down. With times 2, the first call leaves remaining
    // at 1, and the second returns the value and erases the fault.
    if (it->remaining > 0 && --it->remaining == 0)
        faults.erase(it);
    return value;
}

void kuDemoServer::setFault(QHash<QString, Fault>& faults, int value, const QString& script, int times)
{
    // A value or times of 0 clears the fault for that script only; otherwise it replaces any
    // earlier fault of the same name.
    if (value == 0 || times == 0)
        faults.remove(script);
    else
        faults.insert(script, Fault{value, times});
}

void kuDemoServer::reply(QSslSocket* socket, int status, const QByteArray& body, bool close, int delayMs)
{
    reply(socket, status, body, close, delayMs, Shape());
}

void kuDemoServer::reply(QSslSocket* socket, int status, const QByteArray& body, bool close, int delayMs,
                         const Shape& shape)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head += "Content-Type: text/plain\r\n";
    if (!shape.encoding.isEmpty())
        head += "Content-Encoding: " + shape.encoding + "\r\n";
    if (!shape.location.isEmpty())
        head += "Location: " + shape.location + "\r\n";
    // Content-Length always states the full body, even when shape.sendBytes sends less of it.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    const QByteArray sent = shape.sendBytes >= 0 ? body.left(shape.sendBytes) : body;
    // The QPointer and the m_buffers check let deferred writes outlive the socket: once it is
    // deleted or dropped, they write nothing.
    QPointer<QSslSocket> guard(socket);
    auto write = [this, guard](const QByteArray& data, bool last, bool close) {
        if (!guard || !m_buffers.contains(guard.data()))
            return;
        guard->write(data);
        // Only the last write closes, and only after its data has been queued.
        if (last && close)
            guard->disconnectFromHost();
    };
    if (shape.spreadMs <= 0) {
        // The head and body are copied into the lambda, so a delayed send owns its bytes.
        auto send = [write, data = head + sent, close] { write(data, true, close); };
        if (delayMs > 0)
            QTimer::singleShot(delayMs, this, send);
        else
            send();
        return;
    }
    // A slow body: the head at once, then ten pieces, the last one at the end of the spread.
    QTimer::singleShot(qMax(0, delayMs), this, [write, head] { write(head, false, false); });
    const int pieces = 10;
    for (int i = 0; i < pieces; ++i) {
        // Even a body of a few bytes is whole only at the end.
        const int from = int(qint64(sent.size()) * i / pieces);
        // qint64 keeps size*(i+1) from overflowing. For a 3-byte body, only pieces 3, 6 and 9
        // carry a byte each and the rest are empty.
        const int to = int(qint64(sent.size()) * (i + 1) / pieces);
        const QByteArray piece = sent.mid(from, to - from);
        // Piece i goes out at delay + spread*(i+1)/10, so a 7000 ms spread sends a piece every 700
        // ms and the last at 7000 ms.
        QTimer::singleShot(qMax(0, delayMs) + shape.spreadMs * (i + 1) / pieces, this,
                           [write, piece, last = i == pieces - 1, close] { write(piece, last, close); });
    }
}

QByteArray kuDemoServer::maskedTarget(const QByteArray& target)
{
    static const QRegularExpression password(QStringLiteral("([?&]PW=)[^&]*"));
    // A live session id opens the session as the password does: enough of it to tell sessions apart.
    static const QRegularExpression session(QStringLiteral("([?&]ID=[^&]{4})[^&]+"));
    // \1 keeps the name with its leading ? or &, and only the value is replaced.
    QString text = QString::fromLatin1(target).replace(password, QStringLiteral("\\1***"));
    // At login the ID is the user's name, no secret.
    const int question = text.indexOf(QLatin1Char('?'));
    // Without a '?', question is -1 and leftRef returns the whole text, so the path check still
    // works.
    if (!text.leftRef(question).endsWith(QLatin1String("/kuAuthorized")))
        text.replace(session, QStringLiteral("\\1***"));
    return text.toLatin1();
}
