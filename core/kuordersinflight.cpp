#include "kuordersinflight.h"

#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"

#include <QDebug>
#include <QPointer>

namespace {

const QLatin1String markKey("requestMark");

} // namespace

// The connection hands back the object it was given, with its "type" and the terminal's mark
// unchanged: the mark alone tells which request an answer is for, however the plug-in writes
// the other keys.
bool kuOrdersInFlight::isMarkedAnswerTo(const QJsonObject& answer, const QJsonObject& sent)
{
    const QJsonValue mark = answer.value(markKey);
    return !mark.isUndefined() && mark == sent.value(markKey);
}

// An answer without the mark (a connection of old) is matched by the keys sent: it may add
// keys of its own, never change one.
bool kuOrdersInFlight::isAnswerTo(const QJsonObject& answer, const QJsonObject& sent)
{
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        if (it.key() != markKey && answer.value(it.key()) != it.value())
            return false;
    }
    return true;
}

kuOrdersInFlight::kuOrdersInFlight(QObject* parent) : QObject(parent) {}

kuOrdersInFlight::~kuOrdersInFlight()
{
    if (!m_sent.isEmpty())
        qWarning() << m_sent.size() << "order requests had no answer when the program ended";
}

void kuOrdersInFlight::watch(kuAbstractConn* connection)
{
    if (!connection)
        return;
    connect(connection, &kuAbstractConn::on_receivedOrderStatus, this,
            [this, connection](const QByteArray&, const QJsonObject& order) { answered(connection, order); });
    // Deleted without being given up: nobody can be told through it any more.
    connect(connection, &QObject::destroyed, this, [this, connection] { forget(connection); });
}

void kuOrdersInFlight::send(kuAbstractConn* connection, kuOrder::Request request, const QJsonObject& order)
{
    if (!connection)
        return;
    QJsonObject marked = order;
    // Whole numbers up to 2^53 pass through JSON doubles unchanged.
    marked.insert(markKey, double(++m_lastMark));
    QJsonObject typed = marked;
    typed.insert(QStringLiteral("type"), int(request));
    m_sent.append({connection, typed});
    emit sent(typed);
    switch (request) {
    case kuOrder::NewOrder:
        connection->newOrder(marked);
        break;
    case kuOrder::ChangeOrder:
        connection->modifyOrder(marked);
        break;
    case kuOrder::CancelOrder:
        connection->cancelOrder(marked);
        break;
    case kuOrder::NewStopOrder:
        connection->newStopOrder(marked);
        break;
    case kuOrder::ChangeStopOrder:
        connection->modifyStopOrder(marked);
        break;
    case kuOrder::CancelStopOrder:
        connection->cancelStopOrder(marked);
        break;
    }
}

void kuOrdersInFlight::answered(const kuAbstractConn* connection, const QJsonObject& order)
{
    for (const auto matches : {isMarkedAnswerTo, isAnswerTo}) {
        for (int i = 0; i < m_sent.size(); ++i) {
            if (m_sent.at(i).connection == connection && matches(order, m_sent.at(i).order)) {
                m_sent.removeAt(i);
                if (m_sent.isEmpty())
                    emit settled();
                return;
            }
        }
    }
}

void kuOrdersInFlight::giveUp(kuAbstractConn* connection, kuAbstractDataConverter* converter, bool queued)
{
    QList<QJsonObject> owed;
    for (int i = m_sent.size() - 1; i >= 0; --i) {
        if (m_sent.at(i).connection == connection)
            owed.prepend(m_sent.takeAt(i).order);
    }
    if (owed.isEmpty())
        return;
    qWarning() << owed.size() << "order requests are told as unanswered: their connection was given up";
    // Off the list first: the answers are told once, whatever runs while they are.
    if (m_sent.isEmpty())
        emit settled();
    const QPointer<kuAbstractDataConverter> told = converter;
    const auto tell = [told, owed] {
        for (const QJsonObject& order : owed) {
            if (told)
                told->slot_orderStatus(QByteArray(), order);
        }
    };
    if (queued)
        QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
    else
        tell();
}

void kuOrdersInFlight::forget(const kuAbstractConn* connection)
{
    int forgotten = 0;
    for (int i = m_sent.size() - 1; i >= 0; --i) {
        if (m_sent.at(i).connection == connection) {
            m_sent.removeAt(i);
            ++forgotten;
        }
    }
    if (forgotten == 0)
        return;
    qWarning() << forgotten << "order requests went unanswered with their connection";
    if (m_sent.isEmpty())
        emit settled();
}
