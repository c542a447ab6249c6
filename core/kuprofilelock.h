#pragma once

#include <QString>

// Keeps a profile (the settings folder with its database) to one running program, whatever
// the temporary folder of each: a lock on a file in the folder, which the system lets go of
// when its owner ends, even by a crash.
class kuProfileLock
{
public:
    explicit kuProfileLock(const QString& folder);
    ~kuProfileLock();
    kuProfileLock(const kuProfileLock&) = delete;
    kuProfileLock& operator=(const kuProfileLock&) = delete;

    // Another running program holds the profile. A folder where the lock cannot be made (a
    // read-only home, a file system without locks) is not held: the start reports what it meets.
    bool heldElsewhere() const { return m_heldElsewhere; }

    // The lock's file in folder.
    static QString lockFile(const QString& folder);

private:
    int m_fd = -1;
    bool m_heldElsewhere = false;
};
