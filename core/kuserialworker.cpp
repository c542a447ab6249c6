#include "kuserialworker.h"

#include <QThread>

#include <chrono>
#include <utility>

kuSerialWorker::kuSerialWorker(const QString& threadName) : m_thread(QThread::create([this] { run(); }))
{
    m_thread->setObjectName(threadName);
}

kuSerialWorker::~kuSerialWorker()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_jobs.clear();
    m_stopping = true;
    const bool wake = std::exchange(m_asleep, false);
    lock.unlock();
    if (wake)
        m_wake.release();
    m_thread->wait();
}

void kuSerialWorker::post(Job job)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_started) {
        m_started = true;
        m_thread->start();
    }
    m_jobs.push_back(std::move(job));
    // A busy thread takes the job without being woken. Woken after the unlock, it
    // does not wait for the lock at once.
    const bool wake = std::exchange(m_asleep, false);
    lock.unlock();
    if (wake)
        m_wake.release();
}

void kuSerialWorker::clear()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_jobs.clear();
    const bool tell = !m_running && m_waiting > 0;
    lock.unlock();
    if (tell)
        m_idle.notify_all();
}

bool kuSerialWorker::waitForDone(int msecs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const auto idle = [this] { return m_jobs.empty() && !m_running; };
    ++m_waiting;
    bool done = true;
    if (msecs < 0)
        m_idle.wait(lock, idle);
    else
        done = m_idle.wait_for(lock, std::chrono::milliseconds(msecs), idle);
    --m_waiting;
    return done;
}

QThread* kuSerialWorker::thread() const
{
    return m_thread.get();
}

void kuSerialWorker::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        while (m_jobs.empty() && !m_stopping) {
            // Not a condition variable: the lock it takes back on waking is marked as
            // contended, and its unlock would then be one more system call per job.
            m_asleep = true;
            lock.unlock();
            m_wake.acquire();
            lock.lock();
        }
        if (m_stopping)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        lock.unlock();
        job();
        // What the job holds goes outside the lock.
        job = nullptr;
        lock.lock();
        m_running = false;
        if (m_jobs.empty() && m_waiting > 0) {
            lock.unlock();
            m_idle.notify_all();
            lock.lock();
        }
    }
}
