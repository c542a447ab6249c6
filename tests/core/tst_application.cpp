/*
 * Tests the application object's handling of the settings file and of the database rows that point
 * to it. The areas covered are the first start, saving and loading the binary JSON document with
 * its proxy settings, refusing odd or oversized files, and explaining failed saves. Damaged or
 * missing active files are set aside or replaced by another file, and save leftovers are finished
 * or kept at start. All slots run in declaration order against the single instance `main` creates
 * after wiping the config folder, and they share one temporary folder. A slot may therefore see
 * the settings path and network settings an earlier slot left behind.
 */
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <optional>

#include "../common/diskspace.h"
#include "../common/logcapture.h"
#include "../common/scopedfolder.h"
#include "kuaccessdb.h"
#include "kuapplication.h"
#include "kulogging.h"
#include "kumigration.h"
#include "kupaths.h"
#include "kusettingshash.h"

// Lets `kuNetworkSettings` travel in a `QVariant`, which `QTest::addColumn` in `load_data` needs
// for the expected settings column.
Q_DECLARE_METATYPE(kuNetworkSettings)

namespace {

// Qt marks binary JSON as deprecated. The warning is silenced only around this helper, which
// produces bytes in the format the settings file holds.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QByteArray binary(const QJsonObject& root)
{
    // `sizeLimit` measures candidate documents through this same call, so its sizes are the sizes
    // of the files the loader and saver see.
    return QJsonDocument(root).toBinaryData();
}
QT_WARNING_POP

void compareNetwork(const kuNetworkSettings& got, const kuNetworkSettings& want)
{
    QCOMPARE(got.proxyHost, want.proxyHost);
    QCOMPARE(got.proxyPort, want.proxyPort);
    QCOMPARE(got.proxyUser, want.proxyUser);
    QCOMPARE(got.proxyPassword, want.proxyPassword);
    QCOMPARE(got.proxyEnabled, want.proxyEnabled);
}

// Builds a settings value in one expression so data rows and expectations can be written inline.
kuNetworkSettings network(const QString& host, quint16 port, const QString& user, const QString& password, bool enabled)
{
    kuNetworkSettings n;
    n.proxyHost = host;
    n.proxyPort = port;
    n.proxyUser = user;
    n.proxyPassword = password;
    n.proxyEnabled = enabled;
    return n;
}

// No credentials: a proxy gets only those the user gave it.
kuNetworkSettings defaults()
{
    // These are the values expected whenever no network section was read: local host, port 1234,
    // and the proxy switched off.
    return network(QStringLiteral("127.0.0.1"), 1234, QString(), QString(), false);
}

// Succeeds only if the file opens and every byte is written, so a short write counts as failure.
// Empty data writes zero bytes and still succeeds, leaving an empty file; `saveLeftoversAtStart`
// relies on this for its empty leftover.
bool put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// No `init` or `cleanup` slots reset the application between slots. Each slot sets up what it
// checks, or relies on state the slots before it left.
class tst_Application : public QObject
{
    Q_OBJECT
private:
    // Removed with everything in it when the test object is destroyed at the end of `main`.
    QTemporaryDir dir;
    // Fetched from the instance on every use instead of being cached in the test object.
    kuApplication* app() { return kuApplication::instance().data(); }

private slots:
    // Runs first: the object was created in a home without database or settings file.
    void firstStart()
    {
        // `main` removed the whole config folder before creating the instance, so the constructor
        // found neither database nor settings file.
        QVERIFY(app());
        int argc = 0;
        // A second call returns the object that already exists. Its arguments (zero count, null
        // vector) are therefore never used to build a new one.
        QCOMPARE(kuApplication::createInstance(argc, nullptr).data(), app());
        QCOMPARE(app()->applicationName(), QStringLiteral("Velmoran"));
        QCOMPARE(app()->settingsFilePath(), kuApplication::defaultSettingsFile());
        // Checked before `themePath` is called on the next lines, because that call adds an
        // "appstyle" key to the settings in use.
        QCOMPARE(app()->appSettings().keys(), QStringList{"network"});
        compareNetwork(app()->networkSettings(), defaults());
        QCOMPARE(app()->themePath(), QStringLiteral(":/default"));
        QCOMPARE(app()->appSettings().value("appstyle").toString(), QStringLiteral("default"));
    }

    // The folders themselves are checked in tst_paths; the application forwards to them.
    void folders()
    {
        // Each static accessor must return exactly what `kuPaths` returns.
        QCOMPARE(kuApplication::configPath(), kuPaths::configPath());
        QCOMPARE(kuApplication::defaultSettingsFile(), kuPaths::defaultSettingsFile());
        QCOMPARE(kuApplication::pluginPaths(), kuPaths::pluginPaths());
    }

    void roundTrip()
    {
        // The Cyrillic user name and the quotes in the password check that the save and load keep
        // non-ASCII text and quote characters intact.
        const kuNetworkSettings n = network(QStringLiteral("proxy.local"), 65535, QStringLiteral("пользователь"),
                                            QStringLiteral("p'w\"d"), true);
        app()->setNetworkSettings(n);
        app()->themePath(); // puts "appstyle" into the settings in use, which is never saved

        const QJsonObject application{{"geometry", "AQID"}, {"tabs", QJsonArray{QJsonObject{{"index", 0}}}}};
        const QString path = dir.filePath("round.vlm");
        // The spy must see exactly one emission carrying the path just written.
        QSignalSpy saved(app(), &kuApplication::on_saveAppSettings);
        QVERIFY(app()->saveSettings(application, path));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().toString(), path);
        // The mask keeps the user, group and other bits of `QFileDevice::Permissions` and drops
        // the owner bits. The file must therefore give the current user read and write access and
        // give group and others nothing.
        QCOMPARE(QFileInfo(path).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);

        // Clears the proxy settings so the comparison below can only pass if loading restored them
        // from the file.
        app()->setNetworkSettings(kuNetworkSettings());
        QSignalSpy loaded(app(), &kuApplication::on_loadAppSettings);
        const QJsonObject root = app()->loadSettings(path);
        QCOMPARE(loaded.count(), 1);
        // Exactly these two keys. The "appstyle" entry added by `themePath` above must not have
        // been written.
        QCOMPARE(root.keys(), (QStringList{"application", "network"}));
        QCOMPARE(root.value("application").toObject(), application);
        compareNetwork(app()->networkSettings(), n);
        // A successful load makes the loaded file the one the application saves to.
        QCOMPARE(app()->settingsFilePath(), path);
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<kuNetworkSettings>("network");
        QTest::addColumn<bool>("networkInserted");

        // The cast wraps the value modulo 65536: 70000 − 65536 = 4464. The loader is expected to
        // cut the stored port the same way.
        kuNetworkSettings cut;
        cut.proxyPort = quint16(70000);
        cut.proxyHost = QStringLiteral("h");
        QTest::newRow("port cut to 16 bits")
                << binary({{"network", QJsonObject{{"Port", 70000}, {"Host", "h"}}}}) << cut << false;
        // An empty network object yields default-constructed settings, not `defaults()`, and
        // nothing is inserted, because the section exists.
        QTest::newRow("keys missing inside network")
                << binary({{"network", QJsonObject{}}}) << kuNetworkSettings() << false;
        QTest::newRow("values kept") << binary({{"network", QJsonObject{{"Host", "proxy.local"},
                                                                        {"Port", 3128},
                                                                        {"User", "trader"},
                                                                        {"Password", "secret"},
                                                                        {"Enabled", true}}}})
                                     << network(QStringLiteral("proxy.local"), 3128, QStringLiteral("trader"),
                                                QStringLiteral("secret"), true)
                                     << false;
        // A document without a network section gets the defaults put into it.
        QTest::newRow("no network") << binary({{"application", QJsonObject{}}}) << defaults() << true;
        // Plain-text JSON with the same content is not binary JSON, so it is treated as if there
        // were no network section.
        QTest::newRow("not binary JSON") << QByteArray("{\"network\":{}}") << defaults() << true;
        QTest::newRow("empty file") << QByteArray() << defaults() << true;
    }
    // Each row writes its content to a file of its own and loads it.
    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(kuNetworkSettings, network);
        QFETCH(bool, networkInserted);
        // Named after the data tag, so rows never share a file.
        const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".vlm");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        const QJsonObject root = app()->loadSettings(path);
        compareNetwork(app()->networkSettings(), network);
        // Even an empty or undecodable file becomes the current settings path here, unlike the odd
        // files refused in the next test.
        QCOMPARE(app()->settingsFilePath(), path);
        // What a save writes out: the defaults, with no credentials in them.
        const QJsonObject net = root.value("network").toObject();
        // Only when the defaults were inserted does the returned document carry them, with empty
        // user and password.
        if (networkInserted) {
            QCOMPARE(net.value("Host").toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(net.value("Port").toInt(), 1234);
            QCOMPARE(net.value("User").toString(), QString());
            QCOMPARE(net.value("Password").toString(), QString());
        }
    }

    // Only a regular file of a sane size is read: a FIFO would block the start
    // for good, a device or a huge file never end or eat the memory.
    void loadRefusesOddFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("device") << "device";
        QTest::newRow("oversized") << "oversized";
        QTest::newRow("folder") << "folder";
    }
    // Each row puts a different non-regular or too-large file where a settings file is expected.
    // The load must return quickly and keep the previous path.
    void loadRefusesOddFiles()
    {
        QFETCH(QString, kind);
        QString path = dir.filePath(kind + ".vlm");
        if (kind == "fifo") {
            // Opening a FIFO for reading blocks until a writer appears, so a plain open here would
            // hang the load.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == "device") {
            // `/dev/zero` is a character device that reads without end.
            path = QStringLiteral("/dev/zero");
        } else if (kind == "oversized") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(binary({{"network", QJsonObject{{"Host", "h"}}}}));
            // A valid document comes first and `resize` pads it with zeros past the limit, so only
            // the size can cause the refusal.
            QVERIFY(file.resize(kuApplication::maxSettingsBytes + 1));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        const QString before = app()->settingsFilePath();
        // Makes the warning both required and silent. The test fails if no message matching the
        // pattern is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Settings file ignored"));
        QElapsedTimer clock;
        clock.start();
        const QJsonObject root = app()->loadSettings(path);
        // Two seconds is far above a normal load, so passing this check shows the FIFO was not
        // opened for a blocking read and the device was not read out.
        QVERIFY(clock.elapsed() < 2000);
        // A refused file leaves the current settings path as it was.
        QCOMPARE(app()->settingsFilePath(), before);
        compareNetwork(app()->networkSettings(), defaults());
        QCOMPARE(root.keys(), QStringList{"network"});
    }

    // A missing file still emits `on_loadAppSettings` once and yields only the inserted network
    // defaults, but the path does not move to it.
    void loadMissingKeepsPath()
    {
        const QString before = app()->settingsFilePath();
        QSignalSpy loaded(app(), &kuApplication::on_loadAppSettings);
        const QJsonObject root = app()->loadSettings(dir.filePath("missing.vlm"));
        QCOMPARE(app()->settingsFilePath(), before);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(root.keys(), QStringList{"network"});
        compareNetwork(app()->networkSettings(), defaults());
    }

    // A file that cannot be written is reported, and what was there stays.
    // A save that cannot write every byte fails and says why, whether the disk refuses at
    // once or part way through; the program's own files are never written over. The file
    // that was there keeps its bytes, nothing is left beside it, and the title (fed by
    // on_saveAppSettings) does not change.
    void saveFailure_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such folder") << "no/such/folder/x.vlm"
                                        << "папки " + dir.filePath("no/such/folder") + " нет";
        QTest::newRow("a folder") << "taken" << dir.filePath("taken") + " — это папка, а не файл";
        QTest::newRow("full disk") << "full"
                                   << "недостаточно места на диске";
        QTest::newRow("full disk part way") << "full part way"
                                            << "недостаточно места на диске";
        QTest::newRow("file size limit part way") << "limit"
                                                  << "файл больше, чем допускает диск";
        QTest::newRow("the database") << "database"
                                      << "файл базы данных программы";
        QTest::newRow("the database's journal") << "database-wal"
                                                << "файл журнала базы данных программы";
        QTest::newRow("the database by another name") << "link"
                                                      << "файл базы данных программы";
        QTest::newRow("a log file") << "log"
                                    << "файл журнала работы программы";
        QTest::newRow("a link to a log file") << "log link"
                                              << "файл журнала работы программы";
        QTest::newRow("a log file by another name") << "log hard link"
                                                    << "файл журнала работы программы";
    }
    // Each row aims a save at a target that must be refused, and the test records the target's
    // bytes and its folder listing beforehand. It then checks that the reason, the log line, the
    // missing signal, the bytes and the listing all come out as expected.
    void saveFailure()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        // Makes sure the database file exists, so the database rows have a real file to protect.
        QVERIFY(updateDatabaseSchema());
        QString path = dir.filePath("layout.vlm");
        std::optional<ScopedFolder> logs;
        if (target.startsWith("database")) {
            // "database" has eight characters, so `mid(8)` is empty for the database itself and
            // "-wal" for its journal, giving `databasePath()` plus "-wal".
            path = kuAccessDB::databasePath() + target.mid(8);
        } else if (target == "link") {
            QFile::remove(path);
            // A symbolic link named like a layout file that points at the database. The save must
            // recognise the target behind the name.
            QVERIFY(QFile::link(kuAccessDB::databasePath(), path));
        } else if (target.startsWith("log")) {
            // The scoped folder object lives until the slot ends. `ok()` must hold or the rest of
            // the row would not test a real log folder.
            QVERIFY(logs.emplace(userLogFolder()).ok());
            path = logFilePath(userLogFolder(), QDate(2025, 5, 12));
            // The link rows first write a real log file, so the link has a target, and then save
            // to the link instead.
            if (target != "log") {
                QFile log(path);
                QVERIFY(log.open(QIODevice::WriteOnly));
                QVERIFY(log.write("2025-05-12 10:00:00.000 [1] info Velmoran - started\n") > 0);
                log.close();
                const QString name = dir.filePath("loglink.vlm");
                QFile::remove(name);
                // `QFile::link` makes a symbolic link, while POSIX `link` makes a hard link, which
                // shares the inode and looks like an ordinary file.
                QVERIFY(target == "log link" ? QFile::link(path, name)
                                             : ::link(QFile::encodeName(path).constData(),
                                                      QFile::encodeName(name).constData()) == 0);
                path = name;
            }
        } else if (target.contains('/') || target == "taken") {
            path = dir.filePath(target);
        }
        // For the folder row, something inside it proves afterwards that the folder was not
        // replaced or emptied.
        if (target == "taken")
            QVERIFY(QDir().mkpath(path + "/inside"));
        else if (path == dir.filePath("layout.vlm") && target != "link") {
            // A plain target already holds an earlier layout, which a failed save must leave byte
            // for byte.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QVERIFY(old.write("the layout saved before") > 0);
        }
        QFile file(path);
        // Recorded before the save: a target that was not a file must still not be one afterwards.
        const bool existed = QFileInfo(path).isFile();
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        // The listing taken now must equal the one after the save, so no temporary or partial file
        // may stay behind.
        const QStringList folder = QDir(QFileInfo(path).absolutePath()).entryList(QDir::AllEntries);
        // Larger than every room left below.
        const QJsonObject layout{{"filler", QString(20000, QLatin1Char('x'))}};

        QSignalSpy saved(app(), &kuApplication::on_saveAppSettings);
        QString why;
        LogCapture log;
        {
            // Scoped to this block, so whatever these helpers set up ends before the checks and
            // the retry below.
            std::optional<SpaceLeft> space;
            std::optional<FileSizeLimit> limit;
            if (target.startsWith("full"))
                space.emplace(target == "full" ? 0 : 4096);
            if (target == "limit")
                limit.emplace(4096);
            // Passing `why` makes the save fill in the reason it returns false.
            QVERIFY(!app()->saveSettings(layout, path, &why));
        }
        QVERIFY2(why.contains(reason), qPrintable(why));
        QVERIFY(log.contains("Settings not saved to " + path));
        // No emission means nothing fed by `on_saveAppSettings`, such as the title, changes.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(QFileInfo(path).isFile(), existed);
        if (existed) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
            file.close();
        }
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::AllEntries), folder);
        if (target == "taken")
            QVERIFY(QFileInfo(path + "/inside").isDir());
        // Removes only the link itself, so later rows that write `layout.vlm` do not write through
        // it into the database.
        if (target == "link" || target.startsWith("log "))
            QVERIFY(QFile::remove(path));
        // With room again the same file is written whole.
        if (target.startsWith("full") || target == "limit") {
            // Outside the block the room is back, and the same document is written whole and reads
            // back equal.
            QVERIFY(app()->saveSettings(layout, path));
            QCOMPARE(app()->loadSettings(path).value("application").toObject(), layout);
        }
    }

    // The active settings file cannot be read or decoded: it is set aside beside itself with
    // its bytes, the message names both files, the log says it, the workspace opens empty
    // and the file's name is free for the layout saved at the close. A file that decodes
    // without a layout, and a new user's missing file, are used as they are.
    void damagedActiveFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("setAside");
        // A folder in its place and a missing file are no damaged files: activeFileGone.
        for (const char* damage : {"cut to 8 bytes", "cut to 100 bytes", "cut to half", "one byte short",
                                   "random bytes", "empty", "oversized", "unreadable"})
            QTest::newRow(damage) << damage << true;
        QTest::newRow("no layout") << "no layout" << false;
    }
    // Each row saves a realistic layout to the active file, damages it one way, and starts the
    // load as at startup. The damaged file must be set aside once, with its bytes, before saving
    // over it is allowed again.
    void damagedActiveFile()
    {
        QFETCH(QString, damage);
        QFETCH(bool, setAside);
        // Root ignores permission bits, so the write-only file would still be readable and not
        // damaged.
        if (damage == "unreadable" && ::geteuid() == 0)
            QSKIP("root reads every file");
        const QString path = kuApplication::defaultSettingsFile();
        QDir config(kuApplication::configPath());
        // Removes set-aside files from earlier rows, so the listing below finds exactly this row's
        // one.
        for (const QString& old : config.entryList({"Velmoran_v2.damaged-*"}, QDir::AllEntries))
            QVERIFY(QFile(config.filePath(old)).remove() || QDir(config.filePath(old)).removeRecursively());
        QVERIFY(updateDatabaseSchema());
        // A layout of four windows on two tabs, as the main window writes it.
        QJsonArray windows;
        for (int i = 0; i < 4; ++i)
            windows.append(QJsonObject{{"winType", 10},
                                       {"paperID", i + 1},
                                       {"objectName", QUuid::createUuid().toString()},
                                       {"tabIndex", i % 2},
                                       {"settings", QJsonArray{}}});
        const QJsonObject layout{
                {"geometry", QString(400, 'A')},
                {"settings", windows},
                {"tabs", QJsonArray{QJsonObject{{"index", 0}, {"name", "Рабочий стол"}, {"state", QString(2000, 'B')}},
                                    QJsonObject{{"index", 1}, {"name", "Стаканы"}, {"state", QString(2000, 'C')}}}}};
        QVERIFY(app()->saveSettings(layout, path));
        QFile file(path);
        // The sound bytes are the reference: the cut lengths and the random fill below are derived
        // from their size.
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray sound = file.readAll();
        file.close();
        if (damage.startsWith("cut to") || damage == "one byte short" || damage == "empty") {
            // For example, a 5000-byte file becomes 2500 bytes when "cut to half" and 4999 bytes
            // when "one byte short".
            const qint64 size = damage == "cut to 8 bytes"     ? 8
                                : damage == "cut to 100 bytes" ? 100
                                : damage == "cut to half"      ? sound.size() / 2
                                : damage == "empty"            ? 0
                                                               : sound.size() - 1;
            QVERIFY(file.resize(size));
        } else if (damage == "random bytes") {
            // Reopening write-only truncates, then as many random bytes as the sound file had are
            // written.
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int i = 0; i < sound.size(); ++i)
                file.putChar(char(QRandomGenerator::global()->bounded(256)));
            file.close();
        } else if (damage == "oversized") {
            QVERIFY(file.resize(kuApplication::maxSettingsBytes + 1));
        } else if (damage == "unreadable") {
            // The owner may only write, so reading fails at load time.
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        } else if (damage == "no layout") {
            // Gives a file that decodes but has no "application" key: an empty layout is saved,
            // reloaded, stripped and written back.
            QVERIFY(app()->saveSettings(QJsonObject(), path));
            QJsonObject root = app()->loadSettings(path);
            root.remove("application");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(binary(root));
            file.close();
        }
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
        file.close();

        LogCapture log;
        // Opens the file in use, as the start does.
        app()->loadActiveSettings();
        QCOMPARE(app()->settingsFilePath(), path);
        // Neither a damaged file nor one without a layout yields a layout, so the workspace starts
        // empty either way.
        QVERIFY(!app()->appSettings().contains("application"));
        // While a damaged file is still in place the close must not save over it. The file is
        // writable only when nothing needed setting aside.
        QCOMPARE(app()->mayOverwriteSettingsFile(), !setAside);
        const QString message = app()->setAsideDamagedSettings();
        const QStringList aside = config.entryList({"Velmoran_v2.damaged-*.vlm"}, QDir::AllEntries);
        // After the damaged file is set aside, its name is free and may be written again.
        QVERIFY(app()->mayOverwriteSettingsFile());
        if (!setAside) {
            QVERIFY(message.isEmpty());
            QVERIFY(aside.isEmpty());
            QVERIFY(QFile::exists(path));
            return;
        }
        QCOMPARE(aside.size(), 1);
        const QString kept = config.filePath(aside.first());
        QVERIFY(message.contains(path));
        QVERIFY(message.contains(kept));
        QVERIFY(message.endsWith("Рабочее пространство открыто пустым."));
        // The original name must no longer exist, so the next save creates a fresh file there.
        QVERIFY(!QFileInfo::exists(path));
        QFile keptFile(kept);
        QCOMPARE(keptFile.open(QIODevice::ReadOnly) ? keptFile.readAll() : "?", before);
        QVERIFY(log.contains("is damaged"));
        QVERIFY(log.contains(kept));
        // Once only: the next start has nothing to set aside.
        QVERIFY(app()->setAsideDamagedSettings().isEmpty());
    }

    // Saving refuses exactly what loading refuses, by one limit: the largest document is
    // written and read back; one character more is refused with its size and not written,
    // the file already there stays, and the same bytes put there otherwise do not load.
    void sizeLimit_data()
    {
        QTest::addColumn<int>("extra");
        QTest::newRow("largest") << 0;
        QTest::newRow("one character more") << 1;
    }
    // Finds the largest filler length whose encoded document fits the limit, then saves it (or one
    // character more) over an existing small file.
    void sizeLimit()
    {
        QFETCH(int, extra);
        const kuNetworkSettings net = app()->networkSettings();
        // The document saveSettings writes for a layout holding only a filler text.
        auto document = [&net](int length) {
            return QJsonObject{{"application", QJsonObject{{"filler", QString(length, QLatin1Char('x'))}}},
                               {"network", QJsonObject{{"Host", net.proxyHost},
                                                       {"Port", int(net.proxyPort)},
                                                       {"User", net.proxyUser},
                                                       {"Password", net.proxyPassword},
                                                       {"Enabled", net.proxyEnabled}}}};
        };
        // Binary search keeping `fits` always within the limit and `over` always beyond it. The
        // limit itself is a safe upper bound, since each character adds at least a byte. The loop
        // stops when they differ by one, leaving `fits` as the largest length that fits.
        int fits = 0;
        int over = int(kuApplication::maxSettingsBytes);
        while (over - fits > 1) {
            const int middle = (fits + over) / 2;
            (binary(document(middle)).size() <= kuApplication::maxSettingsBytes ? fits : over) = middle;
        }
        const QJsonObject root = document(fits + extra);
        const QJsonObject application = root.value("application").toObject();
        const QString path = dir.filePath("limit.vlm");
        const QJsonObject before{{"before", true}};
        // A small layout already in the file lets a refused save be shown to leave it in place.
        QVERIFY(app()->saveSettings(before, path));

        QSignalSpy saved(app(), &kuApplication::on_saveAppSettings);
        if (extra > 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Settings not saved to .*limit.vlm"));
        QString reason;
        // The largest document must save; one character more must not.
        QCOMPARE(app()->saveSettings(application, path, &reason), extra == 0);
        QCOMPARE(saved.count(), extra == 0 ? 1 : 0);
        QJsonObject read;
        QVERIFY(kuApplication::readSettingsFile(path, &read));
        if (extra == 0) {
            QCOMPARE(QFileInfo(path).size(), qint64(binary(root).size()));
            QCOMPARE(read.value("application").toObject(), application);
            return;
        }
        // The reason gives the document's size and the limit, both in megabytes.
        QCOMPARE(reason, QStringLiteral("рабочее пространство занимает 4,1 МБ, больше допустимых 4 МБ"));
        QCOMPARE(read.value("application").toObject(), before);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writing the same oversized bytes directly and seeing the load refuse them shows that
        // load and save share one limit.
        QCOMPARE(file.write(binary(root)), qint64(binary(root).size()));
        file.close();
        QVERIFY(!kuApplication::readSettingsFile(path, &read));
    }

    // A settings file set aside takes its row in table settings along, so the list shows it
    // where it went. The file in use keeps its row as it was: the layout is written there
    // at the close and read from there at the next start.
    void setAsideRowFollows_data()
    {
        QTest::addColumn<bool>("inUse");
        QTest::newRow("the file in use, at the start") << true;
        QTest::newRow("another file, chosen to load") << false;
    }
    // A damaged file with its own row is set aside either as the active file at start or as a file
    // read on request. The row must follow it to the new name.
    void setAsideRowFollows()
    {
        QFETCH(bool, inUse);
        QVERIFY(updateDatabaseSchema());
        // A folder of its own keeps the glob below from counting files of other slots.
        QTemporaryDir folder;
        const QString path = folder.filePath("follows.vlm");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Not binary JSON, so reading it counts as damage.
        file.write("not binary json");
        file.close();
        kuAccessDB db;
        // Inserts the row and sets its active flag in one transaction. The flag is on only when
        // the file is the one in use.
        QVERIFY(db.executeNonQuery("begin immediate transaction;"
                                   "insert into settings(path, description, hash, content) values(?1, 'Моя', ?2, 'ab');"
                                   "update settings set active_flag=?3 where hash=?2;"
                                   "commit;",
                                   {path, settingsHash(path), inUse ? 1 : 0}));
        {
            LogCapture log;
            QString message;
            if (inUse) {
                app()->loadActiveSettings();
                QCOMPARE(app()->settingsFilePath(), path);
                message = app()->setAsideDamagedSettings();
            } else {
                QVERIFY(app()->settingsFilePath() != path);
                // Reading a file that is not the one in use also sets it aside and explains why in
                // `message`.
                QVERIFY(!kuApplication::readLayoutFile(path, nullptr, &message));
            }
            QVERIFY(message.contains(path));
        }
        const QStringList aside = QDir(folder.path()).entryList({"follows.damaged-*.vlm"});
        QCOMPARE(aside.size(), 1);
        const QString kept = folder.filePath(aside.first());
        // Rows are ordered by path. The set-aside name "follows.damaged-…" sorts before
        // "follows.vlm" because "d" comes before "v", so the kept row comes first.
        QVariantList rows{kept, "Моя", 0, "ab"};
        if (inUse)
            rows << path << "Моя" << 1 << "ab";
        const QVariantList found = db.execute("select path, description, active_flag, content from settings "
                                              "where path in (?1, ?2) order by path;",
                                              {path, kept});
        // Both sides are compared as strings, so numbers coming back from the database as text or
        // as integers compare the same.
        QCOMPARE(QVariant(found).toStringList(), QVariant(rows).toStringList());
        // Exactly one row carries the set-aside file's hash, so its row was moved, not copied.
        QCOMPARE(db.execute("select count(*) from settings where hash=?1", {settingsHash(kept)}).value(0).toInt(), 1);
    }

    // A row flagged active makes the start open that file instead of the default one.
    void activeRowChoosesFile()
    {
        QVERIFY(updateDatabaseSchema());
        const QString path = dir.filePath("chosen.vlm");
        const QJsonObject application{{"name", "chosen"}};
        QVERIFY(app()->saveSettings(application, path));
        kuAccessDB db;
        QVERIFY(db.executeNonQuery(QStringLiteral("insert into settings(path, description, hash) values(?1, 'x', ?2);"
                                                  "update settings set active_flag=1 where hash=?2;"),
                                   {path, settingsHash(path)}));
        app()->loadActiveSettings();
        QCOMPARE(app()->settingsFilePath(), path);
        QCOMPARE(app()->appSettings().value("application").toObject(), application);
    }

    // The settings file in use, gone once saved or with a folder in its place, is told and
    // not read: the save of it the start kept aside is opened, else the file in use before
    // it (the latest saved, where the order of use was not kept yet), and what is opened
    // becomes the active row. A folder is left alone, never set aside
    // as a damaged file. A file never saved is no loss: it opens empty without a word.
    void activeFileGone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("beforeThere"); // the file in use before it is there
        QTest::addColumn<bool>("saveKept");    // the start kept a save of it aside
        QTest::addColumn<QString>("opened");
        QTest::newRow("gone, the file in use before there") << "gone" << true << false << "before";
        QTest::newRow("gone, none before") << "gone" << false << false << "none";
        QTest::newRow("gone, its save kept") << "gone" << true << true << "kept";
        QTest::newRow("a folder in its place") << "folder" << true << false << "before";
        QTest::newRow("a folder in its place, its save kept") << "folder" << true << true << "kept";
        QTest::newRow("a folder in its place, none before") << "folder" << false << false << "none";
        QTest::newRow("never saved") << "never saved" << true << false << "none";
        // A profile of a version that did not keep the order of use: only the file active then is in it.
        QTest::newRow("gone, the order of use begun after the file before")
                << "unordered" << true << false << "before";
    }
    // Sets up two rows used in order, "before" then "active", then takes the active file away or
    // blocks it. The start must open the kept save, the earlier file, or nothing, and point the
    // active row there.
    void activeFileGone()
    {
        QFETCH(QString, kind);
        QFETCH(bool, beforeThere);
        QFETCH(bool, saveKept);
        QFETCH(QString, opened);
        QVERIFY(updateDatabaseSchema());
        const QString active = dir.filePath("active.vlm");
        const QString before = dir.filePath("before.vlm");
        // Named as a save kept aside from an interrupted write of the active file.
        const QString kept = dir.filePath("active.unsaved-20261213-120000.vlm");
        // Runs on every exit, failed checks included. It removes the files and rows and rebuilds
        // the default row, so later slots start from the first-run state.
        const auto cleanup = qScopeGuard([&] {
            QDir(active).removeRecursively();
            for (const QString& path : {active, before, kept})
                QFile::remove(path);
            kuAccessDB db;
            db.executeNonQuery("delete from settings;");
            // The default row as the first start makes it.
            migrateDatabase(2);
        });
        const QJsonObject beforeLayout{{"name", "before"}};
        const QJsonObject keptLayout{{"name", "kept"}};
        if (beforeThere)
            QVERIFY(app()->saveSettings(beforeLayout, before));
        kuApplication::InterruptedSaves saves;
        if (saveKept) {
            QVERIFY(app()->saveSettings(keptLayout, kept));
            // Hands the start the same mapping from target to kept file that
            // `finishInterruptedSaves` would produce.
            saves.kept.insert(active, kept);
        }
        if (kind == "folder")
            QVERIFY(QDir().mkpath(active + "/inside"));
        kuAccessDB db;
        // Only these two rows, in use in this order.
        QVERIFY(db.executeNonQuery(
                "begin immediate transaction;delete from settings;"
                "insert into settings(path, description, hash, content) "
                "values(?1, 'до', ?2, 'ab'), (?3, 'моя', ?4, ?5);"
                "update settings set active_flag=1 where hash=?2;"
                "update settings set active_flag=1 where hash=?4;commit;",
                {before, settingsHash(before), active, settingsHash(active), kind == "never saved" ? "" : "cd"}));
        // Removes every order-of-use entry but the active one. The file before it can then only be
        // found as the latest saved.
        if (kind == "unordered")
            QVERIFY(db.executeNonQuery("begin immediate transaction;delete from settings_used where hash<>?1;commit;",
                                       {settingsHash(active)}));

        LogCapture log;
        const QString notice = app()->loadActiveSettings(saves);
        // The file expected to be opened: the earlier file, the kept save, or the active path
        // itself with an empty workspace.
        const QString path = opened == "before" ? before : opened == "kept" ? kept : active;
        QCOMPARE(app()->settingsFilePath(), path);
        QCOMPARE(app()->appSettings().value("application").toObject(), opened == "before" ? beforeLayout
                                                                       : opened == "kept" ? keptLayout
                                                                                          : QJsonObject());
        // The active row now points at whatever was opened, with that row's own description.
        QCOMPARE(db.execute("select path, description from settings where active_flag=1;"),
                 (QVariantList{path, opened == "before" ? "до" : "моя"}));
        // The row of a file gone follows the save kept of it.
        QCOMPARE(db.execute("select count(*) from settings where hash=?1;", {settingsHash(active)}).value(0).toInt(),
                 opened == "kept" ? 0 : 1);
        if (kind == "never saved") {
            QCOMPARE(notice, QString());
        } else {
            QVERIFY2(notice.startsWith(kind == "folder" ? "На месте файла настроек " + active +
                                                                  " находится папка, она оставлена как есть. "
                                                        : "Файл настроек " + active + " не найден. "),
                     qPrintable(notice));
            QVERIFY2(notice.endsWith(opened == "before"
                                             ? "Открыты настройки, которые использовались до него: " + before + "."
                                     : opened == "kept" ? "Открыты настройки его прерванного сохранения: " + kept + "."
                                                        : QString("Рабочее пространство открыто пустым.")),
                     qPrintable(notice));
            QVERIFY(log.contains(active));
        }
        // A missing file or a folder is not set aside as damaged. Saving at the close stays
        // allowed.
        QVERIFY(app()->setAsideDamagedSettings().isEmpty());
        QVERIFY(app()->mayOverwriteSettingsFile());
        QCOMPARE(QFileInfo(active + "/inside").isDir(), kind == "folder");
        // No file of any kind was set aside in the shared folder.
        QCOMPARE(QDir(dir.path()).entryList({"*damaged*"}, QDir::AllEntries), QStringList());
    }

    // The start keeps every leftover of a save to a file the list knows: the one with the
    // bytes its row holds is finished where nothing stands in its way, anything else is
    // renamed beside its target and named, never deleted. Leftovers of files without a row,
    // and empty ones, go; other folders and other files stay. These leftovers have no note
    // of their writes (as an older version's): what became of a target since is unknown,
    // so a target that is there is not replaced.
    void saveLeftoversAtStart()
    {
        // Ensures the settings table exists before rows are put into it.
        QVERIFY(updateDatabaseSchema());
        // `known` holds targets that have rows. `unknown` holds one leftover whose folder holds no
        // such target.
        QTemporaryDir known;
        QTemporaryDir unknown;
        const QString config = kuApplication::configPath();
        const QString saved = known.filePath("saved.vlm");
        const QString finished = known.filePath("finished.vlm");
        const QString existing = known.filePath("existing.vlm");
        const QByteArray layout("the layout whose row was stored");
        kuAccessDB db;
        // Three rows: "saved" stores other bytes, while "finished" and "existing" store the layout
        // bytes. Contents are kept in hex, and `insert or replace` lets rows already there be
        // overwritten.
        QVERIFY(db.executeNonQuery("insert or replace into settings(path, description, hash, content) "
                                   "values(?1, 'x', ?2, ?3), (?4, 'y', ?5, ?6), (?7, 'z', ?8, ?6);",
                                   {saved, settingsHash(saved), QString::fromLatin1(QByteArray("other").toHex()),
                                    finished, settingsHash(finished), QString::fromLatin1(layout.toHex()), existing,
                                    settingsHash(existing)}));
        // The default settings file must have its row, so the leftover beside it in the config
        // folder belongs to a known file.
        QCOMPARE(db.execute("select count(*) from settings where hash=?1;",
                            {settingsHash(kuApplication::defaultSettingsFile())}),
                 QVariantList{"1"});
        // The user's own file already stands at this target, so its leftover must not replace it.
        QVERIFY(put(existing, "the user's layout"));
        const QString leftover = ".vlm.velmoran-Xy12Zw.tmp";
        // One leftover belongs to a file with no row, and one is empty. Both are expected to be
        // deleted.
        const QStringList gone{known.filePath("removed before" + leftover),
                               known.filePath("saved.vlm.velmoran-Ab34Cd.tmp")};
        // Expected to stay: a leftover in the folder with no known target, a backup copy, and a
        // name without the leftover suffix.
        const QStringList untouched{unknown.filePath("saved" + leftover), known.filePath("saved.vlm.bak"),
                                    config + "/Velmoran_v2.vlm.Xy12Zw"};
        // Each leftover kept, by its target, with its bytes.
        const QList<QPair<QString, QByteArray>> kept{
                {known.filePath("saved" + leftover), "a copy of the settings, the proxy password in it"},
                {config + "/Velmoran_v2" + leftover, "another copy of the settings"},
                {known.filePath("finished.vlm.velmoran-Ab12Cd.tmp"), "an earlier try"},
                {known.filePath("existing" + leftover), layout}};
        QVERIFY(put(gone.first(), "a copy of the settings"));
        QVERIFY(put(gone.last(), QByteArray()));
        for (const QString& path : untouched)
            QVERIFY(put(path, "a copy of the settings"));
        for (const auto& file : kept)
            QVERIFY(put(file.first, file.second));
        // Holds exactly the bytes stored in the row, and its target does not exist, so this one is
        // finished into place.
        QVERIFY(put(known.filePath("finished" + leftover), layout));
        // Removes what the start left or renamed in the config folder and the three rows, even
        // when a check fails.
        const auto cleanup = qScopeGuard([&] {
            for (const QString& path : untouched + QDir(config).entryList({"Velmoran_v2.unsaved-*"}, QDir::Files))
                QFile::remove(QDir(config).filePath(path));
            db.executeNonQuery("delete from settings where hash in (?1, ?2, ?3);",
                               {settingsHash(saved), settingsHash(finished), settingsHash(existing)});
        });

        // Runs the start's handling of leftovers once and collects what it finished, kept and
        // warned about.
        const kuApplication::InterruptedSaves saves = kuApplication::finishInterruptedSaves();
        for (const QString& path : gone)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString& path : untouched)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // Only the leftover matching its row with nothing in the way is reported as finished.
        QCOMPARE(saves.finished, QStringList{"Прерванное сохранение настроек в файл " + finished +
                                             " завершено при запуске программы."});
        QFile file(finished);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), layout);
        QFile user(existing);
        QVERIFY(user.open(QIODevice::ReadOnly));
        // The existing file keeps the user's bytes although its leftover matches the row.
        QCOMPARE(user.readAll(), QByteArray("the user's layout"));
        for (const auto& file : kept) {
            // The target is the leftover's name up to the suffix marker, e.g. "saved.vlm" for
            // "saved.vlm" plus the suffix.
            const QString target = file.first.left(file.first.indexOf(".velmoran-"));
            const QFileInfo info(target);
            // Kept copies are named base, ".unsaved-", a stamp, then the suffix, beside the
            // target.
            const QStringList aside =
                    info.dir().entryList({info.completeBaseName() + ".unsaved-*." + info.suffix()}, QDir::Files);
            QCOMPARE(aside.size(), 1);
            const QString path = info.dir().filePath(aside.first());
            QFile keptFile(path);
            QVERIFY(keptFile.open(QIODevice::ReadOnly));
            QCOMPARE(keptFile.readAll(), file.second);
            QVERIFY2(!QFileInfo::exists(file.first), qPrintable(file.first));
            QVERIFY2(saves.warning.contains(target + " было прервано") && saves.warning.contains(path),
                     qPrintable(saves.warning));
            // Only a save its row describes is the save: the file opened if its target is gone.
            QCOMPARE(saves.kept.value(target), file.second == layout ? path : QString());
        }
        QCOMPARE(saves.kept.size(), 1);
        // The warning states that changes to the targets since then cannot be checked.
        QVERIFY(saves.warning.contains("Изменялся ли файл с тех пор, проверить нельзя"));
    }
};

// Creates the instance before the tests and destroys it after them, so every slot uses one object.
int main(int argc, char** argv)
{
    // Start as on a first run: no database, no settings file.
    QDir(kuApplication::configPath()).removeRecursively();
    // Created only after the wipe, so the constructor sees a first run, as `firstStart` checks.
    QPointer<kuApplication> app = kuApplication::createInstance(argc, argv);
    tst_Application test;
    const int rc = QTest::qExec(&test, argc, argv);
    // Destroyed explicitly before exit. If the object is already gone, the guarded pointer yields
    // null.
    delete app.data();
    return rc;
}

#include "tst_application.moc"
