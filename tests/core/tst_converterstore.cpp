/*
 * Tests how the message-pack converter stores chart candles and the plug-in catalogue in the local
 * database, in batches, including on a disk that fills up part way. CountingStore and
 * CountingConverter wrap the real store and converter so that each batch and each transaction adds
 * its size to one list that the converter owns. CountingStore also sets FullDiskVfs::full once a
 * given number of batches went through. The snapshot helper feeds packed values to the converter
 * and returns the signals a ConverterRecorder caught. init deletes the database files and rebuilds
 * the schema and the tables of paper 42, so each test starts empty.
 */
#include "../common/fulldiskvfs.h"
#include "../common/logcapture.h"
#include "converterrecorder.h"
#include "dcmessagepack.h"
#include "kuaccessdb.h"
#include "kucandlestore.h"
#include "kumigration.h"
#include "msgpackfixture.h"

#include <QFile>
#include <QtTest>

namespace {

// Paper id for every candle table here; it shows up as "42" in the expected signals and log lines.
const int paper = 42;

// Counts the candles of every batch the store writes; with a full-disk VFS in place, the
// disk fills once fullAfter batches went through.
class CountingStore : public kuCandleStore
{
public:
    // The list belongs to the CountingConverter that made this store. With fullAfter at -1 the
    // list size never matches, so the disk never fills.
    explicit CountingStore(QList<int>* batches, int fullAfter) : batches(batches), fullAfter(fullAfter) {}

protected:
    bool writeBatch(int paperId, const QVector<Candle>& minutes, const QVector<Candle>& days) override
    {
        // The check runs before the append. With fullAfter 1, the first batch is written on free
        // disk and the second turns the disk full just before its own write, so that write is
        // refused.
        if (batches->size() == fullAfter)
            FullDiskVfs::full = true;
        // The size is recorded even if the write then fails, so a refused batch still shows in the
        // list.
        batches->append(minutes.size() + days.size());
        return kuCandleStore::writeBatch(paperId, minutes, days);
    }

private:
    QList<int>* batches;
    int fullAfter;
};

// Counts the rows of every transaction the converter runs.
class CountingConverter : public dcMessagePack
{
public:
    QList<int> batches;

    explicit CountingConverter(int fullAfter = -1)
    {
        // The store writes its sizes into the same list as runTransaction below, so one list holds
        // both candle batches and catalogue transactions.
        setCandleStore(std::make_unique<CountingStore>(&batches, fullAfter));
    }

protected:
    bool runTransaction(const QVector<Statement>& statements, QString* failure) override
    {
        // Adds up the rows of all statements in one transaction, so nine catalogue rows sent as 8
        // and 1 read {8, 1}.
        int rows = 0;
        for (const Statement& s : statements)
            rows += s.rows.size();
        batches.append(rows);
        return dcMessagePack::runTransaction(statements, failure);
    }
};

QVariantList candle(double open, qlonglong start, int timeFrame = 1, double volume = 10.0)
{
    // Seven values per candle: open, close, high, low, volume, start, time frame. So candle(100,
    // 1000) has close 101, high 102 and low 99; time frame 1 goes to the minute table and 1440 to
    // the day table.
    return {open, open + 1, open + 2, open - 1, volume, start, timeFrame};
}

QStringList rows(const QString& sql, int columns)
{
    kuAccessDB db;
    const QVariantList values = db.execute(sql);
    QStringList out;
    // The query returns one flat list. It is cut into rows of `columns` values joined with '|',
    // and a trailing group that is too short is left out.
    for (int i = 0; i + columns <= values.size(); i += columns) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << values.at(i + c).toString();
        out << row.join('|');
    }
    return out;
}

int count(const QString& table)
{
    // On an empty result value(0) is an empty variant, which toInt turns into 0.
    return rows(QStringLiteral("select count(*) from %1;").arg(table), 1).value(0).toInt();
}

QVariantList plugin(const QVariant& guid, const QVariant& title, const QVariant& name, double price = 1.5)
{
    // Values in the order guid, title, description, version, icon, price, plugin name; the g0
    // check in pluginCatalogue reads each of them back.
    return {guid, title, koi8(QStringLiteral("Описание")), 3u, QByteArray("89504e47"), price, name};
}

} // namespace

class tst_ConverterStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void candleBatches_data();
    void candleBatches();
    void candleRows();
    void candleFiguresOfWrongType_data();
    void candleFiguresOfWrongType();
    void resentCandleReplacesStoredRow();
    void candlesOnFullDisk();
    void candlesWithoutTables_data();
    void candlesWithoutTables();
    void pluginCatalogue();
    void pluginCatalogueOnFullDisk();

private:
    QStringList snapshot(CountingConverter& converter, const QVariantList& values, WinType winType)
    {
        // The recorder only catches what this one call emits. Chart data goes through the
        // market-data slot with the paper id, and every other window type goes through the
        // additional-data slot.
        ConverterRecorder recorder(&converter);
        if (winType == wtChart)
            converter.slot_marketDataReceived(packHex(values), paper, wtChart);
        else
            converter.slot_additionalDataReceived(packHex(values), winType, QVariantMap());
        return recorder.take();
    }
};

void tst_ConverterStore::init()
{
    // The WAL and SHM side files go too, so no row from an earlier test survives in them.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(kuAccessDB::databasePath() + QLatin1String(suffix));
    QVERIFY(updateDatabaseSchema());
    QVERIFY(kuCandleStore().createTables(paper));
}

void tst_ConverterStore::candleBatches_data()
{
    QTest::addColumn<int>("candles");
    QTest::addColumn<QList<int>>("batches");
    // Candles are written 500 per batch: 1001 candles need a third batch of 1, and no candles
    // means no batch at all.
    QTest::newRow("1000") << 1000 << QList<int>{500, 500};
    QTest::newRow("1001") << 1001 << QList<int>{500, 500, 1};
    QTest::newRow("none") << 0 << QList<int>{};
}

void tst_ConverterStore::candleBatches()
{
    QFETCH(int, candles);
    QFETCH(QList<int>, batches);
    QVariantList values;
    // Start times are 60 seconds apart, so every candle gets its own row.
    for (int i = 0; i < candles; ++i)
        values += candle(100 + i, 1765270800 + 60 * i);
    CountingConverter converter;
    // When every candle is stored, the snapshot signal carries null data instead of the candles.
    QCOMPARE(snapshot(converter, values, wtChart), QStringList{"snapshotChart 42 null"});
    QCOMPARE(converter.batches, batches);
    QCOMPARE(count(kuCandleStore::tableName(paper)), candles);
}

void tst_ConverterStore::candleRows()
{
    CountingConverter converter;
    const QVariantList values = candle(101.123456789, 1000, 1, 1234.6) + candle(200, 0) // no start time
                                + candle(300, 2000, 1440)                               // day candle
                                + candle(qQNaN(), 3000)                                 // not a number: this row only
                                + candle(400, 4000, 1, qInf()) + candle(500, 5000) +
                                QVariantList{1.0, 2.0, 3.0}; // partial group
    QCOMPARE(snapshot(converter, values, wtChart), QStringList{"snapshotChart 42 null"});
    // Only three candles reach the store, in one batch: starts 1000 and 5000 in the minute table
    // and 2000 in the day table. The zero start, the NaN open, the infinite volume and the
    // three-value tail are left out.
    QCOMPARE(converter.batches, QList<int>{3});
    // Prices are rounded to eight decimals (101.123456789 becomes 101.12345679) and volume to a
    // whole number (1234.6 becomes 1235.0).
    QCOMPARE(rows(QStringLiteral("select min, open, high, low, close, volume from %1 order by min;")
                          .arg(kuCandleStore::tableName(paper)),
                  6),
             (QStringList{"1000|101.12345679|103.12345679|100.12345679|102.12345679|1235.0",
                          "5000|500.0|502.0|499.0|501.0|10.0"}));
    QCOMPARE(rows(QStringLiteral("select min, open from %1;")
                          .arg(kuCandleStore::tableName(paper, kuCandleStore::Table::Day)),
                  2),
             QStringList{"2000|300.0"});
}

void tst_ConverterStore::candleFiguresOfWrongType_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QVariant>("value");
    const QList<QPair<const char*, QVariant>> wrong = wrongTypes();
    const char* const figures[] = {"open", "close", "high", "low", "volume", "start"};
    // Positions 0 to 5 match the six names in figures; the time frame at position 6 is not varied.
    for (int position = 0; position < 6; ++position) {
        for (const auto& value : wrong)
            QTest::addRow("%s, %s", figures[position], value.first) << position << value.second;
    }
}

// A candle one of whose figures is no number is not stored, neither as 0 nor as the digits of a
// text; the candles around it are.
void tst_ConverterStore::candleFiguresOfWrongType()
{
    QFETCH(int, position);
    QFETCH(QVariant, value);
    QVariantList wrong = candle(200, 2000);
    // Only one figure of the middle candle is replaced; the candles before and after it stay
    // valid.
    wrong[position] = value;
    CountingConverter converter;
    QCOMPARE(snapshot(converter, candle(100, 1000) + wrong + candle(300, 3000), wtChart),
             QStringList{"snapshotChart 42 null"});
    QCOMPARE(rows(QStringLiteral("select min from %1 order by min;").arg(kuCandleStore::tableName(paper)), 1),
             (QStringList{"1000", "3000"}));
}

void tst_ConverterStore::resentCandleReplacesStoredRow()
{
    CountingConverter converter;
    snapshot(converter, candle(100, 1000) + candle(100, 1060), wtChart);
    // The same start, 1060, is sent again with volume 99. The stored row takes the new volume and
    // no second row is added.
    snapshot(converter, candle(100, 1060, 1, 99.0), wtChart);
    QCOMPARE(rows(QStringLiteral("select min, volume from %1 order by min;").arg(kuCandleStore::tableName(paper)), 2),
             (QStringList{"1000|10.0", "1060|99.0"}));
}

// A disk that fills while a chart's history is stored: what was stored stays, the batches
// after the refused one are not tried, the chart gets every candle to draw, and the trader
// and the log are told once, with why.
void tst_ConverterStore::candlesOnFullDisk()
{
    // In place before the converter's store opens its connection.
    FullDiskVfs vfs;
    QVariantList values;
    for (int i = 0; i < 1500; ++i)
        values += candle(100 + i, 1765270800 + 60 * i);
    // The disk fills before the second batch. Of 1500 candles, the first 500 are stored, the
    // second 500 are refused, and the third batch is never tried, so the list reads {500, 500} and
    // the log counts 1000 missing.
    CountingConverter converter(1);
    LogCapture log;
    QCOMPARE(snapshot(converter, values, wtChart),
             (QStringList{"errorMessage История графика 42 сохранена не полностью: недостаточно места на диске. "
                          "График построен по всем полученным свечам; несохранённые будут запрошены у сервера при "
                          "следующем открытии графика. 0",
                          "snapshotChart 42 data"}));
    QCOMPARE(converter.batches, (QList<int>{500, 500}));
    QCOMPARE(log.lines({QtWarningMsg, QtCriticalMsg}),
             QStringList{"Candle cache of 42: 1000 of 1500 candles not stored: the disk is full"});
    // The oldest candles, without a gap: the next request asks from the newest of them.
    QCOMPARE(rows(QStringLiteral("select count(*), max(min) from %1;").arg(kuCandleStore::tableName(paper)), 2),
             QStringList{QStringLiteral("500|%1").arg(1765270800 + 60 * 499)});

    // With room again the same reply is stored whole, without a word.
    FullDiskVfs::full = false;
    // The same converter and the same values, so the rows stored before are written again next to
    // the 1000 new ones.
    QCOMPARE(snapshot(converter, values, wtChart), QStringList{"snapshotChart 42 null"});
    QCOMPARE(count(kuCandleStore::tableName(paper)), 1500);
}

void tst_ConverterStore::candlesWithoutTables_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<int>("stored");
    QTest::newRow("room: the tables are made") << false << QStringList{"snapshotChart 42 null"} << 3;
    QTest::newRow("full disk: nothing kept")
            << true
            << QStringList{"errorMessage История графика 42 не сохранена: недостаточно места на диске. График "
                           "построен по свечам, полученным с сервера; при следующем открытии графика они будут "
                           "запрошены снова. 0",
                           "snapshotChart 42 data"}
            << 0;
}

// A chart opened while the disk was full has no cache tables: the candles make them when there is
// room; on a full disk they all come with the snapshot, and the trader reads why in their words.
void tst_ConverterStore::candlesWithoutTables()
{
    QFETCH(bool, full);
    QFETCH(QStringList, emitted);
    QFETCH(int, stored);
    FullDiskVfs vfs;
    // Both tables of the paper are dropped while the disk still has room, so the store has to make
    // them itself.
    QVERIFY(kuAccessDB().executeNonQuery(QStringLiteral("drop table %1; drop table %2;")
                                                 .arg(kuCandleStore::tableName(paper),
                                                      kuCandleStore::tableName(paper, kuCandleStore::Table::Day))));
    const QVariantList values = candle(100, 1000) + candle(101, 1060) + candle(300, 86400, 1440);
    CountingConverter converter;
    QVector<kuCandleStore::Candle> carried;
    // Keeps the candles the snapshot carries; with room they are stored, the signal carries null,
    // and this list stays empty.
    connect(&converter, &dcMessagePack::on_snapshotChart, this,
            [&carried](int, const QVariant& data) { carried = data.value<QVector<kuCandleStore::Candle>>(); });
    // Set only after the drop, and cleared again before the counting queries run.
    FullDiskVfs::full = full;
    LogCapture log;
    QCOMPARE(snapshot(converter, values, wtChart), emitted);
    FullDiskVfs::full = false;
    QStringList starts;
    for (const kuCandleStore::Candle& c : carried)
        starts << QStringLiteral("%1@%2").arg(c.start).arg(c.timeFrame);
    // The day candle travels with the minute candles and keeps its 1440 time frame.
    QCOMPARE(starts, (full ? QStringList{"1000@1", "1060@1", "86400@1440"} : QStringList()));
    if (full)
        QVERIFY(log.lines({QtCriticalMsg}).contains("Candle cache of 42: 3 of 3 candles not stored: the disk is full"));
    QCOMPARE(count(kuCandleStore::tableName(paper)) + count(kuCandleStore::tableName(paper, kuCandleStore::Table::Day)),
             stored);
}

void tst_ConverterStore::pluginCatalogue()
{
    kuAccessDB db;
    // A row with guid g0 exists already. The reply replaces its fields but keeps status 9, while
    // rows that did not exist before get status 1.
    QVERIFY(db.executeNonQuery(
            QStringLiteral("insert into plugins (guid, title, description, icon, plugin_name, price, version, status) "
                           "values ('g0', 'old', '', '', 'ku_old', 0, 1, 9);")));

    QVariantList values;
    values += plugin(QByteArray("g0"), koi8(QStringLiteral("Стакан")), QByteArray("ku_glass"));
    for (int i = 1; i < 8; ++i)
        values += plugin(QByteArray("g") + QByteArray::number(i), bin(koi8(QStringLiteral("Плагин"))),
                         QByteArray("ku_p") + QByteArray::number(i));
    // The guid with quotes and SQL text is stored and reported as it is, and the plugins table is
    // still there afterwards. A price of 2.345 reads back as 2.35.
    values += plugin(QByteArray("g8'); drop table plugins; --"), QByteArray("it's"), QByteArray("ku_Q_8"), 2.345);
    // These four are dropped: a path, a name with nothing after "ku_", a name with a dot, and a
    // NaN price. The single-value group at the end is dropped too.
    values += plugin(QByteArray("bad1"), QByteArray("x"), QByteArray("../evil"));
    values += plugin(QByteArray("bad2"), QByteArray("x"), QByteArray("ku_"));
    values += plugin(QByteArray("bad3"), QByteArray("x"), QByteArray("ku_a.so"));
    values += plugin(QByteArray("bad4"), QByteArray("x"), QByteArray("ku_nan"), qQNaN());
    values += QVariantList{QByteArray("partial")};

    CountingConverter converter;
    // The reader learns which rows the catalogue holds; dropped rows are not among them.
    QCOMPARE(snapshot(converter, values, wtPluginList),
             QStringList{"additional 3000 [] {\"guids\":[\"g0\",\"g1\",\"g2\",\"g3\",\"g4\",\"g5\",\"g6\",\"g7\","
                         "\"g8'); drop table plugins; --\"]}"});
    // The nine kept rows are written as transactions of 8 and 1.
    QCOMPARE(converter.batches, (QList<int>{8, 1}));
    // Nine rows, not ten: g0 was updated in place rather than added a second time.
    QCOMPARE(count("plugins"), 9);
    QCOMPARE(rows(QStringLiteral("select title, description, version, icon, plugin_name, price, status from plugins "
                                 "where guid = 'g0';"),
                  7),
             QStringList{"Стакан|Описание|3|89504e47|ku_glass|1.5|9"});
    // The title given through bin reads back as the same text as a koi8 title.
    QCOMPARE(rows(QStringLiteral("select title, status from plugins where guid = 'g1';"), 2), QStringList{"Плагин|1"});
    QCOMPARE(rows(QStringLiteral("select title, price, plugin_name from plugins where guid like 'g8%';"), 3),
             QStringList{"it's|2.35|ku_Q_8"});
}

// A catalogue the disk has no room for reaches the reader with the reason and without the
// list of what it held, so that nothing is dropped for rows that were never stored.
void tst_ConverterStore::pluginCatalogueOnFullDisk()
{
    QVariantList values;
    for (int i = 0; i < 9; ++i)
        values += plugin(QByteArray("g") + QByteArray::number(i), QByteArray("x"),
                         QByteArray("ku_p") + QByteArray::number(i));
    // The file system is set up and full before the converter opens its connection, so the first
    // transaction of 8 is refused.
    FullDiskVfs vfs;
    FullDiskVfs::full = true;
    CountingConverter converter;
    LogCapture log;
    QCOMPARE(snapshot(converter, values, wtPluginList),
             QStringList{"additional 3000 [] {\"failure\":\"недостаточно места на диске\"}"});
    // The second batch would meet the same full disk.
    QCOMPARE(converter.batches, QList<int>{8});
    QVERIFY(log.contains(QStringLiteral("Plug-in catalogue not stored whole in %1 : недостаточно места на диске")
                                 .arg(kuAccessDB::databasePath())));
    FullDiskVfs::full = false;
    // Nothing of the refused batch is kept.
    QCOMPARE(count("plugins"), 0);
}

// Runs the test without a GUI application.
QTEST_GUILESS_MAIN(tst_ConverterStore)
#include "tst_converterstore.moc"
