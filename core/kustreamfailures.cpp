/*
 * Tracks which (window type, paper) snapshot streams failed, under one mutex, and numbers sessions
 * so that failures decoded from replies of an earlier session are dropped. The session a reply
 * belongs to reaches failed through a thread-local value that ReplyScope sets. retryPause computes
 * the backoff from two pauses shared by every instance.
 */
#include "kustreamfailures.h"

#include <QMutexLocker>

#include <algorithm>

namespace {
// 0: not in a decoding job; the current session is meant.
thread_local quint64 t_replySession = 0;

// GUI thread.
int retryStepMs = 2000;
int retryMaxMs = 60000;
} // namespace

void kuStreamFailures::setRetryPauses(int stepMs, int maxMs)
{
    retryStepMs = qMax(0, stepMs);
    // The ceiling never falls below the step, and a step of 0 makes every pause 0.
    retryMaxMs = qMax(retryStepMs, maxMs);
}

int kuStreamFailures::retryPause(int failuresInRow)
{
    if (failuresInRow <= 1)
        return 0;
    qint64 pause = retryStepMs;
    // Doubling stops once the ceiling is reached. With step 2000 and max 60000, 2 failures give
    // 2000, 3 give 4000, and 7 reach 64000, which is capped to 60000.
    for (int i = 2; i < failuresInRow && pause > 0 && pause < retryMaxMs; ++i)
        pause *= 2;
    return int(qMin<qint64>(pause, retryMaxMs));
}

kuStreamFailures::ReplyScope::ReplyScope(quint64 session) : m_before(t_replySession)
{
    t_replySession = session;
}

kuStreamFailures::ReplyScope::~ReplyScope()
{
    t_replySession = m_before;
}

quint64 kuStreamFailures::replySession() const
{
    return t_replySession != 0 ? t_replySession : m_session.load();
}

bool kuStreamFailures::failed(int winType, int paperID, const std::function<void()>& tell)
{
    QMutexLocker lock(&m_mutex);
    // This is compared under the lock, so a newSession running at the same moment either finishes
    // first and this failure is dropped, or waits until tell has run.
    if (t_replySession != 0 && t_replySession != m_session.load())
        return false;
    m_failed.insert(qMakePair(winType, paperID));
    m_count = m_failed.size();
    if (tell)
        tell();
    return true;
}

bool kuStreamFailures::answered(int winType, int paperID)
{
    // Read without the lock: a count of 0 means there is nothing to remove.
    if (m_count.load() == 0)
        return false;
    QMutexLocker lock(&m_mutex);
    if (!m_failed.remove(qMakePair(winType, paperID)))
        return false;
    m_count = m_failed.size();
    return std::none_of(m_failed.cbegin(), m_failed.cend(),
                        [winType](const QPair<int, int>& stream) { return stream.first == winType; });
}

void kuStreamFailures::newSession(const std::function<void(const QVector<int>& kinds)>& withdraw)
{
    QMutexLocker lock(&m_mutex);
    ++m_session;
    QVector<int> kinds;
    for (const QPair<int, int>& stream : qAsConst(m_failed)) {
        if (!kinds.contains(stream.first))
            kinds.append(stream.first);
    }
    // Each kind appears once, in ascending order.
    std::sort(kinds.begin(), kinds.end());
    m_failed.clear();
    m_count = 0;
    if (withdraw)
        withdraw(kinds);
}
