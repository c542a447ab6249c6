#include "clientfixture.h"
#include "containerwidget.h"
#include "dcmessagepack.h"
#include "kuclient.h"
#include "kuconnectionmanager.h"
#include "kudemoserver.h"
#include "kuordersinflight.h"
#include "kupaperlist.h"
#include "kupluginloader.h"
#include "kuqueuedmessagetoolbar.h"
#include "kuqueuedmessagewidget.h"
#include "kutabwidget.h"
#include "kuworkspace.h"
#include "relogin.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QStringList requestsOf(kuDemoServer* server, const QString& script)
{
    return server->requests().filter(script);
}

// Short, so that a close that waits once per window shows at once.
constexpr int requestTimeoutMs = 2000;

// The close row of SIGTERM, which asks nothing.
constexpr int terminated = -1;

// Empty when the log-out is the last request the terminal sent, else why not. The server here
// reads its sockets in the test's thread, in no set order: a poll the polling thread sent before
// it stopped, on a connection of its own, may be read after the log-out. One such poll of each
// kind is all there can be; any other request after the log-out was sent after it.
QString logOutLast(const QStringList& requests)
{
    const QStringList logOuts = requests.filter("/kuUnAuthorized?");
    if (logOuts.size() != 1)
        return QStringLiteral("%1 log-outs").arg(logOuts.size());
    QStringList after = requests.mid(requests.indexOf(logOuts.first()) + 1);
    for (const char* poll : {"/kuMarketDataUpdate?", "/kuGetUpdates?"}) {
        const QStringList polls = after.filter(QLatin1String(poll));
        if (!polls.isEmpty())
            after.removeOne(polls.first());
    }
    return after.isEmpty() ? QString() : QStringLiteral("after the log-out: ") + after.join(' ');
}

} // namespace

// The main window's windows on a real connection: their streams across a
// reconnection, a hand-over to the other server and closing.
class tst_ClientSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // What a row changed in the servers, the manager and the window, undone even when it failed;
    // the windows it opened closed.
    void cleanup();
    void reconnectionKeepsOneStreamPerWindow();
    void handOverSubscribesEveryOpenWindow();
    void ordersInFlightAtTheClose_data();
    void ordersInFlightAtTheClose();
    void unseenNewsAtTheClose_data();
    void unseenNewsAtTheClose();
    void closeOnSilentServer_data();
    void closeOnSilentServer();
    void cleanupTestCase();

private:
    // The windows, once each has its snapshot; none when the snapshots do not all come.
    QList<StreamWindow*> openOrderBooks(const QList<int>& papers);
    // The server of the current connection, logged in again when the last close logged it out;
    // null when the server does not listen again or no session comes. A new session's first
    // orders snapshot is in before it returns: the order watch has told what it had to of the
    // orders of earlier rows (their lost answers), and the bar is emptied of it.
    kuDemoServer* loggedInServer();

    QTemporaryDir m_dataDir;
    std::unique_ptr<kuDemoServer> m_primary;
    std::unique_ptr<kuDemoServer> m_spare;
    std::unique_ptr<kuConnectionManager> m_manager;
    kuConnectionManager* m_previous = nullptr;
    Relogin m_relogin;
    QPointer<kuClient> m_client;
    QList<int> m_papers;
};

void tst_ClientSession::initTestCase()
{
    kuDemoServer::Options options;
    options.dataDir = m_dataDir.path();
    options.tickMs = 0;
    m_primary = std::make_unique<kuDemoServer>(options);
    m_spare = std::make_unique<kuDemoServer>(options);
    QVERIFY(m_primary->start({0}));
    QVERIFY(m_spare->start({0}));
    qputenv("VELMORAN_MAINLINK_HOST", "127.0.0.1:" + QByteArray::number(m_primary->port()));
    qputenv("VELMORAN_SPARELINK_HOST", "127.0.0.1:" + QByteArray::number(m_spare->port()));
    // A poll is not given up on a loaded machine: a lost one would ask the windows' snapshots again
    // while a row counts their requests.
    qputenv("VELMORAN_CONN_TIMINGS",
            "pollTimeoutMs=60000,requestTimeoutMs=" + QByteArray::number(requestTimeoutMs));
    const auto found = loadPlugins<ConnectPluginInterface>(pkConnection, {qEnvironmentVariable("VELMORAN_PLUGIN_DIR")});
    QCOMPARE(found.size(), 2);
    m_manager = std::make_unique<kuConnectionManager>(kuConnectionManager::Connectors(found.cbegin(), found.cend()));
    m_previous = kuConnectionManager::setInstanceForTests(m_manager.get());
    // Logs in on the manager's current connection, as the login form does after a hand-over.
    m_relogin.action = [] {
        if (const QPointer<kuAbstractConn> conn = kuConnectionManager::instance()->connection())
            conn->authorize("DEMO", "demo", "1.6.3", "Linux");
    };
    m_manager->setReloginReceiver(&m_relogin);

    bool papers = false;
    const QPointer<kuAbstractDataConverter> converter = m_manager->dataConverter();
    QVERIFY(converter);
    connect(converter, &kuAbstractDataConverter::on_snapshotPapers, this, [&papers] { papers = true; });
    // The first login may outlast the short request time-out on a loaded machine (the first TLS
    // handshake under a sanitizer): it is tried again, as the trader would, until one comes in.
    const auto loggedIn = [this] { return !m_manager->connection()->sessionId().isEmpty(); };
    for (int attempt = 0; attempt < 10 && !loggedIn(); ++attempt) {
        m_relogin.onAcceptButtonPressed();
        // Past the login's own time-out, so that a login still under way is not asked again.
        if (QTest::qWaitFor(loggedIn, 3 * requestTimeoutMs))
            break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(papers && loggedIn(), 30000);
    disconnect(converter, &kuAbstractDataConverter::on_snapshotPapers, this, nullptr);
    for (const auto& paper : kuPaperList::instance()->papersList())
        m_papers << paper->id();
    QVERIFY(m_papers.size() >= 2);

    registerStreamWindowMakers({wtOrderBook});
    m_client = kuClient::createInstance();
    m_client->setCloseWaitMs(0);
    m_client->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_client));
}

void tst_ClientSession::cleanup()
{
    for (kuDemoServer* server : {m_primary.get(), m_spare.get()}) {
        server->setHostile(kuDemoHostile::None);
        server->setReplyDelay(0);
    }
    // A close blocks them for its log-out.
    m_manager->blockAllSignals(false);
    if (m_client)
        m_client->setAnswerWaitMs(-1);
    // Each function opens the windows it counts.
    if (kuWorkSpace* ws = m_client ? m_client->currentWorkSpace() : nullptr) {
        for (const auto& sc : ws->container()->contents())
            ws->container()->hideSectionContent(sc);
        if (!QTest::qWaitFor([ws] { return ws->container()->contents().isEmpty(); }, 30000))
            qWarning("Windows still open after the clean-up: %d", int(ws->container()->contents().size()));
    }
}

QList<StreamWindow*> tst_ClientSession::openOrderBooks(const QList<int>& papers)
{
    kuWorkSpace* ws = m_client->currentWorkSpace();
    // Each reply records its subscription in the connection: wait for all of them.
    QSignalSpy replies(m_manager->dataConverter().data(), &kuAbstractDataConverter::on_snapshotOrderBook);
    for (int paper : papers)
        m_client->createOrderBook(paper);
    if (!QTest::qWaitFor([&] { return replies.count() == papers.size(); }, 30000)) {
        qWarning("Order book snapshots: %d of %d", int(replies.count()), int(papers.size()));
        return {};
    }
    QList<StreamWindow*> windows;
    for (const auto& sc : ws->container()->contents()) {
        if (auto* window = qobject_cast<StreamWindow*>(sc->contentWidget()))
            windows << window;
    }
    return windows;
}

// Two order books of one instrument and a restored connection on the same
// session: no request goes out again, and closing both gives the stream back once.
void tst_ClientSession::reconnectionKeepsOneStreamPerWindow()
{
    const int paper = m_papers.first();
    const QList<StreamWindow*> books = openOrderBooks({paper, paper});
    QCOMPARE(books.size(), 2);
    for (StreamWindow* book : books)
        QTRY_VERIFY_WITH_TIMEOUT(!book->isBusy(), 10000);

    // A loaded machine may have lost a poll's answer already, which subscribes them once more and
    // asks the snapshot again on the same session.
    QList<int> subscribed;
    QList<int> held;
    for (StreamWindow* book : books) {
        subscribed << book->subscribed;
        held << book->heldRequests();
    }
    emit m_manager->on_connStatusChange(true);
    for (int i = 0; i < books.size(); ++i) {
        QCOMPARE(books.at(i)->subscribed, subscribed.at(i) + 1);
        QCOMPARE(books.at(i)->heldRequests(), held.at(i));
    }

    m_primary->clearRequests();
    kuWorkSpace* ws = m_client->currentWorkSpace();
    for (const auto& sc : ws->container()->contents())
        ws->container()->hideSectionContent(sc);
    const QStringList unsubscribed = requestsOf(m_primary.get(), "kuUnsubscribe");
    QVERIFY2(unsubscribed.size() == 1, qPrintable(m_primary->requests().join('\n')));
    QVERIFY(unsubscribed.first().contains(QString("PID=%1").arg(paper)));
    QTRY_VERIFY(ws->container()->contents().isEmpty());
}

void tst_ClientSession::handOverSubscribesEveryOpenWindow()
{
    const QList<StreamWindow*> books = openOrderBooks(m_papers.mid(0, 2));
    QCOMPARE(books.size(), 2);
    for (StreamWindow* book : books)
        QTRY_VERIFY_WITH_TIMEOUT(!book->isBusy(), 10000);
    const QString firstSession = m_manager->connection()->sessionId();

    m_primary->stopListening();
    m_manager->slot_brokenConnection();
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(m_spare.get(), "kuGetOrderBook").size() == 2, 10000);
    QVERIFY(m_manager->connection()->sessionId() != firstSession);
    const QString requests = requestsOf(m_spare.get(), "kuGetOrderBook").join(' ');
    for (int paper : m_papers.mid(0, 2))
        QVERIFY(requests.contains(QString("PID=%1").arg(paper)));
    for (StreamWindow* book : books)
        QTRY_VERIFY_WITH_TIMEOUT(!book->isBusy(), 10000);
}

kuDemoServer* tst_ClientSession::loggedInServer()
{
    if (!m_primary->isListening() && !m_primary->restartListening())
        return nullptr;
    if (m_manager->connection()->sessionId().isEmpty()) {
        // Queued after the order watch's own reading of the same snapshot.
        bool ordersRead = false;
        auto* converter = qobject_cast<dcMessagePack*>(m_manager->dataConverter().data());
        if (!converter)
            return nullptr;
        const QMetaObject::Connection reading = connect(
                converter, &dcMessagePack::on_ordersRead, this,
                [&ordersRead](const QJsonObject&, bool update) { ordersRead = ordersRead || !update; });
        const auto stopReading = qScopeGuard([reading] { disconnect(reading); });
        const auto loggedIn = [this] { return !m_manager->connection()->sessionId().isEmpty(); };
        for (int attempt = 0; attempt < 10 && !loggedIn(); ++attempt) {
            // A connection logged out is not used again: the next one logs in, as after a hand-over;
            // again when a loaded machine outlasts the short time-out of the login.
            m_manager->slot_brokenConnection();
            // Past the login's own time-out, so that a login still under way is not replaced.
            if (QTest::qWaitFor(loggedIn, 3 * requestTimeoutMs))
                break;
        }
        if (!loggedIn() || !QTest::qWaitFor([&ordersRead] { return ordersRead; }, 60000))
            return nullptr;
        if (m_client)
            m_client->currentWorkSpace()->messageBar()->messageWidget()->clear();
    }
    // The earlier hand-over may have left the session on the spare server.
    return m_manager->connection()->serverUrl() == m_spare->baseUrl() ? m_spare.get() : m_primary.get();
}

void tst_ClientSession::ordersInFlightAtTheClose_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("answered"); // by the server, while the close waits; else never
    QTest::addColumn<bool>("pastTheWait"); // the close stops waiting before the connection's time-out
    QTest::newRow("unanswered, no") << int(QMessageBox::No) << false << false;
    QTest::newRow("unanswered, yes") << int(QMessageBox::Yes) << false << false;
    QTest::newRow("answered, no") << int(QMessageBox::No) << true << false;
    QTest::newRow("still owed after the wait, no") << int(QMessageBox::No) << false << true;
}

// An order still on its way at the close is told before the window goes, once: its answer
// when it comes while the close waits (the confirmation, which the message bar would take
// away with the window, in a box), else as unanswered, with what the program tells of it in a
// box too, even once the close has stopped waiting. The log-out follows, nothing else.
void tst_ClientSession::ordersInFlightAtTheClose()
{
    QFETCH(int, answer);
    QFETCH(bool, answered);
    QFETCH(bool, pastTheWait);
    kuDemoServer* server = loggedInServer();
    QVERIFY2(server, "no session on the demo servers");
    m_client->show();
    m_client->setLayoutRestored(false);
    int share = 0;
    for (const kuDemoInstrument& i : server->market().instruments()) {
        if (i.type == 1 && i.lot == 1 && i.marketAllowed && kuPaperList::instance()->paper(i.id) && !share)
            share = i.id;
    }
    QVERIFY(share);
    const QJsonObject order{{"partID", "Фондовый-DEMO"}, {"paperID", share}, {"action", 1}, {"amount", 1},
                            {"isMarket", 1},            {"price", 0.0},     {"ordTime", 1}, {"execFlag", 0}};
    server->clearRequests();
    if (answered)
        server->setReplyDelay(300, "kuOrderManager", 1);
    else
        server->setHostile(kuDemoHostile::Hang, "kuOrderManager", 1);
    if (pastTheWait)
        m_client->setAnswerWaitMs(0);
    // Stands for the news the program gives of an order left unanswered (the order watch's).
    const QString noAnswer = QStringLiteral("Поручение на покупку %1: ответ сервера не получен")
                                     .arg(kuPaperList::instance()->ticker(share));
    QList<QPair<int, bool>> told; // outcome, while the window was shown
    const QPointer<dcMessagePack> converter = qobject_cast<dcMessagePack*>(m_manager->dataConverter().data());
    QVERIFY(converter);
    const QMetaObject::Connection telling = connect(
            converter, &kuAbstractDataConverter::on_orderOutcome, this,
            [this, &told, converter, noAnswer](const QJsonObject&, int outcome, const QString&) {
                told << qMakePair(outcome, m_client->isVisible());
                if (outcome == kuAbstractDataConverter::ooNoReply)
                    emit converter->on_errorMessage(noAnswer, 0);
            });
    const auto stopTelling = qScopeGuard([telling] { disconnect(telling); });
    m_manager->ordersInFlight()->send(m_manager->connection(), kuOrder::NewOrder, order);
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(server, "kuOrderManager").size(), 1, 10000);
    {
        BoxAnswers answers("Сохранить рабочее пространство?", QMessageBox::StandardButton(answer));
        m_client->close();
        QVERIFY(answers.asked);
        const QString confirmed = QStringLiteral("Поручение на покупку %1 в количестве 1. Успешно отправлено.")
                                          .arg(kuPaperList::instance()->ticker(share));
        // The orders stream may show an order of the same figures after the unanswered one went out
        // before the window goes: that is told too, once, as an order found in the list.
        QStringList lines = answers.others.join('\n').split('\n', Qt::SkipEmptyParts);
        const QStringList takenLines = lines.filter(QRegularExpression(
                QStringLiteral("^Ответ на поручение на покупку %1 в количестве 1 по рыночной цене не получен\\. "
                               "После его отправки в списке поручений появил")
                        .arg(QRegularExpression::escape(kuPaperList::instance()->ticker(share)))));
        for (const QString& line : takenLines)
            lines.removeOne(line);
        QVERIFY2(takenLines.size() <= (answered ? 0 : 1), qPrintable(answers.others.join(" | ")));
        QCOMPARE(lines, QStringList{answered ? confirmed : noAnswer});
    }

    QVERIFY(!m_client->isVisible());
    QCOMPARE(told, (QList<QPair<int, bool>>{
                           {answered ? kuAbstractDataConverter::ooConfirmed : kuAbstractDataConverter::ooNoReply, true}}));
    const QStringList requests = server->requests();
    QCOMPARE(requestsOf(server, "kuOrderManager").size(), 1);
    QVERIFY2(logOutLast(requests).isEmpty(), qPrintable(logOutLast(requests) + '\n' + requests.join('\n')));
    QCOMPARE(m_manager->ordersInFlight()->count(), 0);
}

void tst_ClientSession::unseenNewsAtTheClose_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("cancel") << int(QMessageBox::Cancel);
    QTest::newRow("no") << int(QMessageBox::No);
}

// The bar goes with the window: an order's outcome waiting behind another message, or come
// while the close asks, is told in a box before the window goes. What is on screen, what has a
// topic and the window's own notes are not; a cancelled close leaves the bar as it was.
void tst_ClientSession::unseenNewsAtTheClose()
{
    QFETCH(int, answer);
    QVERIFY2(loggedInServer(), "no session on the demo servers");
    m_client->show();
    m_client->setLayoutRestored(false);
    kuQueuedMessageWidget* bar = m_client->currentWorkSpace()->messageBar()->messageWidget();
    bar->clear();
    auto* converter = qobject_cast<dcMessagePack*>(m_manager->dataConverter().data());
    QVERIFY(converter);
    const QString waiting = QStringLiteral("Поручение № 7 на покупку VLMR отклонено: Недостаточно средств");
    const QString duringClose = QStringLiteral("Стоп-поручение № 8 на продажу VLMR отклонено: Недостаточно средств");
    emit converter->on_infoMessage(QStringLiteral("Поручение на покупку VLMR в количестве 1. Успешно отправлено."), 5000);
    emit converter->on_errorMessage(waiting, 0);
    emit converter->on_errorMessage(QStringLiteral("Биржевые заявки VLMR: нет ответа"), 0, QStringLiteral("stream"));
    m_client->showInfoMessage(QStringLiteral("Настройки успешно сохранены"), 0);
    QCOMPARE(bar->count(), 4);
    {
        BoxAnswers answers("Сохранить рабочее пространство?", QMessageBox::StandardButton(answer));
        answers.onQuestion = [converter, duringClose] { emit converter->on_errorMessage(duringClose, 0); };
        m_client->close();
        QVERIFY(answers.asked);
        if (answer == QMessageBox::Cancel) {
            QVERIFY2(answers.others.isEmpty(), qPrintable(answers.others.join(" | ")));
            QVERIFY(m_client->isVisible());
            QCOMPARE(bar->count(), 5);
            bar->clear();
            return;
        }
        QCOMPARE(answers.others, QStringList{waiting + '\n' + duringClose});
    }
    m_manager->blockAllSignals(false);
    QVERIFY(!m_client->isVisible());
}

void tst_ClientSession::closeOnSilentServer_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("yes") << int(QMessageBox::Yes);
    // Last: the main window goes.
    QTest::newRow("SIGTERM") << terminated;
}

// Closing on a server that stopped answering takes one request time-out, the
// log-out's, whatever the number of windows: the log-out ended their streams.
// SIGTERM ends the event loop with no box and no log-out, so the session is still
// set while the windows go with the main window: none of them may wait on the server.
void tst_ClientSession::closeOnSilentServer()
{
    QFETCH(int, answer);
    kuDemoServer* server = loggedInServer();
    QVERIFY2(server, "no session on the demo servers");
    m_client->show();
    m_client->setLayoutRestored(true);
    const int docked = m_client->currentWorkSpace()->container()->contents().size();
    server->clearRequests();
    for (int paper : m_papers.mid(0, 2) + m_papers.mid(0, 2))
        m_client->createOrderBook(paper);
    QList<QPointer<StreamWindow>> books;
    for (const auto& sc : m_client->currentWorkSpace()->container()->contents())
        books << qobject_cast<StreamWindow*>(sc->contentWidget());
    QCOMPARE(books.size(), docked + 4);
    // Every book's request reached the server before the close: two books of one instrument
    // both leave their light boxes at the first of their replies, while the other request may
    // still be on its way and reach the server after the log-out.
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(server, "kuGetOrderBook").size(), 4, 10000);
    for (const QPointer<StreamWindow>& book : books)
        QTRY_VERIFY_WITH_TIMEOUT(!book->isBusy(), 10000);

    server->clearRequests();
    server->setHostile(kuDemoHostile::Hang);
    QElapsedTimer clock;
    if (answer == terminated) {
        clock.start();
        // What the program does once SIGTERM has ended its event loop.
        delete m_client.data();
    } else {
        BoxAnswers answers("Сохранить рабочее пространство?", QMessageBox::StandardButton(answer));
        clock.start();
        m_client->close();
        QVERIFY(answers.asked);
        QVERIFY2(answers.others.isEmpty(), qPrintable(answers.others.join('\n')));
    }
    const qint64 took = clock.elapsed();
    server->setHostile(kuDemoHostile::None);
    m_manager->blockAllSignals(false);

    if (answer == terminated) {
        QVERIFY(!m_manager->connection()->sessionId().isEmpty());
        QVERIFY2(took < requestTimeoutMs, qPrintable(QString::number(took)));
        const QStringList requests = server->requests();
        QVERIFY2(requestsOf(server, "kuUnsubscribe").isEmpty() && requestsOf(server, "kuUnAuthorized").isEmpty(),
                 qPrintable(requests.join('\n')));
        for (const QPointer<StreamWindow>& book : books)
            QVERIFY(!book);
        return;
    }

    QVERIFY(!m_client->isVisible());
    QVERIFY2(took < 2 * requestTimeoutMs, qPrintable(QString::number(took)));
    // The log-out is the last request: no poll, no unsubscribe after it.
    const QStringList requests = server->requests();
    QVERIFY2(logOutLast(requests).isEmpty(), qPrintable(logOutLast(requests) + '\n' + requests.join('\n')));
    QTRY_VERIFY(m_client->currentWorkSpace()->container()->contents().isEmpty());
    for (const QPointer<StreamWindow>& book : books)
        QVERIFY(!book);
}

void tst_ClientSession::cleanupTestCase()
{
    if (m_manager) {
        if (const QPointer<kuAbstractConn> conn = m_manager->connection(); conn && !conn->sessionId().isEmpty())
            conn->unAuthorize("Unknown");
    }
    delete m_client.data();
    kuConnectionManager::setInstanceForTests(m_previous);
    m_manager.reset();
    m_primary.reset();
    m_spare.reset();
}

int main(int argc, char** argv)
{
    return runClientTest<tst_ClientSession>(argc, argv);
}
#include "tst_clientsession.moc"
