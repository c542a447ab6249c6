#pragma once

#include <QMutex>
#include <QPair>
#include <QSet>
#include <QVector>

#include <atomic>
#include <functional>

// The streams whose snapshot failed and was told, until each answers again or a new
// session starts. The decoding thread notes failures and answers, the login starts
// sessions: a failure read from a reply of an earlier session is no news any more.
class kuStreamFailures
{
public:
    // While it lives, the failures noted on this thread are of replies that came in the
    // given session (a decoding job runs in one).
    class ReplyScope
    {
    public:
        explicit ReplyScope(quint64 session);
        ~ReplyScope();
        ReplyScope(const ReplyScope&) = delete;
        ReplyScope& operator=(const ReplyScope&) = delete;

    private:
        quint64 m_before;
    };

    // Pauses before a snapshot that keeps failing is asked again: none after the first failure
    // in a row, then stepMs, doubled each time up to maxMs. Tests shorten them.
    static void setRetryPauses(int stepMs, int maxMs);
    static int retryPause(int failuresInRow);

    // The session replies that come now belong to.
    quint64 session() const { return m_session.load(); }
    // The session of the reply being decoded on this thread; outside a decoding job, the current one.
    quint64 replySession() const;

    // Notes the failure and runs tell, unless the reply is of an earlier session: then
    // nothing is noted or told and false comes back. tell runs under the lock that a new
    // session takes, so that no word of the old one can follow the new one's start.
    bool failed(int winType, int paperID, const std::function<void()>& tell);
    // The stream answered: true when it was the last of its kind that had failed.
    bool answered(int winType, int paperID);
    // A new session: every failure is forgotten. withdraw runs under the lock with the
    // kinds that had any.
    void newSession(const std::function<void(const QVector<int>& kinds)>& withdraw);

private:
    mutable QMutex m_mutex;
    QSet<QPair<int, int>> m_failed;
    // Outside the lock: most answers find nothing to take back.
    std::atomic<int> m_count{0};
    std::atomic<quint64> m_session{1};
};
