/*
 * Runs HTTP GETs on a background thread that get() starts on first use, along with a Worker moved
 * onto it. Each call queues work onto the Worker, which keeps running exchanges by id. When an
 * exchange finishes, the Worker parks it in a spent list, deleted at the next start or cancel, and
 * queues done to the receiver's thread. shutdown() blocks until the Worker has deleted every
 * exchange, then stops and joins the thread. m_lock guards the thread, the Worker and the
 * shut-down flag, while ids come from an atomic counter.
 */
#include "kuhttptransport.h"

#include <QHash>
#include <QThread>
#include <QVector>
#include <QtCore/private/qeventdispatcher_unix_p.h>

#include <utility>

// Lives in the transport's thread and owns the exchanges there.
class kuHttpTransport::Worker : public QObject
{
public:
    void start(quint64 id, const QUrl& url, const kuHttpOptions& options, QObject* receiver,
               const kuHttpExchange::Done& done)
    {
        // Finished ones go here, out of their own callbacks, without a deferred delete.
        qDeleteAll(std::exchange(m_spent, {}));
        auto* exchange = new kuHttpExchange(url, options, this);
        m_exchanges.insert(id, exchange);
        // Removing the id first means a later abort(id) finds nothing, and the result is copied
        // into the queued call.
        exchange->start([this, id, exchange, receiver, done](const kuHttpResult& result) {
            m_exchanges.remove(id);
            m_spent.append(exchange);
            QMetaObject::invokeMethod(
                    receiver, [done, result] { done(result); }, Qt::QueuedConnection);
        });
    }

    void abort(quint64 id)
    {
        if (kuHttpExchange* exchange = m_exchanges.value(id))
            exchange->abort();
    }

    // Nothing is told any more: the receivers may be on their way out.
    void cancelAll()
    {
        const QHash<quint64, kuHttpExchange*> exchanges = std::exchange(m_exchanges, {});
        for (kuHttpExchange* exchange : exchanges)
            delete exchange;
        qDeleteAll(std::exchange(m_spent, {}));
    }

private:
    QHash<quint64, kuHttpExchange*> m_exchanges;
    QVector<kuHttpExchange*> m_spent;
};

void kuUsePlainEventDispatcher(QThread* thread)
{
    thread->setEventDispatcher(new QEventDispatcherUNIX);
}

kuHttpTransport::kuHttpTransport() = default;

kuHttpTransport::~kuHttpTransport()
{
    shutdown();
}

QThread* kuHttpTransport::thread() const
{
    QMutexLocker lock(&m_lock);
    return m_thread.get();
}

quint64 kuHttpTransport::get(const QUrl& url, const kuHttpOptions& options, QObject* receiver,
                             kuHttpExchange::Done done)
{
    // The id is drawn before the shut-down check, so a request made after shutdown still gets a
    // fresh number, but its done never runs.
    const quint64 id = ++m_lastId;
    QMutexLocker lock(&m_lock);
    if (m_shutDown)
        return id;
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("kuHttpTransport"));
        kuUsePlainEventDispatcher(m_thread.get());
        m_worker = new Worker;
        m_worker->moveToThread(m_thread.get());
        // The Worker is deleted in its own thread once the thread's loop ends.
        QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread->start();
    }
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
            worker, [worker, id, url, options, receiver, done] { worker->start(id, url, options, receiver, done); },
            Qt::QueuedConnection);
    return id;
}

void kuHttpTransport::abort(quint64 id)
{
    QMutexLocker lock(&m_lock);
    if (!m_worker)
        return;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
            worker, [worker, id] { worker->abort(id); }, Qt::QueuedConnection);
}

void kuHttpTransport::shutdown()
{
    std::unique_ptr<QThread> thread;
    Worker* worker = nullptr;
    {
        QMutexLocker lock(&m_lock);
        // With the flag set under the lock, a racing get() cannot start a second thread.
        m_shutDown = true;
        thread = std::move(m_thread);
        worker = m_worker;
        m_worker = nullptr;
    }
    if (!thread)
        return;
    // The worker and its sockets go in their own thread, before it ends.
    QMetaObject::invokeMethod(
            worker, [worker] { worker->cancelAll(); }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
}
