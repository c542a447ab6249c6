#include "kupendingfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kudiskwrite.h"
#include "kupaths.h"

namespace {

const char kMarker[] = ".velmoran-";
const char kSuffix[] = ".tmp";
constexpr int kRandomLength = 6;
// The leftover's name past its target's name.
constexpr int kTail = int(sizeof kMarker - 1) + kRandomLength + int(sizeof kSuffix - 1);

bool g_namedCreation = false;
kuPendingFile::StepHook& stepHook()
{
    static kuPendingFile::StepHook hook;
    return hook;
}

void reached(kuPendingFile::Step step, const QByteArray& temporary)
{
    if (stepHook())
        stepHook()(step, QFile::decodeName(temporary));
}

QString tr(const char* text)
{
    return QCoreApplication::translate("kuPendingFile", text);
}

// The file a link at path leads to: the link stays, its target gets the new bytes.
QString finalTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? info.symLinkTarget() : target;
}

// Why nothing can be written at path, in the user's words; empty when nothing stands in the
// way before the write itself.
QString whyNotWritable(const QString& path)
{
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (info.isDir())
        return tr("%1 — это папка, а не файл").arg(path);
    if (!folder.isDir())
        return tr("папки %1 нет").arg(folder.filePath());
    if (!folder.isWritable() || (info.exists() && !info.isWritable()))
        return tr("нет прав на запись в %1").arg(info.exists() ? path : folder.filePath());
    return QString();
}

QByteArray randomPart()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray part(kRandomLength, Qt::Uninitialized);
    for (char& c : part)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return part;
}

// The rename reaches the disk too; a folder that cannot be synced changes nothing of the write.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The replaced file's group and mode go to the new one (its owner too, for root); a group
// the user is no member of stays the user's own.
void keepAccess(int fd, const struct stat& old)
{
    if (::fchown(fd, ::geteuid() == 0 ? old.st_uid : uid_t(-1), old.st_gid) != 0)
        qWarning().noquote() << "The group of the replaced file could not be kept:" << kuDiskWrite::errorText(errno);
    // After the owner: a change of owner clears the set-id bits.
    ::fchmod(fd, old.st_mode & 07777);
}

// A folder's lock, taken by a sweep and by a write that makes its file by name, so that no
// sweep finds a file between its making and its lock. A file system without locks locks nothing.
class FolderLock
{
public:
    FolderLock(const QByteArray& folder, bool wait)
    {
        m_fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0 && ::flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            m_busy = true;
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool busy() const { return m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
};

// A new file in folder, holding what fill wrote, under a name from makeName (another while
// the name is taken). It is locked before any other process can see it: made without a name,
// filled, then linked in; where the file system cannot, made by name under the folder's lock.
// The descriptor, its path in made; -1 with errno when it could not be made or filled.
int createLocked(const QByteArray& folder, const std::function<QByteArray()>& makeName, mode_t mode,
                 const std::function<bool(int fd)>& fill, QByteArray* made, bool announce = true)
{
    if (!g_namedCreation) {
        const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            if (!fill(fd)) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            int error = EEXIST;
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
                *made = folder + '/' + makeName();
                error = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, made->constData(), AT_SYMLINK_FOLLOW) == 0
                                ? 0
                                : errno;
            }
            if (error == 0) {
                if (announce)
                    reached(kuPendingFile::Appeared, *made);
                return fd;
            }
            // No name could be given to it (no /proc, say): made again by name.
            ::close(fd);
        }
    }

    int fd = -1;
    int error = EEXIST;
    {
        const FolderLock lock(folder, true);
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            *made = folder + '/' + makeName();
            fd = ::open(made->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            error = fd < 0 ? errno : 0;
        }
        if (fd >= 0) {
            if (announce)
                reached(kuPendingFile::Appeared, *made);
            ::flock(fd, LOCK_EX);
        }
    }
    if (fd >= 0 && !fill(fd)) {
        error = errno;
        ::unlink(made->constData());
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        made->clear();
        errno = error;
    }
    return fd;
}

// What a write's note records of its target (see kuPendingFile::Since): "missing", "file"
// with its size, modification time and SHA-256, or "other" with its mode and time for what
// is no regular file. Empty when it cannot be told: such a target counts as unknown.
QByteArray identityOf(const QByteArray& path)
{
    struct stat seen = {};
    if (::lstat(path.constData(), &seen) != 0)
        return errno == ENOENT ? QByteArrayLiteral("missing") : QByteArray();
    const auto time = [](const struct stat& s) {
        return QByteArray::number(qint64(s.st_mtim.tv_sec)) + '.' +
               QByteArray::number(qint64(s.st_mtim.tv_nsec)).rightJustified(9, '0');
    };
    if (!S_ISREG(seen.st_mode))
        return "other " + QByteArray::number(uint(seen.st_mode), 8) + ' ' + time(seen);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat opened = {};
    QCryptographicHash digest(QCryptographicHash::Sha256);
    bool whole = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    char buffer[65536];
    while (whole) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            digest.addData(buffer, int(got));
        else if (got == 0)
            break;
        else
            whole = errno == EINTR;
    }
    ::close(fd);
    if (!whole)
        return QByteArray();
    return "file " + QByteArray::number(qint64(opened.st_size)) + ' ' + time(opened) + ' ' + digest.result().toHex();
}

// Where the notes of pending writes are kept: a folder of the profile, made by the first write.
QByteArray notesFolder(bool make)
{
    const QByteArray folder = QFile::encodeName(kuPaths::configPath() + QStringLiteral("/pending-writes"));
    if (make)
        ::mkdir(folder.constData(), 0700);
    return folder;
}

// What identityOf can give: anything else in a note is damage, not a record of the target.
bool wellFormed(const QByteArray& identity)
{
    static const QRegularExpression form(QStringLiteral("\\A(missing|file [0-9]+ -?[0-9]+\\.[0-9]{9} [0-9a-f]{64}|"
                                                        "other [0-7]+ -?[0-9]+\\.[0-9]{9})\\z"));
    return form.match(QString::fromLatin1(identity)).hasMatch();
}

// The target now against what the notes of its writes recorded when they began.
kuPendingFile::Since since(const QByteArrayList& recorded, const QByteArray& target)
{
    if (recorded.isEmpty() || !std::all_of(recorded.cbegin(), recorded.cend(), wellFormed))
        return kuPendingFile::Since::Unknown;
    const QByteArray now = identityOf(target);
    if (now.isEmpty())
        return kuPendingFile::Since::Unknown;
    for (const QByteArray& then : recorded) {
        if (then != now)
            return kuPendingFile::Since::Changed;
    }
    return kuPendingFile::Since::Unchanged;
}

// Sweeps one folder; false when a write is making its file there now (the folder is left for later).
// noted: what the notes recorded of each target (by its real folder and name), empty for a
// note that recorded nothing.
bool sweepFolder(const QString& folder, const QSet<QString>& targets, const QHash<QString, QByteArrayList>& noted,
                 const kuPendingFile::Claim& claim, kuPendingFile::Swept* swept)
{
    static const QRegularExpression name(QStringLiteral("^.+%1[A-Za-z0-9]{%2}%3$")
                                                 .arg(QRegularExpression::escape(QLatin1String(kMarker)))
                                                 .arg(kRandomLength)
                                                 .arg(QRegularExpression::escape(QLatin1String(kSuffix))));
    const FolderLock lock(QFile::encodeName(folder), false);
    if (lock.busy())
        return false;
    const QDir dir(folder);
    const QStringList candidates =
            dir.entryList({QStringLiteral("*") + QLatin1String(kMarker) + QStringLiteral("*") + QLatin1String(kSuffix)},
                          QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& candidate : candidates) {
        const QString targetName = candidate.left(candidate.size() - kTail);
        if (!name.match(candidate).hasMatch() || (!targets.isEmpty() && !targets.contains(targetName)))
            continue;
        const QString path = dir.filePath(candidate);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat seen = {};
        if (::lstat(encoded.constData(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid() ||
            seen.st_nlink != 1)
            continue;
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened = {};
        // The same file still, and no write holds it: its writer is gone.
        if (::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const QString target = dir.filePath(targetName);
            if (claim && claim(path, target, since(noted.value(target), QFile::encodeName(target)),
                               noted.contains(target))) {
                swept->claimed << path;
            } else if (::unlink(encoded.constData()) == 0) {
                qInfo().noquote() << "Removed" << path << "left by a save that did not finish";
                swept->removed << path;
            }
        }
        ::close(fd);
    }
    return true;
}

} // namespace

kuPendingFile::kuPendingFile(const QString& path, Creation creation) : m_path(path), m_creation(creation)
{}

kuPendingFile::~kuPendingFile()
{
    abandon();
}

bool kuPendingFile::write(const QByteArray& data, QString* reason)
{
    Q_ASSERT(m_fd < 0 && m_temporary.isEmpty());
    m_target = finalTarget(m_path);
    QString why = whyNotWritable(m_target);
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return false;
    }
    const QByteArray target = QFile::encodeName(m_target);
    const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());

    // Noted before the file can exist: a crash from here on leaves it where the next start looks,
    // with what the target was, so that the start never puts it over a file changed since.
    // The path, a zero byte, the target's identity.
    const QByteArray absolute = QFile::encodeName(QFileInfo(m_target).absoluteFilePath());
    const QByteArray note = absolute + '\0' + identityOf(absolute);
    m_noteFd = createLocked(
            notesFolder(true), [] { return randomPart() + ".write"; }, 0600,
            [&note](int fd) {
                // Not through kuDiskWrite: a few bytes of the profile's, not of the file being saved.
                return ::write(fd, note.constData(), size_t(note.size())) == ssize_t(note.size()) && ::fsync(fd) == 0;
            },
            &m_note, false);
    if (m_noteFd < 0) {
        const int error = errno;
        qWarning().noquote() << "The write of" << m_target
                             << "is not noted in the profile; a crash would leave its copy behind:"
                             << kuDiskWrite::errorText(error);
    }

    struct stat old = {};
    const bool replacing = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    m_fd = createLocked(
            folder, [&target] { return target.mid(target.lastIndexOf('/') + 1) + kMarker + randomPart() + kSuffix; },
            m_creation == Private ? 0600 : 0666,
            [&](int fd) {
                if (replacing)
                    keepAccess(fd, old);
                return kuDiskWrite::writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
            },
            &m_temporary);
    if (m_fd < 0) {
        const int error = errno;
        abandon();
        if (reason)
            *reason = kuDiskWrite::errorText(error);
        return false;
    }
    reached(Written, m_temporary);
    return true;
}

bool kuPendingFile::commit(QString* reason)
{
    Q_ASSERT(m_fd >= 0);
    if (m_fd < 0)
        return false;
    reached(Renaming, m_temporary);
    // Renamed while still locked, so that no moment finds it unlocked under its temporary name.
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int error = errno;
        abandon();
        if (reason)
            *reason = kuDiskWrite::errorText(error);
        return false;
    }
    syncFolder(QFileInfo(m_target).absolutePath());
    reached(Renamed, m_temporary);
    ::close(m_fd);
    m_fd = -1;
    m_temporary.clear();
    dropNote();
    return true;
}

void kuPendingFile::abandon()
{
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_temporary.clear();
    dropNote();
}

void kuPendingFile::dropNote()
{
    if (m_noteFd < 0)
        return;
    ::unlink(m_note.constData());
    ::close(m_noteFd);
    m_noteFd = -1;
    m_note.clear();
}

kuPendingFile::Swept kuPendingFile::sweepLeftovers(const QStringList& folders, const Claim& claim)
{
    // Each real folder with the names of the targets to look for there; none: every one.
    QMap<QString, QSet<QString>> where;
    for (const QString& folder : folders) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty())
            where[real] = QSet<QString>();
    }
    struct Note
    {
        QByteArray path;
        int fd;
        QString folder;
    };
    QList<Note> notes;
    QHash<QString, QByteArrayList> noted;
    const QByteArray notesPath = notesFolder(false);
    // Notes made by name are locked under this lock: none is found between its making and its lock.
    std::optional<FolderLock> notesLock(std::in_place, notesPath, true);
    const QStringList names = QDir(QFile::decodeName(notesPath)).entryList({QStringLiteral("*.write")}, QDir::Files);
    for (const QString& name : names) {
        const QByteArray path = notesPath + '/' + QFile::encodeName(name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A write still under way holds its note.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        char buffer[8192];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        const QByteArray content(buffer, int(qMax<ssize_t>(got, 0)));
        // A note of an older version holds the path alone.
        const int end = content.indexOf('\0');
        const QFileInfo target(QFile::decodeName(end < 0 ? content : content.left(end)));
        const QString folder = got > 0 ? QFileInfo(target.absolutePath()).canonicalFilePath() : QString();
        if (!folder.isEmpty()) {
            noted[QDir(folder).filePath(target.fileName())] << (end < 0 ? QByteArray() : content.mid(end + 1));
            auto known = where.find(folder);
            if (known == where.end())
                where.insert(folder, {target.fileName()});
            else if (!known->isEmpty())
                known->insert(target.fileName());
        }
        notes << Note{path, fd, folder};
    }
    notesLock.reset();

    Swept swept;
    QSet<QString> done;
    for (auto it = where.cbegin(); it != where.cend(); ++it) {
        if (sweepFolder(it.key(), it.value(), noted, claim, &swept))
            done << it.key();
    }
    // A note goes once its folder was looked at, or when that folder is gone.
    for (const Note& note : qAsConst(notes)) {
        if (note.folder.isEmpty() || done.contains(note.folder))
            ::unlink(note.path.constData());
        ::close(note.fd);
    }
    return swept;
}

QStringList kuPendingFile::removeLeftovers(const QString& folder)
{
    Swept swept;
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (!real.isEmpty())
        sweepFolder(real, QSet<QString>(), {}, Claim(), &swept);
    QStringList names;
    for (const QString& path : qAsConst(swept.removed))
        names << QFileInfo(path).fileName();
    return names;
}

bool kuPendingFile::putInPlace(const QString& leftover, const QString& target, QString* reason)
{
    if (::rename(QFile::encodeName(leftover).constData(), QFile::encodeName(target).constData()) != 0) {
        if (reason)
            *reason = kuDiskWrite::errorText(errno);
        return false;
    }
    syncFolder(QFileInfo(target).absolutePath());
    return true;
}

void kuPendingFile::setStepHookForTesting(StepHook hook)
{
    stepHook() = std::move(hook);
}

void kuPendingFile::setNamedCreationForTesting(bool named)
{
    g_namedCreation = named;
}
