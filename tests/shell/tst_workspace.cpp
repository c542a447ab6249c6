/*
 * Tests kuWorkSpace, which hosts trading windows as docking section contents keyed by name. init
 * builds a fresh 800x600 workspace for each test function and data row, and cleanup deletes it.
 * Tests add TestWindow instances, whose counters record subscribe and unsubscribe calls and
 * whether signals were blocked at unsubscribe. They then hide, show or close sections through the
 * container and check those counters, the title widget's labels, the layout trees from
 * dockingtest::layoutTree, the saved dock state and the message bar's geometry. Tests that depend
 * on real sizes show the workspace and wait until it is exposed.
 */
#include "kuconnectionmanager.h"
#include "kuicontitlewidget.h"
#include "kulightboxwidget.h"
#include "kuqueuedmessagetoolbar.h"
#include "kuqueuedmessagewidget.h"
#include "kuworkspace.h"
#include "sectionwidget.h"
#include "testwindow.h"

#include "dockingtest.h"
#include "fakesession.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

class tst_WorkSpace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addWindow_data();
    void addWindow();
    void sameNameNeverTwice();
    void hiddenKeptWindowComesBack();
    void closingASection_data();
    void closingASection();
    void windowAsksToClose();
    void titleAndIconFollowTheWindow();
    void narrowTabKeepsTheTitleStart_data();
    void narrowTabKeepsTheTitleStart();
    void windowStatesLeaveHiddenOut();
    void subscribeWindows();
    void closedWindowsGo();
    void placement_data();
    void placement();
    void dockStateRoundTrip();
    void dockStateWithoutWindows();
    void hideWindows();
    void closeWindowsUnsubscribesEachOnce();
    void postMessage();
    void messageBarMovesNothing_data();
    void messageBarMovesNothing();
    void windowBaseErrors_data();
    void windowBaseErrors();
    void windowBaseBasics();

private:
    // A QPointer becomes null if the workspace goes earlier, and deleting null in cleanup does
    // nothing.
    QPointer<kuWorkSpace> ws;
};

namespace {

// Finds the label by object name, so these tests depend on the title widget naming its labels this
// way.
QLabel* titleLabel(const ads::SectionContent::RefPtr& sc)
{
    return sc->titleWidget()->findChild<QLabel*>(QStringLiteral("titleLabel"));
}

QLabel* iconLabel(const ads::SectionContent::RefPtr& sc)
{
    return sc->titleWidget()->findChild<QLabel*>(QStringLiteral("iconLabel"));
}

// A fresh UUID for every call, for windows whose names must never collide.
QString chartName()
{
    return QUuid::createUuid().toString();
}

} // namespace

void tst_WorkSpace::init()
{
    ws = new kuWorkSpace();
    ws->resize(800, 600);
}

void tst_WorkSpace::cleanup()
{
    // Deleting the workspace takes its content widgets with it. Windows that addWindow refused are
    // deleted by the tests themselves.
    delete ws.data();
}

void tst_WorkSpace::addWindow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("flags");
    // The quotes and orders rows compare against a raw value, 6; the other rows use named flags.
    QTest::newRow("quotes") << int(wtQuotes) << 6;
    QTest::newRow("orders") << int(wtOrders) << 6;
    QTest::newRow("trades") << int(wtTrades) << int(ads::SectionContent::KeptWhenHidden);
    QTest::newRow("chart") << int(wtChart) << int(ads::SectionContent::DefaultFlags);
    QTest::newRow("order book") << int(wtOrderBook) << int(ads::SectionContent::DefaultFlags);
    QTest::newRow("portfolio") << int(wtPortfolio) << int(ads::SectionContent::DefaultFlags);
}

void tst_WorkSpace::addWindow()
{
    QFETCH(int, type);
    auto* window = new TestWindow(WinType(type));
    // The name is unknown before adding and registered after. An unknown name gives a null section
    // content.
    QVERIFY(!ws->containsWindow("w"));
    QVERIFY(ws->addWindow(window, "w", "Окно"));
    QVERIFY(ws->containsWindow("w"));
    const auto sc = ws->sectionContent("w");
    QVERIFY(sc);
    QCOMPARE(sc->contentWidget(), window);
    QCOMPARE(sc->title(), QStringLiteral("Окно"));
    QTEST(sc->flags(), "flags");
    QVERIFY(qobject_cast<kuIconTitleWidget*>(sc->titleWidget()));
    QCOMPARE(titleLabel(sc)->text(), QStringLiteral("Окно"));
    // A fresh window shows its icon label from the start.
    QVERIFY(!iconLabel(sc)->isHidden());
    QVERIFY(!ws->sectionContent("other"));
}

void tst_WorkSpace::sameNameNeverTwice()
{
    // Two charts with distinct UUID names both get their own content.
    QVERIFY(ws->addWindow(new TestWindow(wtChart), chartName(), "a"));
    QVERIFY(ws->addWindow(new TestWindow(wtChart), chartName(), "b"));
    QCOMPARE(ws->container()->contents().size(), 2);

    QVERIFY(ws->addWindow(new TestWindow(wtChart), "chart", "c"));
    auto* second = new TestWindow(wtChart);
    // A second window under a taken name is refused and stays with the caller, hence the delete.
    QVERIFY(!ws->addWindow(second, "chart", "c"));
    QCOMPARE(ws->container()->contents().size(), 3);
    delete second;

    // A closed chart keeps its name until it goes: no second content, no abort.
    ws->container()->hideSectionContent(ws->sectionContent("chart"));
    auto* third = new TestWindow(wtChart);
    // A hidden content still owns its name, so the add is refused again.
    QVERIFY(!ws->addWindow(third, "chart", "c"));
    delete third;

    auto* unnamed = new TestWindow(wtChart);
    // An empty name or a null window is refused without adding anything.
    QVERIFY(!ws->addWindow(unnamed, QString(), "x"));
    QVERIFY(!ws->addWindow(nullptr, "y", "y"));
    delete unnamed;
}

void tst_WorkSpace::hiddenKeptWindowComesBack()
{
    auto* quotes = new TestWindow(wtQuotes);
    QVERIFY(ws->addWindow(quotes, "kuQuotes", "Котировки"));
    const auto sc = ws->sectionContent("kuQuotes");
    // Hiding a quotes window unsubscribes it once, but does not block its signals, because it is
    // kept for showing again.
    QVERIFY(ws->container()->hideSectionContent(sc));
    QVERIFY(!ws->container()->isSectionContentVisible(sc));

    // Hidden, the quotes give their streams back; shown again, they take them again.
    QCOMPARE(quotes->unsubscribed, 1);
    QCOMPARE(quotes->subscribed, 0);
    QVERIFY(!quotes->signalsBlocked());

    auto* again = new TestWindow(wtQuotes);
    // Adding under the same name returns false, but shows the existing section again and
    // resubscribes the existing window. The new window is unused and is deleted.
    QVERIFY(!ws->addWindow(again, "kuQuotes", "Котировки"));
    delete again;
    QVERIFY(ws->container()->isSectionContentVisible(sc));
    QCOMPARE(sc->contentWidget(), quotes);
    QCOMPARE(quotes->unsubscribed, 1);
    QCOMPARE(quotes->subscribed, 1);
}

void tst_WorkSpace::closingASection_data()
{
    QTest::addColumn<int>("type");
    // closes means signals are blocked once the section is hidden; endsStreams means the window
    // was unsubscribed.
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("endsStreams");
    QTest::newRow("chart") << int(wtChart) << true << true;
    QTest::newRow("order book") << int(wtOrderBook) << true << true;
    // Orders keep both their streams and their signals when hidden.
    QTest::newRow("orders") << int(wtOrders) << false << false;
    // Kept for showing again, but without its streams meanwhile.
    QTest::newRow("quotes") << int(wtQuotes) << false << true;
}

void tst_WorkSpace::closingASection()
{
    QFETCH(int, type);
    QFETCH(bool, closes);
    QFETCH(bool, endsStreams);
    auto* window = new TestWindow(WinType(type), 42);
    QVERIFY(ws->addWindow(window, "w", "w"));
    int titleChanges = 0;
    // Counts title changes, which only arrive while the window's signals are not blocked.
    connect(window, &QWidget::windowTitleChanged, this, [&] { ++titleChanges; });

    QVERIFY(ws->container()->hideSectionContent(ws->sectionContent("w")));
    QCOMPARE(window->unsubscribed, endsStreams ? 1 : 0);
    QCOMPARE(window->signalsBlocked(), closes);
    // Cut before the request goes out, so nothing arrives for a closed window.
    QCOMPARE(window->blockedWhenUnsubscribed, closes);
    window->setWindowTitle("new");
    QCOMPARE(titleChanges, closes ? 0 : 1);
}

void tst_WorkSpace::windowAsksToClose()
{
    auto* chart = new TestWindow(wtChart);
    auto* orders = new TestWindow(wtOrders);
    QVERIFY(ws->addWindow(chart, "chart", "chart"));
    QVERIFY(ws->addWindow(orders, "kuOrders", "orders"));
    // Emitting the window's own close signal hides the section like a user close. Only the chart
    // gives its streams back.
    emit chart->on_closeWindow();
    emit orders->on_closeWindow();
    QVERIFY(!ws->container()->isSectionContentVisible(ws->sectionContent("chart")));
    QVERIFY(!ws->container()->isSectionContentVisible(ws->sectionContent("kuOrders")));
    QCOMPARE(chart->unsubscribed, 1);
    QCOMPARE(orders->unsubscribed, 0);
}

void tst_WorkSpace::titleAndIconFollowTheWindow()
{
    auto* window = new TestWindow(wtChart);
    QVERIFY(ws->addWindow(window, "w", "short"));
    const auto sc = ws->sectionContent("w");
    QLabel* title = titleLabel(sc);
    QLabel* icon = iconLabel(sc);

    // 20 repetitions are far wider than 128 px. The label shows an elided text ending in U+2026,
    // and the full title stays in the tooltip and the section title.
    const QString longTitle = QString("График ").repeated(20);
    window->setWindowTitle(longTitle);
    QCOMPARE(sc->title(), longTitle);
    QCOMPARE(title->toolTip(), longTitle);
    QVERIFY(title->text().endsWith(QChar(0x2026)));
    QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= 128);
    QVERIFY(!title->isHidden());

    // An empty title hides the label and clears its tooltip.
    window->setWindowTitle(QString());
    QVERIFY(title->isHidden());
    QVERIFY(title->toolTip().isEmpty());
    QVERIFY(sc->title().isEmpty());

    QPixmap red(32, 32);
    red.fill(Qt::red);
    window->setWindowIcon(QIcon(red));
    QVERIFY(!icon->isHidden());
    // A 32x32 icon is shown scaled to 16x16.
    QCOMPARE(icon->pixmap()->size(), QSize(16, 16));
    auto* direct = qobject_cast<kuIconTitleWidget*>(sc->titleWidget());
    // Clearing the icon on the title widget directly hides the icon label.
    direct->setIcon(QIcon());
    QVERIFY(icon->isHidden());
}

void tst_WorkSpace::narrowTabKeepsTheTitleStart_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("an order book squeezed to 110 px") << 110;
    QTest::newRow("170 px") << 170;
    QTest::newRow("room for the whole title") << 400;
}

// A tab narrower than its title cuts the title's end: its start (the ticker) stays in
// sight, so two order books can be told apart.
void tst_WorkSpace::narrowTabKeepsTheTitleStart()
{
    QFETCH(int, width);
    const QString full = QStringLiteral("SEVN - ПАО \"Северсталь\"");
    ws->resize(width, 300);
    ws->show();
    QVERIFY(QTest::qWaitForWindowExposed(ws));
    QVERIFY(ws->addWindow(new TestWindow(wtOrderBook, 12), "book", full));
    const auto sc = ws->sectionContent("book");
    QLabel* title = titleLabel(sc);
    // The tab is the label's grandparent. The loop walks up to the first scroll area, which is the
    // tab strip.
    QWidget* tab = title->parentWidget()->parentWidget();
    QAbstractScrollArea* strip = nullptr;
    for (QWidget* up = tab->parentWidget(); up && !strip; up = up->parentWidget())
        strip = qobject_cast<QAbstractScrollArea*>(up);
    QVERIFY(strip);
    // The whole tab when it fits the strip, else its start; the label's text whole within it.
    const auto shown = [&] {
        // Places the tab's rectangle in viewport coordinates, to compare it with the visible part
        // of the strip.
        const QRect onStrip(tab->mapTo(strip->viewport(), QPoint(0, 0)), tab->size());
        const QRect view = strip->viewport()->rect();
        const int textWidth = title->fontMetrics().horizontalAdvance(title->text());
        // At 110 px the tab is wider than the viewport, so it must start at 0. At 400 px it must
        // fit wholly inside.
        return (onStrip.width() <= view.width() ? view.contains(onStrip) : onStrip.left() == 0) &&
               textWidth <= title->contentsRect().width() && title->text().startsWith(QStringLiteral("SEVN"));
    };
    // Layout settles over several events, so this waits; the label's text is printed on failure.
    QTRY_VERIFY2(shown(), qPrintable(title->text()));
    // Titles are cut at 128 px however wide the tab may be.
    if (width >= 400)
        QCOMPARE(title->text(), title->fontMetrics().elidedText(full, Qt::ElideRight, 128));
    else
        QVERIFY(title->text().endsWith(QChar(0x2026)));
    QCOMPARE(title->toolTip(), full);
}

void tst_WorkSpace::windowStatesLeaveHiddenOut()
{
    // Two visible windows, a hidden orders window and a plain QLabel content.
    QVERIFY(ws->addWindow(new TestWindow(wtChart, 7), "c1", "c1"));
    QVERIFY(ws->addWindow(new TestWindow(wtOrders), "kuOrders", "o"));
    QVERIFY(ws->addWindow(new TestWindow(wtOrderBook, 9), "b1", "b1"));
    auto* plain = new QLabel("not a trading window");
    ws->container()->addSectionContent(
            ads::SectionContent::newSectionContent("plain", ws->container(), new QLabel("p"), plain));
    ws->container()->hideSectionContent(ws->sectionContent("kuOrders"));

    // Only visible window-base contents give a state, in the order they were added: c1, then b1.
    const QList<QJsonObject> states = ws->windowStates();
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(0).value("objectName").toString(), QStringLiteral("c1"));
    QCOMPARE(states.at(0).value("winType").toInt(), int(wtChart));
    QCOMPARE(states.at(0).value("paperID").toInt(), 7);
    QCOMPARE(states.at(1).value("objectName").toString(), QStringLiteral("b1"));
    QCOMPARE(states.at(1).value("paperID").toInt(), 9);
}

void tst_WorkSpace::subscribeWindows()
{
    auto* a = new TestWindow(wtChart);
    auto* b = new TestWindow(wtQuotes);
    QVERIFY(ws->addWindow(a, "a", "a"));
    QVERIFY(ws->addWindow(b, "kuQuotes", "b"));
    ws->container()->addSectionContent(
            ads::SectionContent::newSectionContent("plain", ws->container(), new QLabel("p"), new QLabel("p")));

    // A name subscribes only that window; a non-window content's name does nothing. Without a
    // name, every window is subscribed, so a reaches 1 and b reaches 2.
    ws->subscribeWindows("kuQuotes");
    QCOMPARE(a->subscribed, 0);
    QCOMPARE(b->subscribed, 1);
    ws->subscribeWindows("plain");
    ws->subscribeWindows();
    QCOMPARE(a->subscribed, 1);
    QCOMPARE(b->subscribed, 2);
}

// A closed window is never subscribed again and goes with its content; a
// hidden single window stays for showing again.
void tst_WorkSpace::closedWindowsGo()
{
    QPointer<TestWindow> chart = new TestWindow(wtChart, 5);
    QPointer<TestWindow> quotes = new TestWindow(wtQuotes);
    QVERIFY(ws->addWindow(chart, "chart", "chart"));
    QVERIFY(ws->addWindow(quotes, "kuQuotes", "quotes"));
    QPointer<TestWindow> orders = new TestWindow(wtOrders);
    QVERIFY(ws->addWindow(orders, "kuOrders", "orders"));
    // All three are hidden, but only the chart is closed for good; the quotes are kept, and the
    // orders keep their streams.
    ws->container()->hideSectionContent(ws->sectionContent("chart"));
    ws->container()->hideSectionContent(ws->sectionContent("kuQuotes"));
    ws->container()->hideSectionContent(ws->sectionContent("kuOrders"));
    ws->subscribeWindows();
    QCOMPARE(chart->subscribed, 0);
    // Hidden quotes take their streams again only when shown; hidden orders keep theirs going.
    QCOMPARE(quotes->subscribed, 0);
    QCOMPARE(orders->subscribed, 1);
    QVERIFY(ws->container()->showSectionContent(ws->sectionContent("kuQuotes")));
    QCOMPARE(quotes->subscribed, 1);

    // The closed chart is destroyed later, through the event loop, so the test waits for the
    // QPointer to clear.
    QTRY_VERIFY(!chart);
    QVERIFY(!ws->containsWindow("chart"));
    QVERIFY(quotes);
    QVERIFY(ws->containsWindow("kuQuotes"));
    // The name is free again, as a layout restored twice needs.
    QVERIFY(ws->addWindow(new TestWindow(wtChart, 5), "chart", "chart"));
}

// Each new window goes beside the roomiest section, halving its longer side, while both
// halves keep what they need; after that it becomes a tab of the roomiest section.
void tst_WorkSpace::placement_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("windows");
    QTest::addColumn<QString>("tree");
    // H and V name splitters, and commas separate their parts. The + sign joins tabs of one
    // section, with * on the newest tab. Worked example at 960x520: the second window halves the
    // width into two 480-wide parts. The third halves w1's 520 height to 260, still at least 180,
    // so it goes under w1.
    QTest::newRow("one") << QSize(960, 520) << 1 << "H[w1]";
    QTest::newRow("second beside the first") << QSize(960, 520) << 2 << "H[w1,w2]";
    QTest::newRow("third under the roomier half") << QSize(960, 520) << 3 << "H[V[w1,w3],w2]";
    QTest::newRow("fourth under the other half") << QSize(960, 520) << 4 << "H[V[w1,w3],V[w2,w4]]";
    QTest::newRow("nine on a wide screen") << QSize(1600, 900) << 9
                                           << "H[V[H[V[w1,w9],w5],H[w3,w6]],V[H[w2,w7],H[w4,w8]]]";
    // At 400x900 the height is the longer side, so w2 goes under w1.
    QTest::newRow("tall area stacks") << QSize(400, 900) << 2 << "H[V[w1,w2]]";
    // Tabs go where they share with the fewest, the new one in front.
    QTest::newRow("no room: tabs") << QSize(400, 300) << 3 << "H[w1+w2+w3*]";
    QTest::newRow("nine in a small window") << QSize(800, 440) << 9
                                            << "H[V[w1+w5+w9*,w3+w6*],V[w2+w7*,w4+w8*]]";
}

void tst_WorkSpace::placement()
{
    QFETCH(QSize, size);
    QFETCH(int, windows);
    QFETCH(QString, tree);
    ws->show();
    QVERIFY(QTest::qWaitForWindowExposed(ws));
    // The message bar and the frame take the difference.
    ws->resize(size + ws->size() - ws->container()->size());
    // The resize takes effect through events, so the test waits until the container has exactly
    // the asked size.
    QTRY_COMPARE(ws->container()->size(), size);
    for (int i = 1; i <= windows; ++i) {
        auto* window = new TestWindow(wtOrderBook, i);
        const QString name = QStringLiteral("w%1").arg(i);
        QVERIFY(ws->addWindow(window, name, name));
        // Lets each placement settle before the next, since each choice depends on the current
        // section sizes.
        QCoreApplication::processEvents();
    }
    QCOMPARE(dockingtest::layoutTree(ws->container()), tree);
    // No window is made smaller than the least a window can show in.
    for (ads::SectionWidget* section : ws->container()->sections()) {
        // A section only gets its width after layout, so the test waits before checking the
        // 240x180 minimum.
        QTRY_VERIFY(section->width() > 0);
        QVERIFY2(section->width() >= 240 && section->height() >= 180,
                 qPrintable(QStringLiteral("%1x%2").arg(section->width()).arg(section->height())));
    }
}

void tst_WorkSpace::dockStateRoundTrip()
{
    const QStringList names{"kuQuotes", "chart", "book"};
    const QList<WinType> types{wtQuotes, wtChart, wtOrderBook};
    for (int i = 0; i < names.size(); ++i)
        QVERIFY(ws->addWindow(new TestWindow(types.at(i)), names.at(i), names.at(i)));
    // A hidden window is not part of the saved layout.
    QVERIFY(ws->container()->hideSectionContent(ws->sectionContent("kuQuotes")));
    const QString layout = dockingtest::layoutTree(ws->container());
    QCOMPARE(layout, QStringLiteral("H[book,chart]"));

    // The main window keeps the state as Base64 text and restores it after the windows exist again.
    const QString saved = QString::fromLatin1(ws->saveDockState().toBase64());
    QVERIFY(!saved.isEmpty());

    kuWorkSpace restored;
    restored.resize(800, 600);
    // Restoring into a workspace without the named windows fails.
    QVERIFY(!restored.restoreDockState(QByteArray::fromBase64(saved.toLatin1())));
    // Only the saved windows are made again, in another order: the state places them by name.
    const QList<QJsonObject> states = ws->windowStates();
    QCOMPARE(states.size(), 2);
    for (int i = 0; i < states.size(); ++i) {
        const QString name = states.at(i).value("objectName").toString();
        const auto type = WinType(states.at(i).value("winType").toInt());
        QVERIFY(restored.addWindow(new TestWindow(type), name, name));
    }
    // Before the restore, the add order gives chart first; after it, the saved order comes back.
    QCOMPARE(dockingtest::layoutTree(restored.container()), QStringLiteral("H[chart,book]"));
    QVERIFY(restored.restoreDockState(QByteArray::fromBase64(saved.toLatin1())));
    QCOMPARE(dockingtest::layoutTree(restored.container()), layout);

    // Damaged bytes are refused without harm.
    QVERIFY(!restored.restoreDockState(QByteArray("not a state")));
    // The refused bytes leave both contents in place.
    QCOMPARE(restored.container()->contents().size(), 2);
}

void tst_WorkSpace::dockStateWithoutWindows()
{
    // No windows, or only hidden ones after hideWindows, give an empty state.
    QVERIFY(ws->saveDockState().isEmpty());
    QVERIFY(ws->addWindow(new TestWindow(wtOrders), "kuOrders", "o"));
    QVERIFY(!ws->saveDockState().isEmpty());
    ws->hideWindows();
    QVERIFY(ws->saveDockState().isEmpty());
}

void tst_WorkSpace::hideWindows()
{
    auto* chart = new TestWindow(wtChart);
    auto* trades = new TestWindow(wtTrades);
    QVERIFY(ws->addWindow(chart, "chart", "chart"));
    QVERIFY(ws->addWindow(trades, "kuTrades", "trades"));
    // Every content is hidden, yet only the chart unsubscribes. Trades keep their content in the
    // Hidden state.
    ws->hideWindows();
    QCOMPARE(ws->container()->visibleContentCount(), 0);
    QCOMPARE(chart->unsubscribed, 1);
    QCOMPARE(trades->unsubscribed, 0);
    QCOMPARE(ws->sectionContent("kuTrades")->visibilityState(), int(ads::SectionContent::Hidden));
}

void tst_WorkSpace::closeWindowsUnsubscribesEachOnce()
{
    auto* visibleChart = new TestWindow(wtChart);
    auto* closedChart = new TestWindow(wtChart);
    auto* visibleQuotes = new TestWindow(wtQuotes);
    auto* hiddenOrders = new TestWindow(wtOrders);
    QVERIFY(ws->addWindow(visibleChart, "c1", "c1"));
    QVERIFY(ws->addWindow(closedChart, "c2", "c2"));
    QVERIFY(ws->addWindow(visibleQuotes, "kuQuotes", "q"));
    QVERIFY(ws->addWindow(hiddenOrders, "kuOrders", "o"));
    ws->container()->hideSectionContent(ws->sectionContent("c2"));
    ws->container()->hideSectionContent(ws->sectionContent("kuOrders"));
    QCOMPARE(closedChart->unsubscribed, 1);
    QCOMPARE(hiddenOrders->unsubscribed, 0);

    // Called twice, and each window still ends with exactly one unsubscribe. This includes the
    // already closed chart and the orders, which hiding never unsubscribed. Signals were blocked
    // at that moment.
    ws->closeWindows();
    ws->closeWindows();
    for (TestWindow* w : {visibleChart, closedChart, visibleQuotes, hiddenOrders}) {
        QCOMPARE(w->unsubscribed, 1);
        QVERIFY(w->blockedWhenUnsubscribed);
    }
}

void tst_WorkSpace::postMessage()
{
    kuQueuedMessageWidget* widget = ws->messageBar()->messageWidget();
    QVERIFY(ws->messageBar()->isHidden());
    // An empty text posts nothing.
    ws->postMessage(QString(), QPixmap(), 5000);
    QCOMPARE(widget->count(), 0);

    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::blue);
    ws->postMessage("Поручение отправлено", pixmap, 0);
    QCOMPARE(widget->count(), 1);
    const kuQueuedMessage message = widget->currentMessage();
    QCOMPARE(message.text, QStringLiteral("Поручение отправлено"));
    QCOMPARE(message.timeout, 0);
    // The same cacheKey shows that the message keeps the given pixmap.
    QCOMPARE(message.pixmap.cacheKey(), pixmap.cacheKey());
    // With no buttons asked for, a message gets one Ok button with empty text.
    QCOMPARE(message.buttons, (kuQueuedMessage::Buttons{{QDialogButtonBox::Ok, QString()}}));
    ws->show();
    // The bar appears only once the workspace is shown, so the test waits for it.
    QTRY_VERIFY(!ws->messageBar()->isHidden());
}

// The bar comes and goes in a line kept for it above the windows: nothing under the trader's
// pointer moves, and it covers no window, not even the title bars of the top ones with their
// tabs, close and menu buttons, however long its text; that text keeps to one line and shows
// whole in the tool tip. The line is no taller than the text, so that it costs the windows little
// room, and the message's pixmap and button stand inside it, whatever the style sheet.
void tst_WorkSpace::messageBarMovesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("styleSheet"); // the application's
    QTest::newRow("short") << QStringLiteral("Запрос к серверу не выполнен: свечи графика.") << QString();
    QTest::newRow("long") << QStringLiteral("Не удалось загрузить свечи графика с сервера. ").repeated(6).trimmed()
                          << QString();
    QTest::newRow("two lines of its own") << QStringLiteral("Запрос к серверу не выполнен.\nОн будет повторен.")
                                          << QString();
    QTest::newRow("padded tool bars") << QStringLiteral("Запрос к серверу не выполнен: свечи графика.")
                                      << QStringLiteral("QToolBar { border-bottom: 1px solid #d5dbe3; padding: 2px; }");
}

void tst_WorkSpace::messageBarMovesNothing()
{
    QFETCH(QString, text);
    QFETCH(QString, styleSheet);
    const QString appStyleSheet = qApp->styleSheet();
    // The guard puts the application style sheet back even when a failed check returns early.
    const auto restoreStyleSheet = qScopeGuard([appStyleSheet] { qApp->setStyleSheet(appStyleSheet); });
    qApp->setStyleSheet(styleSheet);
    QList<TestWindow*> windows;
    for (const WinType type : {wtOrderBook, wtLastTrades, wtQuotes}) {
        windows << new TestWindow(type, 5);
        QVERIFY(ws->addWindow(windows.last(), chartName(), QStringLiteral("Окно")));
    }
    ws->resize(900, 500);
    ws->show();
    QVERIFY(QTest::qWaitForWindowExposed(ws));
    QCoreApplication::processEvents();
    // The container's geometry and the window positions before any message, which the later checks
    // compare against.
    const QRect container = ws->container()->geometry();
    QList<QPoint> windowsAt;
    for (TestWindow* window : qAsConst(windows))
        windowsAt << window->mapTo(ws, QPoint(0, 0));
    const auto nothingMoved = [&] {
        QList<QPoint> now;
        for (TestWindow* window : qAsConst(windows))
            now << window->mapTo(ws, QPoint(0, 0));
        return ws->container()->geometry() == container && now == windowsAt;
    };
    kuQueuedMessageToolBar* bar = ws->messageBar();
    QLabel* label = nullptr;
    // The message label is taken to be the plain-text label; if several match, the last one wins.
    for (QLabel* candidate : bar->messageWidget()->findChildren<QLabel*>()) {
        if (candidate->textFormat() == Qt::PlainText)
            label = candidate;
    }
    QVERIFY(label);

    // The key "stream 7" lets withdrawMessage remove exactly this message later.
    ws->postMessage(text, QPixmap(), 0, QStringLiteral("stream 7"));
    QTRY_VERIFY(bar->isVisible() && !label->text().isEmpty() && label->width() > 0);
    QCoreApplication::processEvents();
    QVERIFY(nothingMoved());
    QCOMPARE(bar->width(), ws->width());
    // The bar lies wholly above the container and takes its clicks itself, as the child found at
    // its centre shows.
    QVERIFY(bar->geometry().bottom() < container.top());
    QWidget* atCentre = ws->childAt(bar->geometry().center());
    QVERIFY(atCentre == bar || bar->isAncestorOf(atCentre));
    const QList<ads::SectionWidget*> sections = ws->container()->findChildren<ads::SectionWidget*>();
    QVERIFY(!sections.isEmpty());
    for (ads::SectionWidget* section : sections) {
        // The section's title area, mapped to workspace coordinates: it must not meet the bar and
        // must stay clickable.
        const QRect title(section->mapTo(ws, section->titleAreaGeometry().topLeft()),
                          section->titleAreaGeometry().size());
        QVERIFY(title.isValid());
        QVERIFY(!title.intersects(bar->geometry()));
        QWidget* atTitle = ws->childAt(title.center());
        QVERIFY(atTitle && section->isAncestorOf(atTitle));
    }
    // One line across the bar, and what does not fit is in the tool tip.
    QVERIFY(label->height() < 2 * label->fontMetrics().lineSpacing());
    // The label starts within four font heights of the bar's left edge and spans more than half of
    // it.
    QVERIFY(label->mapTo(bar, QPoint(0, 0)).x() < 4 * label->fontMetrics().height());
    QVERIFY(label->width() > bar->width() / 2);
    QVERIFY(bar->height() >= bar->sizeHint().height());
    // The top margin the workspace reserves is at most one font height.
    QVERIFY2(ws->contentsMargins().top() <= label->fontMetrics().height(),
             qPrintable(QString::number(ws->contentsMargins().top())));
    // Every visible part of the message lies inside the bar's rectangle.
    for (const QWidget* part : bar->messageWidget()->findChildren<QWidget*>()) {
        if (part->isVisibleTo(bar))
            QVERIFY(bar->rect().contains(QRect(part->mapTo(bar, QPoint(0, 0)), part->size())));
    }
    QVERIFY(bar->messageWidget()->findChild<QPushButton*>());
    QCOMPARE(label->toolTip(), text);
    // Newlines count as spaces. The label shows the whole line, or a start of it followed by an
    // ellipsis.
    const QString oneLine = QString(text).replace('\n', ' ');
    QVERIFY(label->text() == oneLine || (label->text().endsWith(QStringLiteral("…")) &&
                                         oneLine.startsWith(label->text().chopped(1))));

    // The bar follows the workspace's width, and the windows return to their places once the old
    // width is back.
    ws->resize(600, 500);
    QTRY_COMPARE(bar->width(), 600);
    ws->resize(900, 500);
    QTRY_VERIFY(nothingMoved());
    // Withdrawing by key hides the bar, again without moving anything.
    ws->withdrawMessage(QStringLiteral("stream 7"));
    QTRY_VERIFY(bar->isHidden());
    QCoreApplication::processEvents();
    QVERIFY(nothingMoved());
}

void tst_WorkSpace::windowBaseErrors_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("firstSnapshotShown");
    QTest::addColumn<bool>("acts");
    // The window is an order book on paper 5. Only an error naming both the same type and the same
    // paper makes it act.
    QTest::newRow("own stream and instrument") << int(wtOrderBook) << 5 << true << true;
    QTest::newRow("other instrument") << int(wtOrderBook) << 6 << false << false;
    QTest::newRow("other stream") << int(wtLastTrades) << 5 << false << false;
    // An error with paper -100 acts only while the window still waits for its first data.
    QTest::newRow("no instrument while waiting") << int(wtOrderBook) << -100 << false << true;
    QTest::newRow("no instrument once shown") << int(wtOrderBook) << -100 << true << false;
}

void tst_WorkSpace::windowBaseErrors()
{
    QFETCH(int, type);
    QFETCH(int, paper);
    QFETCH(bool, firstSnapshotShown);
    QFETCH(bool, acts);
    // The window is always the same; each row varies only the error's type and paper.
    auto* window = new TestWindow(wtOrderBook, 5);
    // Ahead of the workspace, whose answer cuts every connection of the window.
    QSignalSpy closing(window, &kuWindowBase::on_closeWindow);
    QVERIFY(ws->addWindow(window, "book", "book"));
    // Hiding the light box marks the first snapshot as shown.
    if (firstSnapshotShown)
        window->hideLightBox();

    BoxAnswer answer(QMessageBox::Close);
    window->slot_showError(WinType(type), "Ошибка сервера", paper);
    // When the window acts, the dialog is asked, the window asks to close once, and its section is
    // hidden.
    QCOMPARE(answer.asked, acts);
    QCOMPARE(closing.count(), acts ? 1 : 0);
    QCOMPARE(ws->container()->isSectionContentVisible(ws->sectionContent("book")), !acts);
    if (acts) {
        // The window is no longer busy, and its light box is hidden.
        QVERIFY(!window->isBusy());
        QVERIFY(window->findChild<kuLightBoxWidget*>()->isHidden());
    }
}

void tst_WorkSpace::windowBaseBasics()
{
    FakeSession session;
    TestWindow window(wtChart, 3);
    auto* cover = window.findChild<kuLightBoxWidget*>();
    QVERIFY(cover);
    // A new window starts covered and busy, until hideLightBox is called.
    QVERIFY(!cover->isHidden());
    QVERIFY(window.isBusy());
    window.hideLightBox();
    QVERIFY(cover->isHidden());
    window.showLightBox();
    QVERIFY(!cover->isHidden());

    const QJsonObject settings = window.saveSettings();
    // The base settings carry the window type and the paper.
    QCOMPARE(settings.value("winType").toInt(), int(wtChart));
    QCOMPARE(settings.value("paperID").toInt(), 3);

    // Cut as sender and as receiver of the converter's data.
    int received = 0;
    connect(&window, &kuWindowBase::on_closeWindow, this, [&] { ++received; });
    QPointer<kuAbstractDataConverter> converter = kuConnectionManager::instance()->dataConverter();
    QVERIFY(converter);
    connect(converter, &kuAbstractDataConverter::on_syncDateTime, &window, &kuWindowBase::showLightBox);
    window.hideLightBox();
    // The first call reports true and blocks signals.
    QVERIFY(window.disconnectAll());
    QVERIFY(window.signalsBlocked());
    // Signals are unblocked again, so the checks below prove the connections themselves are gone.
    window.blockSignals(false);
    emit window.on_closeWindow();
    emit converter->on_syncDateTime();
    QCOMPARE(received, 0);
    QVERIFY(!window.isBusy());
    // A second call finds nothing left to cut and reports false.
    QVERIFY(!window.disconnectAll());

    // The base gives back only what the window holds (tst_windowbase): this one never asked for data.
    window.kuWindowBase::unsubscribe();
    // take returns the recorded requests; none were made.
    QCOMPARE(session.conn()->take(), QStringList());
}

QTEST_MAIN(tst_WorkSpace)
#include "tst_workspace.moc"
