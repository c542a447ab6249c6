#pragma once

#include "kuconntimings.h"
#include "kumainconn.h"

// Short time-outs make a test quick, but a login or a snapshot that merely runs
// slowly on a loaded machine must not fail on them: a case logs in with the
// ordinary time-outs and shortens them only for the phase it tests.

// The case's intervals and limits with the time-outs a working connection has.
inline kuConnTimings withOrdinaryTimeouts(kuConnTimings timings)
{
    const kuConnTimings ordinary;
    timings.pollTimeoutMs = ordinary.pollTimeoutMs;
    timings.requestTimeoutMs = ordinary.requestTimeoutMs;
    timings.dataTimeoutMs = ordinary.dataTimeoutMs;
    return timings;
}

// What a case logs in with: the ordinary time-outs, and no poll, so that none sent
// during the login is still on its way when the case begins.
inline kuConnTimings loginTimings()
{
    kuConnTimings timings;
    timings.marketPollMs = timings.updatesPollMs = timings.timePollMs = 3600000;
    return timings;
}

// Requests sent from now on use the timings; polls start again with them, as
// the polling thread keeps the ones it began with.
inline void applyTimings(kuMainConn* conn, const kuConnTimings& timings)
{
    conn->setTimings(timings);
    if (conn->isPolling()) {
        conn->stopUpdater();
        conn->startUpdater();
    }
}
