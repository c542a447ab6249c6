#pragma once

#include "kuhttpexchange.h"

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QThread;

// Gives a thread yet to start the plain poll() event dispatcher in place of the GLib
// one: each of its wake-ups costs a fraction, and the network threads wake several
// times a second.
void kuUsePlainEventDispatcher(QThread* thread);

// Sends GETs for a thread that must not wait on the network (the GUI thread): every
// exchange, its body's reading and inflation included, runs on a thread of the
// transport's own, each on a new connection that is never used again, so nothing
// is ever sent twice. The thread starts with the first request.
class kuHttpTransport
{
public:
    kuHttpTransport();
    // As shutdown().
    ~kuHttpTransport();
    kuHttpTransport(const kuHttpTransport&) = delete;
    kuHttpTransport& operator=(const kuHttpTransport&) = delete;

    // Any thread. done runs queued in the receiver's thread, which must outlive the
    // transport (its owner, typically). Returns the exchange's number for abort().
    quint64 get(const QUrl& url, const kuHttpOptions& options, QObject* receiver, kuHttpExchange::Done done);
    // Cancels the exchange if it still runs: its done gets OperationCanceledError.
    void abort(quint64 id);
    // Cancels everything and ends the thread now: no exchange ends afterwards, and the
    // cancelled ones tell nobody. A done queued by an exchange that ended before still
    // runs, unless its receiver is gone first (an owner that dies with its transport).
    void shutdown();
    // The thread the exchanges run in, once started.
    QThread* thread() const;

private:
    class Worker;
    mutable QMutex m_lock;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    std::atomic<quint64> m_lastId{0};
    bool m_shutDown = false;
};
