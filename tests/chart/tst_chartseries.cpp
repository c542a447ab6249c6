/*
 * Checks how kuChartLoader turns cached candle rows into chart series. buildSeries puts the raw
 * minutes and days beside 5-, 10-, 15-, 30- and 60-minute buckets grouped from traded minutes.
 * withReceived merges rows that arrived into the cached ones, and load reads a kuCandleStore and
 * caps the minutes. Series names, a candle's hint text and reading a live candle from JSON are
 * checked as well. Rows are built with minute() and day() offsets from t0 and compared as text:
 * each series lists candles newest first as minute offset, open/high/low/close/volume, with a star
 * on a bucket that later minutes could still extend.
 */
#include "chartrows.h"
#include "kuaccessdb.h"
#include "kucandlestore.h"
#include "kuchartcandle.h"
#include "kuchartloader.h"
#include "logcapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace chartrows;
using Rows = QVector<kuCandleStore::Candle>;

// Grouping of the cached minutes into the chart's time frames, the hint texts
// and the load of the cache.
class tst_ChartSeries : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills the columns its namesake fetches by name, and Qt Test runs that test
    // once per row.
    void grouping_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("series");

        // Minutes 0 and 1 share the 5-minute bucket at +0: open 10 from the first, high 22 and
        // close 21 from minute 1, low 9 from minute 0, volume 1+1=2. Minute 5 opens the bucket at
        // +5, which is still open and so starred.
        QTest::newRow("three minutes, two 5-minute buckets")
                << Rows{minute(0, 10), minute(1, 20), minute(5, 30)}
                << "1[+5:30/32/29/31/1 +1:20/22/19/21/1 +0:10/12/9/11/1] "
                   "5[+5:30/32/29/31/1* +0:10/22/9/21/2] 10[+0:10/32/9/31/3*] 15[+0:10/32/9/31/3*] "
                   "30[+0:10/32/9/31/3*] 60[+0:10/32/9/31/3*]";
        // Minute 4 is the last of the bucket at +0, and minute 5 belongs to the bucket starting at
        // +5, not to minute 4's.
        QTest::newRow("a row on the boundary starts the next bucket")
                << Rows{minute(4, 10), minute(5, 20)}
                << "1[+5:20/22/19/21/1 +4:10/12/9/11/1] 5[+5:20/22/19/21/1* +0:10/12/9/11/1] "
                   "10[+0:10/22/9/21/2*] 15[+0:10/22/9/21/2*] 30[+0:10/22/9/21/2*] 60[+0:10/22/9/21/2*]";
        // Zero-volume minutes 0 and 1 are left out of the 5-minute bucket, so it opens at 100 from
        // minute 2 with volume 3, though it keeps its +0 start.
        QTest::newRow("minutes without volume open no bucket")
                << Rows{minute(0, 50, 0), minute(1, 60, 0), minute(2, 100, 3)}
                << "1[+2:100/102/99/101/3 +1:60/62/59/61/0 +0:50/52/49/51/0] 5[+0:100/102/99/101/3*] "
                   "10[+0:100/102/99/101/3*] 15[+0:100/102/99/101/3*] 30[+0:100/102/99/101/3*] "
                   "60[+0:100/102/99/101/3*]";
        // The 5-minute bucket at +5 holds only the zero-volume minutes 5 and 6 and is absent. In
        // the 10-minute bucket minute 0 has traded, so minutes 5 and 6 still add prices: high 32
        // and close 31 come from minute 6 while volume stays 1.
        QTest::newRow("a bucket of zero volumes never shows")
                << Rows{minute(0, 10), minute(5, 20, 0), minute(6, 30, 0), minute(10, 40)}
                << "1[+10:40/42/39/41/1 +6:30/32/29/31/0 +5:20/22/19/21/0 +0:10/12/9/11/1] "
                   "5[+10:40/42/39/41/1* +0:10/12/9/11/1] 10[+10:40/42/39/41/1* +0:10/32/9/31/1] "
                   "15[+0:10/42/9/41/2*] 30[+0:10/42/9/41/2*] 60[+0:10/42/9/41/2*]";
        // Minute 4 completes the 5-minute bucket 0..4, so it carries no star, while the wider
        // buckets still await later minutes.
        QTest::newRow("a bucket the newest minute ended is final")
                << Rows{minute(0, 10), minute(1, 11), minute(2, 12), minute(3, 13), minute(4, 14)}
                << "1[+4:14/16/13/15/1 +3:13/15/12/14/1 +2:12/14/11/13/1 +1:11/13/10/12/1 +0:10/12/9/11/1] "
                   "5[+0:10/16/9/15/5] 10[+0:10/16/9/15/5*] 15[+0:10/16/9/15/5*] 30[+0:10/16/9/15/5*] "
                   "60[+0:10/16/9/15/5*]";
        // Days alone make only the 1440 series. These day rows carry volume 5.
        QTest::newRow("only days") << Rows{day(0, 10), day(1, 20)} << "1440[+1440:20/22/19/21/5 +0:10/12/9/11/5]";
        // Each of these three rows breaks one rule: high below low, a close of zero, a start time
        // of zero. All three must vanish from every series.
        kuCandleStore::Candle inverted = minute(1, 15);
        std::swap(inverted.high, inverted.low);
        kuCandleStore::Candle noPrice = minute(2, 15);
        noPrice.close = 0;
        kuCandleStore::Candle noTime = minute(3, 15);
        noTime.start = 0;
        // The kept minutes 0 and 60 land in separate buckets in every frame up to 60, and the day
        // before t0 shows as offset -1440.
        QTest::newRow("minutes and days; impossible rows dropped")
                << Rows{minute(0, 10), inverted, noPrice, noTime, minute(60, 20), day(-1, 7)}
                << "1[+60:20/22/19/21/1 +0:10/12/9/11/1] 5[+60:20/22/19/21/1* +0:10/12/9/11/1] "
                   "10[+60:20/22/19/21/1* +0:10/12/9/11/1] 15[+60:20/22/19/21/1* +0:10/12/9/11/1] "
                   "30[+60:20/22/19/21/1* +0:10/12/9/11/1] 60[+60:20/22/19/21/1* +0:10/12/9/11/1] "
                   "1440[+-1440:7/9/6/8/5]";
        // No rows give no series, so the text is empty.
        QTest::newRow("nothing") << Rows{} << "";
    }

    void grouping()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, series);
        LogCapture log;
        const QVector<kuChartSeries> built = kuChartLoader::buildSeries(rows);
        QCOMPARE(text(built), series);
        // Every series must carry the name nameOf gives for its own frame.
        for (const kuChartSeries& s : built)
            QCOMPARE(s.name, kuChartSeries::nameOf(s.timeFrame));
    }

    void withReceived_data()
    {
        QTest::addColumn<Rows>("cached");
        QTest::addColumn<Rows>("received");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("rows");
        // Received rows come in any order. The result lists minutes oldest first, then days, each
        // with its frame.
        QTest::newRow("nothing cached") << Rows{} << Rows{minute(2, 30), day(0, 5), minute(1, 20)} << 10
                                        << "+1:20@1 +2:30@1 +0:5@1440";
        // Received minute 2 (open 22) replaces cached minute 2 (open 12), and minute 1 slots
        // between cached minutes 0 and 2. The cached day and the received day both stay, the older
        // first.
        QTest::newRow("between the cached, the server's in place of a cached one")
                << Rows{minute(0, 10), minute(2, 12), day(-1, 4)} << Rows{minute(1, 21), minute(2, 22), day(0, 5)}
                << 10 << "+0:10@1 +1:21@1 +2:22@1 +-1440:4@1440 +0:5@1440";
        // With minutes at 2, only the two newest of cached and received together remain: minutes 1
        // and 3, so minute 0 goes.
        QTest::newRow("the newest minutes only") << Rows{minute(0, 10), minute(1, 11)} << Rows{minute(3, 13)} << 2
                                                 << "+1:11@1 +3:13@1";
        // The fourth argument of minute() gives a frame of 60 here. Such a row goes with the days
        // and comes out with frame 1440.
        QTest::newRow("another time frame goes with the days")
                << Rows{} << Rows{minute(0, 10, 1, 60)} << 10 << "+0:10@1440";
    }

    // What came and the cache could not keep is shown as if read from it.
    void withReceived()
    {
        QFETCH(Rows, cached);
        QFETCH(Rows, received);
        QFETCH(int, minutes);
        QFETCH(QString, rows);
        QStringList out;
        // Offsets are taken as signed 64-bit so that rows before t0 come out negative, e.g. a
        // start one day before t0 gives -86400/60 = -1440.
        for (const kuCandleStore::Candle& c : kuChartLoader::withReceived(cached, received, minutes))
            out << QStringLiteral("+%1:%2@%3").arg((qint64(c.start) - qint64(t0)) / 60).arg(c.open).arg(c.timeFrame);
        QCOMPARE(out.join(' '), rows);
    }

    void names_data()
    {
        QTest::addColumn<int>("timeFrame");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << QStringLiteral("1 минута");
        QTest::newRow("60") << 60 << "час";
        // Frame 90 is named as a month, unlike the minute count it would be for the grouped
        // frames.
        QTest::newRow("90") << 90 << "месяц";
        QTest::newRow("1440") << 1440 << "день";
        QTest::newRow("10080") << 10080 << "неделя";
        // A frame with no name gives an empty string.
        QTest::newRow("other") << 7 << "";
    }

    void names()
    {
        QFETCH(int, timeFrame);
        QFETCH(QString, name);
        QCOMPARE(kuChartSeries::nameOf(timeFrame), name);
    }

    void hints_data()
    {
        QTest::addColumn<int>("timeFrame");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("hint");
        // Times at the exchange's UTC+3, whatever the machine's zone.
        QTest::newRow("minute") << 1 << 2
                                << "D: 2024-03-01 13:00:00  O: 12 345.50  C: 12 346.50  H: 12 347.50  L: 12 344.50";
        // With no decimals the halves round away from zero: 12344.5 becomes 12 345 and 12346.5
        // becomes 12 347, not to the even neighbour. The day frame leaves out the time of day.
        QTest::newRow("day") << 1440 << 0 << "D: 2024-03-01  O: 12 346  C: 12 347  H: 12 348  L: 12 345";
    }

    void hints()
    {
        QFETCH(int, timeFrame);
        QFETCH(int, decimals);
        QFETCH(QString, hint);
        kuChartCandle c;
        // t0 is the instant the minute row shows as 13:00:00. Each price ends in a half, so the
        // rounding in the day row shows.
        c.time = t0;
        c.open = 12345.5;
        c.close = 12346.5;
        c.high = 12347.5;
        c.low = 12344.5;
        QCOMPARE(candleHint(c, timeFrame, decimals), hint);
    }

    void liveCandleValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("complete") << live(0, 10) << true;
        QTest::newRow("no close") << QByteArray(R"({"Open":1,"High":2,"Low":1,"Volume":1,"unixTime":1709287200})")
                                  << false;
        // Close must be a JSON number; a string holding digits is refused.
        QTest::newRow("close as text")
                << QByteArray(R"({"Open":1,"High":2,"Low":1,"Close":"1","Volume":1,"unixTime":1709287200})") << false;
        QTest::newRow("high below low")
                << QByteArray(R"({"Open":1,"High":1,"Low":2,"Close":1,"Volume":1,"unixTime":1709287200})") << false;
        QTest::newRow("price 0") << QByteArray(
                                            R"({"Open":0,"High":2,"Low":1,"Close":1,"Volume":1,"unixTime":1709287200})")
                                 << false;
        QTest::newRow("time 0") << QByteArray(R"({"Open":1,"High":2,"Low":1,"Close":1,"Volume":1,"unixTime":0})")
                                << false;
        // Negative times are refused as well as zero.
        QTest::newRow("time before the epoch")
                << QByteArray(R"({"Open":1,"High":2,"Low":1,"Close":1,"Volume":1,"unixTime":-60})") << false;
        // Zero volume still makes a valid candle, unlike a zero price. Its fractional time is the
        // one compared with t0 below.
        QTest::newRow("volume 0")
                << QByteArray(R"({"Open":1,"High":2,"Low":1,"Close":1,"Volume":0,"unixTime":1709287200.9})") << true;
    }

    void liveCandleValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        // ok starts opposite to the expected result, so the comparison fails unless fromJson
        // writes ok in both the valid and the invalid case.
        bool ok = !valid;
        const kuChartCandle c = kuChartCandle::fromJson(QJsonDocument::fromJson(json).object(), &ok);
        QCOMPARE(ok, valid);
        if (valid)
            QCOMPARE(c.time, t0); // truncated toward zero
    }

    // The newest 18,000 minutes and every day; the oldest grouped bucket may be partial.
    void loadKeepsTheNewestMinutes()
    {
        // The database file and its -wal and -shm side files are removed, so the store starts with
        // no tables and no rows from an earlier run.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(kuAccessDB::databasePath() + QLatin1String(suffix));
        kuCandleStore store;
        QVERIFY(store.createTables(5));
        Rows rows;
        // Three minutes more than loadedMinutes, so exactly the three oldest, minutes 0 to 2, must
        // be cut.
        for (int i = 0; i < kuCandleStore::loadedMinutes + 3; ++i)
            rows << minute(i, 100);
        rows << day(-2, 50) << day(-1, 60);
        QVERIFY(store.insert(5, rows));

        // load echoes back the paper 5 and generation 7 it was asked for.
        const kuChartLoad load = kuChartLoader::load(store, 5, 7);
        QCOMPARE(load.paperId, 5);
        QCOMPARE(load.generation, 7);
        QVERIFY(!load.failed);
        // Seven series: minutes, the five grouped frames and days, with 60 at index 5 and 1440
        // last.
        QCOMPARE(load.series.size(), 7);
        const kuChartSeries& minutes = load.series.first();
        QCOMPARE(minutes.candles.size(), kuCandleStore::loadedMinutes);
        // Newest first: minute loadedMinutes+2 heads the list and minute 3 ends it.
        QCOMPARE(minutes.candles.first().time, t0 + quint64(kuCandleStore::loadedMinutes + 2) * 60);
        QCOMPARE(minutes.candles.last().time, t0 + 3 * 60);
        // 60-minute buckets: the oldest holds minutes 3..59 only.
        const kuChartSeries& hours = load.series.at(5);
        QCOMPARE(hours.timeFrame, 60);
        QCOMPARE(hours.candles.last().time, t0);
        // 57 is one unit of volume for each of minutes 3 through 59.
        QCOMPARE(hours.candles.last().volume, 57.0);
        QCOMPARE(load.series.last().timeFrame, 1440);
        QCOMPARE(load.series.last().candles.size(), 2);

        LogCapture log;
        // Paper 6 has no tables, so the load fails and gives no series.
        const kuChartLoad missing = kuChartLoader::load(store, 6, 1);
        QVERIFY(missing.failed);
        QVERIFY(missing.series.isEmpty());
        // Without tables, what came is drawn.
        const kuChartLoad received = kuChartLoader::load(store, 6, 2, Rows{minute(0, 10), minute(1, 11)});
        QVERIFY(!received.failed);
        // The two received minutes form the minutes series, newest first.
        QCOMPARE(text(received.series.first().candles), "+1:11/13/10/12/1 +0:10/12/9/11/1");
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since no widget is made here.
QTEST_GUILESS_MAIN(tst_ChartSeries)
#include "tst_chartseries.moc"
