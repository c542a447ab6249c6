#include "kuordersession.h"

#include "kuabstractconn.h"
#include "kuconnectionmanager.h"

namespace {
QPointer<kuAbstractConn> currentConnection()
{
    const QPointer<kuConnectionManager> manager = kuConnectionManager::instance();
    return manager ? manager->connection() : nullptr;
}
} // namespace

kuOrderSession kuOrderSession::current()
{
    kuOrderSession session;
    session.m_bound = true;
    session.m_connection = currentConnection();
    if (session.m_connection)
        session.m_id = session.m_connection->sessionId();
    return session;
}

bool kuOrderSession::isCurrent() const
{
    if (!m_bound)
        return true;
    // A new login gives a new connection, and a log-in again on one connection a new session id.
    const QPointer<kuAbstractConn> connection = currentConnection();
    return m_connection && connection == m_connection && connection->sessionId() == m_id;
}
