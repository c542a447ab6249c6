#include "kupendingfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kudiskwrite.h"

namespace {

const char kMarker[] = ".velmoran-";
const char kSuffix[] = ".tmp";
constexpr int kRandomLength = 6;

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
    const QString folder = QFileInfo(m_target).absolutePath();
    removeLeftovers(folder);

    const QByteArray target = QFile::encodeName(m_target);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        m_temporary = target + kMarker + randomPart() + kSuffix;
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      m_creation == Private ? 0600 : 0666);
        error = m_fd < 0 ? errno : 0;
    }
    if (m_fd < 0) {
        m_temporary.clear();
    } else {
        // Held until it is renamed or removed: a later start does not take it for a leftover.
        ::flock(m_fd, LOCK_EX);
        struct stat old = {};
        if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
            keepAccess(m_fd, old);
        if (!kuDiskWrite::writeAll(m_fd, data.constData(), data.size()) || ::fsync(m_fd) != 0)
            error = errno;
    }
    if (error != 0) {
        abandon();
        if (reason)
            *reason = kuDiskWrite::errorText(error);
        return false;
    }
    return true;
}

bool kuPendingFile::commit(QString* reason)
{
    Q_ASSERT(m_fd >= 0);
    if (m_fd < 0)
        return false;
    // Renamed while still locked, so that no moment finds it unlocked under its temporary name.
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int error = errno;
        abandon();
        if (reason)
            *reason = kuDiskWrite::errorText(error);
        return false;
    }
    syncFolder(QFileInfo(m_target).absolutePath());
    ::close(m_fd);
    m_fd = -1;
    m_temporary.clear();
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
}

QStringList kuPendingFile::removeLeftovers(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("^.+%1[A-Za-z0-9]{%2}%3$")
                                                 .arg(QRegularExpression::escape(QLatin1String(kMarker)))
                                                 .arg(kRandomLength)
                                                 .arg(QRegularExpression::escape(QLatin1String(kSuffix))));
    QStringList removed;
    const QDir dir(folder);
    const QStringList candidates =
            dir.entryList({QStringLiteral("*") + QLatin1String(kMarker) + QStringLiteral("*") + QLatin1String(kSuffix)},
                          QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& candidate : candidates) {
        if (!name.match(candidate).hasMatch())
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
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(encoded.constData()) == 0) {
            qInfo().noquote() << "Removed" << path << "left by a save that did not finish";
            removed << candidate;
        }
        ::close(fd);
    }
    return removed;
}
