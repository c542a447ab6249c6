// The streams against the demo server, as the terminal wires them: a poll whose answer the
// server cut carried trades, fills or a refusal that no later poll brings again; the windows
// and the terminal's own account streams ask their snapshots again once the polls answer, and
// show what the server has, nothing twice. The account streams hold across a re-login.
#include "dcmessagepack.h"
#include "demorequests.h"
#include "demosession.h"
#include "kuaccount.h"
#include "kudemomarket.h"
#include "kulasttrades.h"
#include "kulasttradesitem.h"
#include "kulasttradesmodel.h"
#include "kupaperlist.h"
#include "kutrades.h"
#include "kutradesmodel.h"
#include "relogin.h"

#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QString stockAccount = QStringLiteral("Фондовый-DEMO");

// The deal numbers on the tape, ascending, from the given one on.
QList<qint64> deals(const kuLastTrades& tape, qint64 from = 0)
{
    QList<qint64> numbers;
    for (int row = 0; row < tape.model()->rowCount(); ++row) {
        const qint64 deal = qint64(tape.model()->trade(row)->dealID());
        if (deal >= from)
            numbers << deal;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Every row of an account window as shown, "account: column 1 | ... | column 10", sorted.
QStringList rows(const kuTrades& window)
{
    QStringList shown;
    const QAbstractItemModel* model = window.model();
    for (int top = 0; top < model->rowCount(); ++top) {
        const QModelIndex account = model->index(top, 0);
        for (int row = 0; row < model->rowCount(account); ++row) {
            QStringList cells;
            for (int column = 1; column <= 10; ++column)
                cells << model->index(row, column, account).data().toString();
            shown << account.data(kuTreeViewModel::AccountRole).toString() + ": " + cells.join(" | ");
        }
    }
    shown.sort();
    return shown;
}

} // namespace

class tst_StreamsDemo : public QObject
{
    Q_OBJECT

    DemoSession m_demo;
    kuDemoInstrument m_share;
    QStringList m_refusals;

    // A limit buy of the stock account: at the best offer it fills at once; beyond the
    // account's money it is refused.
    void buy(bool beyondMoney)
    {
        const kuDemoMarket& market = m_demo.server()->market();
        const double price = std::ceil(market.bestAsk(m_share.id) / m_share.step) * m_share.step;
        const int lots = beyondMoney ? int(std::ceil(5e7 / m_share.value(price) / m_share.lot)) : 1;
        m_demo.connection()->newOrder(QJsonObject{{"partID", stockAccount},
                                                  {"paperID", m_share.id},
                                                  {"action", 1},
                                                  {"amount", lots * m_share.lot},
                                                  {"isMarket", 0},
                                                  {"price", price},
                                                  {"ordTime", 1},
                                                  {"execFlag", 0}});
    }

    // While it lives, the server cuts the answer of the first account poll after each order
    // request, which carries what the order changed.
    auto cutAccountPollAfterTheOrder()
    {
        kuDemoServer* server = m_demo.server();
        const QMetaObject::Connection cut =
                connect(server, &kuDemoServer::requestReceived, this, [server](const QString& target) {
                    if (script(target) == QLatin1String("kuOrderManager"))
                        server->setHostile(kuDemoHostile::CutOff, QStringLiteral("kuGetUpdates"), 1);
                });
        return qScopeGuard([server, cut] {
            QObject::disconnect(cut);
            server->setHostile(kuDemoHostile::None, QStringLiteral("kuGetUpdates"));
        });
    }

private slots:
    void initTestCase()
    {
        m_demo.options.seed = 11;
        m_demo.connTimings = "marketPollMs=100,updatesPollMs=200";
        QVERIFY(m_demo.start());
        for (const kuDemoInstrument& i : m_demo.server()->market().instruments()) {
            if (i.exchangeId == 1 && i.type == 1 && !m_share.id)
                m_share = i;
        }
        QVERIFY(m_share.id);
        QVERIFY(kuAccount::instance()->contains(stockAccount));
        auto* converter = qobject_cast<dcMessagePack*>(m_demo.converter().data());
        QVERIFY(converter);
        connect(converter, &dcMessagePack::on_errorMessage, this, [this](QString text, int) {
            if (text.contains(QStringLiteral("отклонено")))
                m_refusals << text;
        });
        // The terminal's own account streams, asked for at the login.
        QTRY_VERIFY_WITH_TIMEOUT(countOf(m_demo.server()->requests(), "kuGetOrders") == 1 &&
                                         countOf(m_demo.server()->requests(), "kuGetTrades") == 1,
                                 10000);
    }

    void init() { m_refusals.clear(); }

    // Ten seconds of trades in one cut answer: the tape asks its snapshot again and has every
    // trade the server's tape has, each once.
    void lostMarketAnswer()
    {
        kuDemoServer* server = m_demo.server();
        for (int i = 0; i < 20; ++i)
            server->step(500);
        kuLastTrades tape;
        tape.setPaper(m_share.id);
        QTRY_VERIFY_WITH_TIMEOUT(!tape.isBusy(), 10000);
        const QList<qint64> before = deals(tape);
        QVERIFY(!before.isEmpty());
        const int asked = countOf(server->requests(), "kuLastTrades");
        // The server reads no request between these lines: it lives in this thread.
        server->setHostile(kuDemoHostile::CutOff, QStringLiteral("kuMarketDataUpdate"), 1);
        for (int i = 0; i < 20; ++i)
            server->step(500);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(server->requests(), "kuLastTrades") > asked, 20000);

        // The server's tape, as a snapshot gives it now.
        kuLastTrades fresh;
        fresh.setPaper(m_share.id);
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.isBusy(), 10000);
        const QList<qint64> served = deals(fresh);
        QVERIFY(served.last() > before.last());
        QTRY_COMPARE_WITH_TIMEOUT(deals(tape, served.first()), served, 10000);
        QVERIFY(deals(tape).first() <= served.first());

        // The updates go on from there, to both alike; the market moves until a trade comes.
        QTRY_VERIFY_WITH_TIMEOUT((server->step(500), deals(fresh).last() > served.last()), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(deals(tape, served.first()), deals(fresh), 10000);
        const QList<qint64> shown = deals(tape);
        QVERIFY(std::adjacent_find(shown.cbegin(), shown.cend()) == shown.cend());
    }

    // The fill of an order comes in a cut answer: «Сделки» takes the snapshot asked again and
    // lists what a new window of it lists, the fill among them.
    void lostFill()
    {
        kuDemoServer* server = m_demo.server();
        kuTrades trades;
        QTRY_VERIFY_WITH_TIMEOUT(!trades.isBusy(), 10000);
        const QStringList before = rows(trades);
        const int asked = countOf(server->requests(), "kuGetTrades");
        const auto cut = cutAccountPollAfterTheOrder();
        buy(false);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(server->requests(), "kuGetTrades") > asked, 20000);
        // Only the snapshot brings the fill back; asked for once, by the terminal, it serves the window too.
        QTRY_COMPARE_WITH_TIMEOUT(rows(trades).size(), before.size() + 1, 10000);
        QCOMPARE(countOf(server->requests(), "kuGetTrades"), asked + 1);

        kuTrades fresh;
        QTRY_VERIFY_WITH_TIMEOUT(!fresh.isBusy(), 10000);
        QCOMPARE(rows(fresh).size(), before.size() + 1);
        QTRY_COMPARE_WITH_TIMEOUT(rows(trades), rows(fresh), 10000);
        QVERIFY(m_refusals.isEmpty());
    }

    // With no window open, an order refused in a cut answer is told all the same: the terminal
    // asks its orders snapshot again.
    void lostRefusal()
    {
        kuDemoServer* server = m_demo.server();
        const int asked = countOf(server->requests(), "kuGetOrders");
        const auto cut = cutAccountPollAfterTheOrder();
        buy(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_refusals.size(), 1, 20000);
        QVERIFY2(m_refusals.first().endsWith(QStringLiteral("отклонено: Недостаточно средств")),
                 qPrintable(m_refusals.first()));
        QVERIFY(countOf(server->requests(), "kuGetOrders") > asked);
    }

    // A new session, on the other plug-in: it asks for the account streams itself, and a refusal
    // is told with no window open.
    void refusalToldAfterARelogin()
    {
        kuDemoServer* server = m_demo.server();
        kuConnectionManager* manager = m_demo.manager();
        Relogin relogin;
        relogin.action = [manager] { manager->connection()->authorize("DEMO", "demo", "1.6.3", "Linux"); };
        manager->setReloginReceiver(&relogin);
        const QString before = m_demo.connection()->sessionId();
        const int asked = countOf(server->requests(), "kuGetOrders");
        manager->slot_brokenConnection();
        QCOMPARE(relogin.calls, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_demo.connection()->sessionId().isEmpty() &&
                                         m_demo.connection()->sessionId() != before,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(server->requests(), "kuGetOrders") > asked, 10000);
        manager->setReloginReceiver(nullptr);
        buy(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_refusals.size(), 1, 20000);
    }
};

QTEST_MAIN(tst_StreamsDemo)
#include "tst_streamsdemo.moc"
