#include "kuaccountstreams.h"

#include "dcmessagepack.h"
#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kustreamfailures.h"

#include <limits>
#include <utility>

namespace {
constexpr WinType kept[] = {wtOrders, wtTrades};
} // namespace

kuAccountStreams::kuAccountStreams(kuAbstractDataConverter* converter, Clock clock, QObject* parent)
    : QObject(parent), m_converter(converter), m_clock(std::move(clock))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &kuAccountStreams::askDue);
    connect(converter, &kuAbstractDataConverter::on_snapshotTrades, this,
            [this](const QJsonObject& trades) { takeTrades(trades, true); });
    connect(converter, &kuAbstractDataConverter::on_updateTrades, this,
            [this](const QJsonObject& trades) { takeTrades(trades, false); });
    connect(converter, &kuAbstractDataConverter::on_snapshotOrders, this, [this] { snapshotCame(wtOrders); });
    auto* messages = qobject_cast<dcMessagePack*>(converter);
    if (!messages)
        return;
    // The replies do not say whose request they answer: while ours is on its way, the stream's
    // failure is taken as ours, and a snapshot of the session, a window's too, as its answer.
    connect(messages, &dcMessagePack::on_snapshotFailed, this, [this](WinType winType, int paperID) {
        if (paperID == 0 && keeps(winType))
            snapshotFailed(winType);
    });
    // A server that keeps failing is asked less and less often.
    connect(messages, &dcMessagePack::on_snapshotsWanted, this, [this] {
        const qint64 now = m_clock();
        for (const WinType winType : kept) {
            Stream& failed = stream(winType);
            if (failed.failed && failed.due < 0)
                failed.due = now + kuStreamFailures::retryPause(failed.failures);
        }
        askDue();
    });
}

bool kuAccountStreams::keeps(WinType winType)
{
    return winType == wtOrders || winType == wtTrades;
}

bool kuAccountStreams::sessionUp(kuAbstractConn* connection)
{
    const QString session = connection ? connection->sessionId() : QString();
    if (session.isEmpty())
        return false;
    if (connection != m_connection || session != m_session)
        adopt(connection);
    else if (m_sessionTold)
        return false;
    m_sessionTold = true;
    // A window of the session may have asked for its stream already.
    for (const WinType winType : kept) {
        if (!stream(winType).asked)
            ask(winType);
    }
    return true;
}

void kuAccountStreams::adopt(kuAbstractConn* connection)
{
    m_connection = connection;
    m_session = connection->sessionId();
    m_sessionTold = false;
    m_orders = Stream{};
    m_trades = Stream{};
    m_retry.stop();
    // Another session's orders may share the numbers of this one's.
    m_fills.clear();
    emit fillsChanged();
}

void kuAccountStreams::askAgain()
{
    for (const WinType winType : kept) {
        Stream& lost = stream(winType);
        // A failed one is asked on its own time.
        if (lost.failed)
            continue;
        if (inFlight(lost))
            lost.againAfter = true;
        else
            ask(winType);
    }
}

bool kuAccountStreams::want(WinType winType, kuAbstractConn* connection)
{
    if (!keeps(winType) || !connection || connection->sessionId().isEmpty())
        return false;
    // The window may come to a session before the connection tells it up.
    if (connection != m_connection || connection->sessionId() != m_session)
        adopt(connection);
    if (inFlight(stream(winType)))
        return false;
    ask(winType);
    return true;
}

bool kuAccountStreams::retryPending(WinType winType) const
{
    const Stream& failed = stream(winType);
    return keeps(winType) && failed.failed && failed.due >= 0;
}

bool kuAccountStreams::onItsWay(WinType winType) const
{
    return keeps(winType) && inFlight(stream(winType));
}

bool kuAccountStreams::inFlight(const Stream& stream) const
{
    return stream.askedAt >= 0 && m_clock() - stream.askedAt < inFlightMs;
}

void kuAccountStreams::ask(WinType winType)
{
    // A connection given up or a session ended: the next session asks for itself.
    if (!m_connection || m_session.isEmpty() || m_connection->sessionId() != m_session)
        return;
    Stream& asked = stream(winType);
    asked.asked = true;
    asked.askedAt = m_clock();
    asked.failed = false;
    asked.due = -1;
    asked.againAfter = false;
    if (winType == wtOrders)
        m_connection->getOrders();
    else
        m_connection->getTrades();
}

void kuAccountStreams::askDue()
{
    const qint64 now = m_clock();
    qint64 next = -1;
    for (const WinType winType : kept) {
        const Stream& failed = stream(winType);
        if (!failed.failed || failed.due < 0)
            continue;
        if (failed.due <= now)
            ask(winType);
        else if (next < 0 || failed.due < next)
            next = failed.due;
    }
    if (next < 0)
        m_retry.stop();
    else
        m_retry.start(int(qMin<qint64>(next - now, std::numeric_limits<int>::max())));
}

void kuAccountStreams::snapshotCame(WinType winType)
{
    Stream& came = stream(winType);
    const bool again = std::exchange(came.againAfter, false);
    came.askedAt = -1;
    came.failed = false;
    came.failures = 0;
    came.due = -1;
    if (!again)
        return;
    // After the snapshot's handlers, never inside them: a request may run a nested event loop.
    QMetaObject::invokeMethod(
            this,
            [this, winType] {
                if (!inFlight(stream(winType)))
                    ask(winType);
            },
            Qt::QueuedConnection);
}

void kuAccountStreams::snapshotFailed(WinType winType)
{
    Stream& failed = stream(winType);
    if (failed.askedAt < 0)
        return;
    failed.askedAt = -1;
    failed.failed = true;
    ++failed.failures;
    failed.due = -1;
    // Asked again anyway, once a poll answers.
    failed.againAfter = false;
}

void kuAccountStreams::takeTrades(const QJsonObject& jsonTrades, bool snapshot)
{
    if (snapshot)
        snapshotCame(wtTrades);
    m_fills.take(jsonTrades, snapshot);
    emit fillsChanged();
}
