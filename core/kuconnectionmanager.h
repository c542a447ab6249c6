#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QVector>

#include <functional>

#include "connectplugininterface.h"
#include "kuabstractconnectionmanager.h"

class kuAccountStreams;
class kuOrderWatch;
class kuOrdersInFlight;

// Owner of the server connection: orders the connection plug-ins, builds the
// current connection from the chosen one on first use, wires it to the
// converter of its data type, and moves on to the next plug-in when the
// connection reports itself broken. GUI thread only.
//
// Re-login after a hand-over: core knows no window, so the login form
// registers itself with setReloginReceiver (its slot "onAcceptButtonPressed"
// logs in again with the stored name and password on the new connection).
class kuConnectionManager : public QObject, public kuAbstractConnectionManager
{
    Q_OBJECT

public:
    using Connectors = QVector<QSharedPointer<ConnectPluginInterface>>;
    // Converters by the data type of the connectors they serve.
    using Converters = QMap<int, QPointer<kuAbstractDataConverter>>;

    // A re-login that failed for a network reason or the server's own trouble is
    // tried again, with one plug-in or more, after a pause that doubles up to the
    // longest one, until the restore window, counted from the break, has passed.
    // A session that a re-login gave and that the server closes or gives no data
    // within the longest pause of that login, or that is lost before any poll of it
    // brought data, is such a failed try too: the restore goes on where it was, and
    // says why; the pause doubles on only when the session brought no data, as one that
    // did worked. A server that went away after the session brought data is a new break.
    // A session closed because the user logged in elsewhere is retaken once: the second
    // such closure since the user's own login, whatever the sessions' ages, ends the
    // re-logins (sessionTakenOver), so that two terminals of one user do not fight.
    static constexpr int defaultReloginPauseMs = 2000;
    static constexpr int defaultReloginMaxPauseMs = 60000;
    static constexpr int defaultRestoreWindowMs = 600000;

    // The process-wide manager over the plug-ins in the application's plug-in folders.
    static QPointer<kuConnectionManager> createInstance(QObject* parent = nullptr);
    static QPointer<kuConnectionManager> instance();
    // What instance() hands out while set (not owned); null returns to the process-wide
    // manager. Returns the one set before, so that fixtures can nest.
    static kuConnectionManager* setInstanceForTests(kuConnectionManager* manager);

    // A manager of its own over the given connectors (ordered here by priority).
    explicit kuConnectionManager(const Connectors& connectors, QObject* parent = nullptr);
    // The same with the given converters (not owned) in place of the program's own.
    kuConnectionManager(const Connectors& connectors, const Converters& converters, QObject* parent = nullptr);
    ~kuConnectionManager() override;

    QPointer<kuAbstractConn> connection() override;
    QPointer<kuAbstractDataConverter> dataConverter() override;

    QStringList connectorNames() const;
    int currentIndex() const;
    // Blocks or unblocks the connection, the converter and the manager; the manager's previous state.
    // Blocked, the connection answers no more: its order requests in flight are told as unanswered first.
    bool blockAllSignals(bool block);
    // The order requests sent and not answered yet; each connection's are told as unanswered
    // when it is given up.
    kuOrdersInFlight* ordersInFlight() const { return m_ordersInFlight; }

    // Invoked by name (no arguments) once a new connection replaces a broken one.
    void setReloginReceiver(QObject* receiver, const QByteArray& slotName = QByteArrayLiteral("onAcceptButtonPressed"));
    void setReloginTimings(int firstPauseMs, int maxPauseMs, int restoreWindowMs);
    // Monotonic milliseconds the restore window is measured with; tests move it on by hand.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

    // From a broken connection until a login succeeds, is refused or cancelled,
    // or the restore window has passed.
    bool isRestoring() const;
    bool isReloginScheduled() const;
    // Since when the windows' data are old, by the server's clock: when the polls of the
    // last session that brought data stopped.
    QTime brokenAt() const;
    // Why the sessions of the restore keep being lost, as far as the terminal knows:
    // another login of the user, the server closing them, giving them no data or not
    // answering. Empty when it cannot tell.
    QString restoreReason() const;
    // Polls of the current session are failing: the connection is being checked.
    bool hasPollTrouble() const;
    // The account streams the terminal follows in every session; null before the first connection.
    QPointer<kuAccountStreams> accountStreams() const;
    // The re-login failed for a network reason or the server's trouble, which reason says
    // for the user: the next one is scheduled on the other plug-in (true), unless the
    // restore window has passed, which ends restoring and emits restoreExpired.
    bool retryRelogin(const QString& reason = QString());

public slots:
    // Records the choice; a connection without a session is dropped so that the next one is built on it.
    void changeConnector(int index);
    void slot_brokenConnection();
    // A refusal, the user's cancel or a log-out: no re-login follows.
    void endRestoring();

signals:
    void connectError(QString msg);
    void on_syncDateTime();
    void on_connStatusChange(bool status);
    // Restoring the connection: the next re-login in nextTryMs, -1 while one is under way.
    // restoring false: over, whichever way.
    void restoringStatus(bool restoring, int nextTryMs);
    // The current connection's login was not sent: the server's certificate was refused.
    void certificateRefused(QString host, QString reason);
    // The current connection's login got no answer to take: why, in the user's words.
    void loginFailed(QString reason);
    // The restore window has passed without a session: no more re-logins.
    void restoreExpired();
    // The user's session was closed by another login a second time: no more re-logins,
    // restoreReason says so; the user may log in again by hand.
    void sessionTakenOver();
    // restoreReason changed.
    void restoreReasonChanged(QString reason);
    // A poll of the current session failed (true) or the polls work again (false).
    void pollTrouble(bool trouble);
    // A poll's answer of the current session was lost or came too late, and the server
    // answers again: the poll moved the session's place in its streams all the same, so
    // what it carried comes only with the snapshots, asked anew by whoever follows a stream.
    void updatesLost();

private slots:
    // From the current connection's own signals, where the plug-in has them.
    void slot_sessionLost(int why);
    void slot_pollHealth(bool healthy);

private:
    // A re-login's session, until it is lost: the restore it came from.
    struct Settling
    {
        bool active = false;
        qint64 upMs = 0;
        // When its polls first stopped, -1 while they have not.
        qint64 lostMs = -1;
        // Its polls brought data at least once.
        bool hadData = false;
        qint64 restoreStartMs = 0;
        int retries = 0;
        QTime brokenAt;
        // Sessions closed by another login since the user's own login.
        int otherLogins = 0;
    };

    QPointer<kuAbstractConn> createConnection();
    QPointer<kuAbstractConn> fallback(const QString& message);
    void replaceConnection(int index);
    // The current connection serves no more: its replies stop.
    void detachConnection();
    void beginRestoring();
    void noteBreak(const QPointer<kuAbstractConn>& conn);
    void sessionBack();
    // The session of a restore's re-login (was) was lost soon after the login or never
    // brought data: the restore goes on as after a failed re-login. False for any other loss.
    bool resumeRestoring(const Settling& was, int why);
    // What the terminal knows of why a session was lost, for the user; empty when nothing.
    QString lossReason(int why, bool hadData) const;
    void stopForOtherLogin();
    void finishRestoring();
    bool scheduleRelogin();
    void setRestoreReason(const QString& reason);
    void setPollTrouble(bool trouble);
    void reloginAgain();
    // The connection has a session, after a login or a reconnection.
    void streamsUp(kuAbstractConn* conn);
    void tellUpdatesLost();

    Connectors m_connectors;
    int m_currentIndex = 0;
    // The connector the user chose; re-logins go round the others.
    int m_chosenIndex = 0;
    int m_currentDataType = 3;
    QPointer<kuAbstractConn> m_connection;
    // The orders the sessions sent, followed in the orders stream of the current converter.
    QPointer<kuOrderWatch> m_orderWatch;
    kuOrdersInFlight* m_ordersInFlight;
    QPointer<kuAccountStreams> m_accountStreams;
    // A poll of the current session failed since the last one that brought data.
    bool m_pollLost = false;
    Converters m_converters;
    QPointer<QObject> m_reloginReceiver;
    QByteArray m_reloginSlot;
    int m_reloginPauseMs = defaultReloginPauseMs;
    int m_reloginMaxPauseMs = defaultReloginMaxPauseMs;
    int m_restoreWindowMs = defaultRestoreWindowMs;
    bool m_restoring = false;
    int m_reloginRetries = 0;
    Clock m_clock;
    // When the current connection's session was lost (by m_clock), -1 while it is not.
    qint64 m_breakMs = -1;
    qint64 m_restoreStartMs = 0;
    QTime m_brokenAt;
    QTimer m_reloginTimer;
    Settling m_settling;
    // Why the current connection gave its session up (a kuSessionLoss), -1 while it has not told.
    int m_lostWhy = -1;
    // Sessions closed by another login since the user's own login, while restoring.
    int m_otherLogins = 0;
    // By the server's clock, since when the current session's polls fail; null while they work.
    QTime m_pollsFailingSince;
    QString m_restoreReason;
    bool m_pollTrouble = false;
};
