#include "kubodyreader.h"
#include "kudemohostile.h"

#include <QtTest>

// A reply body as it streams in: counted after inflation, refused at its limit, and a
// compressed body that inflates far beyond what replies do refused long before its size.
class tst_BodyReader : public QObject
{
    Q_OBJECT

    static constexpr qint64 limit = 32 * 1024 * 1024;

    // The body fed in pieces as a socket gives them.
    static void feed(kuBodyReader* reader, const QByteArray& wire)
    {
        for (int at = 0; at < wire.size() && !reader->failed(); at += 16 * 1024)
            reader->add(wire.mid(at, 16 * 1024));
    }

private slots:
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        const QByteArray text = QByteArray("c0ffee").repeated(100000);
        const QByteArray gzip = kuDemoHostile::gzip(text);
        // Compresses a thousandfold, but is small: taken.
        const QByteArray zeros(3 * 1024 * 1024, '0');
        QTest::newRow("plain") << QByteArray() << qint64(text.size()) << text << text << QString();
        QTest::newRow("gzip") << QByteArray("gzip") << qint64(gzip.size()) << gzip << text << QString();
        QTest::newRow("small, very compressible")
                << QByteArray("GZIP") << qint64(-1) << kuDemoHostile::gzip(zeros) << zeros << QString();
        QTest::newRow("announced too large")
                << QByteArray() << limit + 1 << QByteArray() << QByteArray() << "announced, larger than";
        QTest::newRow("over the limit, unannounced")
                << QByteArray("identity") << qint64(-1) << QByteArray(int(limit) + 1, '0') << QByteArray()
                << "body larger than";
        QTest::newRow("gzip cut short") << QByteArray("gzip") << qint64(-1) << gzip.left(gzip.size() / 2)
                                        << QByteArray() << "cut off";
        QTest::newRow("bytes after the gzip end")
                << QByteArray("gzip") << qint64(-1) << gzip + "00" << QByteArray() << "after the end";
        QTest::newRow("damaged gzip") << QByteArray("gzip") << qint64(-1) << QByteArray(64, 'x') << QByteArray()
                                      << "damaged";
        QTest::newRow("unknown encoding") << QByteArray("br") << qint64(-1) << text << QByteArray() << "unknown";
    }

    void bodies()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(qint64, announced);
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        kuBodyReader reader(limit);
        if (reader.begin(encoding, announced))
            feed(&reader, wire);
        reader.finish();
        QCOMPARE(reader.take(), body);
        QVERIFY2(failure.isEmpty() ? !reader.failed() : reader.failure().contains(failure),
                 qPrintable(reader.failure()));
    }

    // A bomb inflating to 256 MiB is refused after its first kilobytes: it never holds more
    // than the bodies taken at any ratio, and stops reading the moment it is refused.
    void bombRefusedEarly()
    {
        const QByteArray bomb = kuDemoHostile::gzipBomb(qint64(256) * 1024 * 1024);
        kuBodyReader reader(limit);
        QVERIFY(reader.begin("gzip", bomb.size()));
        feed(&reader, bomb);
        QVERIFY(reader.failed());
        QVERIFY2(reader.failure().contains("inflates more than"), qPrintable(reader.failure()));
        QVERIFY2(reader.wireBytes() <= 16 * 1024, qPrintable(QString::number(reader.wireBytes())));
        QVERIFY2(reader.bytes() <= kuBodyReader::inflateRatioFloor, qPrintable(QString::number(reader.bytes())));
        QVERIFY(!reader.add(bomb.right(1)));
        QVERIFY(reader.take().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_BodyReader)
#include "tst_bodyreader.moc"
