#pragma once

#include "kuconntimings.h"
#include "kuhttpexchange.h"
#include "kurepeatedwarnings.h"
#include "kutlspolicy.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSharedPointer>
#include <QThread>
#include <QUrl>

class kuAbstractConn;
class kuDecodeGate;

// The polling thread of one connection: market-data and account updates and
// the server time, each on its own timer. It works on its own copy of the URL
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
