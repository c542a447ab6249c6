// A stream's failure on the message bar lasts as long as the failure: it names the stream as its
// topic, has no lifetime of its own, is taken back once every stream of that kind answers again
// or a new session starts, and a failure read from a reply of the session before is not told at all.
#include "converterrecorder.h"
#include "dcmessagepack.h"
#include "kustreamfailures.h"
#include "msgpackfixture.h"

#include <QSemaphore>
#include <QtTest>

#include <functional>

using Call = std::function<void(dcMessagePack*)>;
Q_DECLARE_METATYPE(Call)

namespace {

QVariantList quoteValues(int id)
{
    return {id, 1.5, 2, 3.5, 4, 5, 6, 7.5, 8.5, 9.5, 10.5, 11.5, 12, 13, 14.5, 15.5, 16.5, 17.5};
}

QByteArray acceptedLogin()
{
    QVariantList session;
    session.append(QByteArray("S2"));
    QVariantList account;
    account << QByteArray("ACC") << 1 << 1 << 7;
    return packHex(QVariantMap{{"session", session}, {"a", account}});
}

const QByteArray dbError = packHex(QVariantMap{{"error_code", 99}});

// The events of the kinds a test follows: the bar's messages and the streams' snapshots.
QStringList followed(const QStringList& events)
{
    QStringList out;
    for (const QString& e : events) {
        if (!e.startsWith("error ") && !e.startsWith("status ") && !e.startsWith("snapshotsWanted"))
            out << e;
    }
    return out;
}

} // namespace

class tst_StreamFailures : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        converter = std::make_unique<dcMessagePack>();
        recorder = std::make_unique<ConverterRecorder>(converter.get());
    }
    void cleanup()
    {
        recorder.reset();
        converter.reset();
    }

    void withdrawnOnceTheKindAnswers_data();
    void withdrawnOnceTheKindAnswers();
    void withdrawnByANewSession();
    void earlierSessionIsNoNews();
    void sessionsOfTheRecord();

private:
    QStringList run(const std::function<void(dcMessagePack*)>& call)
    {
        call(converter.get());
        return followed(recorder->take());
    }

    std::unique_ptr<dcMessagePack> converter;
    std::unique_ptr<ConverterRecorder> recorder;
};

void tst_StreamFailures::withdrawnOnceTheKindAnswers_data()
{
    QTest::addColumn<Call>("fail");
    QTest::addColumn<Call>("answer");
    QTest::addColumn<QStringList>("answered");
    auto market = [](const QByteArray& body, int paperID, WinType winType) -> Call {
        return [=](dcMessagePack* c) { c->slot_marketDataReceived(body, paperID, winType); };
    };
    auto trade = [](const QByteArray& body, WinType winType) -> Call {
        return [=](dcMessagePack* c) { c->slot_tradeDataReceived(body, winType); };
    };
    QVariantList update;
    update << 1 << 5;
    update += quoteValues(5);
    QVariantList updates;
    updates.append(QVariant(update));
    const QString quote = "{\"avg\":11.5,\"bestBuy\":15.5,\"bestSell\":16.5,\"buy\":1.5,\"last\":10.5,\"max\":8.5,"
                          "\"min\":9.5,\"moneyVol\":14.5,\"open\":7.5,\"paperID\":5,\"paperVol\":12,\"price\":17.5,"
                          "\"sell\":3.5,\"toBuy\":2,\"toBuyTotal\":5,\"toSell\":4,\"toSellTotal\":6,\"volume\":13}";
    QTest::newRow("quote, by its snapshot")
            << market(dbError, 5, wtQuotes) << market(packHex(quoteValues(5)), 5, wtQuotes)
            << QStringList{"withdrawn stream 1", "snapshotQuotes 5 " + quote};
    QTest::newRow("quote, by an update with its figures")
            << market(QByteArray("c1"), 5, wtQuotes)
            << Call([updates](dcMessagePack* c) { c->slot_receivedUpdates(packHex(updates)); })
            << QStringList{"withdrawn stream 1", "updateQuotes 5 " + quote};
    QTest::newRow("candles") << market(dbError, 5, wtChart) << market(packHex(QVariantList{}), 5, wtChart)
                             << QStringList{"withdrawn stream 7", "snapshotChart 5 null"};
    QTest::newRow("trades") << trade(dbError, wtTrades) << trade(packHex(QVariantList{}), wtTrades)
                            << QStringList{"withdrawn stream 83", "snapshotTrades {}"};
    QTest::newRow("report") << Call([](dcMessagePack* c) {
        c->slot_additionalDataReceived(QByteArray(), wtReportData, {});
    }) << Call([](dcMessagePack* c) { c->slot_additionalDataReceived(packHex(QVariantList{}), wtReportData, {}); })
                            << QStringList{"withdrawn stream 2000", "additional 2000 [] {}"};
}

// The failure is told with its stream's topic; once the stream answers, the message is taken back,
// and an answer of a stream that never failed takes nothing back.
void tst_StreamFailures::withdrawnOnceTheKindAnswers()
{
    QFETCH(Call, fail);
    QFETCH(Call, answer);
    QFETCH(QStringList, answered);
    const QStringList failed = run(fail);
    QCOMPARE(failed.size(), 2);
    // No lifetime of its own (0): it stays on the bar until it is taken back.
    QVERIFY2(failed.first().startsWith("errorMessage ") && failed.first().endsWith(" 0 @" + answered.first().mid(10)),
             qPrintable(failed.join(" | ")));
    QCOMPARE(run(answer), answered);
    QCOMPARE(run(answer), answered.mid(1));
}

// Two books fail: the first answering takes nothing back, as the other still fails; the message
// goes with the last. A new session takes back every failure told in the one before.
void tst_StreamFailures::withdrawnByANewSession()
{
    const QByteArray book = packHex(QVariantList{1, 100, 250.5, 0.0});
    const QString level = "[{\"action\":1,\"amount\":100,\"price\":250.5,\"yield\":0}]";
    QTest::ignoreMessage(QtWarningMsg, "Request of stream 10 failed: no reply body");
    QCOMPARE(run([&](dcMessagePack* c) {
                 c->slot_marketDataReceived(QByteArray(), 3, wtOrderBook);
                 c->slot_marketDataReceived(dbError, 4, wtOrderBook);
             }),
             (QStringList{"errorMessage Запрос к серверу не выполнен: биржевые заявки. 0 @stream 10",
                          "snapshotFailed 10 3",
                          "errorMessage Сервер не выдал биржевые заявки: Ошибка БД. Пожалуйста, свяжитесь с "
                          "Бренхольт. 0 @stream 10",
                          "snapshotFailed 10 4"}));
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_marketDataReceived(book, 3, wtOrderBook); }),
             QStringList{"snapshotOrderBook 3 " + level});
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_marketDataReceived(book, 4, wtOrderBook); }),
             (QStringList{"withdrawn stream 10", "snapshotOrderBook 4 " + level}));

    run([&](dcMessagePack* c) {
        c->slot_tradeDataReceived(dbError, wtTrades);
        c->slot_marketDataReceived(dbError, 4, wtOrderBook);
    });
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_authorizedData(acceptedLogin()); }),
             (QStringList{"withdrawn stream 10", "withdrawn stream 83"}));
    // Answers of the new session take nothing more back.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_marketDataReceived(book, 4, wtOrderBook); }),
             QStringList{"snapshotOrderBook 4 " + level});
    // Nothing failed: a login takes nothing back.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_authorizedData(acceptedLogin()); }), QStringList());
}

// A reply that came before the new session started but is read after it: its failure is logged,
// not told, and the window still learns its snapshot failed.
void tst_StreamFailures::earlierSessionIsNoNews()
{
    QSemaphore held;
    QSemaphore reading;
    // The decoding thread waits inside the snapshot before: the failed reply queues behind it.
    const QMetaObject::Connection wait = connect(
            converter.get(), &dcMessagePack::on_snapshotOrderBook, this,
            [&] {
                reading.release();
                held.acquire();
            },
            Qt::DirectConnection);
    converter->slot_marketDataReceived(packHex(QVariantList{1, 100, 250.5, 0.0}), 3, wtOrderBook);
    QVERIFY(reading.tryAcquire(1, 10000));
    converter->slot_tradeDataReceived(dbError, wtTrades);
    converter->slot_authorizedData(acceptedLogin());
    held.release();
    const QStringList events = followed(recorder->take());
    disconnect(wait);
    QCOMPARE(events, (QStringList{"snapshotOrderBook 3 [{\"action\":1,\"amount\":100,\"price\":"
                                  "250.5,\"yield\":0}]",
                                  "snapshotFailed 83 0"}));
    // A failure of the session now is told.
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_tradeDataReceived(dbError, wtTrades); }),
             (QStringList{"errorMessage Сервер не выдал сделки: Ошибка БД. Пожалуйста, свяжитесь с Бренхольт. "
                          "0 @stream 83",
                          "snapshotFailed 83 0"}));
}

// The record itself: failures outside a decoding job are of the current session; one of an earlier
// session is neither told nor kept; a new session hands the kinds that failed to be taken back.
void tst_StreamFailures::sessionsOfTheRecord()
{
    kuStreamFailures failures;
    QStringList told;
    auto tell = [&told](const char* what) { return [&told, what] { told << what; }; };
    const quint64 first = failures.session();
    QVERIFY(failures.failed(82, 0, tell("orders")));
    QVERIFY(failures.failed(10, 3, tell("book 3")));
    QVERIFY(failures.failed(10, 4, tell("book 4")));
    QVERIFY(!failures.answered(10, 3));
    QVERIFY(!failures.answered(10, 3));
    QVector<int> kinds;
    failures.newSession([&kinds](const QVector<int>& k) { kinds = k; });
    QCOMPARE(kinds, (QVector<int>{10, 82}));
    QVERIFY(failures.session() != first);
    {
        const kuStreamFailures::ReplyScope scope(first);
        QVERIFY(!failures.failed(83, 0, tell("trades of the old session")));
    }
    {
        const kuStreamFailures::ReplyScope scope(failures.session());
        QVERIFY(failures.failed(83, 0, tell("trades")));
    }
    QCOMPARE(told, (QStringList{"orders", "book 3", "book 4", "trades"}));
    QVERIFY(!failures.answered(82, 0));
    QVERIFY(failures.answered(83, 0));
}

QTEST_MAIN(tst_StreamFailures)
#include "tst_streamfailures.moc"
