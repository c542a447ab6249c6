#include "dcmessagepack.h"
#include "demosession.h"
#include "fulldiskvfs.h"
#include "kuaccessdb.h"
#include "kucandlestore.h"
#include "kuchart.h"
#include "kuchartcore.h"
#include "kumigration.h"
#include "kupaperlist.h"

#include <QApplication>
#include <QGraphicsTextItem>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// A whole minute: 12:00 at the exchange.
const qint64 startMs = 1796806800000LL;
const quint64 startSeconds = quint64(startMs / 1000);

bool loaded(kuChart* chart)
{
    return QTest::qWaitFor([chart] { return !chart->isLoading() && chart->chartCore()->isChartReady(); }, 30000);
}

const kuChartCandle* head(kuChartCore* core, int timeFrame, int index = 0)
{
    const int i = core->indexOfTimeFrame(timeFrame);
    if (i < 0 || core->series(i)->candles.size() <= index)
        return nullptr;
    return &core->series(i)->candles.at(index);
}

QStringList candleRequests(kuDemoServer* server)
{
    return server->requests().filter(QStringLiteral("/kuGetCandles?"));
}

QString argument(const QString& request, const QString& name)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("[?&]%1=([^&]*)").arg(name)).match(request);
    return m.captured(1);
}

} // namespace

// The chart as the terminal wires it: demo server, connection, converter and cache.
class tst_ChartDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // In place before any connection opens, and gone only after the chart's cache that outlives
        // the tests; the disk is full only where a test says so.
        static FullDiskVfs disk;
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(kuAccessDB::databasePath() + QLatin1String(suffix));
        QVERIFY(updateDatabaseSchema());
    }

    // A chart opened on a full disk: its cache cannot even be made, yet it is drawn from the
    // candles that came and follows the live ones; the message bar says in the trader's words
    // that the disk is full and the history is not kept.
    void fullDiskDrawsWhatCame()
    {
        DemoSession demo;
        demo.options.startMs = startMs;
        demo.options.seed = 5;
        QVERIFY(demo.start());
        const int paper = demo.server()->market().instruments().first().id;
        auto* converter = qobject_cast<dcMessagePack*>(demo.converter().data());
        QVERIFY(converter);
        QStringList bar;
        connect(converter, &dcMessagePack::on_errorMessage, this, [&bar](const QString& text) { bar << text; });
        {
            // No room left in the journal either: every write grows a file.
            kuAccessDB db;
            QCOMPARE(db.execute("pragma wal_checkpoint(truncate);").value(0), QVariant("0"));
        }
        FullDiskVfs::full = true;
        const auto room = qScopeGuard([] { FullDiskVfs::full = false; });

        // A box would stop the test: it is closed and told.
        QStringList boxes;
        QTimer boxWatch;
        connect(&boxWatch, &QTimer::timeout, this, [&boxes] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text().trimmed();
                box->close();
            }
        });
        boxWatch.start(20);

        kuChart chart;
        QSignalSpy closed(&chart, &kuWindowBase::on_closeWindow);
        chart.setPaper(paper);
        QVERIFY(loaded(&chart));
        kuChartCore* core = chart.chartCore();
        QStringList frames;
        for (int i = 0; i < core->seriesCount(); ++i)
            frames << QString::number(core->series(i)->timeFrame);
        QCOMPARE(frames, QStringList({"1", "5", "10", "15", "30", "60", "1440"}));
        const int closedHead = head(core, 1)->provisional ? 1 : 0;
        QCOMPARE(head(core, 1, closedHead)->time, startSeconds - 60);
        // A month of minutes, as far as the market traded them.
        QVERIFY(core->series(0)->candles.size() > 1000);
        QCOMPARE(boxes, QStringList());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(chart.failedText(), QString());
        QCOMPARE(chart.candlesNotice(), QString());
        QCOMPARE(bar,
                 QStringList{QStringLiteral("История графика %1 не сохранена: недостаточно места на диске. График "
                                            "построен по свечам, полученным с сервера; при следующем открытии графика "
                                            "они будут запрошены снова.")
                                     .arg(kuPaperList::instance()->ticker(paper))});
        QCOMPARE(kuChart::candleStore()->newestTimes(paper).minute, quint64(0));

        // The live candles follow.
        demo.server()->step(60000);
        QTRY_VERIFY_WITH_TIMEOUT(head(core, 1)->time == startSeconds + 60 && head(core, 1)->provisional, 5000);
        QCOMPARE(head(core, 1, 1)->time, startSeconds);
        chart.unsubscribe();
    }

    void loadLiveAndResubscribe()
    {
        DemoSession demo;
        demo.options.startMs = startMs;
        demo.options.seed = 5;
        demo.options.sessionTimeoutMs = 7LL * 86400 * 1000; // the market steps over a day
        QVERIFY(demo.start());
        const int paper = demo.server()->market().instruments().first().id;
        const QString ticker = kuPaperList::instance()->ticker(paper);
        QVERIFY(!ticker.isEmpty());

        kuChart chart;
        chart.setPaper(paper);
        QVERIFY(loaded(&chart));
        kuChartCore* core = chart.chartCore();
        QCOMPARE(core->titleItem()->toPlainText(), ticker + QStringLiteral(" - 1 минута"));
        QCOMPARE(core->subtitleItem()->toPlainText(), kuPaperList::instance()->issuer(paper));
        QStringList frames;
        for (int i = 0; i < core->seriesCount(); ++i)
            frames << QString::number(core->series(i)->timeFrame);
        QCOMPARE(frames, QStringList({"1", "5", "10", "15", "30", "60", "1440"}));
        // Asked up to the server's clock, read at the exchange's UTC+3.
        QCOMPARE(candleRequests(demo.server()).size(), 1);
        QCOMPARE(argument(candleRequests(demo.server()).first(), "ED"), QString::number(startSeconds));
        // The history ends with the last closed minute; the forming one may follow at once.
        const int closed = head(core, 1)->provisional ? 1 : 0;
        QCOMPARE(head(core, 1, closed)->time, startSeconds - 60);
        QVERIFY(!head(core, 1, closed)->provisional);

        // A minute passes: the closed one and the forming one.
        demo.server()->step(60000);
        QTRY_VERIFY_WITH_TIMEOUT(head(core, 1)->time == startSeconds + 60 && head(core, 1)->provisional, 5000);
        QCOMPARE(head(core, 1, 1)->time, startSeconds);
        QVERIFY(!head(core, 1, 1)->provisional);
        QCOMPARE(core->closeSeries()->size(), core->candles().size());

        // The day ends at midnight of the exchange: its closed day candle.
        const quint64 dayStart = (startSeconds + 10800) / 86400 * 86400 - 10800;
        QVERIFY(head(core, 1440)->time < dayStart);
        demo.server()->step(qint64(dayStart + 86400 - startSeconds - 60) * 1000);
        QTRY_COMPARE_WITH_TIMEOUT(head(core, 1440)->time, dayStart, 5000);

        // A second chart asks from the newest stored minute.
        const quint64 newestStored = kuChart::candleStore()->newestTimes(paper).minute;
        QVERIFY(newestStored >= startSeconds - 60);
        kuChart second;
        second.setPaper(paper);
        QVERIFY(loaded(&second));
        QCOMPARE(candleRequests(demo.server()).size(), 2);
        QCOMPARE(argument(candleRequests(demo.server()).last(), "SD"), QString::number(newestStored));

        // Subscribed anew (the stream given back first, as a hand-over does): the chart asks
        // again and shows the newest candles of its time frame.
        core->setTimeFrame(5);
        // The answer starts the chart's load at once; the load may end before a test could see it run.
        QSignalSpy answered(demo.converter(), &kuAbstractDataConverter::on_snapshotChart);
        chart.unsubscribe();
        chart.subscribe();
        QTRY_COMPARE_WITH_TIMEOUT(candleRequests(demo.server()).size(), 3, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), 10000);
        QVERIFY(loaded(&chart));
        QCOMPARE(core->timeFrame(), 5);
        QCOMPARE(core->currentSeries()->firstVisible, 0);
        QVERIFY(head(core, 1)->time >= newestStored);

        // Closing both charts gives the stream back.
        chart.unsubscribe();
        second.unsubscribe();
        const QString unsubscribe = QStringLiteral("/kuUnsubscribe?");
        QTRY_VERIFY_WITH_TIMEOUT(!demo.server()->requests().filter(unsubscribe).isEmpty(), 5000);
        QVERIFY(demo.server()
                        ->requests()
                        .filter(unsubscribe)
                        .last()
                        .contains(QStringLiteral("WT=7&PID=%1").arg(paper)));
    }
};

QTEST_MAIN(tst_ChartDemo)
#include "tst_chartdemo.moc"
