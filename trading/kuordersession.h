#pragma once

#include <QPointer>
#include <QString>

class kuAbstractConn;

// The session an order was read in. Its number names that order only there: after a new login
// (a server restart numbers anew) the same number may be another order, so a change, cancel or
// copy of it goes out only while that session lasts.
class kuOrderSession
{
public:
    // Bound to no session: a new order, which any session may send.
    kuOrderSession() = default;
    // The current connection's session; a bound one that is never current when there is none.
    static kuOrderSession current();

    bool isBound() const { return m_bound; }
    // Unbound, or bound to the session the current connection still has.
    bool isCurrent() const;

private:
    QPointer<kuAbstractConn> m_connection;
    QString m_id;
    bool m_bound = false;
};
