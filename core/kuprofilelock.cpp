#include "kuprofilelock.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

kuProfileLock::kuProfileLock(const QString& folder)
{
    const QByteArray path = QFile::encodeName(lockFile(folder));
    // Close-on-exec: a program started from here (the crash box) must not hold the profile.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        qWarning().noquote() << "The profile lock" << lockFile(folder)
                             << "cannot be opened:" << std::strerror(errno);
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return;
    m_heldElsewhere = errno == EWOULDBLOCK;
    if (!m_heldElsewhere)
        qWarning().noquote() << "The profile lock" << lockFile(folder) << "cannot be taken:" << std::strerror(errno);
    ::close(m_fd);
    m_fd = -1;
}

kuProfileLock::~kuProfileLock()
{
    // The file stays: removing it would let a start lock a new file while another holds the old.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString kuProfileLock::lockFile(const QString& folder)
{
    return folder + QStringLiteral("/Velmoran.lock");
}
