/*
 * Checks that saving the stops for a user and server replaces only a file that is already that
 * user and server's own stops file, including an earlier one without conditions, and sets anything
 * else at the path aside. Anything set aside is kept beside the path under a name holding
 * "foreign" or "damaged". Each row first places something at the stops' path and loads from it. It
 * then saves one stop, checks that the path is now a plain file giving back that stop, and checks
 * what was set aside.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "kustopstore.h"

namespace {

const QString user = QStringLiteral("DEMO");
const QString server = QStringLiteral("https://127.0.0.1:47510");

// Gives a marker instead of content when the file cannot be opened, so a missing file never
// compares equal to real bytes, even empty ones.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// True only when the file opens and every byte is written.
bool put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Carries all eight condition fields, so comparing it after a save and load shows that conditions
// survive the trip.
kuStopStore::Stop protectiveStop()
{
    kuStopStore::Stop stop;
    stop.account = QStringLiteral("Фондовый-DEMO");
    stop.orderID = 1041;
    stop.paperID = 9200;
    stop.act = 6;
    stop.placed = QStringLiteral("2026-12-09 10:00:00");
    stop.ticker = QStringLiteral("ОРД");
    stop.conditions = QJsonObject{{"fcond", 1}, {"ifPrice1", 240.5}, {"isMarket1", 1}, {"stopPrice1", 0},
                                  {"scond", 0}, {"ifPrice2", 0},     {"isMarket2", 0}, {"stopPrice2", 0}};
    return stop;
}

} // namespace

// The file of the stops kept for the next run: written whole for its user and server, and never
// over what is not such a file.
class tst_StopStore : public QObject
{
    Q_OBJECT
private slots:
    void savedOverWhatIsThere_data();
    void savedOverWhatIsThere();
};

void tst_StopStore::savedOverWhatIsThere_data()
{
    QTest::addColumn<QString>("there");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("asideAs");
    QTest::addColumn<int>("loaded");
    // there: what stands at the stops' path before the save: "file" with bytes, "link" to the
    // user's notes, "dangling link", "folder"; asideAs: the word of the name it is kept under
    // beside the path, empty when it is ours to replace; loaded: stops read from it before the save.
    const QByteArray ours = "{\"format\":1,\"user\":\"DEMO\",\"server\":\"https://127.0.0.1:47510\",\"stops\":[]}";
    const QByteArray earlierVersion =
            "{\"format\":1,\"user\":\"DEMO\",\"server\":\"https://127.0.0.1:47510\",\"stops\":"
            "[{\"account\":\"Фондовый-DEMO\",\"orderID\":1042,\"paperID\":9200,\"act\":5,\"placed\":\"2026-12-09 "
            "09:00:00\",\"ticker\":\"ОРД\"}]}";
    QTest::newRow("nothing") << "" << QByteArray() << "" << 0;
    QTest::newRow("its own file") << "file" << ours << "" << 0;
    // Its stop has no conditions, yet it is still read: one stop loaded.
    QTest::newRow("its own file, kept by an earlier version") << "file" << earlierVersion << "" << 1;
    QTest::newRow("another user's file")
            << "file"
            << QByteArray("{\"format\":1,\"user\":\"OTHER\",\"server\":\"https://127.0.0.1:47510\",\"stops\":[]}")
            << "foreign" << 0;
    QTest::newRow("another server's file")
            << "file" << QByteArray("{\"format\":1,\"user\":\"DEMO\",\"server\":\"https://10.0.0.1\",\"stops\":[]}")
            << "foreign" << 0;
    QTest::newRow("a file of another form") << "file" << QByteArray("{\"format\":7,\"stops\":{}}") << "foreign" << 0;
    QTest::newRow("a damaged file") << "file" << QByteArray("{\"format\":1,\"st") << "damaged" << 0;
    QTest::newRow("the user's notes") << "file" << QByteArray("buy low\n") << "damaged" << 0;
    QTest::newRow("a link to the user's notes") << "link" << QByteArray() << "foreign" << 0;
    // A link to a file of ours is no file of ours: the file it leads to is another's business.
    QTest::newRow("a link to a file of this user's stops") << "link to ours" << ours << "foreign" << 0;
    QTest::newRow("a dangling link") << "dangling link" << QByteArray() << "foreign" << 0;
    QTest::newRow("a folder") << "folder" << QByteArray() << "foreign" << 0;
}

void tst_StopStore::savedOverWhatIsThere()
{
    QFETCH(QString, there);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, asideAs);
    QFETCH(int, loaded);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("orderwatch");
    QVERIFY(QDir().mkpath(folder));
    // Rooted in the temporary folder, so the path and anything set aside land there.
    const kuStopStore store(folder);
    const QString path = store.path(user, server);
    const QString notes = dir.filePath("notes.txt");
    const QByteArray notesBytes = "my notes\n";
    QVERIFY(put(notes, notesBytes));
    if (there == "file")
        QVERIFY(put(path, bytes));
    else if (there == "link")
        QVERIFY(QFile::link(notes, path));
    else if (there == "link to ours")
        QVERIFY(put(notes, bytes) && QFile::link(notes, path));
    else if (there == "dangling link")
        QVERIFY(QFile::link(dir.filePath("gone.txt"), path));
    else if (there == "folder")
        QVERIFY(QDir().mkpath(path + "/inside"));
    // Taken after the setup, so in the "link to ours" row it holds the bytes of our file.
    const QByteArray notesBefore = contentOf(notes);
    // Empty unless the path is a link; it is compared only in the link rows.
    const QString linkedTo = QFileInfo(path).symLinkTarget();

    // The warning is expected exactly in the rows where something gets set aside.
    if (!asideAs.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Followed stops of an earlier run not read from"));
    QCOMPARE(store.load(user, server).size(), loaded);

    QString reason;
    QVERIFY2(store.save(user, server, {protectiveStop()}, &reason), qPrintable(reason));
    // What a link led to is as it was.
    QCOMPARE(contentOf(notes), notesBefore);
    // The save must not have written through a link: the path itself is now a regular file.
    QVERIFY2(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink(), qPrintable(path));
    QCOMPARE(store.load(user, server), QVector<kuStopStore::Stop>{protectiveStop()});

    const QStringList aside = QDir(folder).entryList({"stops-*." + asideAs + "-*"}, QDir::AllEntries | QDir::System);
    // System is included so a dangling link is still counted.
    const QStringList all = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // One entry when the file was replaced, two when something was set aside, so the save leaves
    // no other file behind.
    QCOMPARE(all.size(), asideAs.isEmpty() ? 1 : 2);
    if (asideAs.isEmpty())
        return;
    QCOMPARE(aside.size(), 1);
    const QFileInfo kept(QDir(folder).filePath(aside.first()));
    // The link set aside still points where the original did; for the dangling row that is the
    // missing gone.txt.
    if (there.contains("link")) {
        QVERIFY(kept.isSymLink());
        QCOMPARE(kept.symLinkTarget(), linkedTo);
    } else if (there == "folder") {
        // The folder is moved with what it holds.
        QVERIFY(QFileInfo(kept.filePath() + "/inside").isDir());
    } else {
        // A file set aside keeps its bytes unchanged.
        QCOMPARE(contentOf(kept.filePath()), bytes);
    }
}

QTEST_GUILESS_MAIN(tst_StopStore)
#include "tst_stopstore.moc"
