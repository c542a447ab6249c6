#pragma once

#include "dcmessagepack.h"
#include "kustopstore.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>

// Watches the orders stream for what the trader would otherwise learn only by looking there,
// and tells it on the message bar:
// - the refusal of an order the terminal sent and the server took, after its confirmation; a
//   refusal the stream listed before the order's own answer came waits for that answer;
// - what the stream shows of a request whose own answer was lost (its outcome unknown: the
//   request timed out, its connection went, or the answer proved nothing): a new order of the
//   same account, paper, side, quantity and price (a stop: its conditions) it first lists after
//   the request went out and within answerBoundMs of it, with its number and state, told as such
//   (the request names no order, so it may be another terminal's); two or more such orders, that
//   it is not known which; a change, its order listed changed so, or refused; a cancel, its order
//   listed ended, or else at the bound that it was not listed cancelled;
// - the refusal of a live stop, whoever placed it: one this terminal sent, or one the stream
//   lists live (placed by an earlier run or by another terminal of the user, before the session
//   or during it), as that session numbers it.
// Order numbers are the server's, which may number anew after a restart or a new trading day:
// a plain order is followed only in the session that learnt its number. A stop lives on across
// a new login when the new session's first orders snapshot lists it as it was (same paper and
// side, and the same time of placing when the stream showed it): then the server is the same and
// the number still its own. The stops followed are kept per user and server across a close of
// the program (kuStopStore), each once the stream has shown its time of placing: one the first
// snapshot of a later run lists refused as it was (paper, side, conditions and time of placing)
// is told as refused while the program was closed. When they cannot be kept, the trader is told
// once, and they are written again at the next change and at the close (saveNow).
// GUI thread.
class kuOrderWatch : public QObject
{
    Q_OBJECT
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    // An order's answer comes within its request's time-out (8 s; a request is never sent twice)
    // or not at all: a refusal the stream listed first waits for it this long, and an order the
    // stream listed is looked at this long for a lost answer.
    static constexpr qint64 refusalHoldMs = 30000;
    // Orders followed at most; an order that ended is followed no more. Beyond, the oldest plain
    // order goes first; a stop, which may wait days for its condition, only when no plain order
    // is left.
    static constexpr int followedKept = 1024;
    // Orders whose answer was lost, awaited at most: the oldest goes beyond.
    static constexpr int lostKept = 64;
    // How long after a request went out the stream may first list what answers it: the request's
    // time-out and a few polls, two of which may time out themselves. Requests sent and not yet
    // answered are kept so long at most, and lostKept at most.
    static constexpr qint64 answerBoundMs = 20000;
    // Orders the stream listed within refusalHoldMs, kept at most: the oldest goes beyond.
    static constexpr int listedKept = 1024;
    // A refusal, or the answer to an order whose answer was lost, stays on the message bar
    // until the trader closes it.
    static constexpr int refusedOrderMs = 0;

    // Follows the orders the converter reports taken or unanswered and the orders stream it
    // decodes; what it tells goes out through the converter's message bar signals. The stops
    // followed are kept in the profile under the user and server kuAccount names for the login,
    // once a login has named them.
    kuOrderWatch(dcMessagePack* converter, Clock clock, QObject* parent = nullptr);

    dcMessagePack* converter() const { return m_converter; }

    // The server took the order request (its "type", account, paper and side) and gave it orderID.
    void follow(const QJsonObject& orderObject, qint64 orderID, quint64 session);
    // How an order request ended (kuAbstractDataConverter::OrderOutcome): without an answer, the
    // stream says.
    void outcome(const QJsonObject& orderObject, int outcome);
    // The records of an orders snapshot or update that came in the given session.
    void check(const QJsonObject& jsonOrders, bool update, quint64 session);
    // A login started a new session.
    void startSession(quint64 session);
    // An order request (with its "type") goes out now.
    void sent(const QJsonObject& orderObject);
    // Keeps the stops followed for the next run now, if the last write of them failed; called as
    // the program quits, and by a close that wants to know. False when they are still not kept.
    bool saveNow();

signals:
    void refused(QString text, int timeoutMs);
    // What the stream showed of a request whose answer was lost, when nothing went wrong.
    void taken(QString text, int timeoutMs);

private:
    struct Followed
    {
        QString ticker;
        int paperID = 0;
        int action = 0;
        bool stop = false;
        bool change = false;
        // Date and time the stream lists for the order, blank until it listed it.
        QString placed;
        // A stop's conditions, as the request or the latest listing gave them.
        QJsonObject conditions;
        // A stop of an earlier session, until the first orders snapshot of this one shows it live.
        bool carried = false;
        // Read back from the store: a stop of an earlier run, until a snapshot shows it live.
        bool earlierRun = false;
        // The server's answer to a request of this terminal named it; a stop only seen in the
        // stream has none yet.
        bool answered = false;
        quint64 serial = 0;
    };
    struct Held
    {
        QString reason;
        qint64 since = 0;
    };
    // An order request whose answer was lost.
    struct Lost
    {
        QJsonObject request;
        quint64 session = 0;
        // Made before the session's first orders snapshot: the order is listed there or nowhere.
        bool beforeSnapshot = false;
        // When it went out, by the watch's clock and by the server's to the second.
        qint64 sentMs = 0;
        QDateTime sentAt;
        // A new order: the orders that may answer it, with their latest records, as listed.
        QVector<QPair<QPair<QString, qint64>, QJsonObject>> candidates;
        // A cancel: its order was listed live since.
        bool liveSeen = false;
    };
    // A request gone out whose outcome has not come.
    struct Sent
    {
        QJsonObject request;
        qint64 ms = 0;
        QDateTime at;
        quint64 session = 0;
    };
    // The latest record the stream listed for an order.
    struct Listed
    {
        QJsonObject record;
        // Its number was new in the session when an update or a later snapshot first listed it.
        bool fresh = false;
        qint64 seen = 0;
        qint64 firstSeen = 0;
        quint64 serial = 0;
    };
    // Account and order number: another account's orders never match.
    using OrderKey = QPair<QString, qint64>;
    // Texts for the message bar, refusals (true) and answers found, in the order they came.
    using Messages = QVector<QPair<QString, bool>>;

    void forgetOld();
    // Followed from now on; beyond followedKept one goes, a plain order first.
    void keep(const OrderKey& key, const Followed& order);
    void listed(const OrderKey& key, const QJsonObject& record, bool fresh);
    // What a listing of an order, first listed at firstMs and now at lastMs, tells of a lost
    // request: true once it settles it (told). Fresh: not listed before in the request's session
    // nor since. A new order that may answer it is kept among its candidates.
    bool answersLost(Lost& lost, const OrderKey& key, const QJsonObject& record, bool fresh, qint64 firstMs,
                     qint64 lastMs, Messages& messages);
    // The request is settled as far as the stream can tell: what it showed is told.
    void resolveLost(const Lost& lost, Messages& messages);
    // Requests past their bound are settled.
    void expireLost(Messages& messages);
    void tellAnswer(const QJsonObject& request, const OrderKey& key, const QJsonObject& record, Messages& messages);
    void emitAll(const Messages& messages);
    // The stops kept for the user and server of the login, when they are new to the watch.
    void readStops();
    // False when the stops are not kept; tried again only for other stops or when forced.
    bool saveStops(bool force = false);
    static Followed requested(const QJsonObject& orderObject);
    // The record is the order followed, as it was: same paper, side, kind and conditions, placed
    // at the same time. A stop of an earlier run is known by all of them or by none.
    static bool sameOrder(const Followed& order, const QJsonObject& record);
    static QString refusalText(const Followed& order, qint64 orderID, const QString& reason);
    static QString takenText(const Followed& order, qint64 orderID, qint64 amount);
    // The request whose answer was lost, and what the stream listed after it went out.
    static QString requestText(const QJsonObject& request);
    static QString foundText(const QJsonObject& request, const QVector<QPair<OrderKey, QJsonObject>>& found);
    static QString cancelText(const QJsonObject& request, const QJsonObject& record, bool liveSeen);

    QPointer<dcMessagePack> m_converter;
    Clock m_clock;
    quint64 m_session = 0;
    bool m_snapshotSeen = false;
    quint64 m_nextSerial = 0;
    QHash<OrderKey, Followed> m_followed;
    QHash<OrderKey, Held> m_held;
    // Held refusals in the order they came; an entry whose refusal was told or replaced is stale.
    std::deque<QPair<OrderKey, qint64>> m_heldOrder;
    // Oldest first.
    std::deque<Lost> m_lost;
    std::deque<Sent> m_sent;
    // Settles the lost requests at their bound while there are any.
    QTimer m_boundTimer;
    QHash<OrderKey, Listed> m_listed;
    // Listings in the order they came; an entry whose order was listed again since is stale.
    std::deque<QPair<OrderKey, qint64>> m_listedOrder;
    // The numbers the stream listed in this session, by account, and in the last one until this
    // session's first snapshot: an order new since a request of the last session is in neither.
    QHash<QString, QSet<qint64>> m_numbers;
    QHash<QString, QSet<qint64>> m_lastNumbers;
    // The last session had a snapshot: what it did not list is new in this one's first snapshot.
    bool m_lastNumbersWhole = false;
    kuStopStore m_store;
    QString m_user;
    QString m_server;
    QVector<kuStopStore::Stop> m_savedStops;
    QString m_saveFailure;
    // The stops whose write failed last.
    QVector<kuStopStore::Stop> m_failedStops;
};
