#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../common/diskspace.h"
#include "kudiskwrite.h"
#include "kupendingfile.h"

namespace {

struct stat statOf(const QString& path)
{
    struct stat result = {};
    ::stat(QFile::encodeName(path).constData(), &result);
    return result;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool put(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A group other than the one new files of this process get; -1 when there is none to use.
gid_t anotherGroup()
{
    if (::geteuid() == 0)
        return 1000;
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i) {
        if (groups[i] != ::getegid())
            return groups[i];
    }
    return gid_t(-1);
}

// Sets the umask while it lives.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_saved(::umask(mask)) {}
    ~Umask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

// Where the profile notes the writes under way.
QString notesFolder()
{
    return QDir::homePath() + "/.config/Velmoran/pending-writes";
}

// Writes data to path in a child process killed at step, as a crash would; true when it died so.
bool killedAt(kuPendingFile::Step step, const QString& path, const QByteArray& data)
{
    const pid_t child = ::fork();
    if (child == 0) {
        kuPendingFile::setStepHookForTesting([step](kuPendingFile::Step at, const QString&) {
            if (at == step)
                ::raise(SIGKILL);
        });
        kuPendingFile file(path);
        if (file.write(data))
            file.commit();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

class tst_DiskWrite : public QObject
{
    Q_OBJECT

private slots:
    // The test's full disk is the system call's answer: the write that fills it lands in part
    // with a short count, the next one gets -1 with ENOSPC. The writer must see both.
    void fullDiskAnswers_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::newRow("no room") << qint64(0);
        QTest::newRow("room for part") << qint64(40);
        QTest::newRow("room for all") << qint64(100);
    }
    void fullDiskAnswers()
    {
        QFETCH(qint64, room);
        QTemporaryDir dir;
        const QString path = dir.filePath("out");
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray data(100, 'x');
        errno = 0;
        bool written = false;
        {
            SpaceLeft space(room);
            written = kuDiskWrite::writeAll(fd, data.constData(), data.size());
        }
        const int error = errno;
        ::close(fd);
        QCOMPARE(written, room >= data.size());
        if (!written)
            QCOMPARE(error, ENOSPC);
        QCOMPARE(QFileInfo(path).size(), qMin(room, qint64(data.size())));

        // A whole write on the same disk fails and leaves the file that was there.
        QVERIFY(put(path, "before"));
        QString reason;
        {
            SpaceLeft space(room);
            QCOMPARE(kuDiskWrite::writeWhole(path, data, &reason), room >= data.size());
        }
        QCOMPARE(contentOf(path), room >= data.size() ? data : QByteArray("before"));
        QCOMPARE(reason, room >= data.size() ? QString() : QStringLiteral("недостаточно места на диске"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out"});
    }

    // A file written over keeps its mode and group (and, for root, its owner), through a
    // link too; a new one is private, or made as the umask says when it is to be shared.
    void access_data()
    {
        QTest::addColumn<int>("before"); // mode of the file there; -1: none
        QTest::addColumn<bool>("otherGroup");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("after");
        QTest::newRow("new, private") << -1 << false << false << false << 022 << 0600;
        QTest::newRow("new, shared") << -1 << false << true << false << 022 << 0644;
        QTest::newRow("new, shared, strict umask") << -1 << false << true << false << 077 << 0600;
        QTest::newRow("replaced, readable to all") << 0644 << false << false << false << 022 << 0644;
        QTest::newRow("replaced, for a group") << 0640 << true << false << false << 022 << 0640;
        QTest::newRow("replaced private, shared") << 0600 << false << true << false << 000 << 0600;
        QTest::newRow("replaced through a link") << 0664 << true << false << true << 022 << 0664;
    }
    void access()
    {
        QFETCH(int, before);
        QFETCH(bool, otherGroup);
        QFETCH(bool, shared);
        QFETCH(bool, link);
        QFETCH(int, mask);
        QFETCH(int, after);
        const gid_t group = otherGroup ? anotherGroup() : ::getegid();
        if (group == gid_t(-1))
            QSKIP("this user belongs to one group only");
        QTemporaryDir dir;
        const QString file = dir.filePath("shared.vlm");
        if (before >= 0) {
            QVERIFY(put(file, "before"));
            QCOMPARE(::chown(QFile::encodeName(file).constData(), uid_t(-1), group), 0);
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(before)), 0);
        }
        const QString path = link ? dir.filePath("link.vlm") : file;
        if (link)
            QVERIFY(QFile::link(file, path));
        {
            Umask umask(mode_t(mask) & 0777);
            QVERIFY(kuDiskWrite::writeWhole(path, "after", nullptr,
                                            shared ? kuPendingFile::Shared : kuPendingFile::Private));
        }
        QCOMPARE(QFileInfo(path).isSymLink(), link);
        QCOMPARE(contentOf(file), QByteArray("after"));
        const struct stat written = statOf(file);
        QCOMPARE(int(written.st_mode & 07777), after);
        QCOMPARE(written.st_gid, group);
        QCOMPARE(written.st_uid, ::geteuid());
    }

    // Root writing over a user's file leaves it the user's.
    void ownerKeptForRoot()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give a file away");
        QTemporaryDir dir;
        const QString path = dir.filePath("theirs.vlm");
        QVERIFY(put(path, "before"));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 1000, 1000), 0);
        QVERIFY(kuDiskWrite::writeWhole(path, "after"));
        QCOMPARE(statOf(path).st_uid, uid_t(1000));
        QCOMPARE(statOf(path).st_gid, gid_t(1000));
    }

    // What a write cut short by a crash left is removed by a sweep of its folder, and only
    // that: a name of another form, a link, a folder, a file with a second name, another
    // user's file and one a write still holds all stay.
    void leftovers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by a crash") << "file"
                                         << "layout.vlm.velmoran-Ab12Cd.tmp" << true;
        QTest::newRow("of a picture") << "file"
                                      << "chart.png.velmoran-000000.tmp" << true;
        QTest::newRow("a backup of the user's") << "file"
                                                << "layout.vlm.backup" << false;
        QTest::newRow("the old form of name") << "file"
                                              << "layout.vlm.Ab12Cd" << false;
        QTest::newRow("five letters") << "file"
                                      << "layout.vlm.velmoran-Ab12C.tmp" << false;
        QTest::newRow("a dot among them") << "file"
                                          << "layout.vlm.velmoran-Ab.2Cd.tmp" << false;
        QTest::newRow("a link") << "link"
                                << "layout.vlm.velmoran-Ab12Cd.tmp" << false;
        QTest::newRow("a folder") << "folder"
                                  << "layout.vlm.velmoran-Ab12Cd.tmp" << false;
        QTest::newRow("a second name") << "hard link"
                                       << "layout.vlm.velmoran-Ab12Cd.tmp" << false;
        QTest::newRow("another user's") << "other user"
                                        << "layout.vlm.velmoran-Ab12Cd.tmp" << false;
        QTest::newRow("being written") << "locked"
                                       << "layout.vlm.velmoran-Ab12Cd.tmp" << false;
    }
    void leftovers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, removed);
        if (kind == "other user" && ::geteuid() != 0)
            QSKIP("only root can give a file away");
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QString elsewhere = dir.filePath("elsewhere");
        QVERIFY(put(elsewhere, "the user's"));
        if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind == "link")
            QVERIFY(QFile::link(elsewhere, path));
        else if (kind == "hard link")
            QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()), 0);
        else
            QVERIFY(put(path, "a copy of the settings"));
        if (kind == "other user")
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 1000, 1000), 0);
        std::optional<QFile> held;
        if (kind == "locked") {
            held.emplace(path);
            QVERIFY(held->open(QIODevice::ReadWrite));
            QCOMPARE(::flock(held->handle(), LOCK_EX), 0);
        }

        QCOMPARE(kuPendingFile::removeLeftovers(dir.path()), removed ? QStringList{name} : QStringList());
        QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
        QCOMPARE(contentOf(elsewhere), QByteArray("the user's"));
        held.reset();
        // A held file's leftover goes once its writer is gone.
        QCOMPARE(kuPendingFile::removeLeftovers(dir.path()), kind == "locked" ? QStringList{name} : QStringList());
    }

    // A write killed at any step in a folder of the user's choosing leaves no copy there past
    // the next start's sweep, which is told of no folder: the profile noted it. The target
    // holds what it held before the rename, or the new bytes after it.
    void killedWriteElsewhere_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("made by name, still empty") << true << int(kuPendingFile::Appeared) << true << QByteArray("old");
        QTest::newRow("made by name, written") << true << int(kuPendingFile::Written) << true << QByteArray("old");
        QTest::newRow("written") << false << int(kuPendingFile::Written) << true << QByteArray("old");
        QTest::newRow("about to be renamed") << false << int(kuPendingFile::Renaming) << true << QByteArray("old");
        QTest::newRow("renamed") << false << int(kuPendingFile::Renamed) << false << QByteArray("new secret");
    }
    void killedWriteElsewhere()
    {
        QFETCH(bool, named);
        QFETCH(int, step);
        QFETCH(bool, left);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("layout.vlm");
        QVERIFY(put(path, "old"));
        kuPendingFile::setNamedCreationForTesting(named);
        const auto restore = qScopeGuard([] { kuPendingFile::setNamedCreationForTesting(false); });
        QVERIFY(killedAt(kuPendingFile::Step(step), path, "new secret"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), left ? 2 : 1);

        const kuPendingFile::Swept swept = kuPendingFile::sweepLeftovers(QStringList());
        QCOMPARE(swept.removed.size(), left ? 1 : 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"layout.vlm"});
        QCOMPARE(contentOf(path), after);
        QCOMPARE(QDir(notesFolder()).entryList(QDir::Files), QStringList());
    }

    // The sweep tells the claim what became of a cut write's target since the write began:
    // a copy over it (same inode, size and time, other bytes) and a rename over it (same
    // bytes, new time) are changes; only the target as it was, or still missing, is not.
    // A note of an older version records nothing of it; one damaged in what it recorded tells nothing.
    void targetSince_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("since");
        const int unchanged = int(kuPendingFile::Since::Unchanged);
        const int changed = int(kuPendingFile::Since::Changed);
        QTest::newRow("as it was") << true << "none" << unchanged;
        QTest::newRow("copied over, same size and time") << true << "copy over" << changed;
        QTest::newRow("renamed over with the same bytes") << true << "rename over" << changed;
        QTest::newRow("removed") << true << "remove" << changed;
        QTest::newRow("a folder in its place") << true << "folder" << changed;
        QTest::newRow("still missing") << false << "none" << unchanged;
        QTest::newRow("made since") << false << "make" << changed;
        QTest::newRow("a folder where none was") << false << "folder" << changed;
        QTest::newRow("noted by an older version") << true << "old note" << int(kuPendingFile::Since::Unknown);
        QTest::newRow("a note damaged in what it recorded")
                << true << "damaged note" << int(kuPendingFile::Since::Unknown);
    }
    void targetSince()
    {
        QFETCH(bool, existed);
        QFETCH(QString, change);
        QFETCH(int, since);
        QTemporaryDir dir;
        const QString path = dir.filePath("layout.vlm");
        const QByteArray encoded = QFile::encodeName(path);
        // An old time: a file written now never has it by chance.
        const struct timespec old[2] = {{1600000000, 5}, {1600000000, 5}};
        if (existed) {
            QVERIFY(put(path, "the user's layout"));
            QCOMPARE(::utimensat(AT_FDCWD, encoded.constData(), old, 0), 0);
        }
        QVERIFY(killedAt(kuPendingFile::Renaming, path, "the new layout"));
        if (change == "copy over") {
            QVERIFY(put(path, "the backup layout"));
            QCOMPARE(::utimensat(AT_FDCWD, encoded.constData(), old, 0), 0);
        } else if (change == "rename over") {
            QVERIFY(put(path + ".edit", "the user's layout"));
            QVERIFY(::rename(QFile::encodeName(path + ".edit").constData(), encoded.constData()) == 0);
        } else if (change == "remove") {
            QVERIFY(QFile::remove(path));
        } else if (change == "folder") {
            QVERIFY(!existed || QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        } else if (change == "make") {
            QVERIFY(put(path, "another layout"));
        } else if (change == "old note" || change == "damaged note") {
            const QStringList notes = QDir(notesFolder()).entryList(QDir::Files);
            QCOMPARE(notes.size(), 1);
            // The damaged one cut inside the digest it recorded.
            QVERIFY(put(notesFolder() + '/' + notes.first(),
                        change == "old note" ? encoded
                                             : encoded + QByteArray(1, '\0') + "file 17 1600000000.000000005 3f2a"));
        }

        QList<int> seen;
        const kuPendingFile::Swept swept = kuPendingFile::sweepLeftovers(
                QStringList(), [&](const QString&, const QString& target, kuPendingFile::Since found, bool) {
                    if (target == path)
                        seen << int(found);
                    return true;
                });
        QCOMPARE(swept.claimed.size(), 1);
        QCOMPARE(seen, (QList<int>{since}));
        QCOMPARE(QDir(notesFolder()).entryList(QDir::Files), QStringList());
    }

    // A sweep that comes between the making of a write's file and its lock (another terminal's
    // start, say) finds it held or its folder busy: the write lands whole, the sweep takes
    // nothing. So where the file is made without a name and where it is made by name.
    void sweepWhileMade_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("made without a name") << false;
        QTest::newRow("made by name") << true;
    }
    void sweepWhileMade()
    {
        QFETCH(bool, named);
        QTemporaryDir dir;
        const QString path = dir.filePath("layout.vlm");
        kuPendingFile::setNamedCreationForTesting(named);
        kuPendingFile::Swept between;
        bool appeared = false;
        kuPendingFile::setStepHookForTesting([&](kuPendingFile::Step step, const QString& temporary) {
            if (step != kuPendingFile::Appeared)
                return;
            appeared = QFileInfo::exists(temporary);
            between = kuPendingFile::sweepLeftovers({dir.path()});
        });
        const auto restore = qScopeGuard([] {
            kuPendingFile::setNamedCreationForTesting(false);
            kuPendingFile::setStepHookForTesting({});
        });
        QString reason;
        QVERIFY2(kuDiskWrite::writeWhole(path, "saved", &reason), qPrintable(reason));
        QVERIFY(appeared);
        QCOMPARE(between.removed, QStringList());
        QCOMPARE(contentOf(path), QByteArray("saved"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"layout.vlm"});
    }

    // A write under way keeps its file through another save in the folder and still lands;
    // one given up leaves nothing.
    void pendingWrites()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("first.vlm");
        const QString second = dir.filePath("second.vlm");
        QVERIFY(put(first, "before"));
        {
            kuPendingFile pending(first);
            QVERIFY(pending.write("first"));
            QCOMPARE(contentOf(first), QByteArray("before"));
            QVERIFY(kuDiskWrite::writeWhole(second, "second"));
            QVERIFY(pending.commit());
        }
        QCOMPARE(contentOf(first), QByteArray("first"));
        {
            kuPendingFile pending(second);
            QVERIFY(pending.write("given up"));
        }
        QCOMPARE(contentOf(second), QByteArray("second"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"first.vlm", "second.vlm"}));
    }
};

QTEST_GUILESS_MAIN(tst_DiskWrite)
#include "tst_diskwrite.moc"
