// The orders and trades windows and the terminal's streams of the same name: each snapshot is
// asked for once, by the streams, and serves the windows too. A snapshot asked again over the
// rows keeps the rows the trader picked (by order or trade number), the current one, the scroll
// and the open accounts as he left them; one of another session names other orders: nothing of
// the rows is carried over.
#include <QtTest>

#include "accounttree.h"
#include "fakesession.h"
#include "kuorders.h"
#include "kuordersmodel.h"
#include "kuordersview.h"
#include "kutrades.h"
#include "kutradesmodel.h"
#include "kutradesview.h"
#include "ordermanagerfixture.h"

#include <QRegularExpression>
#include <QScrollBar>

#include <functional>
#include <memory>

namespace {

struct Kind
{
    std::function<kuAccountWindowBase*()> make;
    std::function<kuTreeView*(kuAccountWindowBase*)> view;
    std::function<void(CannedConverter*, const QByteArray&)> snapshot;
    const char* idKey;
    const char* request;
};

Kind kind(const QString& name)
{
    if (name == QLatin1String("orders"))
        return {[] { return new kuOrders; },
                [](kuAccountWindowBase* w) -> kuTreeView* { return static_cast<kuOrders*>(w)->view(); },
                [](CannedConverter* c, const QByteArray& json) { c->snapshotOrders(json); }, "order_id", "getOrders"};
    return {[] { return new kuTrades; },
            [](kuAccountWindowBase* w) -> kuTreeView* { return static_cast<kuTrades*>(w)->view(); },
            [](CannedConverter* c, const QByteArray& json) { c->snapshotTrades(json); }, "trade_id", "getTrades"};
}

// ACC1 with rows numbered from..to, the later ones listed first by their time, and ACC2 with one row.
QByteArray rowsJson(const char* idKey, int from, int to)
{
    QJsonArray first;
    for (int id = from; id <= to; ++id)
        first.append(QJsonObject{{idKey, id},
                                 {"paper_id", int(paper::share)},
                                 {"status", 1},
                                 {"act", 1},
                                 {"amount", 10},
                                 {"price", 100.5},
                                 {"date", "2026-12-01"},
                                 {"time", QTime(10, 0).addSecs(id).toString("HH:mm:ss")}});
    const QJsonArray second{QJsonObject{{idKey, 900}, {"paper_id", int(paper::share)}, {"status", 1}, {"act", 2}}};
    return QJsonDocument(QJsonObject{{"ACC1", first}, {"ACC2", second}}).toJson(QJsonDocument::Compact);
}

// The row of that number under the account, as the view shows it.
QModelIndex rowOf(const kuTreeView* view, const QString& account, qint64 key)
{
    const QModelIndex line = accounttree::line(view, account);
    for (int row = 0; row < view->model()->rowCount(line); ++row) {
        const QModelIndex index = view->model()->index(row, 1, line);
        if (index.data(kuTreeViewModel::RowKeyRole).toLongLong() == key)
            return index;
    }
    return QModelIndex();
}

// "ACC1/25": the numbers of the selected rows.
QStringList selectedRows(const kuTreeView* view)
{
    QStringList rows;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
        const QString row = index.parent().data(kuTreeViewModel::AccountRole).toString() + '/' +
                            index.data(kuTreeViewModel::RowKeyRole).toString();
        if (index.parent().isValid() && !rows.contains(row))
            rows << row;
    }
    return rows;
}

} // namespace

class tst_AccountWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        addTestAccounts();
        addTestPapers();
    }

    void askedOnce_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("ordersOpen");
        QTest::addColumn<bool>("tradesOpen");
        for (const QString event : {"login", "poll lost", "new session"}) {
            const QByteArray e = event.toUtf8();
            QTest::newRow(e + ", both windows") << event << true << true;
            QTest::newRow(e + ", orders window") << event << true << false;
            QTest::newRow(e + ", trades window") << event << false << true;
            QTest::newRow(e + ", no window") << event << false << false;
        }
    }

    // A login, a poll whose answer was lost, a login again: the orders and the trades are
    // asked for once each, whatever windows are open, and the windows show what comes.
    void askedOnce()
    {
        QFETCH(QString, event);
        QFETCH(bool, ordersOpen);
        QFETCH(bool, tradesOpen);
        FakeSession session;
        RecordingConn* conn = session.conn();
        std::unique_ptr<kuOrders> orders(ordersOpen ? new kuOrders : nullptr);
        std::unique_ptr<kuTrades> trades(tradesOpen ? new kuTrades : nullptr);
        // As the main window does: its windows subscribe once the connection is up, before the
        // terminal's streams hear of it.
        QObject context;
        connect(session.manager(), &kuConnectionManager::on_connStatusChange, &context, [&](bool up) {
            if (!up)
                return;
            if (orders)
                orders->subscribe();
            if (trades)
                trades->subscribe();
        });
        const auto answer = [&] {
            session.converter()->snapshotOrders(rowsJson("order_id", 1, 3));
            session.converter()->snapshotTrades(rowsJson("trade_id", 1, 3));
            QCoreApplication::processEvents();
        };
        const auto asked = [conn] {
            QStringList requests = conn->take().filter(QRegularExpression("^get(Orders|Trades)$"));
            requests.sort();
            return requests;
        };
        conn->session = "S1";
        emit conn->on_connStatusChange(true);
        if (event != QLatin1String("login")) {
            answer();
            asked();
            if (event == QLatin1String("poll lost")) {
                // A plain connection says nothing of its polls: the same session back may have lost some.
                emit conn->on_connStatusChange(false);
            } else {
                conn->session = "S2";
            }
            emit conn->on_connStatusChange(true);
        }
        QCOMPARE(asked(), (QStringList{"getOrders", "getTrades"}));
        answer();
        QCOMPARE(asked(), QStringList());
        for (kuAccountWindowBase* window :
             {static_cast<kuAccountWindowBase*>(orders.get()), static_cast<kuAccountWindowBase*>(trades.get())}) {
            if (!window)
                continue;
            QVERIFY(!window->isBusy());
            QVERIFY(!window->snapshotFailed());
        }
        if (orders)
            QCOMPARE(orders->model()->rowCount(orders->model()->index(0, 0)), 3);
        if (trades)
            QCOMPARE(trades->model()->rowCount(trades->model()->index(0, 0)), 3);
    }

    void keptAcrossSnapshotAskedAgain_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("lastRow");      // of ACC1 in the next snapshot
        QTest::addColumn<QString>("selected"); // then
        QTest::addColumn<bool>("scrollKept");  // where there is as much to scroll
        for (const QString window : {"orders", "trades"}) {
            const QByteArray w = window.toUtf8();
            QTest::newRow(w + ", poll lost") << window << "poll lost" << 40 << "ACC1/25" << true;
            QTest::newRow(w + ", poll lost, rows came") << window << "poll lost" << 46 << "ACC1/25" << true;
            QTest::newRow(w + ", poll lost, the row went") << window << "poll lost" << 24 << "" << false;
            QTest::newRow(w + ", new session") << window << "new session" << 40 << "" << false;
        }
    }

    void keptAcrossSnapshotAskedAgain()
    {
        QFETCH(QString, window);
        QFETCH(QString, event);
        QFETCH(int, lastRow);
        QFETCH(QString, selected);
        QFETCH(bool, scrollKept);
        const Kind k = kind(window);
        FakeSession session;
        session.conn()->session = "S1";
        std::unique_ptr<kuAccountWindowBase> w(k.make());
        kuTreeView* view = k.view(w.get());
        w->resize(700, 260);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        k.snapshot(session.converter(), rowsJson(k.idKey, 1, 40));
        QVERIFY(!w->isBusy());
        accounttree::clickArrow(view, "ACC2");
        QCOMPARE(accounttree::states(view, {"ACC1", "ACC2"}), QStringLiteral("ACC1+ ACC2+"));

        // The trader picks a row in the middle and scrolls on.
        const QModelIndex picked = rowOf(view, "ACC1", 25);
        QVERIFY(picked.isValid());
        view->scrollTo(picked);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(picked).center());
        QCOMPARE(selectedRows(view), QStringList{"ACC1/25"});
        QVERIFY(view->verticalScrollBar()->maximum() > 4);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() - 2);
        const int scrolled = view->verticalScrollBar()->value();
        session.conn()->take();

        if (event == QLatin1String("poll lost")) {
            emit session.manager()->updatesLost();
        } else {
            session.conn()->session = "S2";
            w->subscribe();
        }
        QCOMPARE(session.conn()->count(k.request), 1);
        k.snapshot(session.converter(), rowsJson(k.idKey, 1, lastRow));

        QCOMPARE(selectedRows(view), selected.isEmpty() ? QStringList() : QStringList{selected});
        const QModelIndex current = view->currentIndex();
        QCOMPARE(current.isValid() ? current.data(kuTreeViewModel::RowKeyRole).toString() : QString(),
                 selected.section('/', 1));
        if (!selected.isEmpty())
            QCOMPARE(current.column(), picked.column());
        if (scrollKept)
            QCOMPARE(view->verticalScrollBar()->value(), scrolled);
        QCOMPARE(accounttree::states(view, {"ACC1", "ACC2"}), QStringLiteral("ACC1+ ACC2+"));
    }
};

QTEST_MAIN(tst_AccountWindows)
#include "tst_accountwindows.moc"
