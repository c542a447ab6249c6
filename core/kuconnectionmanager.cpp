#include "kuconnectionmanager.h"

#include "dcmessagepack.h"
#include "kuaccountstreams.h"
#include "kuconnectionwiring.h"
#include "kuordersinflight.h"
#include "kuorderwatch.h"
#include "kupluginloader.h"
#include "kusessionloss.h"
#include "serverclock.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

namespace {
QPointer<kuConnectionManager> g_manager;
QPointer<kuConnectionManager> g_testManager;

qint64 monotonicMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}
} // namespace

QPointer<kuConnectionManager> kuConnectionManager::createInstance(QObject* parent)
{
    if (!g_manager) {
        const auto found = loadPlugins<ConnectPluginInterface>(pkConnection);
        g_manager = new kuConnectionManager(Connectors(found.cbegin(), found.cend()), parent);
    }
    return g_manager;
}

QPointer<kuConnectionManager> kuConnectionManager::instance()
{
    if (g_testManager)
        return g_testManager;
    if (!g_manager)
        createInstance();
    return g_manager;
}

kuConnectionManager* kuConnectionManager::setInstanceForTests(kuConnectionManager* manager)
{
    kuConnectionManager* previous = g_testManager.data();
    g_testManager = manager;
    return previous;
}

kuConnectionManager::kuConnectionManager(const Connectors& connectors, QObject* parent)
    : kuConnectionManager(connectors, Converters(), parent)
{
    m_converters.insert(3, new dcMessagePack(this));
}

kuConnectionManager::kuConnectionManager(const Connectors& connectors, const Converters& converters, QObject* parent)
    : QObject(parent), m_connectors(connectors), m_ordersInFlight(new kuOrdersInFlight(this)),
      m_converters(converters), m_clock(monotonicMs)
{
    sortByPriority(m_connectors);
    m_reloginTimer.setSingleShot(true);
    connect(&m_reloginTimer, &QTimer::timeout, this, &kuConnectionManager::reloginAgain);
}

kuConnectionManager::~kuConnectionManager()
{
    // The connection is a child; it goes before the plug-ins that made it.
    delete m_connection.data();
}

QPointer<kuAbstractConn> kuConnectionManager::connection()
{
    if (!m_connection)
        m_connection = createConnection();
    return m_connection;
}

QPointer<kuAbstractDataConverter> kuConnectionManager::dataConverter()
{
    return m_converters.value(m_currentDataType);
}

QStringList kuConnectionManager::connectorNames() const
{
    QStringList names;
    for (const auto& connector : m_connectors)
        names << connector->description();
    return names;
}

int kuConnectionManager::currentIndex() const
{
    return m_currentIndex;
}

void kuConnectionManager::changeConnector(int index)
{
    if (index < 0 || index >= m_connectors.size())
        return;
    const bool other = index != m_currentIndex;
    m_currentIndex = index;
    m_chosenIndex = index;
    // A connection that never logged in still points at the server the user
    // left; dropping it makes the next login go to the one chosen now.
    if (other && m_connection && m_connection->sessionId().isEmpty()) {
        detachConnection();
        m_connection->deleteLater();
        m_connection = nullptr;
    }
}

bool kuConnectionManager::blockAllSignals(bool block)
{
    // The main window blocks everything before it logs out: no re-login may follow.
    if (block)
        endRestoring();
    if (m_connection)
        m_connection->blockSignals(block);
    // Blocked first: a late answer cannot follow while a box tells what has none.
    if (block)
        m_ordersInFlight->giveUp(m_connection, dataConverter(), false);
    if (const auto converter = dataConverter())
        converter->blockSignals(block);
    return blockSignals(block);
}

void kuConnectionManager::setReloginReceiver(QObject* receiver, const QByteArray& slotName)
{
    m_reloginReceiver = receiver;
    m_reloginSlot = slotName;
}

void kuConnectionManager::setReloginTimings(int firstPauseMs, int maxPauseMs, int restoreWindowMs)
{
    m_reloginPauseMs = qMax(1, firstPauseMs);
    m_reloginMaxPauseMs = qMax(m_reloginPauseMs, maxPauseMs);
    m_restoreWindowMs = qMax(0, restoreWindowMs);
}

void kuConnectionManager::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(monotonicMs);
}

bool kuConnectionManager::isRestoring() const
{
    return m_restoring;
}

bool kuConnectionManager::isReloginScheduled() const
{
    return m_reloginTimer.isActive();
}

QTime kuConnectionManager::brokenAt() const
{
    return m_brokenAt;
}

QString kuConnectionManager::restoreReason() const
{
    return m_restoreReason;
}

bool kuConnectionManager::hasPollTrouble() const
{
    return m_pollTrouble;
}

QPointer<kuAccountStreams> kuConnectionManager::accountStreams() const
{
    return m_accountStreams;
}

void kuConnectionManager::setRestoreReason(const QString& reason)
{
    if (reason == m_restoreReason)
        return;
    m_restoreReason = reason;
    emit restoreReasonChanged(reason);
}

void kuConnectionManager::setPollTrouble(bool trouble)
{
    if (trouble == m_pollTrouble)
        return;
    m_pollTrouble = trouble;
    emit pollTrouble(trouble);
}

void kuConnectionManager::slot_sessionLost(int why)
{
    if (sender() && sender() == m_connection.data())
        m_lostWhy = why;
}

void kuConnectionManager::slot_pollHealth(bool healthy)
{
    if (!sender() || sender() != m_connection.data())
        return;
    if (healthy && m_settling.active)
        m_settling.hadData = true;
    // The windows hold data up to the last poll that brought any.
    if (healthy)
        m_pollsFailingSince = QTime();
    else if (m_pollsFailingSince.isNull())
        m_pollsFailingSince = serverTime();
    setPollTrouble(!healthy);
    // A failed poll may have been read by the server all the same.
    if (!healthy)
        m_pollLost = true;
    else if (m_pollLost)
        tellUpdatesLost();
}

void kuConnectionManager::streamsUp(kuAbstractConn* conn)
{
    // A login that failed.
    if (conn->sessionId().isEmpty())
        return;
    if (!m_accountStreams || m_accountStreams->sessionUp(conn)) {
        // A new session's streams start from their snapshots.
        m_pollLost = false;
        return;
    }
    // The same session back after its polls stopped. A connection that tells how its polls go
    // says so with its next healthy poll; with another, anything since the last poll may be lost.
    if (conn->metaObject()->indexOfSignal("on_pollHealth(bool)") < 0)
        tellUpdatesLost();
}

void kuConnectionManager::tellUpdatesLost()
{
    m_pollLost = false;
    qInfo() << "A poll's answer was lost: the snapshots are asked for again";
    if (m_accountStreams)
        m_accountStreams->askAgain();
    emit updatesLost();
}

void kuConnectionManager::noteBreak(const QPointer<kuAbstractConn>& conn)
{
    if (!conn || conn != m_connection)
        return;
    if (m_settling.active && m_settling.lostMs < 0)
        m_settling.lostMs = m_clock();
    // Only a session's polls stopping is a break; a login that failed is not.
    if (m_restoring || m_breakMs >= 0 || conn->sessionId().isEmpty())
        return;
    m_breakMs = m_clock();
    m_brokenAt = m_pollsFailingSince.isNull() ? serverTime() : m_pollsFailingSince;
}

void kuConnectionManager::sessionBack()
{
    if (m_restoring) {
        // Over, as far as the user sees; a loss soon after this login takes the restore up again.
        m_settling = Settling();
        m_settling.active = true;
        m_settling.upMs = m_clock();
        m_settling.restoreStartMs = m_restoreStartMs;
        m_settling.retries = m_reloginRetries;
        m_settling.brokenAt = m_brokenAt;
        m_settling.otherLogins = m_otherLogins;
        // A connection that does not tell how its polls go is taken to bring data.
        m_settling.hadData = !m_connection || m_connection->metaObject()->indexOfSignal("on_pollHealth(bool)") < 0;
    } else {
        // The same session back after a probe: only a loss from now on counts.
        m_settling.lostMs = -1;
    }
    finishRestoring();
}

bool kuConnectionManager::resumeRestoring(const Settling& was, int why)
{
    if (!was.active)
        return false;
    const qint64 held = (was.lostMs >= 0 ? was.lostMs : m_clock()) - was.upMs;
    // A server that went away after its session brought data may be back, or the other one
    // may take over: that is a break like any.
    const bool soon = held < m_reloginMaxPauseMs && why != slUnreachable && why >= 0;
    if (was.hadData && !soon)
        return false;
    m_restoring = true;
    m_restoreStartMs = was.restoreStartMs;
    // The pause grows only while logins fail: a session that brought data worked, and a server
    // that restarts (closing it) is back soon, so its next re-login waits the first pause again.
    m_reloginRetries = was.hadData ? 0 : was.retries;
    m_breakMs = -1;
    const QString reason = lossReason(why, was.hadData);
    qWarning().noquote() << QStringLiteral("The session of the re-login was lost %1 s after it%2: the restore goes on.")
                                    .arg(held / 1000.0, 0, 'f', 1)
                                    .arg(was.hadData ? QString() : QStringLiteral(", without data"))
                         << reason;
    setRestoreReason(reason);
    setPollTrouble(false);
    return true;
}

QString kuConnectionManager::lossReason(int why, bool hadData) const
{
    switch (why) {
    case slOtherLogin:
        return tr("Сессия закрыта: этот пользователь вошел с другого терминала.");
    case slClosed:
        return tr("Сервер закрыл сессию.");
    case slNoData:
        return tr("Сервер принимает вход, но не выдает данные.");
    case slUnreachable:
        return tr("Сервер не отвечает.");
    default:
        // The connection did not say why; that the login took and no data came, the polls told.
        return hadData ? QString() : tr("Сервер принимает вход, но не выдает данные.");
    }
}

void kuConnectionManager::stopForOtherLogin()
{
    qWarning() << "The session was closed by another login of the user a second time: no more re-logins";
    endRestoring();
    setRestoreReason(lossReason(slOtherLogin, true));
    // Given up: the user's next login goes out on a new connection to the server the user
    // chose, not to the one the re-login went round to.
    if (m_connection) {
        m_connection->deleteLater();
        m_connection = nullptr;
    }
    m_currentIndex = m_chosenIndex;
    emit sessionTakenOver();
}

void kuConnectionManager::beginRestoring()
{
    if (m_restoring)
        return;
    m_restoring = true;
    m_reloginRetries = 0;
    // The connection probed the server before it gave up: the window counts from the
    // moment its polls stopped, which is also since when the windows' data are old.
    if (m_breakMs < 0) {
        m_breakMs = m_clock();
        m_brokenAt = serverTime();
    }
    m_restoreStartMs = m_breakMs;
    m_breakMs = -1;
    setRestoreReason(QString());
    emit restoringStatus(true, -1);
}

void kuConnectionManager::finishRestoring()
{
    if (!m_restoring)
        return;
    m_restoring = false;
    m_reloginTimer.stop();
    emit restoringStatus(false, -1);
}

void kuConnectionManager::endRestoring()
{
    m_settling = Settling();
    setPollTrouble(false);
    finishRestoring();
}

bool kuConnectionManager::retryRelogin(const QString& reason)
{
    // Why the last re-login failed is what holds now, whatever lost the sessions before it.
    if (m_restoring)
        setRestoreReason(reason);
    return scheduleRelogin();
}

bool kuConnectionManager::scheduleRelogin()
{
    if (!m_restoring)
        return false;
    if (m_connectors.isEmpty() || m_clock() - m_restoreStartMs >= m_restoreWindowMs) {
        qWarning() << "Connection not restored within" << m_restoreWindowMs / 1000 << "s: no more re-logins";
        endRestoring();
        // A connection given up (signals blocked) would swallow the user's next login: that
        // one gets a new connection on the same plug-in.
        if (m_connection && m_connection->signalsBlocked()) {
            m_connection->deleteLater();
            m_connection = nullptr;
        }
        emit restoreExpired();
        return false;
    }
    qint64 pause = m_reloginPauseMs;
    for (int i = 0; i < m_reloginRetries && pause < m_reloginMaxPauseMs; ++i)
        pause *= 2;
    const int ms = int(qMin<qint64>(pause, m_reloginMaxPauseMs));
    ++m_reloginRetries;
    qInfo() << "Re-login failed; the next one in" << ms << "ms";
    m_reloginTimer.start(ms);
    emit restoringStatus(true, ms);
    return true;
}

void kuConnectionManager::reloginAgain()
{
    if (!m_restoring || m_connectors.isEmpty())
        return;
    detachConnection();
    emit restoringStatus(true, -1);
    // Alternately on each plug-in: one of the two may be the way that works again.
    replaceConnection((m_currentIndex + 1) % m_connectors.size());
}

QPointer<kuAbstractConn> kuConnectionManager::fallback(const QString& message)
{
    emit connectError(message);
    // A child, so that a replaced fallback does not leak.
    return new kuAbstractConn(this);
}

QPointer<kuAbstractConn> kuConnectionManager::createConnection()
{
    if (m_currentIndex < 0 || m_currentIndex >= m_connectors.size())
        return fallback(tr("Не удалось подключиться к выбранному серверу. Пожалуйста, выберите другой сервер..."));
    const auto connector = m_connectors.at(m_currentIndex);
    m_currentDataType = connector->dataType();
    const QPointer<kuAbstractDataConverter> converter = dataConverter();
    if (!converter)
        return fallback(tr("Не удалось подобрать нужный вариант протокола обработки данных. "
                           "Пожалуйста, выберите другой сервер..."));
    const QPointer<kuAbstractConn> conn = connector->create(this);
    if (!conn)
        return fallback(tr("Не удалось подключиться к выбранному серверу. Пожалуйста, выберите другой сервер..."));

    kuAbstractConn* c = conn.data();
    kuAbstractDataConverter* v = converter.data();
    m_ordersInFlight->watch(c);
    wireConnection(c, v);
    // One watch per converter, across connections: it tells the sessions apart by the converter's
    // count of logins, and a stop it follows may outlive the session that placed it.
    if (auto* messages = qobject_cast<dcMessagePack*>(v);
        messages && (!m_orderWatch || m_orderWatch->converter() != messages)) {
        delete m_orderWatch.data();
        m_orderWatch = new kuOrderWatch(
                messages, [this] { return m_clock(); }, this);
        connect(m_ordersInFlight, &kuOrdersInFlight::sent, m_orderWatch, &kuOrderWatch::sent);
    }
    // The same for the streams that feed it: asked anew in each session.
    if (!m_accountStreams || m_accountStreams->converter() != v) {
        delete m_accountStreams.data();
        m_accountStreams = new kuAccountStreams(
                v, [this] { return m_clock(); }, this);
    }
    connect(v, &kuAbstractDataConverter::on_syncDateTime, this, &kuConnectionManager::on_syncDateTime);
    connect(c, &kuAbstractConn::on_connStatusChange, this, &kuConnectionManager::on_connStatusChange);
    // A session again: the connection is restored. Its polls stopping: the break.
    connect(c, &kuAbstractConn::on_connStatusChange, this, [this, conn](bool up) {
        if (!up) {
            noteBreak(conn);
            return;
        }
        m_breakMs = -1;
        sessionBack();
        streamsUp(conn);
    });
    // By name: the signals are the plug-in's own, beyond the connection interface.
    const QMetaObject* meta = c->metaObject();
    if (meta->indexOfSignal("on_certificateRefused(QString,QString)") >= 0)
        connect(c, SIGNAL(on_certificateRefused(QString, QString)), this, SIGNAL(certificateRefused(QString, QString)));
    if (meta->indexOfSignal("on_loginFailed(QString)") >= 0)
        connect(c, SIGNAL(on_loginFailed(QString)), this, SIGNAL(loginFailed(QString)));
    if (meta->indexOfSignal("on_sessionLost(int)") >= 0)
        connect(c, SIGNAL(on_sessionLost(int)), this, SLOT(slot_sessionLost(int)));
    if (meta->indexOfSignal("on_pollHealth(bool)") >= 0)
        connect(c, SIGNAL(on_pollHealth(bool)), this, SLOT(slot_pollHealth(bool)));
    // Queued: the connection is replaced and deleted here, never inside its own
    // signal. A notice still queued from a connection already replaced is dropped.
    connect(
            c, &kuAbstractConn::on_brokenConnection, this,
            [this, conn] {
                if (conn && conn == m_connection)
                    slot_brokenConnection();
            },
            Qt::QueuedConnection);
    return conn;
}

void kuConnectionManager::slot_brokenConnection()
{
    detachConnection();
    if (m_connectors.isEmpty()) {
        emit connectError(
                tr("Не удалось восстановить соединение с сервером. Пожалуйста, обратитесь в тех. поддержку."));
        return;
    }
    const int why = m_lostWhy;
    m_lostWhy = -1;
    const Settling was = m_settling;
    m_settling = Settling();
    // Since when the windows' data are old: a session that brought none left them as they
    // were at the break before it; one that did, until its polls stopped (now, if they did
    // not say so first).
    if (!m_restoring) {
        if (was.active && !was.hadData)
            m_brokenAt = was.brokenAt;
        else if (m_breakMs < 0)
            m_brokenAt = serverTime();
    }
    // Two terminals of one user would close each other's sessions for as long as both
    // log in again: the second closure by another login ends it here.
    const int otherLogins = (was.active ? was.otherLogins : m_restoring ? m_otherLogins : 0) + (why == slOtherLogin);
    if (otherLogins >= 2) {
        m_breakMs = -1;
        stopForOtherLogin();
        return;
    }
    // Logging in again at once would only lose the next session alike: the restore it
    // came from goes on with its pauses and its window.
    if (resumeRestoring(was, why)) {
        m_otherLogins = otherLogins;
        scheduleRelogin();
        return;
    }
    beginRestoring();
    m_otherLogins = otherLogins;
    // The user learns at once that another terminal took the session.
    if (why == slOtherLogin)
        setRestoreReason(lossReason(why, true));
    // The next plug-in, round the list; with one, the same one anew. The re-login
    // runs hidden and is tried again as long as the server may come back: no box
    // may wait for the user meanwhile.
    replaceConnection((m_currentIndex + 1) % m_connectors.size());
}

void kuConnectionManager::detachConnection()
{
    if (!m_connection)
        return;
    m_connection->blockSignals(true);
    disconnect(m_connection, nullptr, nullptr, nullptr);
    // Told after the caller is done: the re-login goes on while the boxes wait for the trader.
    m_ordersInFlight->giveUp(m_connection, dataConverter(), true);
}

void kuConnectionManager::replaceConnection(int index)
{
    if (m_connection)
        m_connection->deleteLater();
    m_connection = nullptr;
    m_currentIndex = index;
    m_lostWhy = -1;
    m_pollsFailingSince = QTime();
    m_pollLost = false;
    setPollTrouble(false);
    m_connection = createConnection();
    if (!m_reloginReceiver)
        return;
    if (!QMetaObject::invokeMethod(m_reloginReceiver, m_reloginSlot.constData(), Qt::AutoConnection))
        qWarning() << "Re-login after a new connection failed: no slot" << m_reloginSlot;
}
