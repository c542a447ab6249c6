/*
 * Tests the plug-in manager dialog and the main window's plug-in menu against the plugins table
 * and a fake session. Before each test, init gives a fresh database, empties the first plug-in
 * path and clears the session's recorded requests. installWidgetPlugin then copies the demo widget
 * plug-in into that path when a test needs an installed plug-in. The dialog sends getPluginList
 * when it is constructed, and the tests feed replies straight into slot_serverPluginSync. They
 * read the result through the model's single group with rowGuids and itemOf, and read stored
 * statuses back from the table with pluginStatus.
 */
#include "fakesession.h"
#include "kuabstractpluginwidget.h"
#include "kuactionsmenubar.h"
#include "kuactionsmodel.h"
#include "kuapplication.h"
#include "kuclient.h"
#include "kupaperinfomimedata.h"
#include "kupluginmanager.h"
#include "kupluginmanageritem.h"
#include "kupluginmanagermodel.h"
#include "pluginfixture.h"

#include <QAction>
#include <QBuffer>
#include <QtTest>

namespace {

// The build-tree folder that holds the demo plug-ins and their json descriptions;
// installWidgetPlugin copies from here, and widgetGuid reads from here.
QString offeredFolder()
{
    return QStringLiteral(VELMORAN_BINARY_DIR "/demo-plugins");
}

// The guid our own widget plug-in reports.
QString widgetGuid()
{
    // A missing or unreadable file yields an empty guid, which initTestCase rejects before any
    // test runs.
    QFile file(offeredFolder() + "/ku_instrumentlist.json");
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value("guid").toString();
}

QString pngHex()
{
    // Builds an 8x6 red PNG in memory and returns its bytes as hex text; catalogueLoad expects the
    // stored icon to come back as an 8x6 image.
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(buffer.data().toHex());
}

bool setIcon(const QString& guid, const QString& icon)
{
    // Writes the icon column directly, with ?1 bound to icon and ?2 to guid, and returns whether
    // the statement ran.
    kuAccessDB db;
    return db.executeNonQuery("update plugins set icon = ?1 where guid = ?2;", {icon, guid});
}

QStringList rowGuids(const kuPluginManagerModel* model)
{
    QStringList guids;
    // Every row is expected under one group, so any other group count comes back as one marker
    // entry; for an empty model that entry is "<groups: 0>", and the failing QCOMPARE then shows
    // the count.
    if (model->rowCount() != 1)
        return {"<groups: " + QString::number(model->rowCount()) + ">"};
    const QModelIndex group = model->index(0, 0);
    for (int r = 0; r < model->rowCount(group); ++r)
        guids << model->index(r, 0, group).data(kuPluginManagerModel::GuidRole).toString();
    return guids;
}

// Linear search through the first group, returning nullptr when no row carries the guid; it
// assumes group 0 exists.
kuPluginManagerItem* itemOf(const kuPluginManagerModel* model, const QString& guid)
{
    const QModelIndex group = model->index(0, 0);
    for (int r = 0; r < model->rowCount(group); ++r) {
        if (model->index(r, 0, group).data(kuPluginManagerModel::GuidRole).toString() == guid)
            return model->itemAt(model->index(r, 0, group));
    }
    return nullptr;
}

QVariantMap catalogueOf(const QStringList& guids)
{
    // The shape of a catalogue reply: a "guids" entry listing what the server offers.
    return {{"guids", guids}};
}

} // namespace

class tst_PluginManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void catalogueLoad();
    void installedPlugins_data();
    void installedPlugins();
    void vanishedRows_data();
    void vanishedRows();
    void closingKeepsOrCancelsChoices_data();
    void closingKeepsOrCancelsChoices();
    void catalogueNotStored();
    void pluginMenuOfTheMainWindow();

private:
    void installWidgetPlugin();

    // Records the requests the dialog sends, so count("getPluginList") shows how often the
    // catalogue was asked for.
    FakeSession m_session;
};

void tst_PluginManager::initTestCase()
{
    QVERIFY(!widgetGuid().isEmpty());
}

void tst_PluginManager::init()
{
    // Clearing the plug-in folder matters because QFile::copy in installWidgetPlugin fails when
    // the target file already exists.
    QVERIFY(freshDatabase());
    QDir(kuApplication::pluginPaths().at(0)).removeRecursively();
    // Without this, request counts would carry over from earlier tests.
    m_session.conn()->requests.clear();
}

void tst_PluginManager::installWidgetPlugin()
{
    const QString target = kuApplication::pluginPaths().at(0) + "/ku_instrumentlist.so";
    QVERIFY(QFile::copy(offeredFolder() + "/ku_instrumentlist.so", target));
}

void tst_PluginManager::catalogueLoad()
{
    // Rows are inserted out of guid order (cc, aa, bb), yet the model must list them as aa, bb,
    // cc.
    QVERIFY(insertPluginRow("cc", "ku_c", 0x0));
    QVERIFY(insertPluginRow("aa", "ku_a", 0x1));
    QVERIFY(insertPluginRow("bb", "ku_b", 0x9));
    QVERIFY(setIcon("aa", pngHex()));
    // A value that is not hex must give a null icon and must not fail the load.
    QVERIFY(setIcon("bb", "not hex at all"));

    kuPluginManager dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Управление расширениями"));
    QCOMPARE(m_session.conn()->count("getPluginList"), 1);
    // The refresh leaves the table alone: statuses survive until the catalogue comes.
    QCOMPARE(pluginStatus("cc"), 0x0);
    QCOMPARE(pluginStatus("bb"), 0x9);

    // A reply of another type must leave the model empty.
    dialog.slot_serverPluginSync(wtReportData, {}, {});
    QCOMPARE(dialog.model()->rowCount(), 0);

    // The same catalogue is fed twice to show that a repeated reply gives three rows, not six.
    for (int reply = 0; reply < 2; ++reply) {
        dialog.slot_serverPluginSync(wtPluginList, {}, catalogueOf({"aa", "bb", "cc"}));
        QCOMPARE(rowGuids(dialog.model()), (QStringList{"aa", "bb", "cc"}));
    }
    const kuPluginManagerModel* model = dialog.model();
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Доступные модули"));
    QCOMPARE(itemOf(model, "aa")->icon().size(), QSize(8, 6));
    QVERIFY(itemOf(model, "bb")->icon().isNull());
    QCOMPARE(itemOf(model, "bb")->status(), 0x9);
    QVERIFY(!itemOf(model, "aa")->isInstalled());
}

void tst_PluginManager::installedPlugins_data()
{
    QTest::addColumn<int>("catalogueVersion"); // 0: not in the catalogue
    QTest::addColumn<bool>("updateAvailable");
    // The installed plug-in reports version 10601000. Only a larger catalogue version, such as
    // 10603000, counts as an update; an equal, smaller or absent one does not.
    QTest::newRow("newer in the catalogue") << 10603000 << true;
    QTest::newRow("same version") << 10601000 << false;
    QTest::newRow("older in the catalogue") << 10600000 << false;
    QTest::newRow("not in the catalogue") << 0 << false;
}

void tst_PluginManager::installedPlugins()
{
    QFETCH(int, catalogueVersion);
    QFETCH(bool, updateAvailable);
    installWidgetPlugin();
    // With version 0 no row is written, so the item is built from the installed file alone: status
    // 0x5, the plug-in's own title, version 10601000, price 0 and a 32x32 icon.
    if (catalogueVersion)
        QVERIFY(insertPluginRow(widgetGuid(), "ku_instrumentlist", 0x1, catalogueVersion));

    kuPluginManager dialog;
    dialog.slot_serverPluginSync(wtPluginList, {}, {});
    const kuPluginManagerItem* item = itemOf(dialog.model(), widgetGuid());
    QVERIFY(item);
    QVERIFY(item->isInstalled());
    QCOMPARE(item->isUpdateAvailable(), updateAvailable);
    if (!catalogueVersion) {
        QCOMPARE(item->status(), 0x5);
        QCOMPARE(item->title(), QStringLiteral("Список инструментов"));
        QCOMPARE(item->version(), 10601000);
        QCOMPARE(item->price(), 0.0);
        QCOMPARE(item->icon().size(), QSize(32, 32));
    }
}

void tst_PluginManager::vanishedRows_data()
{
    QTest::addColumn<bool>("catalogueCame");
    QTest::addColumn<QStringList>("rows");
    // With a catalogue listing only "aa", bb is dropped, while cc, dd and the installed widget
    // stay. After a failed reply (an empty map), no row is dropped.
    QTest::newRow("catalogue") << true << QStringList{"aa", "cc", "dd", widgetGuid()};
    QTest::newRow("failed reply") << false << QStringList{"aa", "bb", "cc", "dd", widgetGuid()};
}

void tst_PluginManager::vanishedRows()
{
    QFETCH(bool, catalogueCame);
    QFETCH(QStringList, rows);
    installWidgetPlugin();
    QVERIFY(insertPluginRow("aa", "ku_a", 0x0));                      // listed, disabled: stays disabled
    QVERIFY(insertPluginRow("bb", "ku_b", 0x1));                      // gone from the catalogue
    QVERIFY(insertPluginRow("cc", "ku_c", 0x11));                     // gone, but its download waits
    QVERIFY(insertPluginRow("dd", "ku_d", 0x8));                      // gone, its removal waits
    QVERIFY(insertPluginRow(widgetGuid(), "ku_instrumentlist", 0x0)); // gone, but installed

    kuPluginManager dialog;
    dialog.slot_serverPluginSync(wtPluginList, {}, catalogueCame ? catalogueOf({"aa"}) : QVariantMap());
    // Where widgetGuid falls among the other guids depends on its value, so the expected list is
    // sorted to match the model's order.
    rows.sort();
    QCOMPARE(rowGuids(dialog.model()), rows);
    QCOMPARE(pluginStatus("aa"), 0x0);
    QCOMPARE(pluginStatus(widgetGuid()), 0x0);
}

void tst_PluginManager::closingKeepsOrCancelsChoices_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("stored");
    QTest::newRow("Ok") << true << 0x0;
    QTest::newRow("Cancel") << false << 0x1;
}

void tst_PluginManager::closingKeepsOrCancelsChoices()
{
    QFETCH(bool, accept);
    QFETCH(int, stored);
    installWidgetPlugin();
    QVERIFY(insertPluginRow(widgetGuid(), "ku_instrumentlist", 0x1));
    {
        kuPluginManager dialog;
        dialog.slot_serverPluginSync(wtPluginList, {}, {});
        kuPluginManagerModel* model = dialog.model();
        // The first row of the only group; the widget plug-in is the only row here.
        const QModelIndex row = model->index(0, 0, model->index(0, 0));
        // Disabling only marks the row as pending. Accept stores status 0x0 and keeps the flag;
        // reject leaves 0x1 in the table and clears the flag.
        model->disable(row);
        QVERIFY(uint(row.flags()) & prDisablePending);
        if (accept)
            dialog.accept();
        else
            dialog.reject();
        QCOMPARE(bool(uint(row.flags()) & prDisablePending), accept);
    }
    // The inner scope ends the dialog before the table is read.
    QCOMPARE(pluginStatus(widgetGuid()), stored);
}

// A catalogue the database could not take (a full disk) is shown with the reason over the
// list, and asked for again at each opening until one is stored; then the reason goes, and
// the next openings ask for nothing.
void tst_PluginManager::catalogueNotStored()
{
    QVERIFY(insertPluginRow("aa", "ku_a", 0x1));
    kuPluginManager dialog;
    QCOMPARE(m_session.conn()->count("getPluginList"), 1);
    // Each showing of the dialog may ask for the catalogue; it is hidden again so that the next
    // call counts as a new opening.
    const auto open = [&dialog] {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.hide();
    };
    // The first opening follows the constructor's request.
    open();
    QCOMPARE(m_session.conn()->count("getPluginList"), 1);
    // A reply that carries a "failure" reason instead of guids, as sent when the catalogue could
    // not be stored.
    dialog.slot_serverPluginSync(wtPluginList, {}, {{"failure", "недостаточно места на диске"}});
    QCOMPARE(dialog.failureText(),
             QStringLiteral("Каталог модулей не удалось сохранить в базе данных %1: недостаточно места на диске. "
                            "Список модулей может быть неполным; каталог будет запрошен снова, когда окно откроется "
                            "в следующий раз.")
                     .arg(kuAccessDB::databasePath()));
    // What the table holds is shown, and nothing is dropped for a catalogue that was not stored.
    QCOMPARE(rowGuids(dialog.model()), QStringList{"aa"});
    QCOMPARE(pluginStatus("aa"), 0x1);
    open();
    QCOMPARE(m_session.conn()->count("getPluginList"), 2);
    open();
    QCOMPARE(m_session.conn()->count("getPluginList"), 3);

    dialog.slot_serverPluginSync(wtPluginList, {}, catalogueOf({"aa"}));
    QCOMPARE(dialog.failureText(), QString());
    QCOMPARE(rowGuids(dialog.model()), QStringList{"aa"});
    open();
    // Once a catalogue is stored, an opening sends no request, so the count stays at 3.
    QCOMPARE(m_session.conn()->count("getPluginList"), 3);
}

void tst_PluginManager::pluginMenuOfTheMainWindow()
{
    installWidgetPlugin();
    QVERIFY(insertPluginRow(widgetGuid(), "ku_instrumentlist", 0x0));
    // Held in a QPointer and deleted explicitly at the end, so the window the plug-in created goes
    // with it.
    QPointer<kuClient> client = kuClient::createInstance();
    kuActionsModel* model = client->actionsMenuBar()->model();
    QAction* plugins = model->action("mPlugins");
    QVERIFY(plugins && plugins->menu());
    QCOMPARE(plugins->text(), QStringLiteral("Расширения"));
    auto entries = [model, plugins] {
        QStringList result;
        // Lists each child of the menu as its path plus its text; a separator gives its path
        // alone.
        for (QAction* action : model->children(plugins))
            result << model->path(action) + (action->isSeparator() ? QString() : " " + action->text());
        return result;
    };
    // Disabled: no window and no entry.
    const QStringList own{"mPlugins/mPluginManager Управление расширениями", "mPlugins/mSepPlugins"};
    QCOMPARE(entries(), own);
    QVERIFY(client->pluginManager());
    // Repeated calls must return the same dialog, not build a new one each time.
    QCOMPARE(client->pluginManager(), client->pluginManager());

    // Not in the table (never seen by the plug-in manager): created, its entry under its path.
    kuAccessDB db;
    // With every row gone, the installed plug-in is unknown to the table, which is the case under
    // test below.
    QVERIFY(db.executeNonQuery("delete from plugins;"));
    client->loadPluginActions();
    QCOMPARE(entries(), QStringList(own) << "mPlugins/mInstrumentList Список инструментов");
    QAction* entry = model->action("mPlugins/mInstrumentList");
    QVERIFY(!entry->icon().isNull());
    entry->trigger();
    QWidget* window = client->findChild<QWidget*>("kuInstrumentListWindow");
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());

    // The views' drags carry the instrument in the object, with empty bytes.
    // A drop goes to the widget whose drag-enter accepted it.
    auto dropped = [window](QMimeData* data) {
        // The enter event is sent before the drop; the drop counts only if both were accepted.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDropEvent drop(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        return enter.isAccepted() && drop.isAccepted();
    };
    kuPaperInfoMimeData paper;
    paper.setPaperID(5);
    QVERIFY(dropped(&paper));
    QMimeData empty;
    // The right mime type with empty bytes and no paper object attached must be refused.
    empty.setData(kuPaperInfoMimeData::mimeType(), QByteArray());
    QVERIFY(!dropped(&empty));

    // Loaded again: the plug-in already has its window and entries.
    client->loadPluginActions();
    // Loading again must not create a second window for the same plug-in.
    QCOMPARE(client->findChildren<QWidget*>("kuInstrumentListWindow").size(), 1);
    delete client.data();
}

QTEST_MAIN(tst_PluginManager)
#include "tst_pluginmanager.moc"
