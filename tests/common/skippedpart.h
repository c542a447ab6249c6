#pragma once

#include <QMetaMethod>
#include <QtTest>

#include <cstdio>

// A part of a test program that this machine cannot run (a missing tool, a user the system
// lacks) is a CTest test of its own, counted as skipped by its exit code alone:
//   set_tests_properties(<part> PROPERTIES SKIP_RETURN_CODE 77)
// Never by a skip line in the output: one skipped row would turn every failing one green.
namespace skippedpart {

constexpr int exitCode = 77;

// The part is skipped whole: the reason goes where a QSKIP line would.
inline int skip(const char* testName, const QString& why)
{
    std::printf("SKIP   : %s: %s\n", testName, qPrintable(why));
    return exitCode;
}

// QtTest's exit status is the number of failures: never the one that reads as skipped.
inline int failures(int result)
{
    return result == exitCode ? exitCode + 1 : result;
}

// The test functions QtTest would run, by name: the private slots without arguments, but for
// the data functions and those QtTest calls around each case.
inline QStringList testFunctions(const QObject& test)
{
    static const QStringList around{"initTestCase", "initTestCase_data", "cleanupTestCase", "init", "cleanup"};
    QStringList names;
    const QMetaObject* meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
            method.parameterCount() == 0 && !name.endsWith(QLatin1String("_data")) && !around.contains(name))
            names << name;
    }
    return names;
}

} // namespace skippedpart
