#pragma once

// A full disk for the program's own writes without a full disk: tests run as root and as a
// normal user alike.

#include <csignal>
#include <sys/resource.h>

#include "kudiskwrite.h"

// While it lives, the program's own file writes (settings, the database check's copies)
// find only `left` bytes of room.
class SpaceLeft
{
public:
    explicit SpaceLeft(qint64 left) { kuDiskWrite::setSpaceLeftForTesting(left); }
    ~SpaceLeft() { kuDiskWrite::setSpaceLeftForTesting(-1); }
    SpaceLeft(const SpaceLeft&) = delete;
    SpaceLeft& operator=(const SpaceLeft&) = delete;
};

// While it lives, the kernel refuses to grow any file of this process beyond `bytes`
// (EFBIG, the signal it would send ignored): a real failure of write() part way through.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved = {};
    void (*m_handler)(int) = nullptr;
};
