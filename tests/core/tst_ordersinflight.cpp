#include "dcmessagepack.h"
#include "kuordersinflight.h"
#include "recordingconn.h"

#include <QSignalSpy>
#include <QtTest>

// Which order request a connection's answer is for: the one whose mark it hands back, however the
// plug-in writes the order's other keys; an answer without the mark by the keys sent. An answered
// request is off the list: giving the connection up tells nothing more of it.
class tst_OrdersInFlight : public QObject
{
    Q_OBJECT

private slots:
    void answerFoundByItsMark_data()
    {
        QTest::addColumn<QString>("written"); // how the plug-in hands the object back
        QTest::addColumn<bool>("found");
        QTest::newRow("as given") << "as given" << true;
        QTest::newRow("a key of its own added") << "key added" << true;
        QTest::newRow("amount as text") << "amount as text" << true;
        QTest::newRow("account rewritten") << "account rewritten" << true;
        QTest::newRow("price dropped") << "price dropped" << true;
        QTest::newRow("mark dropped, keys as given") << "mark dropped" << true;
        QTest::newRow("mark as text, keys as given") << "mark as text" << true;
        // The plug-in broke the rule: the answer cannot be told from another's.
        QTest::newRow("mark dropped, amount as text") << "mark dropped, amount as text" << false;
    }

    void answerFoundByItsMark()
    {
        QFETCH(QString, written);
        QFETCH(bool, found);
        RecordingConn conn;
        dcMessagePack converter;
        kuOrdersInFlight orders;
        orders.watch(&conn);
        QSignalSpy told(&converter, &kuAbstractDataConverter::on_orderOutcome);
        const QJsonObject order{{"paperID", 5}, {"partID", "ACC1"}, {"amount", 3}, {"price", 101.5}};
        // Two alike: the answer is for the second only.
        orders.send(&conn, kuOrder::NewOrder, order);
        orders.send(&conn, kuOrder::NewOrder, order);
        QCOMPARE(conn.orders.size(), 2);
        QVERIFY(conn.orders.at(0).value("requestMark") != conn.orders.at(1).value("requestMark"));
        QJsonObject answer = conn.orders.at(1);
        answer.insert("type", int(kuOrder::NewOrder));
        if (written.startsWith("mark dropped"))
            answer.remove("requestMark");
        if (written == "mark as text")
            answer.insert("requestMark", QString::number(answer.value("requestMark").toInt()));
        if (written == "key added")
            answer.insert("sentAt", "12:00");
        if (written.endsWith("amount as text"))
            answer.insert("amount", "3");
        if (written == "account rewritten")
            answer.insert("partID", "acc1");
        if (written == "price dropped")
            answer.remove("price");
        QSignalSpy settled(&orders, &kuOrdersInFlight::settled);
        emit conn.on_receivedOrderStatus(QByteArray(), answer);
        QCOMPARE(orders.count(), found ? 1 : 2);
        QCOMPARE(settled.count(), 0);

        // The first request's own answer, as given, is found too.
        QJsonObject first = conn.orders.at(0);
        first.insert("type", int(kuOrder::NewOrder));
        emit conn.on_receivedOrderStatus(QByteArray(), first);
        QCOMPARE(orders.count(), found ? 0 : 1);
        QCOMPARE(settled.count(), found ? 1 : 0);
        orders.giveUp(&conn, &converter, false);
        QCOMPARE(told.count(), found ? 0 : 1);
    }
};

QTEST_MAIN(tst_OrdersInFlight)
#include "tst_ordersinflight.moc"
