#pragma once

#include "kuconnectionmanager.h"
#include "recordingconn.h"
#include "serverclock.h"

// The manager's connection (a RecordingConn) loses its session: its polls stop at
// 20:07:31 by the server's clock, when now is 0, and it gives up 50 s later, after
// its probes. The manager's clock must read now.
inline void breakSession(kuConnectionManager& manager, qint64& now)
{
    auto* conn = dynamic_cast<RecordingConn*>(manager.connection().data());
    conn->session = QStringLiteral("S1");
    now = 0;
    setServerTime(QTime(20, 7, 31));
    emit conn->on_connStatusChange(false);
    now = 50000;
    setServerTime(QTime(20, 8, 21));
    emit conn->on_brokenConnection();
}
