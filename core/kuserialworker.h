#pragma once

#include <QSemaphore>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// Runs jobs one at a time, in the order they were posted, on one thread of its own,
// started with the first job and kept until the worker goes. Any thread may post.
class kuSerialWorker
{
public:
    using Job = std::function<void()>;

    // threadName is what the system shows for the thread (15 characters at most).
    explicit kuSerialWorker(const QString& threadName);
    // Drops the jobs yet to start, waits for the one running and ends the thread.
    ~kuSerialWorker();
    kuSerialWorker(const kuSerialWorker&) = delete;
    kuSerialWorker& operator=(const kuSerialWorker&) = delete;

    void post(Job job);
    // Drops the jobs yet to start.
    void clear();
    // Blocks until no job waits or runs, jobs posted meanwhile included; false when
    // msecs (-1: no limit) passed first. Not from a job.
    bool waitForDone(int msecs = -1);
    // The thread the jobs run in (it starts with the first job).
    QThread* thread() const;

private:
    void run();

    std::mutex m_lock;
    // Released once for each time the thread went to sleep and a job or the end came.
    QSemaphore m_wake;
    // waitForDone() waits here for the end of the last job.
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    const std::unique_ptr<QThread> m_thread;
    bool m_started = false;
    // The thread waits on m_wake; the first to post clears it.
    bool m_asleep = false;
    bool m_running = false;
    bool m_stopping = false;
    int m_waiting = 0;
};
