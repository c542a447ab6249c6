// The orders and trades streams the terminal follows with no window open: a snapshot that keeps
// failing is asked again after the next healthy poll, waiting longer after each failure in a row,
// as the windows wait; the clock is the manager's, so no test waits out the pauses.
#include <QScopeGuard>
#include <QtTest>

#include "dcmessagepack.h"
#include "kuaccountstreams.h"
#include "kuconnectionmanager.h"
#include "kustreamfailures.h"
#include "pluginconn.h"

namespace {

kuConnectionManager::Connectors pluginConnectors()
{
    return {QSharedPointer<ConnectPluginInterface>(new PluginConnector(QStringLiteral("10"), 10))};
}

} // namespace

class tst_AccountStreams : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { kuStreamFailures::setRetryPauses(2000, 60000); }

    void failingSnapshotAskedLaterAndLater_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("other");
        QTest::newRow("orders") << int(wtOrders) << "getOrders"
                                << "getTrades";
        QTest::newRow("trades") << int(wtTrades) << "getTrades"
                                << "getOrders";
    }

    // A minute of a server whose script fails each request at once, its polls answering three
    // times a second: asked at the login, at once after the first failure, then after 2, 4, 8
    // and 16 s, never more often. The other stream, whose snapshot came, is not asked again.
    void failingSnapshotAskedLaterAndLater()
    {
        QFETCH(int, failing);
        QFETCH(QString, request);
        QFETCH(QString, other);
        const WinType winType = WinType(failing);
        qint64 now = 0;
        QList<qint64> asked;
        kuConnectionManager manager(pluginConnectors());
        manager.setClock([&now] { return now; });
        auto* conn = qobject_cast<PluginConn*>(manager.connection().data());
        auto* converter = qobject_cast<dcMessagePack*>(manager.dataConverter().data());
        QVERIFY(conn && converter && manager.accountStreams());
        conn->onRequest = [&](const QString& line) {
            if (line == request)
                asked << now;
        };
        conn->session = QStringLiteral("S1");
        emit conn->on_connStatusChange(true);
        emit conn->on_pollHealth(true);
        if (winType == wtOrders)
            emit converter->on_snapshotTrades(QJsonObject());
        else
            emit converter->on_snapshotOrders(QJsonObject());

        int answered = 0;
        for (; now <= 60000; now += 300) {
            if (asked.size() > answered) {
                ++answered;
                emit converter->on_snapshotFailed(winType, 0);
            }
            emit converter->on_snapshotsWanted();
        }
        QCOMPARE(asked, (QList<qint64>{0, 0, 2400, 6900, 15300, 31800}));
        QCOMPARE(conn->count(other), 1);
        QVERIFY(manager.accountStreams()->retryPending(winType));

        // Another session starts afresh.
        conn->session = QStringLiteral("S2");
        emit conn->on_connStatusChange(true);
        QVERIFY(!manager.accountStreams()->retryPending(winType));
        QCOMPARE(asked.size(), 7);
        QCOMPARE(conn->count(other), 2);

        // No poll comes once the pause is over: the stream is asked all the same.
        kuStreamFailures::setRetryPauses(50, 50);
        emit converter->on_snapshotFailed(winType, 0);
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked.size(), 8);
        emit converter->on_snapshotFailed(winType, 0);
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked.size(), 8);
        QVERIFY(manager.accountStreams()->retryPending(winType));
        now += 50;
        QTRY_COMPARE(asked.size(), 9);
        QVERIFY(!manager.accountStreams()->retryPending(winType));
        // A snapshot that comes ends the failures in a row: the next one is asked again at once.
        if (winType == wtOrders)
            emit converter->on_snapshotOrders(QJsonObject());
        else
            emit converter->on_snapshotTrades(QJsonObject());
        manager.accountStreams()->askAgain();
        QCOMPARE(asked.size(), 10);
        emit converter->on_snapshotFailed(winType, 0);
        emit converter->on_snapshotsWanted();
        QCOMPARE(asked.size(), 11);
    }
};

QTEST_MAIN(tst_AccountStreams)
#include "tst_accountstreams.moc"
