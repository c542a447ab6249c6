#pragma once

#include "kuconntimings.h"
#include "kuhttpexchange.h"
#include "kurepeatedwarnings.h"
#include "kutlspolicy.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QMutex>
#include <QSharedPointer>
#include <QThread>
#include <QUrl>

class kuAbstractConn;
class kuDecodeGate;

// When the account updates are asked for. With market polls at least twice as often,
// they go out with the market poll nearest their time, in the same wake-up of the
// thread: each within half a market interval of its time, at their own rate. Otherwise
// they keep a timer of their own.
class kuUpdatesSchedule
{
public:
    kuUpdatesSchedule(int marketMs, int updatesMs);
    bool ridesMarket() const { return m_rides; }
    // At a market tick, ms since the polls began: true when the account updates are due too.
    bool dueAt(qint64 nowMs);

private:
    int m_marketMs;
    int m_updatesMs;
    bool m_rides;
    qint64 m_due;
};

// The polling thread of one connection: market-data and account updates and
// the server time, on timers. It works on its own copy of the URL
// and session, so the connection may change or go while it runs. Polls are
// made, read and inflated in this thread alone, each kind on a connection it
// keeps open between polls.
class kuMainConnUpdater : public QThread
{
    Q_OBJECT

public:
    kuMainConnUpdater(kuAbstractConn* owner, const QString& serverUrl, const QString& sessionId,
                      const kuConnTimings& timings, const kuTlsPolicy& tls,
                      const QSharedPointer<kuDecodeGate>& gate = QSharedPointer<kuDecodeGate>());
    ~kuMainConnUpdater() override;

    // The owner is going away: nothing is delivered to it from now on. Any thread.
    void detach();
    // Ends the thread; polls in flight are aborted on the way out. Any thread.
    void stop();
    int failureCount() const;
    // At least one poll of this run was healthy.
    bool hadHealthyPoll() const;

signals:
    // The polls work (true) or fail (false, from the first failed one); told at the first
    // poll of the run and whenever it changes. Emitted in the polling thread.
    void pollHealth(bool healthy);

protected:
    void run() override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum Kind
    {
        Market = 0,
        Updates = 1
    };
    void poll(Kind kind);
    void pollFinished(Kind kind, const kuHttpResult& reply);

    QMutex m_ownerLock;
    kuAbstractConn* m_owner;
    QThread* m_home;
    const QString m_serverUrl;
    const QString m_sessionId;
    const kuConnTimings m_timings;
    const kuTlsPolicy m_tls;
    const QSharedPointer<kuDecodeGate> m_gate;
    kuRepeatedWarnings m_warnings;
    kuUpdatesSchedule m_updatesSchedule;
    QElapsedTimer m_clock;
    QAtomicInt m_healthy;
    int m_updatesTimer = 0;
    int m_timeTimer = 0;
    int m_marketTimer = 0;
    QAtomicInt m_failures;
    QAtomicInt m_stopping;
    // Built once: the URL and session do not change while the thread runs.
    QUrl m_urls[2];
    kuHttpOptions m_pollOptions;
    // Polling thread only.
    bool m_running = false;
    // One exchange per kind, started again for each poll: it keeps its connection open
    // between polls, and nothing is made or deleted per poll.
    kuHttpExchange* m_exchanges[2] = {nullptr, nullptr};
    bool m_inFlight[2] = {false, false};
    // What pollHealth last told: -1 nothing yet, else 0 or 1. Polling thread only.
    int m_toldHealth = -1;
};
