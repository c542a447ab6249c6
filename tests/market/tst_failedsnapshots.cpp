// Orders, trades, positions, order book and last trades windows whose snapshot did not come (no
// reply, a server error, a body that is no list): they say so in place of their rows, ask again
// once the server answers, and show the rows that then come. The quotes window keeps its rows,
// marked as old until their figures come, and asks again for the quotes that failed. After a
// poll whose answer was lost, every window asks its snapshot again and takes it over its rows.
#include "dcmessagepack.h"
#include "demorequests.h"
#include "demosession.h"
#include "fakesession.h"
#include "kuaccountstreams.h"
#include "kucheckcombobox.h"
#include "kulasttrades.h"
#include "kulasttradesmodel.h"
#include "kuorderbook.h"
#include "kuorderbookmodel.h"
#include "kuorders.h"
#include "kuordersmodel.h"
#include "kuportfolio.h"
#include "kuportfoliomodel.h"
#include "kuquotes.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"
#include "kutrades.h"
#include "kutradesmodel.h"
#include "msgpackfixture.h"
#include "orderbookfixture.h"
#include "wirerecords.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Session = BasicFakeSession<dcMessagePack>;

// One kind of window under test and how its stream looks.
struct Kind
{
    WinType winType;
    QString script;  // the demo server's request
    QString request; // as the recording connection notes it
    QString text;    // said in place of the rows
    std::function<kuWindowBase*()> make;
    std::function<int(kuWindowBase*)> rows;
    std::function<void(dcMessagePack*)> snapshot;
    // The reply to the window's request as the connection hands it on, and a sound one.
    std::function<void(RecordingConn*, const QByteArray&)> reply;
    QByteArray sound;
    // A stream of one instrument.
    bool market() const { return winType == wtOrderBook || winType == wtLastTrades || winType == wtQuotes; }
};

QByteArray accountBody(const char* listKey, const QVariantList& values)
{
    return packHex(QVariantList{QVariantMap{{"part_id", QByteArray("ACC1")}, {listKey, values}}});
}

std::function<void(RecordingConn*, const QByteArray&)> marketReply(WinType winType, int paperID)
{
    return [winType, paperID](RecordingConn* conn, const QByteArray& body) {
        emit conn->on_receivedMarketData(body, paperID, winType);
    };
}

std::function<void(RecordingConn*, const QByteArray&)> tradeReply(WinType winType)
{
    return [winType](RecordingConn* conn, const QByteArray& body) { emit conn->on_receivedTradeData(body, winType); };
}

// The rows under the account rows of an account window's tree.
int accountRows(const QAbstractItemModel* model)
{
    int n = 0;
    for (int top = 0; top < model->rowCount(); ++top)
        n += model->rowCount(model->index(top, 0));
    return n;
}

Kind kind(const QString& name, int bookPaper = paper::share)
{
    const QString again = QStringLiteral("\nЗапрос повторится, когда сервер снова ответит.");
    if (name == "orders")
        return {wtOrders,
                "kuGetOrders",
                "getOrders",
                "Не удалось загрузить поручения." + again,
                [] { return new kuOrders; },
                [](kuWindowBase* w) { return accountRows(static_cast<kuOrders*>(w)->model()); },
                [](dcMessagePack* c) {
                    emit c->on_snapshotOrders(QJsonObject{
                            {"ACC1", QJsonArray{QJsonObject{{"order_id", 1}, {"paper_id", 301}, {"status", 1}}}}});
                },
                tradeReply(wtOrders),
                accountBody("orders", limitOrderValues(1, paper::share) + limitOrderValues(2, paper::share))};
    if (name == "trades")
        return {wtTrades,
                "kuGetTrades",
                "getTrades",
                "Не удалось загрузить сделки." + again,
                [] { return new kuTrades; },
                [](kuWindowBase* w) { return accountRows(static_cast<kuTrades*>(w)->model()); },
                [](dcMessagePack* c) {
                    emit c->on_snapshotTrades(QJsonObject{
                            {"ACC1", QJsonArray{QJsonObject{{"trade_id", 1}, {"paper_id", 301}, {"amount", 10}}}}});
                },
                tradeReply(wtTrades),
                accountBody("trades", tradeValues(1, paper::share) + tradeValues(2, paper::share))};
    if (name == "positions")
        return {wtPortfolio,
                "kuGetPortfolio",
                "getPortfolio",
                "Не удалось загрузить состояние счета." + again,
                [] { return new kuPortfolio; },
                [](kuWindowBase* w) { return accountRows(static_cast<kuPortfolio*>(w)->model()); },
                [](dcMessagePack* c) {
                    emit c->on_snapshotPositions(QJsonObject{
                            {"ACC1",
                             QJsonObject{{"position", QJsonArray{QJsonObject{{"paper_id", 301}, {"amount", 10}}}}}}});
                },
                tradeReply(wtPortfolio),
                accountBody("position", QVariantList{int(paper::share), QByteArray("2026-12-01"), 10, 250.5, 2505.0, 0,
                                                     10, 251.0})};
    if (name == "last trades")
        return {wtLastTrades,
                "kuLastTrades",
                QStringLiteral("getLastTrades %1").arg(bookPaper),
                "Не удалось загрузить все сделки." + again,
                [bookPaper] {
                    auto* tape = new kuLastTrades;
                    tape->setPaper(bookPaper);
                    return tape;
                },
                [](kuWindowBase* w) { return static_cast<kuLastTrades*>(w)->model()->rowCount(); },
                [bookPaper](dcMessagePack* c) {
                    emit c->on_snapshotLastTrades(bookPaper, QJsonArray{QJsonObject{{"unixtime", 1765270800},
                                                                                    {"amount", 10},
                                                                                    {"price", 100.5},
                                                                                    {"dealID", 3000000001LL}}});
                },
                marketReply(wtLastTrades, bookPaper),
                packHex(QVariantList{1765270800, 10, 100.5, 3000000001LL, 1765270801, 5, 100.6, 3000000002LL})};
    if (name == "quotes")
        return {wtQuotes,
                "kuGetQuotes",
                QStringLiteral("getQuotes %1").arg(bookPaper),
                QString(),
                [bookPaper] {
                    auto* quotes = new kuQuotes;
                    quotes->subscribe(bookPaper);
                    return quotes;
                },
                [](kuWindowBase* w) { return static_cast<kuQuotes*>(w)->model()->rowCount(); },
                nullptr,
                marketReply(wtQuotes, bookPaper),
                packHex(QVariantList{bookPaper, 100.5, 2, 100.6, 4, 5, 6, 100.0, 101.0, 99.0, 100.55, 100.4, 12, 13,
                                     14.5, 100.5, 100.6, 99.5})};
    return {wtOrderBook,
            "kuGetOrderBook",
            QStringLiteral("getOrderBook %1").arg(bookPaper),
            "Не удалось загрузить стакан." + again,
            [bookPaper] {
                auto* book = new kuOrderBook;
                book->setPaper(bookPaper);
                return book;
            },
            [](kuWindowBase* w) { return static_cast<kuOrderBook*>(w)->model()->rowCount(); },
            [bookPaper](dcMessagePack* c) {
                emit c->on_snapshotOrderBook(bookPaper,
                                             QJsonArray{QJsonObject{{"action", 1}, {"amount", 10}, {"price", 100.5}},
                                                        QJsonObject{{"action", 2}, {"amount", 5}, {"price", 101.0}}});
            },
            marketReply(wtOrderBook, bookPaper),
            packHex(QVariantList{1, 10, 100.5, 0.0, 2, 5, 101.0, 0.0})};
}

void kinds()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("orders") << "orders";
    QTest::newRow("trades") << "trades";
    QTest::newRow("positions") << "positions";
    QTest::newRow("order book") << "order book";
    QTest::newRow("last trades") << "last trades";
}

// Closes and counts the boxes that come up: none should, and a test must not hang on one.
class BoxWatch : public QObject
{
public:
    BoxWatch()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++boxes;
                box->close();
            }
        });
        m_timer.start();
    }
    int boxes = 0;

private:
    QTimer m_timer;
};

// What the window shows right after the converter told it of a failure.
struct Seen
{
    bool busy = true;
    QString text;
    int rows = -1;
};

// The snapshot requests asked for since the last call (the positions' last prices left out).
QStringList asked(RecordingConn* conn)
{
    QStringList requests = conn->take();
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [](const QString& r) { return r.startsWith(QLatin1String("requestLastPrice")); }),
                   requests.end());
    return requests;
}

} // namespace

class tst_FailedSnapshots : public QObject
{
    Q_OBJECT

    // The server and the login the rows of serverFailures share: a login is most of a row's
    // work, and twenty of them on a busy machine outlast the test's time. Each row arms its
    // fault for one request and closes its window.
    std::unique_ptr<DemoSession> m_demo;
    bool m_demoFailed = false;

    // A bound for what never comes; what comes ends the wait, however busy the machine.
    static constexpr int neverMs = 120000;

private slots:
    void initTestCase()
    {
        addTestPapers();
        addTestAccounts();
        kuAccount::instance()->addAccount("ACC2", false, 2, {1});
    }

    // The other cases put a connection of their own in place of the session's.
    void init()
    {
        if (qstrcmp(QTest::currentTestFunction(), "serverFailures") != 0)
            m_demo.reset();
    }
    void cleanup() { kuWindowBase::setRetryPauses(2000, 60000); }
    void cleanupTestCase() { m_demo.reset(); }

    void askedAgain_data() { kinds(); }

    // The failure stands in place of the rows until a poll shows the server answering;
    // then the window asks once and shows what comes. Stale rows never pass for current.
    void askedAgain()
    {
        QFETCH(QString, name);
        const Kind k = kind(name);
        Session session;
        session.conn()->session = "S1";
        dcMessagePack* converter = session.converter();
        std::unique_ptr<kuWindowBase> window(k.make());
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        auto* accounts = window->findChild<kuCheckComboBox*>("comboBoxAccount");
        if (accounts)
            accounts->setCheckedItems({"ACC2"});

        // Another stream's or another instrument's failure is not this window's.
        emit converter->on_snapshotFailed(k.winType == wtTrades ? wtOrders : wtTrades, 0);
        emit converter->on_snapshotFailed(k.winType, k.market() ? int(paper::bond) : 7);
        QVERIFY(window->isBusy());
        QCOMPARE(window->failedText(), QString());

        emit converter->on_snapshotFailed(k.winType, k.market() ? int(paper::share) : 0);
        QVERIFY(!window->isBusy());
        QVERIFY(window->snapshotFailed());
        QCOMPARE(window->failedText(), k.text);
        QCOMPARE(k.rows(window.get()), 0);
        QCOMPARE(asked(session.conn()), QStringList());

        emit converter->on_snapshotsWanted();
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        QVERIFY(window->isBusy());
        QCOMPARE(window->failedText(), QString());
        // Asked again, the account box keeps the user's checks.
        if (accounts)
            QCOMPARE(accounts->checkedItems(), QStringList{"ACC2"});
        // Only a failure is asked again.
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked(session.conn()), QStringList());

        k.snapshot(converter);
        QVERIFY(!window->isBusy());
        QVERIFY(!window->snapshotFailed());
        QCOMPARE(window->failedText(), QString());
        QVERIFY(k.rows(window.get()) > 0);

        // After a reconnection the new snapshot fails: the rows of the old session go.
        session.conn()->session = "S2";
        window->subscribe();
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        emit converter->on_snapshotFailed(k.winType, k.market() ? int(paper::share) : 0);
        QCOMPARE(window->failedText(), k.text);
        QCOMPARE(k.rows(window.get()), 0);
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        k.snapshot(converter);
        QVERIFY(k.rows(window.get()) > 0);
    }

    void askedAgainAfterLostUpdates_data()
    {
        kinds();
        QTest::newRow("quotes") << "quotes";
    }

    // Updates of the session were lost: a window live on it asks its snapshot again, keeping its
    // rows and no overlay until the snapshot takes their place, with no row twice; one whose
    // snapshot is on its way asks again once it is shown (the snapshot may be older than the lost
    // poll); one of another session asks nothing. Closed, the orders and trades windows leave
    // their streams to the terminal, which follows them whatever windows are open.
    void askedAgainAfterLostUpdates()
    {
        QFETCH(QString, name);
        const Kind k = kind(name);
        Session session;
        session.conn()->session = "S1";
        dcMessagePack* converter = session.converter();
        auto snapshot = [&] {
            if (k.snapshot) {
                k.snapshot(converter);
                return;
            }
            emit converter->on_snapshotQuotes(paper::share, QJsonObject{{"paperID", int(paper::share)}, {"last", 1.5}});
        };
        std::unique_ptr<kuWindowBase> window(k.make());
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        emit session.manager()->updatesLost();
        if (k.winType != wtQuotes) {
            QCOMPARE(asked(session.conn()), QStringList());
            snapshot();
            QVERIFY(!window->isBusy());
            QCOMPARE(asked(session.conn()), QStringList());
            QTRY_COMPARE(session.conn()->count(k.request.section(' ', 0, 0)), 1);
        }
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        snapshot();
        const int rows = k.rows(window.get());
        QVERIFY(rows > 0);

        emit session.manager()->updatesLost();
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        QVERIFY(!window->isBusy());
        QCOMPARE(k.rows(window.get()), rows);
        snapshot();
        QCOMPARE(k.rows(window.get()), rows);
        QVERIFY(!window->snapshotFailed());
        QCOMPARE(window->failedText(), QString());
        QCoreApplication::processEvents();
        QCOMPARE(asked(session.conn()), QStringList());

        session.conn()->session = "S2";
        emit session.manager()->updatesLost();
        QCOMPARE(asked(session.conn()), QStringList());
        session.conn()->session = "S1";
        window->disconnectAll();
        window->unsubscribe();
        const QStringList released = asked(session.conn());
        if (kuAccountStreams::keeps(k.winType))
            QCOMPARE(released, QStringList());
        else
            QCOMPARE(released.size(), 3);
        emit session.manager()->updatesLost();
        QCOMPARE(asked(session.conn()), QStringList());
    }

    void retryPauses_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("pause");
        QTest::newRow("first") << 1 << 0;
        QTest::newRow("second") << 2 << 100;
        QTest::newRow("third") << 3 << 200;
        QTest::newRow("fifth") << 5 << 800;
        QTest::newRow("capped") << 6 << 1000;
        QTest::newRow("many") << 100000 << 1000;
    }

    void retryPauses()
    {
        QFETCH(int, failures);
        QFETCH(int, pause);
        kuWindowBase::setRetryPauses(100, 1000);
        QCOMPARE(kuWindowBase::retryPause(failures), pause);
    }

    void slowerAfterFailuresInRow_data() { kinds(); }

    // A server that keeps failing one request is asked less and less often, and a window
    // closed in the meantime asks nothing more.
    void slowerAfterFailuresInRow()
    {
        QFETCH(QString, name);
        const Kind k = kind(name);
        kuWindowBase::setRetryPauses(50, 50);
        Session session;
        session.conn()->session = "S1";
        dcMessagePack* converter = session.converter();
        std::unique_ptr<kuWindowBase> window(k.make());
        asked(session.conn());
        const int paperID = k.market() ? int(paper::share) : 0;
        emit converter->on_snapshotFailed(k.winType, paperID);
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        emit converter->on_snapshotFailed(k.winType, paperID);
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked(session.conn()), QStringList());
        QVERIFY(window->retryPending());
        QCOMPARE(window->failedText(), k.text);
        QTRY_COMPARE(session.conn()->count(k.request.section(' ', 0, 0)), 1);
        QCOMPARE(asked(session.conn()), QStringList{k.request});

        emit converter->on_snapshotFailed(k.winType, paperID);
        emit converter->on_snapshotsWanted();
        QVERIFY(window->retryPending());
        // Closed: nothing more is asked.
        window->disconnectAll();
        window->unsubscribe();
        QVERIFY(!window->retryPending());
        emit converter->on_snapshotsWanted();
        QVERIFY(!window->retryPending());
        QCOMPARE(asked(session.conn()).filter("get"), QStringList());
    }

    // A book dropped on while it says its snapshot failed asks for the new instrument at once.
    void droppedInstrumentAsksAtOnce()
    {
        Session session;
        session.conn()->session = "S1";
        kuOrderBook book;
        book.setPaper(paper::share);
        emit session.converter()->on_snapshotFailed(wtOrderBook, paper::share);
        QVERIFY(!book.failedText().isEmpty());
        asked(session.conn());
        book.slot_reloadOrderBook(paper::bond);
        QCOMPARE(asked(session.conn()), (QStringList{"unsubscribe 10 301", "getOrderBook 302"}));
        QVERIFY(book.isBusy());
        QCOMPARE(book.failedText(), QString());
        emit session.converter()->on_snapshotsWanted();
        QCOMPARE(asked(session.conn()), QStringList());
    }

    void nothingOfTheLastSessionComesBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("order book") << "book";
        QTest::newRow("last trades") << "tape";
    }

    // What a market window kept while it was minimised belongs to the session it came in: when
    // the next session's snapshot fails, the window shows once back the failure, no rows of old.
    void nothingOfTheLastSessionComesBack()
    {
        QFETCH(QString, kind);
        Session session;
        session.conn()->session = "S1";
        auto* converter = session.converter();
        const bool isBook = kind == "book";
        std::unique_ptr<kuWindowBase> window;
        const QAbstractItemModel* model = nullptr;
        if (isBook) {
            auto* book = new kuOrderBook;
            window.reset(book);
            book->setPaper(paper::share);
            model = book->model();
            emit converter->on_snapshotOrderBook(paper::share,
                                                 QJsonArray{QJsonObject{{"action", 1}, {"price", 101}, {"amount", 3}},
                                                            QJsonObject{{"action", 2}, {"price", 100}, {"amount", 5}}});
        } else {
            auto* tape = new kuLastTrades;
            window.reset(tape);
            tape->setPaper(paper::share);
            model = tape->model();
            emit converter->on_snapshotLastTrades(
                    paper::share, QJsonArray{QJsonObject{{"dealID", 1}, {"price", 100}, {"amount", 1}}});
        }
        window->resize(400, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(model->rowCount() > 0);

        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        QCoreApplication::processEvents();
        if (isBook)
            emit converter->on_updateOrderBook(paper::share,
                                               QJsonArray{QJsonObject{{"action", 1}, {"price", 102}, {"amount", 7}},
                                                          QJsonObject{{"action", 2}, {"price", 99}, {"amount", 8}}});
        else
            emit converter->on_updateLastTrades(paper::share,
                                                QJsonArray{QJsonObject{{"dealID", 2}, {"price", 101}, {"amount", 1}}});
        session.conn()->session = "S2";
        window->subscribe();
        emit converter->on_snapshotFailed(isBook ? wtOrderBook : wtLastTrades, paper::share);
        QVERIFY(window->snapshotFailed());

        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        QTRY_VERIFY(window->isVisible() && !window->visibleRegion().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!window->failedText().isEmpty());
    }

    void repliesThatAreNoSnapshot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("again");
        const QList<QPair<const char*, QByteArray>> replies{{"error map", packHex(QVariantMap{{"error_code", 99}})},
                                                            {"unreadable body", QByteArray("c1")},
                                                            {"empty body", QByteArray()}};
        for (const char* name : {"orders", "trades", "positions", "order book", "last trades", "quotes"}) {
            for (const auto& reply : replies) {
                QTest::addRow("%s, %s, first request", name, reply.first) << name << reply.second << false;
                QTest::addRow("%s, %s, after a resubscription", name, reply.first) << name << reply.second << true;
            }
        }
    }

    // Through the converter as the connection hands the replies on: no reply that is not the
    // list asked for closes a window or leaves it empty without a word. A window whose rows a
    // snapshot replaces says why it has none and asks again once a poll shows the server
    // answering; the quotes keep their rows, which the next update brings up to date.
    void repliesThatAreNoSnapshot()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(bool, again);
        const Kind k = kind(name);
        Session session;
        session.conn()->session = "S1";
        dcMessagePack* converter = session.converter();
        BoxWatch watch;
        std::unique_ptr<kuWindowBase> window(k.make());
        QSignalSpy closed(window.get(), &kuWindowBase::on_closeWindow);
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        auto reply = [&](const QByteArray& hex) {
            k.reply(session.conn(), hex);
            converter->waitForDone();
            QCoreApplication::processEvents();
        };
        auto healthyPoll = [&] {
            emit session.conn()->on_receivedUpdates(packHex(QVariantList{}));
            converter->waitForDone();
            QCoreApplication::processEvents();
        };
        const int soundRows = k.winType == wtQuotes ? 1 : 2;
        if (again) {
            reply(k.sound);
            QCOMPARE(k.rows(window.get()), soundRows);
            session.conn()->session = "S2";
            window->subscribe();
            QCOMPARE(asked(session.conn()), QStringList{k.request});
        }
        if (body.isEmpty())
            QTest::ignoreMessage(
                    QtWarningMsg,
                    qPrintable(QStringLiteral("Request of stream %1 failed: no reply body").arg(int(k.winType))));
        reply(body);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(watch.boxes, 0);
        QVERIFY(!window->isBusy());
        if (k.winType == wtQuotes) {
            QCOMPARE(window->failedText(), QString());
            QCOMPARE(k.rows(window.get()), 1);
            auto* quotes = static_cast<kuQuotes*>(window.get());
            const QModelIndex last = quotes->model()->index(0, kuQuotesItem::colLast);
            QCOMPARE(last.data().toString(), again ? QStringLiteral("100.55") : QString());
            // The row tells its figures are old, on every cell, until they come.
            QVERIFY(quotes->model()->isStale(int(paper::share)));
            QCOMPARE(last.data(Qt::ToolTipRole).toString(), kuQuotesModel::staleText());
            QCOMPARE(last.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
            QVERIFY(!quotes->model()->index(0, kuQuotesItem::colTicker).data(Qt::DecorationRole).isNull());
            healthyPoll();
            QCOMPARE(asked(session.conn()), QStringList{k.request});
            // The next update brings the quote.
            emit session.conn()->on_receivedUpdates(
                    packHex(QVariantList{QVariant(QVariantList{1, int(paper::share)} +
                                                  QVariantList{int(paper::share), 100.5, 2, 100.6, 4, 5, 6, 100.0,
                                                               101.0, 99.0, 100.7, 100.4, 12, 13, 14.5, 100.5, 100.6,
                                                               99.5})}));
            converter->waitForDone();
            QCoreApplication::processEvents();
            QCOMPARE(last.data().toString(), QStringLiteral("100.70"));
            QVERIFY(!quotes->model()->isStale(int(paper::share)));
            QCOMPARE(last.data(Qt::ToolTipRole).toString(), QString());
            QVERIFY(quotes->model()->index(0, kuQuotesItem::colTicker).data(Qt::DecorationRole).isNull());
            return;
        }
        QVERIFY(window->snapshotFailed());
        QCOMPARE(window->failedText(), k.text);
        QCOMPARE(k.rows(window.get()), 0);
        QCOMPARE(asked(session.conn()), QStringList());

        healthyPoll();
        QCOMPARE(asked(session.conn()), QStringList{k.request});
        reply(k.sound);
        QVERIFY(!window->snapshotFailed());
        QCOMPARE(window->failedText(), QString());
        QCOMPARE(k.rows(window.get()), soundRows);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(watch.boxes, 0);
    }

    // Quotes that keep failing are asked for again less and less often; one whose figures came is
    // no longer marked nor asked for, and a hidden window asks nothing more.
    void quotesAskedAgainLaterAndLater()
    {
        kuWindowBase::setRetryPauses(50, 50);
        Session session;
        session.conn()->session = "S1";
        dcMessagePack* converter = session.converter();
        kuQuotes quotes;
        quotes.subscribe(paper::share);
        quotes.subscribe(paper::bond);
        asked(session.conn());
        emit converter->on_snapshotFailed(wtQuotes, paper::share);
        emit converter->on_snapshotFailed(wtQuotes, paper::bond);
        emit converter->on_snapshotFailed(wtQuotes, paper::fine); // not in the window
        QVERIFY(quotes.model()->isStale(paper::share));
        QVERIFY(quotes.model()->isStale(paper::bond));
        emit converter->on_snapshotsWanted();
        QStringList again = asked(session.conn());
        again.sort();
        QCOMPARE(again, (QStringList{QStringLiteral("getQuotes %1").arg(int(paper::share)),
                                     QStringLiteral("getQuotes %1").arg(int(paper::bond))}));
        // Asked, not yet answered: the marks stay, nothing more is asked.
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked(session.conn()), QStringList());
        QVERIFY(quotes.model()->isStale(paper::share));

        QVariantList bond{int(paper::bond), 100.5, 2,  100.6, 4,    5,     6,     100.0, 101.0, 99.0,
                          100.55,           100.4, 12, 13,    14.5, 100.5, 100.6, 99.5};
        emit session.conn()->on_receivedMarketData(packHex(bond), paper::bond, wtQuotes);
        converter->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!quotes.model()->isStale(paper::bond));
        emit converter->on_snapshotFailed(wtQuotes, paper::share);
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked(session.conn()), QStringList());
        QTRY_COMPARE(session.conn()->count("getQuotes"), 1);
        QCOMPARE(asked(session.conn()), QStringList{QStringLiteral("getQuotes %1").arg(int(paper::share))});

        emit converter->on_snapshotFailed(wtQuotes, paper::share);
        emit converter->on_snapshotsWanted();
        QVERIFY(quotes.retryPending());
        quotes.disconnectAll();
        quotes.unsubscribe();
        QVERIFY(!quotes.retryPending());
        emit converter->on_snapshotsWanted();
        QVERIFY(!quotes.retryPending());
        QCOMPARE(asked(session.conn()).filter("get"), QStringList());
    }

    void serverFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fault");
        for (const char* name : {"orders", "trades", "positions", "order book", "last trades"}) {
            for (const char* fault : {"failed", "timed out", "database error", "unreadable", "gzip bomb"})
                QTest::addRow("%s, %s", name, fault) << name << fault;
        }
    }

    // As the terminal wires it: the server fails one request (an error status, no answer
    // until the request times out, its error reply, a body that is no value, a compressed body
    // that would inflate past what the terminal takes), the window says so, and the rows come
    // once it answers.
    void serverFailures()
    {
        QFETCH(QString, name);
        QFETCH(QString, fault);
        if (!m_demo) {
            // A session that did not start fails the rows after it at once, not each after a
            // long wait of its own, so that the binary ends with its failures told.
            QVERIFY2(!m_demoFailed, "the demo session of the first row did not start");
            m_demoFailed = true;
            auto demo = std::make_unique<DemoSession>();
            demo->options.seed = 5;
            // Only the armed request goes unanswered: its end (the data timeout) is all a row
            // waits for by the clock. Every other request is answered, however late a busy
            // machine gets to it, so the other timeouts are far off.
            demo->connTimings = "dataTimeoutMs=5000,pollTimeoutMs=120000,requestTimeoutMs=120000";
            QVERIFY(demo->start(neverMs));
            // The terminal asks for the orders and the trades of a new session itself: a fault is
            // armed once the server has those requests, so that it meets the window's.
            const auto requested = [&demo](const char* script) { return countOf(demo->server()->requests(), script); };
            QVERIFY2(QTest::qWaitFor([&] { return requested("kuGetOrders") >= 1 && requested("kuGetTrades") >= 1; },
                                     neverMs),
                     "the session's orders and trades never asked for");
            // Their answers first: a window that came while one is on its way is served by it and
            // asks nothing, so the fault would meet no request of the window's.
            const QPointer<kuAccountStreams> streams = demo->manager()->accountStreams();
            QVERIFY2(QTest::qWaitFor([&] {
                         return streams && !streams->onItsWay(wtOrders) && !streams->onItsWay(wtTrades);
                     }, neverMs),
                     "the session's orders and trades never came");
            m_demo = std::move(demo);
            m_demoFailed = false;
        }
        DemoSession& demo = *m_demo;
        int share = 0;
        for (const kuDemoInstrument& instrument : demo.server()->market().instruments()) {
            if (instrument.type == 1 && !share)
                share = instrument.id;
        }
        const Kind k = kind(name, share);
        const int askedBefore = countOf(demo.server()->requests(), k.script);
        // Past the size from which the terminal checks how far a body inflates.
        demo.server()->setBombBytes(8 * 1024 * 1024);
        if (fault == "failed")
            demo.server()->setReplyStatus(500, k.script, 1);
        else
            demo.server()->setHostile(fault == "timed out"        ? kuDemoHostile::Hang
                                      : fault == "database error" ? kuDemoHostile::DbError
                                      : fault == "gzip bomb"      ? kuDemoHostile::GzipBomb
                                                                  : kuDemoHostile::Garbage,
                                      k.script, 1);

        auto* converter = qobject_cast<dcMessagePack*>(demo.converter().data());
        QVERIFY(converter);
        std::unique_ptr<kuWindowBase> window(k.make());
        const auto closed = qScopeGuard([&window] {
            window->disconnectAll();
            window->unsubscribe();
        });
        Seen seen;
        connect(converter, &dcMessagePack::on_snapshotFailed, window.get(), [&] {
            seen = Seen{window->isBusy(), window->failedText(), k.rows(window.get())};
        });
        QTRY_VERIFY_WITH_TIMEOUT(seen.rows >= 0, neverMs);
        QVERIFY(!seen.busy);
        QCOMPARE(seen.text, k.text);
        QCOMPARE(seen.rows, 0);

        QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy() && !window->snapshotFailed(), neverMs);
        QCOMPARE(window->failedText(), QString());
        // A quiet instrument's tape may come empty.
        if (k.winType != wtLastTrades)
            QVERIFY(k.rows(window.get()) > 0);
        QCOMPARE(countOf(demo.server()->requests(), k.script) - askedBefore, 2);
    }
};

QTEST_MAIN(tst_FailedSnapshots)
#include "tst_failedsnapshots.moc"
