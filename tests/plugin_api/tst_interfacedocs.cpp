// A plug-in author has only plugin_api/ to go by: every member the terminal looks up by
// name, beyond the interfaces' own, must be told of there.
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of every header of the plug-in interface.
QString interfaceHeaders()
{
    const QDir dir(QStringLiteral(VELMORAN_SOURCE_DIR "/plugin_api"));
    QString text;
    for (const QString& name : dir.entryList({QStringLiteral("*.h")}, QDir::Files))
        text += readAll(dir.filePath(name));
    return text;
}

// The names the terminal looks up, in meta-objects or to call, in a source.
QStringList namesLookedUp(const QString& source)
{
    static const QRegularExpression lookup(
            QStringLiteral("(?:indexOf(?:Signal|Slot|Method)\\(|invokeMethod\\(\\s*\\w+,\\s*)\"(\\w+)"));
    QStringList names;
    auto it = lookup.globalMatch(source);
    while (it.hasNext())
        names << it.next().captured(1);
    names.removeDuplicates();
    return names;
}

} // namespace

class tst_InterfaceDocs : public QObject
{
    Q_OBJECT

private slots:
    void namesLookedUpAreDocumented_data()
    {
        QTest::addColumn<QString>("source");
        // Where the terminal takes a connection over and wires it to its converter.
        QTest::newRow("connection manager") << "core/kuconnectionmanager.cpp";
        QTest::newRow("connection wiring") << "core/kuconnectionwiring.cpp";
    }

    void namesLookedUpAreDocumented()
    {
        QFETCH(QString, source);
        const QString text = readAll(QStringLiteral(VELMORAN_SOURCE_DIR "/") + source);
        QVERIFY2(!text.isEmpty(), qPrintable(source));
        const QStringList names = namesLookedUp(text);
        QVERIFY2(!names.isEmpty(), qPrintable(source));
        const QString headers = interfaceHeaders();
        for (const QString& name : names) {
            const QRegularExpression told(QStringLiteral("//.*\\b%1\\b").arg(name));
            QVERIFY2(told.match(headers).hasMatch(), qPrintable(name + " is looked up by name in " + source +
                                                                " but no comment of plugin_api/ tells of it"));
        }
    }
};

QTEST_GUILESS_MAIN(tst_InterfaceDocs)
#include "tst_interfacedocs.moc"
