#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// Makes a folder with the folders above it that are missing, and removes what it made
// when it goes.
class ScopedFolder
{
public:
    explicit ScopedFolder(const QString& path)
    {
        QString top = QDir::cleanPath(path);
        while (!QFileInfo::exists(QFileInfo(top).absolutePath()))
            top = QFileInfo(top).absolutePath();
        if (!QFileInfo::exists(path))
            m_made = top;
        m_ok = QDir().mkpath(path);
    }
    ~ScopedFolder()
    {
        if (!m_made.isEmpty())
            QDir(m_made).removeRecursively();
    }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    bool ok() const { return m_ok; }

private:
    QString m_made;
    bool m_ok = false;
};
