#include <QtTest>

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSystemSemaphore>
#include <QTemporaryDir>

#include "kuaccessdb.h"
#include "kuapplication.h"
#include "kufunctions.h"
#include "kumigration.h"
#include "kusettingshash.h"
#include "kusingleinstance.h"

#include "../common/skippedpart.h"
#include "../common/walfixture.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the built program with a home, a temporary folder (where the
// single-instance keys live) and keys of its own.
class tst_Startup : public QObject
{
    Q_OBJECT
public:
    // The cases that as root run the program as nobody: a part of their own.
    static QStringList nobodyCases() { return {QStringLiteral("damagedFileAtStart"), QStringLiteral("readOnly")}; }
    // Why those cases cannot run here, or nothing.
    static QString nobodyMissing() { return nobodyCannotRun() ? QString::fromLatin1(nobodyCannotRunText) : QString(); }

private:
    QTemporaryDir home;
    const QString keySuffix = QStringLiteral("tst%1").arg(QCoreApplication::applicationPid());
    const QString semKey = QStringLiteral("VelmoranSemaphor") + keySuffix;
    const QString memKey = QStringLiteral("VelmoranSharedMemory") + keySuffix;

    // Where the build's log of the day ended as each run started, by the run's process id: the
    // log holds every run of the day and process ids come round again (often after 32768), so a
    // run's lines are those past that point. An older run's line would let a signal go before
    // the program has its handlers.
    mutable QHash<qint64, qint64> logFrom;

    static QString logPath()
    {
        return QStringLiteral(VELMORAN_BINARY_DIR "/bin/logs/Velmoran_%1.log")
                .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    }

    void startLogged(QProcess* process, const QString& program, const QStringList& arguments) const
    {
        const qint64 from = QFileInfo(logPath()).size();
        process->start(program, arguments);
        logFrom.insert(process->processId(), from);
    }

    std::unique_ptr<QProcess> start() { return startAt(home.path(), home.path(), keySuffix); }

    std::unique_ptr<QProcess> startAt(const QString& homePath, const QString& tmp, const QString& key,
                                      QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), homePath);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("VELMORAN_INSTANCE_KEY"), key);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(channels);
        startLogged(process.get(), programPath(), QStringList());
        return process;
    }

    static QStringList asNobody() { return {"--reuid=65534", "--regid=65534", "--clear-groups"}; }

    // As root the program runs as nobody, who may not reach the build (a checkout under a
    // home of mode 0700): it runs from a copy of the build's program, plug-ins and libraries
    // in a folder everyone can enter. The files are linked where the disk allows, else copied.
    static QString nobodyProgramPath()
    {
        static QTemporaryDir place(QStringLiteral("/tmp/velmoran-startup-XXXXXX"));
        static const QString program = [] {
            const QString bin = place.filePath(QStringLiteral("bin"));
            const auto enterable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
            if (!place.isValid() || !QFile::setPermissions(place.path(), enterable))
                return QString();
            const QList<QPair<QString, QStringList>> parts{{QStringLiteral("bin"), {QStringLiteral("Velmoran")}},
                                                           {QStringLiteral("bin/plugins"), {QStringLiteral("*.so")}},
                                                           {QStringLiteral("lib"), {QStringLiteral("*.so*")}}};
            for (const auto& part : parts) {
                const QDir from(QStringLiteral(VELMORAN_BINARY_DIR "/") + part.first);
                const QString to = place.filePath(part.first);
                if (!QDir().mkpath(to) || !QFile::setPermissions(to, enterable))
                    return QString();
                for (const QFileInfo& file : from.entryInfoList(part.second, QDir::Files)) {
                    const QByteArray target = QFile::encodeName(to + QLatin1Char('/') + file.fileName());
                    if (file.isSymLink()) {
                        if (!QFile::link(file.symLinkTarget().section(QLatin1Char('/'), -1), QFile::decodeName(target)))
                            return QString();
                    } else if (::link(QFile::encodeName(file.absoluteFilePath()).constData(), target.constData()) !=
                                       0 &&
                               !QFile::copy(file.absoluteFilePath(), QFile::decodeName(target))) {
                        return QString();
                    }
                }
            }
            return bin + QStringLiteral("/Velmoran");
        }();
        return program;
    }

    // Whether nobody can run the program it is given (every library found): the copy should
    // always be; when it is not, the cases that need it are counted as skipped.
    static bool nobodyCannotRun()
    {
        if (::geteuid() != 0)
            return false;
        const QString program = nobodyProgramPath();
        if (program.isEmpty())
            return true;
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral("setpriv"),
                    asNobody() + QStringList{"/bin/sh", "-c", "test -x \"$1\" && ldd \"$1\"", "sh", program});
        if (!probe.waitForFinished(30000))
            return true;
        return probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0 ||
               probe.readAll().contains("not found");
    }
    // Takes away the segment and the semaphores a killed run left behind while their key
    // files still exist: a later key can land on them, as ftok keeps only part of the inode.
    static void releaseKeys(const QString& tmp, const QString& suffix)
    {
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const QString sem = QStringLiteral("VelmoranSemaphor") + suffix;
        const QString mem = QStringLiteral("VelmoranSharedMemory") + suffix;
        {
            kuSingleInstance probe(sem, mem);
        }
        QSystemSemaphore(sem, 1, QSystemSemaphore::Create);
        QSystemSemaphore(mem, 1, QSystemSemaphore::Create);
        qputenv("TMPDIR", saved);
    }

    // The settings folder and the "tmp" folder in a home of a test's own; the settings
    // folder's path, or nothing when they could not be made.
    static QString madeFolders(const QTemporaryDir& other)
    {
        const QString config = other.filePath(QStringLiteral(".config/Velmoran"));
        if (!other.isValid() || !QDir().mkpath(config) || !QDir().mkpath(other.filePath(QStringLiteral("tmp"))))
            return QString();
        return config;
    }

    // What the program prints in that home until its login form is shown (nothing when it never
    // is); then it is ended.
    QByteArray outputUntilLoginForm(const QTemporaryDir& other, const QString& key)
    {
        const QString tmp = other.filePath(QStringLiteral("tmp"));
        auto process = startAt(other.path(), tmp, key, QProcess::MergedChannels);
        QByteArray output;
        const bool shown =
                process->waitForStarted() &&
                QTest::qWaitFor([&] { return (output += process->readAll()).contains("Login form shown"); }, 30000);
        process->kill();
        process->waitForFinished();
        releaseKeys(tmp, key);
        return shown ? output : QByteArray();
    }

    static constexpr const char* nobodyCannotRunText = "user 65534 cannot run a copy of the program in /tmp";

    // The program in a home of its own (with a "tmp" folder), its output merged. Root reads
    // and writes every file, so as root it runs as nobody, who meets the modes a test sets.
    void startIn(QProcess* process, const QTemporaryDir& other, const QString& key) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), other.path());
        env.insert(QStringLiteral("TMPDIR"), other.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), other.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("VELMORAN_INSTANCE_KEY"), keySuffix + key);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        if (::geteuid() == 0)
            startLogged(process, QStringLiteral("setpriv"), asNobody() + QStringList{nobodyProgramPath()});
        else
            startLogged(process, programPath(), QStringList());
    }

    // Logging starts only past the single-instance check; the main thread's id is the pid.
    bool loggedBy(qint64 pid, const QString& text = QString()) const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly) || !log.seek(logFrom.value(pid)))
            return false;
        const QByteArray mark = QStringLiteral("[%1] info Velmoran").arg(pid).toUtf8();
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.contains(mark) && line.contains(text.toUtf8()))
                return true;
        }
        return false;
    }

    // Whether the process has its own handler for the signal (from then on it may be sent).
    static bool catches(qint64 pid, int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        }
        return false;
    }

    // A child of ours (the subreaper of the crashed run) showing the crash box, or 0.
    static pid_t crashBox()
    {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
                continue;
            // pid (name) state ppid ...: the name may hold blanks, the ppid follows its ')'.
            const QByteArray fields = stat.readAll();
            const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
            if (after.size() < 2 || after.at(1).toLongLong() != ::getpid())
                continue;
            if (cmdline.readAll() == QFile::encodeName(programPath()) + QByteArray("\0--crash-box\0", 13))
                return pid_t(entry.toInt());
        }
        return 0;
    }

    static QString programPath() { return QStringLiteral(VELMORAN_BINARY_DIR "/bin/Velmoran"); }

    // Children of ours that run the program: crash boxes, or a crashed run's copy about to become one.
    static QList<pid_t> programChildren()
    {
        QList<pid_t> children;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray fields = stat.readAll();
            const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
            if (after.size() >= 2 && after.at(1).toLongLong() == ::getpid() &&
                QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == programPath())
                children << pid_t(entry.toInt());
        }
        return children;
    }

    static bool blocks(pid_t pid, int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return true;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigBlk:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("TMPDIR", QFile::encodeName(home.path()));
    }

    void cleanupTestCase() { releaseKeys(home.path(), keySuffix); }

    // Whenever the start is stopped, SIGTERM ends it with 3 and SIGSEGV with 3 and the
    // crash box: from the first moment of main, through a question box that waits for the
    // user, to the running program. Two crashes in a row show one box.
    void signalAtEachMoment_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("times");
        for (const char* moment : {"first moment", "logging", "question", "running"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, SIGTERM").arg(moment))) << moment << SIGTERM << 1;
            QTest::newRow(qPrintable(QStringLiteral("%1, SIGSEGV").arg(moment))) << moment << SIGSEGV << 1;
        }
        QTest::newRow("first moment, SIGSEGV twice") << "first moment" << SIGSEGV << 2;
        QTest::newRow("question, SIGSEGV twice") << "question" << SIGSEGV << 2;
    }
    void signalAtEachMoment()
    {
        QFETCH(QString, moment);
        QFETCH(int, signal);
        QFETCH(int, times);
        // The box outlives the crashed run: it becomes our child, to be found and ended.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        QTemporaryDir other;
        const QString config = madeFolders(other);
        QVERIFY(!config.isEmpty());
        if (moment == "question") {
            QFile damaged(config + QStringLiteral("/Velmoran.db"));
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(5000, 'x'));
        }
        const QString key = keySuffix + QStringLiteral("sig");
        auto process = startAt(other.path(), other.filePath(QStringLiteral("tmp")), key, QProcess::MergedChannels);
        QVERIFY(process->waitForStarted());
        const qint64 pid = process->processId();
        QByteArray output;
        // SIGTERM is caught last; a sanitizer's own SIGSEGV handler is there from the start.
        if (moment == "first moment")
            QTRY_VERIFY_WITH_TIMEOUT(catches(pid, SIGTERM) && catches(pid, SIGSEGV), 30000);
        else if (moment == "logging")
            QTRY_VERIFY_WITH_TIMEOUT(loggedBy(pid), 30000);
        else if (moment == "question")
            QTRY_VERIFY_WITH_TIMEOUT((output += process->readAll()).contains(" is damaged"), 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT((output += process->readAll()).contains("Login form shown"), 30000);
        for (int i = 0; i < times; ++i)
            QCOMPARE(::kill(pid_t(pid), signal), 0);
        QVERIFY(process->waitForFinished(30000));
        output += process->readAll();
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 3);
        if (signal == SIGTERM) {
            QVERIFY(output.contains("SIGTERM: the program ends"));
            QVERIFY(programChildren().isEmpty());
        } else {
            pid_t box = 0;
            QTRY_VERIFY_WITH_TIMEOUT((box = crashBox()) > 0, 20000);
            // Every copy was made before the run ended: one is all there is.
            QCOMPARE(programChildren(), QList<pid_t>{box});
            QVERIFY(!blocks(box, SIGSEGV));
            ::kill(box, SIGKILL);
            ::waitpid(box, nullptr, 0);
        }
        // The question waited: the damaged file is where it was.
        if (moment == "question")
            QCOMPARE(QFile(config + QStringLiteral("/Velmoran.db")).size(), qint64(5000));
        releaseKeys(other.filePath(QStringLiteral("tmp")), key);
    }

    void firstStartAndStartAfterKill()
    {
        auto first = start();
        QVERIFY(first->waitForStarted());
        // Only the program may create the file: a query from here would create it first.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(kuAccessDB::databasePath()), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(databaseVersion(), kuSchemaVersion, 30000);
        QTRY_VERIFY(loggedBy(first->processId()));
        const QString settings = kuApplication::defaultSettingsFile();
        kuAccessDB db;
        QCOMPARE(db.execute(QStringLiteral("select path, hash, active_flag from settings;")),
                 (QVariantList{settings, settingsHash(settings), "1"}));
        QVERIFY(kuSingleInstance(semKey, memKey).anotherInstanceRuns());
        // What the program made is the user's alone.
        const auto owner = QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFileInfo(kuApplication::configPath()).permissions() & 0x0777, owner | QFile::ExeUser);
        for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")}) {
            const QFileInfo file(kuAccessDB::databasePath() + suffix);
            if (file.exists())
                QCOMPARE(file.permissions() & 0x0777, owner);
        }

        first->kill();
        QVERIFY(first->waitForFinished());

        auto next = start();
        QVERIFY(next->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(loggedBy(next->processId()), 30000);
        QCOMPARE(next->state(), QProcess::Running);
        next->kill();
        QVERIFY(next->waitForFinished());
    }

    // A damaged file met at the start is named in the log before the user is asked or
    // told; the settings file is already set aside then, the database waits for the answer.
    // Unreadable files are tried as nobody when the tests run as root.
    void damagedFileAtStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        for (const char* file : {"Velmoran.db", "Velmoran_v2.vlm"}) {
            for (const char* damage : {"random", "unreadable"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(file, damage))) << file << damage;
        }
        // Nothing reads the file before its check: no journal is folded in or deleted.
        QTest::newRow("Velmoran.db, cut, with its journal") << "Velmoran.db"
                                                            << "cut, journal";
    }
    void damagedFileAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        if (nobodyCannotRun())
            QSKIP(nobodyCannotRunText);
        QTemporaryDir other(QStringLiteral("/tmp/velmoran-damaged-XXXXXX"));
        const QString config = madeFolders(other);
        QVERIFY(!config.isEmpty());
        const QString path = config + QLatin1Char('/') + file;
        QFile damaged(path);
        QByteArray bytes(5000, '\0');
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        if (damage == "cut, journal") {
            QVERIFY(leaveJournal(path, "create table settings(path text, active_flag integer);"
                                       "insert into settings values('elsewhere.vlm', 1);"
                                       "create table t(a);insert into t values(randomblob(50000));"
                                       "pragma wal_checkpoint;insert into t values(randomblob(100));"));
            QVERIFY(damaged.resize(4096));
        } else {
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(bytes);
            damaged.close();
        }
        if (damage == "unreadable")
            QVERIFY(damaged.setPermissions(QFileDevice::WriteOwner));
        QMap<QString, QByteArray> files;
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile part(path + suffix);
            if (part.open(QIODevice::ReadOnly))
                files.insert(suffix, part.readAll());
        }
        if (::geteuid() == 0) {
            for (const QString& entry :
                 QStringList{other.path(), other.filePath(QStringLiteral(".config")), config,
                             other.filePath(QStringLiteral("tmp")), path, path + "-wal", path + "-shm"}) {
                if (QFileInfo::exists(entry))
                    QVERIFY(::chown(QFile::encodeName(entry).constData(), 65534, 65534) == 0);
            }
        }

        QProcess process;
        startIn(&process, other, QStringLiteral("dmg"));
        QVERIFY(process.waitForStarted());
        QByteArray output;
        const QByteArray logged =
                (file.endsWith(".db") ? "Database " : "Settings file ") + QFile::encodeName(path) + " is damaged";
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAll()).contains(logged), 30000);
        const QStringList aside = QDir(config).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
        if (file.endsWith(".db")) {
            // The question waits: nothing was moved yet, nor changed.
            QVERIFY(aside.isEmpty());
            QVERIFY(QFile::exists(path));
            if (damage != "unreadable") {
                for (auto it = files.cbegin(); it != files.cend(); ++it) {
                    QFile part(path + it.key());
                    QVERIFY(part.open(QIODevice::ReadOnly));
                    QCOMPARE(part.readAll(), it.value());
                }
                // Beside them only the lock the program holds its profile with.
                QStringList entries = QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
                QVERIFY(entries.removeOne(QStringLiteral("Velmoran.lock")));
                QCOMPARE(entries.size(), files.size());
            }
        } else {
            QCOMPARE(aside.size(), 1);
            QVERIFY(!QFile::exists(path));
            QVERIFY(output.contains(QFile::encodeName(config + QLatin1Char('/') + aside.first())));
            QFile kept(config + QLatin1Char('/') + aside.first());
            QVERIFY(kept.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), bytes);
        }
        process.kill();
        QVERIFY(process.waitForFinished());
        releaseKeys(other.filePath(QStringLiteral("tmp")), keySuffix + QStringLiteral("dmg"));
    }

    // What a crash while the database was first written leaves, an empty file beside a
    // journal that holds its pages, starts with those pages: nothing opens the file before
    // its check, and SQLite reads the journal rather than delete it.
    void emptyDatabaseWithJournal()
    {
        QTemporaryDir other;
        const QString config = madeFolders(other);
        QVERIFY(!config.isEmpty());
        const QString database = config + QStringLiteral("/Velmoran.db");
        QVERIFY(leaveFirstJournal(database, "insert into settings(path, description, hash, active_flag) "
                                            "values('/elsewhere/mine.vlm', 'mine', 'mine', 1);"));

        const QByteArray output = outputUntilLoginForm(other, keySuffix + QStringLiteral("empty"));
        QVERIFY(!output.isEmpty());
        QVERIFY(output.contains("was empty beside its journal"));

        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        QString active;
        if (sqlite3_prepare_v2(db, "select path from settings where active_flag=1;", -1, &statement, nullptr) ==
                    SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            active = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        QCOMPARE(active, QStringLiteral("/elsewhere/mine.vlm"));
    }

    // A check killed while it read its copies left them in a folder beside the database: the
    // next start takes it away before its own check, which leaves nothing either.
    void leftoverCheckFolder()
    {
        QTemporaryDir other;
        const QString config = madeFolders(other);
        QVERIFY(!config.isEmpty());
        const QString database = config + QStringLiteral("/Velmoran.db");
        QVERIFY(updateDatabaseSchema());
        QVERIFY(QFile::copy(kuAccessDB::databasePath(), database));
        QVERIFY(leaveJournal(database, "update settings set description='in the journal';"));
        const QString left = database + QStringLiteral("-check-k1LL3d");
        QVERIFY(QDir().mkpath(left));
        for (const QString& suffix : {QString(), QStringLiteral("-wal")})
            QVERIFY(QFile::copy(database + suffix, left + QStringLiteral("/Velmoran.db") + suffix));

        const QByteArray output = outputUntilLoginForm(other, keySuffix + QStringLiteral("left"));
        QVERIFY(!output.isEmpty());
        QVERIFY(output.contains("an interrupted check left were removed: " + QFile::encodeName(left)));
        QCOMPARE(QDir(config).entryList({QStringLiteral("Velmoran.db-check-*")}, QDir::AllEntries | QDir::System),
                 QStringList());
    }

    // Two starts on one profile with two temporary folders (so with keys that do not meet): the
    // second says the profile is in use, before it logs or opens anything; once the first is
    // killed, a start on the other temporary folder runs.
    void oneProfileTwoTemporaryFolders()
    {
        QTemporaryDir other;
        const QString config = madeFolders(other);
        QVERIFY(!config.isEmpty());
        QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("tmp2"))));
        const QString firstTmp = other.filePath(QStringLiteral("tmp"));
        const QString secondTmp = other.filePath(QStringLiteral("tmp2"));
        const QString firstKey = keySuffix + QStringLiteral("one");
        const QString secondKey = keySuffix + QStringLiteral("two");
        const auto release = qScopeGuard([&] {
            releaseKeys(firstTmp, firstKey);
            releaseKeys(secondTmp, secondKey);
        });
        const auto runs = [](QProcess* process) {
            QByteArray output;
            return process->waitForStarted() &&
                   QTest::qWaitFor([&] { return (output += process->readAll()).contains("Login form shown"); }, 30000);
        };

        auto first = startAt(other.path(), firstTmp, firstKey, QProcess::MergedChannels);
        QVERIFY(runs(first.get()));
        auto second = startAt(other.path(), secondTmp, secondKey, QProcess::MergedChannels);
        QVERIFY(second->waitForStarted());
        const QByteArray refusal = "velmoran: the profile " + QFile::encodeName(config) + " is in use by another running terminal.";
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += second->readAll()).contains(refusal), 30000);
        // Its box waits for the user; nothing of the profile was touched before it.
        QVERIFY(!loggedBy(second->processId()));
        QVERIFY(!output.contains("Velmoran started"));
        second->kill();
        QVERIFY(second->waitForFinished());

        first->kill();
        QVERIFY(first->waitForFinished());
        auto third = startAt(other.path(), secondTmp, secondKey, QProcess::MergedChannels);
        QVERIFY(runs(third.get()));
        third->kill();
        QVERIFY(third->waitForFinished());
    }

    // A log-out or shutdown of the desktop ends the program at once, without a
    // box: one would wait for a click that never comes here.
    void terminationEndsAtOnce()
    {
        auto process = start();
        QVERIFY(process->waitForStarted());
        const qint64 pid = process->processId();
        QTRY_VERIFY_WITH_TIMEOUT(catches(pid, SIGTERM), 30000);
        process->terminate();
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 3);
        QVERIFY(loggedBy(pid, QStringLiteral("SIGTERM: the program ends")));
    }

    // A crash still shows its box, from the program started anew; the crashed
    // run ends at once with 3.
    void crashShowsTheBox()
    {
        // The box outlives the crashed run: it becomes our child, to be found and ended.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        auto process = start();
        QVERIFY(process->waitForStarted());
        const qint64 pid = process->processId();
        // SIGTERM is caught last; a sanitizer's own SIGSEGV handler is there from the start.
        QTRY_VERIFY_WITH_TIMEOUT(catches(pid, SIGTERM) && catches(pid, SIGSEGV), 30000);
        QCOMPARE(::kill(pid_t(pid), SIGSEGV), 0);
        QVERIFY(process->waitForFinished(20000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 3);
        pid_t box = 0;
        QTRY_VERIFY_WITH_TIMEOUT((box = crashBox()) > 0, 20000);
        ::kill(box, SIGKILL);
        ::waitpid(box, nullptr, 0);
    }

    // A database that opens only for reading, a journal file that may not be written beside
    // a database that may, or a home folder where none can be made, is reported at the start
    // with the file and what keeps it from being written, not found out write by write, and
    // the files stay as they were. Root writes anything, so as root the program runs as nobody.
    void readOnly_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("database") << "database";
        QTest::newRow("home folder") << "home";
        QTest::newRow("its journal -wal") << "-wal";
        QTest::newRow("its journal's index -shm") << "-shm";
    }
    void readOnly()
    {
        QFETCH(QString, what);
        if (nobodyCannotRun())
            QSKIP(nobodyCannotRunText);
        QTemporaryDir other(QStringLiteral("/tmp/velmoran-ro-XXXXXX"));
        QVERIFY(other.isValid());
        const QString config = other.filePath(QStringLiteral(".config/Velmoran"));
        const QString database = config + QStringLiteral("/Velmoran.db");
        const bool journal = what.startsWith('-');
        QStringList folders{other.path()};
        if (what != "home") {
            QVERIFY(QDir().mkpath(config));
            QVERIFY(updateDatabaseSchema());
            QVERIFY(QFile::copy(kuAccessDB::databasePath(), database));
            folders << other.filePath(QStringLiteral(".config")) << config;
        }
        if (journal)
            QVERIFY(leaveJournal(database, "update settings set description='in the journal';"));
        QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("tmp"))));
        const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto enterable = readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        // The index beside the journal takes a reader's marks; the data files stay byte for byte.
        QMap<QString, QByteArray> files;
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            QFile part(database + suffix);
            if (part.open(QIODevice::ReadOnly))
                files.insert(suffix, part.readAll());
        }
        if (what == "database")
            QVERIFY(QFile::setPermissions(database, readable));
        if (journal) {
            // Everything the user's but the one file: as root, all of it given to nobody.
            QVERIFY(QFile::setPermissions(database + what, readable));
            if (::geteuid() == 0) {
                for (const QString& entry :
                     QStringList{other.path(), other.filePath(QStringLiteral(".config")), config,
                                 other.filePath(QStringLiteral("tmp")), database, database + "-wal", database + "-shm"})
                    QVERIFY(::chown(QFile::encodeName(entry).constData(), 65534, 65534) == 0);
            }
            folders.clear();
        }
        // Opened again whatever happens, so that the folder can be removed by a normal user too.
        const auto reopen = qScopeGuard([&folders] {
            for (const QString& folder : folders)
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        for (const QString& folder : folders)
            QVERIFY(QFile::setPermissions(folder, enterable));
        QVERIFY(QFile::setPermissions(other.filePath(QStringLiteral("tmp")),
                                      enterable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));

        QProcess process;
        startIn(&process, other, QStringLiteral("ro"));
        QVERIFY(process.waitForStarted());
        QByteArray output;
        const QString expected =
                what == "database"
                        ? QStringLiteral("Не удалось открыть базу данных %1: нет прав на запись в этот файл.")
                                  .arg(database)
                : journal ? QStringLiteral(
                                    "Не удалось открыть базу данных %1: нет прав на запись в файл её журнала %1%2.")
                                    .arg(database, what)
                          : QStringLiteral("Не удалось открыть базу данных %1: не удалось создать папку %2: нет прав "
                                           "на запись в папку %3.")
                                    .arg(database, other.filePath(QStringLiteral(".config")), other.path());
        QTRY_VERIFY_WITH_TIMEOUT((output += process.readAll()).contains(expected.toUtf8()), 30000);
        // Nothing was written: the journal is still to be read in, by a start that may write it.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile part(database + it.key());
            QVERIFY(part.open(QIODevice::ReadOnly));
            QCOMPARE(part.readAll(), it.value());
        }
        if (journal) {
            QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                     (QStringList{"Velmoran.db", "Velmoran.db-shm", "Velmoran.db-wal", "Velmoran.lock"}));
        } else if (::geteuid() == 0) {
            // As nobody, the build's log folder is closed as well: every folder tried was
            // read-only, and the run still said where its log went.
            QVERIFY(output.contains("Cannot write logs in"));
        } else {
            // The owner of the build writes its log beside the program.
            QTRY_VERIFY_WITH_TIMEOUT(loggedBy(process.processId()), 30000);
        }
        process.kill();
        QVERIFY(process.waitForFinished());
        releaseKeys(other.filePath(QStringLiteral("tmp")), keySuffix + QStringLiteral("ro"));
    }
};

// "--nobody-cases" runs the cases that need nobody as root, skipped whole where nobody cannot
// run the program; "--other-cases" runs all the others. Without either, every case runs.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_Startup test;
    QStringList arguments = app.arguments();
    if (arguments.removeAll(QStringLiteral("--nobody-cases")) > 0) {
        const QString missing = tst_Startup::nobodyMissing();
        if (!missing.isEmpty())
            return skippedpart::skip("tst_Startup", missing);
        arguments << tst_Startup::nobodyCases();
    } else if (arguments.removeAll(QStringLiteral("--other-cases")) > 0) {
        for (const QString& name : skippedpart::testFunctions(test)) {
            if (!tst_Startup::nobodyCases().contains(name))
                arguments << name;
        }
    }
    return skippedpart::failures(QTest::qExec(&test, arguments));
}
#include "tst_startup.moc"
