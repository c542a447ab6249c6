#pragma once

// A home of the run's own, with the database made as the program makes it: a benchmark never
// reads or writes the user's files, and the windows find the tables they read.

#include "kumigration.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class BenchHome
{
public:
    // Before the application object: the paths follow HOME from the start.
    BenchHome()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }
    // Once the application object is there.
    bool makeDatabase() { return updateDatabaseSchema(); }
    QString path() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
};
