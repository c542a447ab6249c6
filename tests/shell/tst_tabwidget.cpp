/*
 * Exercises kuTabWidget, the tabbed holder of kuWorkSpace pages, through its public slots, its tab
 * bar and its status row of connection icon, restore text and clock. Each test gets a fresh widget
 * from init and cleanup deletes it. Dialogs and popup menus block inside the call under test, so
 * the helpers queue zero-delay timers before that call; the timers find the active popup or modal
 * widget and answer it from inside its event loop. Server time is set through setServerDateTime so
 * the clock and restore texts can be compared with fixed strings.
 */
#include "containerwidget.h"
#include "kuiconmanager.h"
#include "kutabbar.h"
#include "kutabwidget.h"
#include "kuworkspace.h"
#include "serverclock.h"
#include "testwindow.h"

#include <QInputDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>

class tst_TabWidget : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before and cleanup after every test function, once for each data row, so
    // no test sees another's pages.
    void init();
    void cleanup();

    void firstWorkspaceBecomesCurrent();
    void namesAreElided();
    void indexesOutOfRangeAreIgnored_data();
    void indexesOutOfRangeAreIgnored();
    void onlyASecondTabIsClosable();
    void closingAsksAndDestroysThePage_data();
    void closingAsksAndDestroysThePage();
    void removingTheCurrentTabShowsItsNeighbour();
    void removeAllNeverAsks();
    void rename_data();
    void rename();
    void contextMenu_data();
    void contextMenu();
    void movingTabsMovesPages_data();
    void movingTabsMovesPages();
    void connectionStatus();
    void restoringTellsTheNextTry();
    void restoreTextElided_data();
    void restoreTextElided();
    void clockRunsAcrossMidnight();
    void clockTickLeavesTheRowAlone_data();
    void clockTickLeavesTheRowAlone();
    void clockRestsWhileMinimised();
    void mainWindowFitsTheScreen();

private:
    // Pairs each page's object name with its tab's name in tab order, so one comparison shows
    // whether a call changed pages, names or their order.
    QStringList pageOrder() const;

    // Guarded pointer: it turns null if the widget is destroyed some other way, so cleanup never
    // deletes it twice.
    QPointer<kuTabWidget> tabs;
};

namespace {

// Finds a status-row label by object name; it returns null when no child has that name.
QLabel* label(kuTabWidget* tabs, const char* name)
{
    return tabs->findChild<QLabel*>(QLatin1String(name));
}

// Layout requests of the widgets below a root.
class LayoutRequests : public QObject
{
public:
    // A filter on the application sees events for every widget, including ones created after it
    // was installed, with no filter needed on each widget.
    explicit LayoutRequests(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~LayoutRequests() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Counts a request only when it is for the root or a widget inside it, so layout work in
        // other top-level windows is ignored.
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
            (watched == m_root || m_root->isAncestorOf(static_cast<QWidget*>(watched))))
            ++count;
        // Never consumes the event, so the layouts still run as they would unwatched.
        return false;
    }

private:
    QWidget* m_root;
};

QImage statusImage(const QString& name)
{
    // Builds the expected status image the way the label's pixmap is compared: scaled into 20x20,
    // keeping the aspect ratio, with fast transformation, so the images match pixel for pixel.
    return kuIconManager::pixmap(name).scaled(20, 20, Qt::KeepAspectRatio, Qt::FastTransformation).toImage();
}

// Runs the next popup menu: records its entries and triggers the one named, or closes it.
void answerNextMenu(QStringList* entries, const QString& choose = QString())
{
    // Queued before the code that opens the menu; it fires from inside the event loop the menu
    // runs, while the menu is the active popup.
    QTimer::singleShot(0, [entries, choose] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no popup open nothing is recorded, which the tests read as no menu shown.
        if (!menu)
            return;
        // Every entry is recorded, the chosen one included, before anything is triggered.
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            entries->append(action->text());
            if (action->text() == choose)
                chosen = action;
        }
        if (chosen) {
            // Making the action active and pressing Return triggers it through the menu as a user
            // would, which also closes the menu.
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            // Closing with no action chosen ends the menu with nothing triggered.
            menu->close();
        }
    });
}

// Answers the next input dialog; records the text it started with.
void answerNextInput(const QString& text, bool accept, QString* initial,
                     std::function<void(QInputDialog*)> inspect = {})
{
    // Same scheme as the menus: the timer runs once the dialog's modal loop is active.
    QTimer::singleShot(0, [text, accept, initial, inspect] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The callback sees the dialog as it was shown, before its text is replaced.
        if (inspect)
            inspect(dialog);
        *initial = dialog->textValue();
        dialog->setTextValue(text);
        // Accept ends the dialog's exec with the typed text; reject ends it as a cancel.
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

} // namespace

void tst_TabWidget::init()
{
    // Top-level with no parent, so each test starts with zero tabs.
    tabs = new kuTabWidget();
    tabs->resize(1000, 600);
}

void tst_TabWidget::cleanup()
{
    // data() is null when the widget is already gone, and deleting null does nothing.
    delete tabs.data();
}

QStringList tst_TabWidget::pageOrder() const
{
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->workSpace(i)->objectName() + "=" + tabs->tabName(i);
    return names;
}

void tst_TabWidget::firstWorkspaceBecomesCurrent()
{
    QCOMPARE(tabs->count(), 0);
    QVERIFY(!tabs->currentWorkSpace());
    QSignalSpy changed(tabs.data(), &kuTabWidget::currentChanged);

    // newWorkSpace returns the new index; only the first page becomes current, and neither call
    // emits currentChanged.
    QCOMPARE(tabs->newWorkSpace(), 0);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->currentWorkSpace(), tabs->workSpace(0));
    QCOMPARE(tabs->newWorkSpace(), 1);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->currentWorkSpace(), tabs->workSpace(0));
    // Default names number the pages from one, by position.
    QCOMPARE(tabs->tabName(0), QStringLiteral("Рабочий стол № 1"));
    QCOMPARE(tabs->tabName(1), QStringLiteral("Рабочий стол № 2"));
    QCOMPARE(changed.count(), 0);

    // A click on a tab switches the page and tells the main window.
    tabs->tabBar()->setCurrentIndex(1);
    QCOMPARE(tabs->currentWorkSpace(), tabs->workSpace(1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    // Setting the index the widget already has emits nothing more.
    tabs->setCurrentIndex(1);
    QCOMPARE(changed.count(), 1);

    // The add button names the new one after its position.
    tabs->findChild<QToolButton*>("addWorkSpaceButton")->click();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabName(2), QStringLiteral("Рабочий стол № 3"));
}

void tst_TabWidget::namesAreElided()
{
    // Three repeats make a name far longer than the thirty-average-character limit checked below.
    const QString longName = QString("Рабочая область для облигаций ").repeated(3);
    auto* page = new kuWorkSpace(tabs);
    const int index = tabs->addWorkSpace(page, longName);
    QCOMPARE(tabs->workSpace(index), page);
    QCOMPARE(tabs->tabName(index), longName);
    const QString text = tabs->tabBar()->tabText(index);
    // The bar shows the name cut, ending in U+2026, while tabName keeps it whole.
    QVERIFY(text.endsWith(QChar(0x2026)));
    const QFontMetrics metrics = tabs->tabBar()->fontMetrics();
    QVERIFY(metrics.horizontalAdvance(text) <= metrics.averageCharWidth() * 30);
    // The names the terminal gives read whole.
    for (const QString& name : {QStringLiteral("Рабочий стол"), QStringLiteral("Рабочий стол № 12")}) {
        // Default names must not be cut, even with two digits.
        tabs->setTabName(index, name);
        QCOMPARE(tabs->tabBar()->tabText(index), name);
    }

    tabs->setTabName(index, "Акции");
    QCOMPARE(tabs->tabBar()->tabText(index), QStringLiteral("Акции"));
    QCOMPARE(tabs->tabName(index), QStringLiteral("Акции"));

    // Inserted pages keep their full name too.
    const int inserted = tabs->insertWorkSpace(0, new kuWorkSpace(tabs), longName);
    QCOMPARE(inserted, 0);
    QCOMPARE(tabs->tabName(0), longName);
    QCOMPARE(tabs->workSpace(1), page);
}

void tst_TabWidget::indexesOutOfRangeAreIgnored_data()
{
    // With two pages, -1, the count itself and past it are all out of range.
    QTest::addColumn<int>("index");
    QTest::newRow("below zero") << -1;
    QTest::newRow("count") << 2;
    QTest::newRow("beyond count") << 3;
}

void tst_TabWidget::indexesOutOfRangeAreIgnored()
{
    QFETCH(int, index);
    tabs->newWorkSpace();
    tabs->newWorkSpace();
    const QStringList before = pageOrder();
    QSignalSpy changed(tabs.data(), &kuTabWidget::currentChanged);

    // Every call taking an index gets the bad one; none may change pages, names or the current
    // index, or emit anything.
    tabs->setCurrentIndex(index);
    tabs->slot_tabMoved(0, index);
    tabs->slot_tabMoved(index, 0);
    tabs->setTabName(index, "x");
    tabs->setTabIcon(index, QIcon());
    tabs->removeTab(index);
    tabs->removeWorkSpace(index);
    // No answer is queued here, so a dialog opened for a bad index would block the test.
    tabs->renameWorkspace(index);

    QCOMPARE(changed.count(), 0);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(pageOrder(), before);
    QVERIFY(!tabs->workSpace(index));
    QVERIFY(tabs->tabName(index).isEmpty());
}

void tst_TabWidget::onlyASecondTabIsClosable()
{
    // With one page the bar shows no close buttons, so the last page cannot be closed from it.
    tabs->newWorkSpace();
    QVERIFY(!tabs->tabBar()->tabsClosable());
    tabs->newWorkSpace();
    QVERIFY(tabs->tabBar()->tabsClosable());
    tabs->removeTab(1);
    QVERIFY(!tabs->tabBar()->tabsClosable());
}

void tst_TabWidget::closingAsksAndDestroysThePage_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancelled") << false;
    QTest::newRow("confirmed") << true;
}

void tst_TabWidget::closingAsksAndDestroysThePage()
{
    QFETCH(bool, confirm);
    tabs->newWorkSpace();
    tabs->newWorkSpace();
    // QPointer watches the page so its destruction can be checked after the close.
    QPointer<kuWorkSpace> page = tabs->workSpace(1);
    auto* chart = new TestWindow(wtChart, 4);
    auto* quotes = new TestWindow(wtQuotes);
    auto* orders = new TestWindow(wtOrders);
    QVERIFY(page->addWindow(chart, "chart", "chart"));
    QVERIFY(page->addWindow(quotes, "kuQuotes", "quotes"));
    QVERIFY(page->addWindow(orders, "kuOrders", "orders"));
    // One window is hidden first, so the close also covers windows that are not on screen.
    page->container()->hideSectionContent(page->sectionContent("kuOrders"));
    QPointer<TestWindow> watched = chart;
    int unsubscribed = 0;
    // The windows share one counter; the test expects three after a confirmed close and zero after
    // a cancel.
    for (TestWindow* w : {chart, quotes, orders})
        w->unsubscribeCount = &unsubscribed;

    // The given button decides the outcome; asked tells whether a confirmation box was shown at
    // all.
    BoxAnswer answer(confirm ? QMessageBox::Ok : QMessageBox::Cancel);
    // Emitting the bar's signal goes the same way as a click on the tab's close button.
    emit tabs->tabBar()->tabCloseRequested(1);
    QVERIFY(answer.asked);
    if (!confirm) {
        QCOMPARE(tabs->count(), 2);
        QVERIFY(page);
        QCOMPARE(unsubscribed, 0);
        // On cancel the pointers to the local counter are cleared, since the windows live on until
        // cleanup and the counter does not.
        for (TestWindow* w : {chart, quotes, orders})
            w->unsubscribeCount = nullptr;
        return;
    }
    QCOMPARE(tabs->count(), 1);
    // The stacked widget holding the pages lost the page too, not only the bar its tab.
    QCOMPARE(tabs->findChild<QStackedWidget*>()->count(), 1);
    QVERIFY(!page);
    QVERIFY(!watched);
    // Every window, the hidden orders window too, stopped its stream before it went.
    QCOMPARE(unsubscribed, 3);
}

void tst_TabWidget::removingTheCurrentTabShowsItsNeighbour()
{
    for (int i = 0; i < 3; ++i)
        tabs->newWorkSpace();
    // With the middle of three pages current, removing it must make its right neighbour current
    // and emit once with the new index.
    tabs->setCurrentIndex(1);
    kuWorkSpace* right = tabs->workSpace(2);
    QSignalSpy changed(tabs.data(), &kuTabWidget::currentChanged);
    tabs->removeTab(1);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->currentWorkSpace(), tabs->workSpace(tabs->currentIndex()));
    QCOMPARE(tabs->currentWorkSpace(), right);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), tabs->currentIndex());

    // Removing a tab before the current one lowers the index without changing the page.
    tabs->removeTab(0);
    QCOMPARE(tabs->currentWorkSpace(), right);
    QCOMPARE(tabs->currentIndex(), 0);
}

void tst_TabWidget::removeAllNeverAsks()
{
    for (int i = 0; i < 3; ++i)
        tabs->newWorkSpace();
    auto* chart = new TestWindow(wtChart);
    QVERIFY(tabs->workSpace(2)->addWindow(chart, "chart", "chart"));
    int unsubscribed = 0;
    chart->unsubscribeCount = &unsubscribed;
    // Cancel is ready in case a box appears; none is expected, yet the workspace still
    // unsubscribes its window.
    BoxAnswer answer(QMessageBox::Cancel);
    tabs->removeAllWorkSpace();
    QVERIFY(!answer.asked);
    QCOMPARE(tabs->count(), 0);
    QVERIFY(!tabs->currentWorkSpace());
    QCOMPARE(unsubscribed, 1);
}

void tst_TabWidget::rename_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // An accepted empty name is kept empty; a cancel leaves the default name.
    QTest::newRow("accepted") << true << "Облигации"
                              << "Облигации";
    QTest::newRow("accepted empty") << true << ""
                                    << "";
    QTest::newRow("cancelled") << false << "Облигации"
                               << "Рабочий стол № 2";
}

void tst_TabWidget::rename()
{
    QFETCH(bool, accept);
    QFETCH(QString, typed);
    tabs->newWorkSpace();
    tabs->newWorkSpace();
    QString initial;
    // Modal to the window, and wide enough that the window manager shows its title whole
    // rather than "Переим... область".
    QString title;
    int room = 0;
    bool windowModal = false;
    // Room is the dialog width minus the title drawn in a bold copy of the dialog font; the test
    // asks for at least 120 pixels spare.
    answerNextInput(typed, accept, &initial, [&](QInputDialog* dialog) {
        title = dialog->windowTitle();
        QFont bold = dialog->font();
        bold.setBold(true);
        room = dialog->width() - QFontMetrics(bold).horizontalAdvance(title);
        windowModal = dialog->windowModality() == Qt::WindowModal;
    });
    // Blocks in the dialog until the queued answer closes it.
    tabs->renameWorkspace(1);
    QCOMPARE(title, QStringLiteral("Переименовать рабочую область"));
    QVERIFY2(room >= 120, qPrintable(QString::number(room)));
    QVERIFY(windowModal);
    QCOMPARE(initial, QStringLiteral("Рабочий стол № 2"));
    QTEST(tabs->tabName(1), "expected");
    QCOMPARE(tabs->tabName(0), QStringLiteral("Рабочий стол № 1"));
}

void tst_TabWidget::contextMenu_data()
{
    QTest::addColumn<int>("tabCount");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("one tab") << 1 << QStringList{"Переименовать рабочую область"};
    QTest::newRow("two tabs") << 2 << QStringList{"Закрыть рабочую область", "Переименовать рабочую область"};
}

void tst_TabWidget::contextMenu()
{
    QFETCH(int, tabCount);
    for (int i = 0; i < tabCount; ++i)
        tabs->newWorkSpace();
    tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(tabs));
    // Centre of the last tab, which is the closable one when there are two.
    const QPoint inTab = tabs->tabBar()->tabRect(tabCount - 1).center();

    QStringList entries;
    answerNextMenu(&entries);
    // The close entry is listed only with two tabs, so the last page cannot be closed from the
    // menu.
    tabs->slot_showContextMenu(inTab);
    QTEST(entries, "entries");

    // The close entry asks first, like the close button.
    if (tabCount > 1) {
        entries.clear();
        BoxAnswer answer(QMessageBox::Ok);
        // Choosing close opens the confirmation box, answered Ok by the box answer above.
        answerNextMenu(&entries, "Закрыть рабочую область");
        tabs->slot_showContextMenu(inTab);
        QVERIFY(answer.asked);
        QCOMPARE(tabs->count(), tabCount - 1);
    }

    // Nowhere near a tab, or at the bar's own origin: no menu.
    for (const QPoint& pos : {QPoint(0, 0), QPoint(tabs->tabBar()->width() + 50, 1)}) {
        entries.clear();
        answerNextMenu(&entries);
        tabs->slot_showContextMenu(pos);
        // Runs the queued answer even when no menu blocked; it then finds no popup and records
        // nothing.
        QCoreApplication::processEvents();
        QVERIFY(entries.isEmpty());
    }
}

void tst_TabWidget::movingTabsMovesPages_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("third before second") << 2 << 1;
    QTest::newRow("third to the front") << 2 << 0;
    // Moving the first tab to index 3 puts it last among four.
    QTest::newRow("first to the end") << 0 << 3;
}

void tst_TabWidget::movingTabsMovesPages()
{
    QFETCH(int, from);
    QFETCH(int, to);
    for (int i = 0; i < 4; ++i) {
        tabs->newWorkSpace();
        // page1 to page4 match the digit ending each default name; the check below takes only the
        // last character, so it holds for up to nine pages.
        tabs->workSpace(i)->setObjectName(QString("page%1").arg(i + 1));
    }
    // The third page is current, so the move must keep it current wherever it lands.
    tabs->setCurrentIndex(2);
    tabs->tabBar()->moveTab(from, to);
    // Tab i and page i still describe the same workspace.
    for (int i = 0; i < tabs->count(); ++i)
        QCOMPARE(tabs->workSpace(i)->objectName(), QString("page%1").arg(tabs->tabName(i).back()));
    QCOMPARE(tabs->currentWorkSpace(), tabs->workSpace(tabs->currentIndex()));
    QCOMPARE(tabs->currentWorkSpace()->objectName(), QStringLiteral("page3"));
}

void tst_TabWidget::connectionStatus()
{
    // A new widget starts online.
    QVERIFY(tabs->status());
    QLabel* status = label(tabs, "statusLabel");
    QCOMPARE(status->pixmap()->size(), QSize(20, 20));
    QCOMPARE(status->pixmap()->toImage(), statusImage("online.png"));
    tabs->setStatus(false);
    QVERIFY(!tabs->status());
    QCOMPARE(status->pixmap()->toImage(), statusImage("offline.png"));
    // If the two icons were equal, the comparisons above would prove nothing.
    QVERIFY(statusImage("online.png") != statusImage("offline.png"));
    tabs->setStatus(true);
    QCOMPARE(status->pixmap()->toImage(), statusImage("online.png"));
}

// The row tells, on the clock beside it, when the next try to restore the connection is,
// after why the restore's sessions keep being lost; from the first failed poll until a
// restore begins, that the connection is being checked.
void tst_TabWidget::restoringTellsTheNextTry()
{
    QLabel* restore = label(tabs, "restoreLabel");
    QVERIFY(restore->isHidden());
    // The next-try time follows from here: 23:59:30 plus 45000 ms is 00:00:15, past midnight.
    QVERIFY(setServerDateTime(QDate(2026, 12, 9), QTime(23, 59, 30)));
    tabs->setPollTrouble(true);
    QVERIFY(!restore->isHidden());
    QCOMPARE(restore->text(), QStringLiteral("Данные от сервера не поступают. Идет проверка соединения..."));
    // The next try is shown as a clock time, 00:00:15, not as a countdown.
    tabs->setRestoring(true, 45000);
    QCOMPARE(restore->text(),
             QStringLiteral("Идет восстановление соединения с сервером. Следующая попытка в 00:00:15"));
    // A negative delay means no known next try, and the text ends with an ellipsis instead.
    tabs->setRestoring(true, -1);
    QCOMPARE(restore->text(), QStringLiteral("Идет восстановление соединения с сервером..."));
    const QString closed = QStringLiteral("Сессия закрыта: этот пользователь вошел с другого терминала.");
    // The reason goes in front of the restore text.
    tabs->setRestoreReason(closed);
    QCOMPARE(restore->text(), closed + QStringLiteral(" Идет восстановление соединения с сервером..."));
    tabs->setRestoring(true, 45000);
    // The server clock moves ten seconds, yet the shown next-try time stays 00:00:15.
    QVERIFY(setServerDateTime(QDate(2026, 12, 9), QTime(23, 59, 40)));
    tabs->setPollTrouble(false);
    // The time of the next try stays what it was when told.
    QCOMPARE(restore->text(), closed + QStringLiteral(" Следующая попытка в 00:00:15"));
    // The tool tip holds the reason and the full restore sentence on separate lines, while the row
    // shows the shorter form.
    QCOMPARE(restore->toolTip(),
             closed + QStringLiteral("\nИдет восстановление соединения с сервером. Следующая попытка в 00:00:15"));
    tabs->setRestoring(false, -1);
    QVERIFY(restore->isHidden());
    tabs->setRestoreReason(QString());
    // With restoring off and no reason, trouble that comes and goes leaves the row hidden again.
    tabs->setPollTrouble(true);
    tabs->setPollTrouble(false);
    QVERIFY(restore->isHidden());
}

void tst_TabWidget::restoreTextElided_data()
{
    QTest::addColumn<int>("shownWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    // The second row is shown narrow and widened only after the text is set, so the text must be
    // fitted again on resize.
    QTest::newRow("636-px window") << 636 << 636 << true;
    QTest::newRow("widened with the text on") << 768 << 1400 << false;
    QTest::newRow("wide window") << 1800 << 1800 << false;
}

// The row's text keeps to the room the row gives it, taking what the tabs leave spare:
// cut, it ends with "…", and the tool tip holds all of it, the time of the next try included.
void tst_TabWidget::restoreTextElided()
{
    QFETCH(int, shownWidth);
    QFETCH(int, width);
    QFETCH(bool, elided);
    tabs->newWorkSpace();
    tabs->resize(shownWidth, 300);
    tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(tabs));
    // 12:00:00 plus 45000 ms gives the 12:00:45 in the expected texts.
    QVERIFY(setServerDateTime(QDate(2026, 12, 9), QTime(12, 0, 0)));
    const QString closed = QStringLiteral("Сессия закрыта: этот пользователь вошел с другого терминала.");
    tabs->setRestoreReason(closed);
    tabs->setRestoring(true, 45000);
    tabs->resize(width, 300);
    QLabel* restore = label(tabs, "restoreLabel");
    // Waits until the layout has given the label its width after the resize.
    QTRY_VERIFY(restore->width() > 0);
    QCoreApplication::processEvents();
    const QString whole = closed + QStringLiteral(" Следующая попытка в 12:00:45");
    QVERIFY(restore->fontMetrics().horizontalAdvance(restore->text()) <= restore->contentsRect().width());
    QCOMPARE(restore->text().endsWith(QStringLiteral("…")), elided);
    if (elided)
        QVERIFY2(whole.startsWith(restore->text().chopped(1)), qPrintable(restore->text()));
    else
        QCOMPARE(restore->text(), whole);
    QCOMPARE(restore->toolTip(),
             closed + QStringLiteral("\nИдет восстановление соединения с сервером. Следующая попытка в 12:00:45"));
    // Without a reason nothing else explains the text: cut, it is the tool tip itself.
    tabs->setRestoreReason(QString());
    QCoreApplication::processEvents();
    const QString plain = QStringLiteral("Идет восстановление соединения с сервером. Следующая попытка в 12:00:45");
    // Whether the plain text was cut depends on the width; the tool tip is expected to hold it
    // only when it was cut.
    const bool plainCut = restore->text() != plain;
    QVERIFY(restore->fontMetrics().horizontalAdvance(restore->text()) <= restore->contentsRect().width());
    QCOMPARE(restore->toolTip(), plainCut ? plain : QString());
    tabs->setRestoring(false, -1);
}

void tst_TabWidget::clockRunsAcrossMidnight()
{
    QLabel* clock = label(tabs, "clockLabel");
    QVERIFY(setServerDateTime(QDate(2026, 12, 9), QTime(12, 0, 0)));
    tabs->setCurrentTime();
    QCOMPARE(clock->text(), QStringLiteral("12:00:00"));

    QVERIFY(setServerDateTime(QDate(2026, 12, 9), QTime(23, 59, 59)));
    // One tick of the widget's own one-second timer.
    QTRY_COMPARE_WITH_TIMEOUT(serverDate(), QDate(2026, 12, 10), 5000);
    // Only the leading digits are fixed, since more than one tick may have passed.
    QVERIFY(clock->text().startsWith(QStringLiteral("00:00:0")));

    // A time reply resets the clock.
    QVERIFY(setServerDateTime(QDate(2026, 12, 10), QTime(9, 30, 0)));
    tabs->setCurrentTime();
    QCOMPARE(clock->text(), QStringLiteral("09:30:00"));
}

void tst_TabWidget::clockTickLeavesTheRowAlone_data()
{
    QTest::addColumn<int>("pointSize");
    // 0 keeps the default font; 24 points checks that every time still fits a larger clock.
    QTest::newRow("default font") << 0;
    QTest::newRow("large font") << 24;
}

// A tick repaints the clock; the row around it is not laid out again, and every time fits.
void tst_TabWidget::clockTickLeavesTheRowAlone()
{
    QFETCH(int, pointSize);
    QLabel* clock = label(tabs, "clockLabel");
    if (pointSize > 0) {
        QFont font = tabs->font();
        font.setPointSize(pointSize);
        tabs->setFont(font);
    }
    tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(tabs));
    QCoreApplication::processEvents();

    // Counting starts after the first show has settled, so only requests caused by the ticks are
    // counted.
    LayoutRequests requests(tabs);
    // Times with wide and narrow digits: a change of text width must not lay out the row again,
    // yet each time must fit.
    for (const QTime& time : {QTime(11, 11, 11), QTime(0, 0, 0), QTime(23, 59, 59), QTime(8, 48, 18)}) {
        QVERIFY(setServerDateTime(QDate(2026, 12, 9), time));
        tabs->setCurrentTime();
        QCoreApplication::processEvents();
        QCOMPARE(clock->text(), time.toString(QStringLiteral("HH:mm:ss")));
        QVERIFY2(clock->contentsRect().width() >= clock->fontMetrics().horizontalAdvance(clock->text()),
                 qPrintable(clock->text()));
    }
    QCOMPARE(requests.count, 0);
}

// Minimised, the ticks set no text; back, the clock shows the time before it is painted.
void tst_TabWidget::clockRestsWhileMinimised()
{
    QLabel* clock = label(tabs, "clockLabel");
    tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(tabs));
    QVERIFY(setServerDateTime(QDate(2026, 12, 9), QTime(10, 0, 0)));
    tabs->setCurrentTime();
    QCOMPARE(clock->text(), QStringLiteral("10:00:00"));

    tabs->setWindowState(tabs->windowState() | Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QVERIFY(setServerDateTime(QDate(2026, 12, 9), QTime(10, 20, 30)));
    tabs->setCurrentTime();
    // While minimised, setCurrentTime leaves the old text.
    QCOMPARE(clock->text(), QStringLiteral("10:00:00"));

    tabs->setWindowState(tabs->windowState() & ~Qt::WindowMinimized);
    // Waits until the clock is really on screen; its text must by then be the new time.
    QTRY_VERIFY(clock->isVisible() && !clock->visibleRegion().isEmpty());
    // Only the hour and minute are fixed, since the timer may have ticked since.
    QVERIFY(clock->text().startsWith(QStringLiteral("10:20:")));
}

QTEST_MAIN(tst_TabWidget)
// However much a layout's windows ask for, the main window around the tabs never asks
// for more than the screen has.
void tst_TabWidget::mainWindowFitsTheScreen()
{
    // A local main window with its own tab widget, apart from the one init creates.
    QMainWindow main;
    auto* own = new kuTabWidget;
    main.setCentralWidget(own);
    own->newWorkSpace();
    kuWorkSpace* workspace = own->currentWorkSpace();
    QVERIFY(workspace);
    // As a docking state restored from a file can stack them: nine in one column.
    for (int i = 0; i < 9; ++i) {
        // Each window asks for at least 500x400; nine in one column would need 3600 pixels of
        // height.
        auto* window = new TestWindow(wtOrderBook, i + 1);
        window->setMinimumSize(500, 400);
        const auto content = ads::SectionContent::newSectionContent(QString::number(i), workspace->container(),
                                                                    new QLabel(QString::number(i)), window);
        // Each is added at the bottom drop area, stacking the nine in one column.
        QVERIFY(workspace->container()->addSectionContent(content, nullptr, ads::BottomDropArea));
    }
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QSize available = main.screen()->availableGeometry().size();
    // Waits until the layout has given the main window a minimum size.
    QTRY_VERIFY(main.minimumSize().isValid());
    QVERIFY2(main.minimumSize().width() <= available.width() && main.minimumSize().height() <= available.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(main.minimumSize().width())
                                .arg(main.minimumSize().height())
                                .arg(available.width())
                                .arg(available.height())));
}

#include "tst_tabwidget.moc"
