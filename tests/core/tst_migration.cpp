/*
 * Checks the database schema migration by calling updateDatabaseSchema and migrateDatabase and
 * then reading the result back with SQL. HOME is pointed at a temporary folder that is wiped
 * before every case, so each case starts with no database. initTestCase saves the real HOME and
 * cleanupTestCase puts it back. The cases cover a migration from nothing and a second run of every
 * step, a re-run that keeps the user's active choice, the triggers and the unique index, a quote
 * in the path, a stored version that picks the steps, and a database that cannot be opened.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "kuaccessdb.h"
#include "kuapplication.h"
#include "kumigration.h"
#include "kusettingshash.h"

class tst_Migration : public QObject
{
    Q_OBJECT
private:
    // Opens a new connection on each call. Rows come back flattened into one list: one row of four
    // columns gives four entries, and two rows of two columns also give four.
    static QVariantList query(const QString& sql)
    {
        kuAccessDB db;
        return db.execute(sql);
    }

    // Each case gets a home of its own, so the database starts empty.
    QTemporaryDir home;
    // HOME as it was before the first case.
    QByteArray savedHome;

private slots:
    void initTestCase() { savedHome = qgetenv("HOME"); }
    void cleanupTestCase() { qputenv("HOME", savedHome); }
    // QTemporaryDir keeps its path, so the folder is removed and made again empty instead of
    // creating a new one.
    void init()
    {
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).removeRecursively());
        QVERIFY(QDir().mkpath(home.path()));
        qputenv("HOME", QFile::encodeName(home.path()));
    }

    void fromEmptyAndRerun()
    {
        // Version 0 on an empty home means no version has been recorded yet.
        QCOMPARE(databaseVersion(), 0);
        QVERIFY(updateDatabaseSchema());
        QCOMPARE(query(QStringLiteral("select version from version;")), QVariantList{"4"});
        // Indexes and triggers are listed too, not only tables: hash_idx and the three triggers
        // are part of the expected schema.
        QCOMPARE(query(QStringLiteral("select group_concat(name) from (select name from sqlite_master "
                                      "where name not like 'sqlite%' order by name);")),
                 QVariantList{"active_flag_update,hash_idx,plugins,settings,settings_used,settings_used_insert,"
                              "settings_used_update,version"});

        const QString path = kuApplication::defaultSettingsFile();
        const QVariantList row = query(QStringLiteral("select path, description, hash, active_flag from settings;"));
        QCOMPARE(row, (QVariantList{path, QStringLiteral("Настройки по умолчанию"), settingsHash(path), "1"}));
        // The stored hash is exactly 40 lowercase hex digits.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(row.at(2).toString()).hasMatch());

        // Every step may run again: no second version row, no second default row, no error.
        for (int step = 1; step <= 4; ++step)
            QCOMPARE(migrateDatabase(step), 0);
        QVERIFY(updateDatabaseSchema());
        // group_concat would show "4,4" if a re-run had added a second version row.
        QCOMPARE(query(QStringLiteral("select group_concat(version) from version;")), QVariantList{"4"});
        QCOMPARE(query(QStringLiteral("select count(*) from settings;")), QVariantList{"1"});
        QCOMPARE(query(QStringLiteral("select used from settings_used;")), QVariantList{"1"});

        const QVariantList before = query(QStringLiteral("select * from version, settings;"));
        // A step outside 1..4 returns 6 and must leave both the version and the settings rows as
        // they were.
        QCOMPARE(migrateDatabase(0), 6);
        QCOMPARE(migrateDatabase(5), 6);
        QCOMPARE(query(QStringLiteral("select * from version, settings;")), before);
    }

    // A re-run of step 2 after the user picked another file keeps that choice.
    void rerunKeepsActiveChoice()
    {
        QVERIFY(updateDatabaseSchema());
        kuAccessDB db;
        // The default row is deleted after 'b' becomes active, so step 2 has to add the default
        // again without taking the active flag from 'b'.
        QVERIFY(db.executeNonQuery(QStringLiteral("insert into settings(path, hash) values('b', 'hb');"
                                                  "update settings set active_flag=1 where hash='hb';"
                                                  "delete from settings where hash<>'hb';")));
        QCOMPARE(migrateDatabase(2), 0);
        // Ordered by id: 'b' was inserted first, and the default added again by step 2 comes after
        // it, inactive.
        QCOMPARE(query(QStringLiteral("select path, active_flag from settings order by id;")),
                 (QVariantList{"b", "1", kuApplication::defaultSettingsFile(), "0"}));
    }

    void schemaRules()
    {
        QVERIFY(updateDatabaseSchema());
        kuAccessDB db;
        QVERIFY(db.executeNonQuery(QStringLiteral("insert into settings(path, hash) values('a', 'ha'), ('b', 'hb');"
                                                  "update settings set active_flag=1 where hash='hb';")));
        // Setting the flag on one row clears it on the others, so only one row is ever active.
        QCOMPARE(query(QStringLiteral("select hash from settings where active_flag=1;")), QVariantList{"hb"});
        QVERIFY(db.executeNonQuery(QStringLiteral("update settings set active_flag=1 where hash='ha';")));
        QCOMPARE(query(QStringLiteral("select hash from settings where active_flag=1;")), QVariantList{"ha"});
        // The order of use, latest first: made active by an update or inserted active.
        QVERIFY(db.executeNonQuery(QStringLiteral("insert into settings(path, hash, active_flag) values('c', 'hc', 1);"
                                                  "update settings set active_flag=0 where hash='ha';")));
        // 'ha' keeps its place after its flag is cleared. The default row that the migration
        // inserted is the oldest use.
        QCOMPARE(query(QStringLiteral("select hash from settings_used order by used desc;")),
                 (QVariantList{"hc", "ha", "hb", settingsHash(kuApplication::defaultSettingsFile())}));

        // The unique index rejects a plain insert of a known hash; writers replace explicitly.
        QVERIFY(!db.executeNonQuery(QStringLiteral("insert into settings(path, hash) values('a2', 'ha');")));
        QVERIFY(db.executeNonQuery(QStringLiteral("insert or replace into settings(path, hash) values('a2', 'ha');")));
        QCOMPARE(query(QStringLiteral("select count(*), group_concat(path) from settings where hash='ha';")),
                 (QVariantList{"1", "a2"}));
        // Same guid: the catalogue row is replaced.
        QVERIFY(db.executeNonQuery(QStringLiteral("insert into plugins(guid, title, status) values('g', 'one', 1);"
                                                  "insert into plugins(guid, title, status) values('g', 'two', 1);")));
        QCOMPARE(query(QStringLiteral("select count(*), group_concat(title) from plugins;")),
                 (QVariantList{"1", "two"}));
    }

    // The default path goes in as data: a quote in the home folder breaks nothing.
    void quoteInPath()
    {
        // The folder name holds a quote and SQL text. The row would break, or the version table
        // would go, if the path were spliced into the statement.
        const QString quoted = home.path() + QStringLiteral("/it's '); drop table version; --");
        QVERIFY(QDir().mkpath(quoted));
        qputenv("HOME", QFile::encodeName(quoted));
        QVERIFY(updateDatabaseSchema());
        const QString path = kuApplication::defaultSettingsFile();
        QCOMPARE(query(QStringLiteral("select path, hash from settings where active_flag=1;")),
                 (QVariantList{path, settingsHash(path)}));
    }

    // The steps that run follow the stored version; a newer build's database (5) is used as it is.
    void storedVersion_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("tables");
        const QString all = QStringLiteral("plugins,settings,settings_used,version");
        // Only the steps above the stored version run. Tables made by lower steps are missing when
        // the stored version claims them: a stored 4 runs nothing and leaves only the version
        // table.
        QTest::newRow("0") << 0 << true << 4 << all;
        QTest::newRow("1") << 1 << true << 4 << all;
        QTest::newRow("2") << 2 << true << 4 << all;
        QTest::newRow("3") << 3 << true << 4 << QStringLiteral("settings,settings_used,version");
        QTest::newRow("4") << 4 << true << 4 << QStringLiteral("version");
        QTest::newRow("5") << 5 << true << 5 << QStringLiteral("version");
        // A negative version fails, and it stays stored as it is.
        QTest::newRow("below 0") << -1 << false << -1 << QStringLiteral("version");
    }
    void storedVersion()
    {
        QFETCH(int, stored);
        QFETCH(int, after);
        kuAccessDB db;
        // The version table is made by hand, with the stored number bound to ?1.
        QVERIFY(db.executeNonQuery(QStringLiteral("create table version (version integer not null);"
                                                  "insert into version (version) values (?1);"),
                                   {stored}));
        QTEST(updateDatabaseSchema(), "ready");
        QCOMPARE(query(QStringLiteral("select group_concat(version) from version;")),
                 QVariantList{QString::number(after)});
        // type='table' leaves out the index and the triggers that the first case also lists.
        QTEST(query(QStringLiteral("select group_concat(name) from (select name from sqlite_master "
                                   "where type='table' and name not like 'sqlite%' order by name);"))
                      .value(0)
                      .toString(),
              "tables");
    }

    // A database that cannot be opened does not pass as a new one.
    void unreachableDatabase()
    {
        // A folder at the database path itself, with a child so it is not empty, cannot be opened
        // as a file. The update has to report failure instead of treating it as version 0.
        QVERIFY(QDir().mkpath(QDir(kuAccessDB::databasePath()).path()));
        QVERIFY(QDir().mkpath(kuAccessDB::databasePath() + QStringLiteral("/x")));
        QVERIFY(!updateDatabaseSchema());
    }
};

QTEST_GUILESS_MAIN(tst_Migration)
#include "tst_migration.moc"
