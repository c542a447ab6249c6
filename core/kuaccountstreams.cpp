#include "kuaccountstreams.h"

#include "dcmessagepack.h"
#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"

#include <utility>

kuAccountStreams::kuAccountStreams(kuAbstractDataConverter* converter, QObject* parent)
    : QObject(parent), m_converter(converter)
{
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
        if (paperID == 0 && m_awaiting.remove(winType))
            m_failed.insert(winType);
    });
    connect(messages, &dcMessagePack::on_snapshotsWanted, this, [this] {
        const QSet<int> failed = std::exchange(m_failed, {});
        for (const int winType : failed)
            ask(WinType(winType));
    });
}

bool kuAccountStreams::keeps(WinType winType)
{
    return winType == wtOrders || winType == wtTrades;
}

bool kuAccountStreams::sessionUp(kuAbstractConn* connection)
{
    const QString session = connection ? connection->sessionId() : QString();
    if (session.isEmpty() || (connection == m_connection && session == m_session))
        return false;
    m_connection = connection;
    m_session = session;
    m_awaiting.clear();
    m_failed.clear();
    // Another session's orders may share the numbers of this one's.
    m_fills.clear();
    emit fillsChanged();
    ask(wtOrders);
    ask(wtTrades);
    return true;
}

void kuAccountStreams::askAgain()
{
    ask(wtOrders);
    ask(wtTrades);
}

void kuAccountStreams::ask(WinType winType)
{
    // A connection given up or a session ended: the next session asks for itself.
    if (!m_connection || m_session.isEmpty() || m_connection->sessionId() != m_session)
        return;
    m_failed.remove(winType);
    m_awaiting.insert(winType);
    if (winType == wtOrders)
        m_connection->getOrders();
    else if (winType == wtTrades)
        m_connection->getTrades();
}

void kuAccountStreams::snapshotCame(WinType winType)
{
    m_awaiting.remove(winType);
    m_failed.remove(winType);
}

void kuAccountStreams::takeTrades(const QJsonObject& jsonTrades, bool snapshot)
{
    if (snapshot)
        snapshotCame(wtTrades);
    m_fills.take(jsonTrades, snapshot);
    emit fillsChanged();
}
