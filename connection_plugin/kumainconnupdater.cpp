#include "kumainconnupdater.h"

#include "kuabstractconn.h"
#include "kudecodegate.h"
#include "kuhttpexchange.h"
#include "kuhttptransport.h"
#include "kumsgpackcheck.h"
#include "kurequesttext.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimerEvent>

kuUpdatesSchedule::kuUpdatesSchedule(int marketMs, int updatesMs)
    : m_marketMs(marketMs), m_updatesMs(updatesMs), m_rides(marketMs > 0 && updatesMs >= 2 * qint64(marketMs)),
      m_due(updatesMs)
{
}

bool kuUpdatesSchedule::dueAt(qint64 nowMs)
{
    if (!m_rides || nowMs < m_due - m_marketMs / 2)
        return false;
    m_due += m_updatesMs;
    // A thread held up for a while does not make up for the polls it missed.
    if (m_due <= nowMs)
        m_due = nowMs + m_updatesMs;
    return true;
}

kuMainConnUpdater::kuMainConnUpdater(kuAbstractConn* owner, const QString& serverUrl, const QString& sessionId,
                                     const kuConnTimings& timings, const kuTlsPolicy& tls,
                                     const QSharedPointer<kuDecodeGate>& gate)
    : m_owner(owner), m_home(QThread::currentThread()), m_serverUrl(serverUrl), m_sessionId(sessionId),
      m_timings(timings), m_tls(tls), m_gate(gate),
      m_updatesSchedule(timings.marketPollMs, timings.updatesPollMs)
{
    for (const Kind kind : {Market, Updates}) {
        const QString pattern = kind == Market ? QStringLiteral("%1/kuMarketDataUpdate?ID=%2")
                                               : QStringLiteral("%1/kuGetUpdates?ID=%2");
        m_urls[kind] = QUrl(kuRequestText::fill(pattern, {m_serverUrl, kuRequestText::encoded(m_sessionId)}),
                            QUrl::TolerantMode);
    }
    m_pollOptions.timeoutMs = m_timings.pollTimeoutMs;
    m_pollOptions.limit = kuMsgPackCheck::maxHexBytes;
    m_pollOptions.tls = m_tls;
    // A poll moves the session on in its streams at the server, so it is never sent twice;
    // the exchange never sends again, and a kept connection serves only the next poll.
    m_pollOptions.keepAlive = true;
    kuUsePlainEventDispatcher(this);
    // Timer events then arrive in the polling thread.
    moveToThread(this);
}

kuMainConnUpdater::~kuMainConnUpdater() = default;

void kuMainConnUpdater::detach()
{
    QMutexLocker lock(&m_ownerLock);
    m_owner = nullptr;
}

void kuMainConnUpdater::stop()
{
    m_stopping.storeRelease(1);
    quit();
}

int kuMainConnUpdater::failureCount() const
{
    return m_failures.loadAcquire();
}

bool kuMainConnUpdater::hadHealthyPoll() const
{
    return m_healthy.loadAcquire() != 0;
}

void kuMainConnUpdater::run()
{
    m_running = true;
    m_failures.storeRelease(0);
    m_updatesSchedule = kuUpdatesSchedule(m_timings.marketPollMs, m_timings.updatesPollMs);
    m_clock.start();
    m_updatesTimer = m_updatesSchedule.ridesMarket() ? 0 : startTimer(m_timings.updatesPollMs, Qt::CoarseTimer);
    m_marketTimer = startTimer(m_timings.marketPollMs, Qt::CoarseTimer);
    m_timeTimer = startTimer(m_timings.timePollMs, Qt::CoarseTimer);
    if (!m_stopping.loadAcquire())
        exec();
    if (m_updatesTimer)
        killTimer(m_updatesTimer);
    killTimer(m_marketTimer);
    killTimer(m_timeTimer);
    m_running = false;
    // Polls in flight and kept connections go in this thread, before it ends.
    for (const Kind kind : {Market, Updates}) {
        delete m_exchanges[kind];
        m_exchanges[kind] = nullptr;
        m_inFlight[kind] = false;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Back to the creating thread, where it is deleted after finished().
    moveToThread(m_home);
}

void kuMainConnUpdater::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timeTimer) {
        QMutexLocker lock(&m_ownerLock);
        if (m_owner) {
            kuAbstractConn* owner = m_owner;
            QMetaObject::invokeMethod(
                    owner, [owner] { owner->getDateTime(); }, Qt::QueuedConnection);
        }
        return;
    }
    if (event->timerId() == m_marketTimer) {
        poll(Market);
        if (m_updatesSchedule.dueAt(m_clock.elapsed()))
            poll(Updates);
    } else if (event->timerId() == m_updatesTimer)
        poll(Updates);
}

void kuMainConnUpdater::poll(Kind kind)
{
    // A slow server must not pile up polls of one kind, nor a fast one replies
    // waiting to be decoded.
    if (m_inFlight[kind] || m_stopping.loadAcquire() || !m_running)
        return;
    if (m_gate && m_gate->isWaiting(kind))
        return;
    if (!m_exchanges[kind])
        m_exchanges[kind] = new kuHttpExchange(m_urls[kind], m_pollOptions, this);
    m_inFlight[kind] = true;
    m_exchanges[kind]->start([this, kind](const kuHttpResult& reply) { pollFinished(kind, reply); });
}

void kuMainConnUpdater::pollFinished(Kind kind, const kuHttpResult& reply)
{
    m_inFlight[kind] = false;
    QString failure = reply.failure;
    const QByteArray body = reply.body;
    const QUrl url = reply.url;
    if (m_stopping.loadAcquire())
        return;

    QString why;
    if (failure.isEmpty() && !kuRequestText::isHealthyReply(body, &why))
        failure = QStringLiteral("unusable reply (%1)").arg(why);
    const QString warningKind = kind == Market ? QStringLiteral("market") : QStringLiteral("updates");
    if (m_toldHealth != int(failure.isEmpty())) {
        m_toldHealth = int(failure.isEmpty());
        emit pollHealth(failure.isEmpty());
    }
    if (failure.isEmpty()) {
        m_failures.storeRelease(0);
        m_healthy.storeRelease(1);
        if (const qint64 unlogged = m_warnings.settle(warningKind))
            qDebug().noquote() << "Polls work again after" << unlogged
                               << "more failures. URL =" << kuRequestText::forLog(url);
    } else {
        qint64 unlogged = 0;
        if (m_warnings.note(warningKind, &unlogged)) {
            qDebug().noquote() << "Connection error:" << failure << "Body:" << kuRequestText::quoted(body)
                               << "URL =" << kuRequestText::forLog(url) << kuRepeatedWarnings::moreSince(unlogged);
        }
        if (m_failures.fetchAndAddOrdered(1) + 1 >= m_timings.maxFailedPolls) {
            m_stopping.storeRelease(1);
            quit();
        }
    }
    if (body.isEmpty())
        return;
    // The server's error map goes on too: the converter tells the user what it says.
    QMutexLocker lock(&m_ownerLock);
    if (m_owner) {
        if (m_gate)
            m_gate->handedOver(kind);
        emit m_owner->on_receivedUpdates(body);
    }
}
