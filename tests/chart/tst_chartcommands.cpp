/*
 * Tests the chart window's commands: saving the view as PNG, the replace question, the properties
 * dialog (delete, save, whole-number marks), hiding and creating drawings, deleting by name,
 * reloading and opening an order from a candle. Modal dialogs and file prompts are replaced
 * through the kuChartDialogs hooks. An Answers object holds them for one test and clears them when
 * it goes. Charts that need candles come from loadedChart. It fills the shared candle store for a
 * fresh paper id from newPaper, then waits for the fake session's snapshot to finish the load, so
 * no two tests share cached candles.
 */
#include "chartfixture.h"
#include "chartrows.h"
#include "chartscenefixture.h"
#include "diskspace.h"
#include "fakesession.h"
#include "kuaccessdb.h"
#include "kuaccount.h"
#include "kuchart.h"
#include "kuchartdialogs.h"
#include "kuchartgraphicsitem.h"
#include "kuchartmakers.h"
#include "kuchartsettingmodel.h"
#include "kuchartsettings.h"
#include "kucharttoolbar.h"
#include "kuclient.h"
#include "kuordermanager.h"
#include "kupaperlist.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>

using namespace chartfixture;
using Rows = QVector<kuCandleStore::Candle>;

namespace {

// A static counter starting at 300, so calls return 301, 302 and so on, each registered as a new
// instrument with its own ticker and issuer name.
int newPaper()
{
    static int next = 300;
    const int id = ++next;
    kuPaperList::instance()->addPaper(id, QSharedPointer<kuPaperInfo>::create(
                                                  id, QStringLiteral("T%1").arg(id),
                                                  QStringLiteral("Issuer %1").arg(id), 1, 1, 0.01, 0, 0, 0, true,
                                                  QStringLiteral("T%1").arg(id), QString(), 1, QStringLiteral("ВФБ")));
    return id;
}

// Three minute rows and one day row from the chartrows helpers, written to the candle cache before
// a chart opens.
const Rows someMinutes{chartrows::minute(0, 10), chartrows::minute(1, 20), chartrows::minute(2, 30),
                       chartrows::day(-1, 5)};

// Polls for up to 10 seconds until loading has ended and the core is ready; false on timeout.
bool loaded(kuChart* chart)
{
    return QTest::qWaitFor([chart] { return !chart->isLoading() && chart->chartCore()->isChartReady(); }, 10000);
}

// A chart of a new instrument whose cache holds a few candles, loaded as the terminal loads it.
std::unique_ptr<kuChart> loadedChart(FakeSession& session, int paper)
{
    // The cache is filled before setPaper so the load finds candles; on failure nullptr is
    // returned and the caller's QVERIFY fails instead of crashing.
    if (!kuChart::candleStore()->createTables(paper) || !kuChart::candleStore()->insert(paper, someMinutes))
        return nullptr;
    auto chart = std::make_unique<kuChart>();
    chart->setPaper(paper);
    // The snapshot from the fake session's converter lets the load started by setPaper finish.
    session.converter()->snapshotChart(paper);
    if (!loaded(chart.get()))
        return nullptr;
    return chart;
}

// Answers every modal dialog of the chart; restores the real ones when it goes.
struct Answers
{
    // Only the exec hook is set here; the destructor also clears the file-name, warning and
    // question hooks that tests set directly, so the next test gets the real dialogs.
    explicit Answers(std::function<int(QDialog*)> run) { kuChartDialogs::setExec(std::move(run)); }
    ~Answers()
    {
        kuChartDialogs::setExec({});
        kuChartDialogs::setSaveFileName({});
        kuChartDialogs::setWarning({});
        kuChartDialogs::setQuestion({});
    }
};

} // namespace

class tst_ChartCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Removes the database and its -wal and -shm side files so the database-link row starts
        // from a fresh file.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(kuAccessDB::databasePath() + QLatin1String(suffix));
    }

    void pngName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        // ".png" is added unless the name already ends in png in any case: "/tmp/chart.jpg"
        // becomes "/tmp/chart.jpg.png", and a cancelled empty name stays empty.
        QTest::newRow("no extension") << "/tmp/chart"
                                      << "/tmp/chart.png";
        QTest::newRow("lower case") << "/tmp/chart.png"
                                    << "/tmp/chart.png";
        QTest::newRow("upper case") << "/tmp/chart.PNG"
                                    << "/tmp/chart.PNG";
        QTest::newRow("mixed case") << "/tmp/chart.pNg"
                                    << "/tmp/chart.pNg";
        QTest::newRow("other extension") << "/tmp/chart.jpg"
                                         << "/tmp/chart.jpg.png";
        QTest::newRow("cancelled") << ""
                                   << "";
    }

    void pngName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QCOMPARE(kuChart::pngFileName(chosen), saved);
    }

    void print_data()
    {
        QTest::addColumn<QString>("chosen"); // below the temporary folder; empty: cancelled
        QTest::addColumn<QString>("there");  // what the path holds: "", "picture" or "database link"
        QTest::addColumn<qint64>("room");    // bytes the disk takes; -1: enough
        QTest::addColumn<QString>("file");   // the picture written, empty: none
        QTest::addColumn<QString>("reason"); // said after the file's name; empty: no warning
        QTest::newRow("saved") << "chart"
                               << "" << qint64(-1) << "chart.png"
                               << "";
        QTest::newRow("over a picture") << "chart.png"
                                        << "picture" << qint64(-1) << "chart.png"
                                        << "";
        QTest::newRow("cancelled") << ""
                                   << "" << qint64(-1) << ""
                                   << "";
        // The %1 in the reason is replaced with the temporary folder when the warning is compared,
        // so it names the missing "none" folder.
        QTest::newRow("folder missing") << "none/chart.png"
                                        << "" << qint64(-1) << ""
                                        << "папки %1/none нет";
        // SpaceLeft with 0 bytes makes the disk full before any byte is written.
        QTest::newRow("full disk") << "chart.png"
                                   << "" << qint64(0) << ""
                                   << "недостаточно места на диске";
        // 256 bytes lets writing start and then fail; the reason is set, so only the warning
        // branch runs and the old picture must be left unchanged.
        QTest::newRow("full disk part way, over a picture") << "chart.png"
                                                            << "picture" << qint64(256) << "chart.png"
                                                            << "недостаточно места на диске";
        // The chosen path is a symbolic link to the program's database; the save is refused, and
        // both the link and the database content stay as they were.
        QTest::newRow("a link to the database") << "db.png"
                                                << "database link" << qint64(-1) << ""
                                                << "это файл базы данных программы";
    }

    // The view is saved as PNG, whole or not at all; a failed save tells the user why and
    // leaves what was there (a picture, the program's own files) as it was.
    void print()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, there);
        QFETCH(qint64, room);
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(chosen);
        const QByteArray old("an older picture");
        QByteArray database;
        if (there == "picture") {
            QFile picture(path);
            QVERIFY(picture.open(QIODevice::WriteOnly));
            picture.write(old);
        } else if (there == "database link") {
            // Opening ReadWrite creates the database file if it is absent; its content is read now
            // so it can be compared after the save.
            QVERIFY(QDir().mkpath(QFileInfo(kuAccessDB::databasePath()).absolutePath()));
            QFile db(kuAccessDB::databasePath());
            QVERIFY(db.open(QIODevice::ReadWrite));
            database = db.readAll();
            QVERIFY(QFile::link(kuAccessDB::databasePath(), path));
        }
        // The listing before the save; the failure branch requires the listing after to be
        // identical, so no temporary or partial file may remain.
        const QStringList entries = QDir(dir.path()).entryList(QDir::Files | QDir::System);
        // Every modal dialog is rejected, while the question hook always answers yes to replacing,
        // so the picture rows reach the write.
        Answers answers([](QDialog*) { return int(QDialog::Rejected); });
        QString caption;
        kuChartDialogs::setSaveFileName([&](QWidget*, const QString& c, const QString& filter) {
            caption = c + " " + filter;
            // A cancelled row gets an empty name back, as a cancelled file dialog would.
            return chosen.isEmpty() ? QString() : path;
        });
        QStringList warnings;
        kuChartDialogs::setWarning([&](const QString& text) { warnings << text; });
        kuChartDialogs::setQuestion([](QWidget*, const QString&) { return true; });
        kuChart chart;
        chart.resize(300, 200);
        {
            // The optional SpaceLeft exists only during the click and ends with this block, before
            // the checks; room -1 leaves the disk as it is.
            std::optional<SpaceLeft> space;
            if (room >= 0)
                space.emplace(room);
            // Goes through the toolbar's print button, found by object name, rather than calling
            // chartPrint directly.
            chart.toolBar()->findChild<QToolButton*>("kuButtonChartPrint")->click();
        }
        // The hook joins the caption and filter with a space, so this checks both.
        QCOMPARE(caption, QString("Сохранить график Изображение (*.png)"));
        QStringList written = QDir(dir.path()).entryList(QDir::Files | QDir::System);
        // With no reason there must be no warning, the file must load as an image, and the folder
        // must hold exactly that file, or nothing when cancelled.
        if (reason.isEmpty()) {
            QCOMPARE(warnings, QStringList());
            if (!file.isEmpty())
                QVERIFY(!QImage(dir.filePath(file)).isNull());
            QCOMPARE(written, file.isEmpty() ? QStringList() : QStringList{file});
            return;
        }
        // The warning gives the full chosen path, then the reason.
        QCOMPARE(warnings, QStringList{QString("Не удалось сохранить график в файл %1: %2")
                                               .arg(dir.filePath(chosen),
                                                    reason.contains("%1") ? reason.arg(dir.path()) : reason)});
        QCOMPARE(written, entries);
        if (there == "picture") {
            QFile picture(path);
            QVERIFY(picture.open(QIODevice::ReadOnly));
            QCOMPARE(picture.readAll(), old);
        } else if (there == "database link") {
            QVERIFY(QFileInfo(path).isSymLink());
            QFile db(kuAccessDB::databasePath());
            QVERIFY(db.open(QIODevice::ReadOnly));
            QCOMPARE(db.readAll(), database);
        }
    }

    void replaceAsked_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("yes");
        // "chart" is written as chart.png, so the question names chart.png, which already exists.
        QTest::newRow("named without its extension, Yes") << "chart" << true;
        QTest::newRow("named without its extension, No") << "chart" << false;
        QTest::newRow("named in full, No") << "chart.png" << false;
    }

    // Replacing a picture is asked about for the file written (chart.png for "chart"), modal to
    // the chart's window; No keeps the picture and asks for another name.
    void replaceAsked()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, yes);
        QTemporaryDir dir;
        const QString picture = dir.filePath("chart.png");
        const QByteArray old("an older picture");
        {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        Answers answers([](QDialog*) { return int(QDialog::Rejected); });
        int names = 0;
        kuChartDialogs::setSaveFileName(
                [&](QWidget*, const QString&, const QString&) { return names++ == 0 ? dir.filePath(chosen) : QString(); });
        QStringList questions;
        QWidget* asker = nullptr;
        kuChartDialogs::setQuestion([&](QWidget* parent, const QString& text) {
            questions << text;
            asker = parent;
            return yes;
        });
        kuChart chart;
        chart.resize(300, 200);
        chart.chartPrint();
        QCOMPARE(questions, QStringList{"Файл " + picture + " уже существует.\nЗаменить его?"});
        // The question is modal to the chart widget itself.
        QCOMPARE(asker, static_cast<QWidget*>(&chart));
        QCOMPARE(names, yes ? 1 : 2);
        QFile file(picture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        if (yes)
            QVERIFY(!QImage::fromData(now, "PNG").isNull());
        else
            QCOMPARE(now, old);
        // Either way the folder holds only chart.png, with no leftover file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"chart.png"});
    }

    void propertiesDelete_data()
    {
        QTest::addColumn<bool>("hiddenBefore");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Cancel gives it back") << false << false << true;
        QTest::newRow("Save removes it") << false << true << false;
        // Hidden drawings were deleted under the dialog, and Cancel does not bring the object
        // back.
        QTest::newRow("hidden, Cancel keeps it deleted") << true << false << false;
    }

    // An object deleted in the dialog is back after Cancel and gone after Save; the others stay.
    void propertiesDelete()
    {
        QFETCH(bool, hiddenBefore);
        QFETCH(bool, save);
        QFETCH(bool, kept);
        FakeSession session;
        auto chart = loadedChart(session, newPaper());
        QVERIFY(chart);
        kuChartCore* core = chart->chartCore();
        // QPointer guards show when the fixture's probe objects are destroyed.
        QPointer<Probe> victim = addProbe(core);
        QPointer<Probe> other = addProbe(core);
        if (hiddenBefore)
            chart->slot_showHideDrawing(true);
        int page = -1;
        Answers answers([&](QDialog* d) {
            auto* dialog = qobject_cast<kuChartSettings*>(d);
            // showProperties(0, …) must open the dialog on its first tab.
            page = dialog->tabWidget()->currentIndex();
            dialog->selectObject(victim->objectName());
            dialog->slot_deleteObject();
            // The mark is there at once, the object still in its place.
            if (!victim->isDeleted() || !core->objects().contains(victim))
                return -1;
            save ? dialog->accept() : dialog->reject();
            return dialog->result();
        });
        chart->showProperties(0, other->objectName());
        QCOMPARE(page, 0);
        // The dialog must not leave redrawing suspended; the victim is checked only after a
        // redraw.
        QVERIFY(!core->isRedrawSuspended());
        core->redraw();
        QCOMPARE(bool(victim), kept);
        if (kept)
            QVERIFY(victim->isVisible() && !victim->isDeleted());
        QVERIFY(other);
        // The other object stays, visible unless the drawings were hidden before.
        QCOMPARE(other->isVisible(), !hiddenBefore);
    }

    // Settings saved in the dialog reach the chart; the toolbar follows the new style.
    void propertiesSave()
    {
        FakeSession session;
        auto chart = loadedChart(session, newPaper());
        QVERIFY(chart);
        Answers answers([](QDialog* d) {
            auto* dialog = qobject_cast<kuChartSettings*>(d);
            QAbstractItemModel* model = dialog->descriptorTable()->model();
            // Rows under the first top-level index are searched by NameRole for "chartStyle"; its
            // value column is set to 202.
            const QModelIndex chart = model->index(0, 0);
            for (int i = 0; i < model->rowCount(chart); ++i) {
                if (model->index(i, 0, chart).data(kuChartSettingModel::NameRole).toString() == "chartStyle")
                    model->setData(model->index(i, 1, chart), QVariant::fromValue(QJsonValue(202)));
            }
            dialog->accept();
            return dialog->result();
        });
        // Opened through the toolbar's properties button; accepting must apply style 202 to the
        // core.
        chart->toolBar()->findChild<QToolButton*>("kuButtonChartProperties")->click();
        QCOMPARE(chart->chartCore()->chartStyle(), 202);
        // The toolbar's chart type button follows the new style.
        QCOMPARE(chart->toolBar()->chartTypeButton()->defaultAction()->text(), QString("Линия"));
    }

    // The dialog knows the whole-number parameters (an int property) and refuses a fraction for
    // them; the saved state is left without the mark.
    void propertiesMarkWholeNumbers()
    {
        FakeSession session;
        auto chart = loadedChart(session, newPaper());
        QVERIFY(chart);
        QMap<QString, bool> whole;
        bool refused = false;
        Answers answers([&](QDialog* d) {
            auto* dialog = qobject_cast<kuChartSettings*>(d);
            QAbstractItemModel* model = dialog->descriptorTable()->model();
            const QModelIndex settings = model->index(0, 0);
            for (int i = 0; i < model->rowCount(settings); ++i) {
                const QModelIndex name = model->index(i, 0, settings);
                // Records, for each setting under the first group, the whole-number mark read from
                // its value column.
                whole.insert(name.data(kuChartSettingModel::NameRole).toString(),
                             name.sibling(i, 1).data(kuChartSettingModel::WholeNumberRole).toBool());
                if (name.data(kuChartSettingModel::NameRole).toString() == "lineThickness")
                    refused = !model->setData(name.sibling(i, 1), 2.5);
            }
            dialog->reject();
            return dialog->result();
        });
        chart->showProperties(1, QString());
        QCOMPARE(whole.value("lineThickness"), true);
        QCOMPARE(whole.value("chartStyle"), true);
        QCOMPARE(whole.value("backColor"), false);
        QVERIFY(refused);
        // The mark lives only in the model role; the saved JSON must not contain "wholeNumber".
        QVERIFY(!QJsonDocument(chart->saveSettings()).toJson().contains("wholeNumber"));
    }

    // A new drawing after hiding the drawings is shown and has the mouse; showing again shows all.
    void hideThenCreate()
    {
        // A trend line maker is installed for this test and removed at its end.
        kuChartMakers::setObjectMaker(
                otTrendLine, [](kuChartCore* core, const QJsonObject&) { return new chartscene::PlacedObject(core); });
        kuChart chart;
        kuChartCore* core = chart.chartCore();
        Probe* old = addProbe(core);
        // Hiding the drawings hides the object already there.
        chart.slot_showHideDrawing(true);
        QVERIFY(!old->isVisible());
        chart.slot_createObject(otTrendLine);
        QCOMPARE(core->objects().size(), 2);
        kuChartObject* created = core->objects().last();
        QVERIFY(created->isVisible());
        // The new object is grabbed by the scene so the mouse goes on to place it.
        QCOMPARE(core->scene()->grabbedObject(), created);
        chart.slot_showHideDrawing(false);
        QVERIFY(old->isVisible());
        // A type without a maker adds nothing.
        chart.slot_createObject(otFiboArcs);
        QCOMPARE(core->objects().size(), 2);
        // Clears the maker so later tests have none for trend lines.
        kuChartMakers::setObjectMaker(otTrendLine, {});
    }

    void deleteByName()
    {
        kuChart chart;
        kuChartCore* core = chart.chartCore();
        Probe* first = addProbe(core);
        Probe* second = addProbe(core);
        // Two objects now share one name.
        second->setObjectName(first->objectName());
        // The upper-case name matches nothing, so name matching is case-sensitive.
        chart.slot_deleteObject(first->objectName().toUpper());
        QVERIFY(!first->isDeleted());
        chart.slot_deleteObject(first->objectName());
        QVERIFY(first->isDeleted());
        // Only the first object of a duplicated name is deleted.
        QVERIFY(!second->isDeleted());
    }

    void reload_data()
    {
        QTest::addColumn<bool>("same");
        QTest::newRow("same instrument") << true;
        QTest::newRow("another instrument") << false;
    }

    // The same instrument keeps its objects, another drops them with the mouse's grab;
    // the toolbar still follows the chart afterwards.
    void reload()
    {
        QFETCH(bool, same);
        FakeSession session;
        const int paper = newPaper();
        auto chart = loadedChart(session, paper);
        QVERIFY(chart);
        // Both cases need candles in the store for the paper the chart reloads to.
        const int next = same ? paper : newPaper();
        QVERIFY(kuChart::candleStore()->createTables(next));
        QVERIFY(kuChart::candleStore()->insert(next, someMinutes));
        kuChartCore* core = chart->chartCore();
        QPointer<Probe> kept = addProbe(core);
        auto* placed = new chartscene::PlacedObject(core);
        core->appendObject(placed);
        // The placed object becomes the active one, so the scene holds it as grabbed.
        core->scene()->setActiveObject(placed);
        QPointer<kuChartObject> placedGuard = placed;
        // Emits the scene's reload signal directly, as the scene does itself.
        emit core->scene()->on_reloadPaperID(next);
        QCOMPARE(chart->paperID(), next);
        // The view stays disabled until the new candles have loaded.
        QVERIFY(!chart->graphicsView()->isEnabled());
        QCOMPARE(bool(kept), same);
        QCOMPARE(bool(placedGuard), same);
        // The same instrument keeps the grab on the placed object; another instrument drops it
        // along with the objects.
        QCOMPARE(core->scene()->grabbedObject(), same ? placed : nullptr);
        // A press and release on the scene while the view is still disabled, before the snapshot
        // arrives.
        chartscene::press(core->scene(), {100, 100});
        chartscene::release(core->scene(), {100, 100});
        session.converter()->snapshotChart(next);
        QVERIFY(loaded(chart.get()));
        QVERIFY(chart->graphicsView()->isEnabled());
        // After the reload the toolbar still follows a style change on the core.
        core->setChartStyle(201);
        QCOMPARE(chart->toolBar()->chartTypeButton()->defaultAction()->text(), QString("Бары"));
    }

    // A load still running when the chart reloads is dropped.
    void reloadWhileLoading()
    {
        FakeSession session;
        const int paper = newPaper();
        QVERIFY(kuChart::candleStore()->createTables(paper));
        QVERIFY(kuChart::candleStore()->insert(paper, someMinutes));
        kuChart chart;
        chart.setPaper(paper);
        session.converter()->snapshotChart(paper);
        // setPaper and the snapshot leave a load running when reloadChart is called.
        QVERIFY(chart.isLoading());
        chart.reloadChart(paper);
        // Waits for the old load's worker and delivers its posted result; the chart must still not
        // be ready, so that result was dropped.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!chart.chartCore()->isChartReady());
        QVERIFY(!chart.graphicsView()->isEnabled());
        // A second snapshot completes the reload's own load.
        session.converter()->snapshotChart(paper);
        QVERIFY(loaded(&chart));
    }

    void orderFromCandle_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("opened");
        // Only the candle style, 200, opens order entry on a double click.
        QTest::newRow("candles") << 200 << true;
        QTest::newRow("bars") << 201 << false;
        QTest::newRow("line") << 202 << false;
    }

    // A double click on a candle opens order entry with one lot at its close.
    void orderFromCandle()
    {
        QFETCH(int, style);
        QFETCH(bool, opened);
        FakeSession session;
        // One account is set up and the order manager registered, so order entry has something to
        // open with.
        kuAccount::instance()->clear();
        kuAccount::instance()->addAccount("ACC1", true, 1, {1});
        kuOrderManager::registerWithClient();
        QVERIFY(kuClient::instance());
        auto chart = loadedChart(session, newPaper());
        QVERIFY(chart);
        kuGraphicsScene* scene = chart->chartCore()->scene();
        kuChartGraphicsCandleItem* candle = nullptr;
        // Takes a visible candle item that is topmost at its centre, so the double click lands on
        // it; the last such item in items() order wins.
        for (QGraphicsItem* item : scene->items()) {
            if (item->type() == kuChartGraphicsCandleItem::Type && item->isVisible() &&
                topItemAt(scene, item->sceneBoundingRect().center()) == item)
                candle = static_cast<kuChartGraphicsCandleItem*>(item);
        }
        QVERIFY(candle);
        const QPointF at = candle->sceneBoundingRect().center();
        const double close = candle->closePrice();
        // The style is changed after the candle and its centre are taken, so the bar and line rows
        // double-click the same point.
        chart->chartCore()->setChartStyle(style);
        int paper = -1;
        double lots = 0;
        double price = 0;
        Answers answers([&](QDialog* d) {
            auto* dialog = qobject_cast<kuOrderManager*>(d);
            // -2 would mark a dialog other than order entry; -1 means no dialog was shown.
            paper = dialog ? dialog->paperID() : -2;
            lots = dialog ? dialog->lotAmount() : 0;
            price = dialog ? dialog->price() : 0;
            return int(QDialog::Rejected);
        });
        chartscene::mouse(scene, QEvent::GraphicsSceneMouseDoubleClick, at);
        if (!opened) {
            QCOMPARE(paper, -1);
            return;
        }
        QCOMPARE(paper, chart->paperID());
        QCOMPARE(lots, 1.0);
        // The price is the close of the candle that was clicked.
        QCOMPARE(price, close);
    }
};

QTEST_MAIN(tst_ChartCommands)
#include "tst_chartcommands.moc"
