/*
 * Runs the demo server's lifecycle. The constructor builds the seeded market and the DEMO user.
 * start() loads the certificate, binds the listeners and starts the timer, whose tick() steps the
 * market by the real time elapsed and then expires idle sessions. Each listener hands accepted
 * descriptors to acceptDescriptor. stopListening tears down the listeners and the open sockets,
 * while the market and the sessions stay.
 */
#include "kudemoserver.h"

#include "kudemolistener.h"

#include <QDateTime>
#include <QHostAddress>
#include <QSslSocket>

const char* const kuDemoServer::basePath = "/Brenholt/vlmV1.6";

kuDemoServer::kuDemoServer(const Options& options, QObject* parent) : QObject(parent), m_options(options), m_timer(this)
{
    // A startMs of 0 or below falls back to the current wall-clock time.
    const qint64 start = options.startMs > 0 ? options.startMs : QDateTime::currentMSecsSinceEpoch();
    m_market = std::make_unique<kuDemoMarket>(options.seed, start);
    // addUser also registers the login with m_market, so the market must exist before it is
    // called.
    addUser(QStringLiteral("DEMO"), QStringLiteral("demo"));
    connect(&m_timer, &QTimer::timeout, this, &kuDemoServer::tick);
}

kuDemoServer::~kuDemoServer()
{
    stopListening();
}

bool kuDemoServer::start(const QList<quint16>& ports)
{
    // The certificate is loaded before any port opens, so a failure here leaves nothing listening.
    if (!m_certificate.load(m_options.dataDir)) {
        m_error = m_certificate.errorString();
        return false;
    }
    m_ports = ports;
    if (!restartListening())
        return false;
    if (m_options.tickMs > 0) {
        // m_clockSeen restarts with the clock, so the first tick steps only the time since start.
        m_clock.start();
        m_clockSeen = 0;
        m_timer.start(m_options.tickMs);
    }
    return true;
}

bool kuDemoServer::restartListening()
{
    stopListening();
    QList<quint16> bound;
    for (quint16 port : qAsConst(m_ports)) {
        auto* listener = new kuDemoListener(this);
        if (!listener->listen(QHostAddress::LocalHost, port)) {
            m_error = QStringLiteral("port %1: %2").arg(port).arg(listener->errorString());
            delete listener;
            // A failure on one port also closes every listener opened before it: either all ports
            // listen or none do.
            stopListening();
            return false;
        }
        connect(listener, &kuDemoListener::descriptorReady, this, &kuDemoServer::acceptDescriptor);
        m_listeners.append(listener);
        bound.append(listener->serverPort());
    }
    // Port 0 becomes the port actually given, so that a restart keeps it.
    m_ports = bound;
    return true;
}

void kuDemoServer::stopListening()
{
    qDeleteAll(m_listeners);
    m_listeners.clear();
    // The sockets leave m_buffers before they are aborted, so readSocket and any pending reply
    // write ignore them from here on.
    const QList<QSslSocket*> sockets = m_buffers.keys();
    m_buffers.clear();
    for (QSslSocket* socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

bool kuDemoServer::isListening() const
{
    return !m_listeners.isEmpty();
}

QList<quint16> kuDemoServer::ports() const
{
    return m_ports;
}

quint16 kuDemoServer::port() const
{
    return m_ports.value(0);
}

QString kuDemoServer::baseUrl(int portIndex) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_ports.value(portIndex)).arg(QLatin1String(basePath));
}

void kuDemoServer::addUser(const QString& login, const QString& password)
{
    m_users.insert(login, password);
    m_market->addUser(login);
}

void kuDemoServer::step(qint64 ms)
{
    m_market->step(ms);
    expireSessions();
}

void kuDemoServer::tick()
{
    // Follows the real clock, however late the timer fires.
    const qint64 elapsed = m_clock.elapsed();
    // For example, ticks due every 250 ms that fire at 260 and 490 ms elapsed step 260 ms and then
    // 230 ms.
    step(elapsed - m_clockSeen);
    m_clockSeen = elapsed;
}

void kuDemoServer::expireSessions()
{
    // Sessions and closed-login records age by the market clock, not wall time, so step() alone
    // can expire them.
    const qint64 now = m_market->now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (now - it->lastSeen > m_options.sessionTimeoutMs)
            it = m_sessions.erase(it);
        else
            ++it;
    }
    for (auto it = m_closedByLogin.begin(); it != m_closedByLogin.end();) {
        if (now - it.value() > m_options.sessionTimeoutMs)
            it = m_closedByLogin.erase(it);
        else
            ++it;
    }
}
