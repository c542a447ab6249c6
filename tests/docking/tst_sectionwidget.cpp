/*
 * Tests SectionWidget as it sits in a ContainerWidget. The tests cover taking and reordering tabs,
 * the tabs menu, the close button, wheel scrolling of the title strip, keeping the current title
 * in view, and the object names that style sheets rely on. Each test builds a container and stacks
 * contents as tabs in one section. It then checks the result through tree(), titleAt(),
 * currentIndex() and the tabs menu. In the expected tree strings, "+" separates tabs in order and
 * "*" marks the current one.
 */
#include <QtTest>

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "dockingtest.h"
#include "sectioncontentwidget.h"
#include "sectiontitlewidget.h"

using namespace ads;
using namespace dockingtest;

class tst_SectionWidget : public QObject
{
    Q_OBJECT

private slots:
    void takeContentPicksNextTab_data();
    void takeContentPicksNextTab();
    void moveContent_data();
    void moveContent();
    void tabsMenu();
    void closeButtonHidesCurrentContent();
    void wheelScrollsTitleRow();
    void currentTitleInView_data();
    void currentTitleInView();
    void styleHooks();

private:
    // One section holding a, b, c (a current unless asked otherwise).
    SectionWidget* threeTabs(ContainerWidget& c, int current)
    {
        // The first content creates the section, and each later content dropped on its
        // CenterDropArea joins it as another tab.
        SectionWidget* sw = c.addSectionContent(makeContent(&c, "a"));
        c.addSectionContent(makeContent(&c, "b"), sw, CenterDropArea);
        c.addSectionContent(makeContent(&c, "c"), sw, CenterDropArea);
        // The current index is set only once all three tabs exist, so any of 0, 1 or 2 is valid
        // here.
        sw->setCurrentIndex(current);
        return sw;
    }
};

void tst_SectionWidget::takeContentPicksNextTab_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("taken");
    QTest::addColumn<QString>("expected");

    // Taking the current tab makes its neighbour current: first gives b, last gives the tab before
    // it ("a+b*"). Taking another tab keeps the same content current even when its index shifts,
    // as with c going from 2 to 1 in the "inactive before current" row.
    QTest::newRow("active first") << 0 << 0 << "b*+c";
    QTest::newRow("active middle") << 1 << 1 << "a*+c";
    QTest::newRow("active last") << 2 << 2 << "a+b*";
    QTest::newRow("inactive before current") << 2 << 0 << "b+c*";
    QTest::newRow("inactive after current") << 0 << 2 << "a*+b";
}

void tst_SectionWidget::takeContentPicksNextTab()
{
    QFETCH(int, current);
    QFETCH(int, taken);
    QFETCH(QString, expected);

    ContainerWidget c;
    SectionWidget* sw = threeTabs(c, current);
    const SectionContent::RefPtr sc = sw->contents().at(taken);

    InternalContentData data;
    QVERIFY(sw->takeContent(sc->uid(), data));
    QCOMPARE(data.content, sc);
    QVERIFY(data.titleWidget && data.contentWidget);
    // The taken title and content widgets are reparented to the container rather than deleted, so
    // the test deletes them itself at the end.
    QCOMPARE(data.titleWidget->parentWidget(), &c);
    QCOMPARE(data.contentWidget->parentWidget(), &c);
    QCOMPARE(tree(sw), expected);
    // The menu keeps one action per remaining tab.
    QCOMPARE(sw->tabsMenu()->actions().size(), 2);
    // Exactly the current tab is active.
    for (int i = 0; i < sw->contentCount(); ++i)
        QCOMPARE(sw->titleAt(i)->isActiveTab(), i == sw->currentIndex());

    // The uid is no longer in the section, so a second take returns false.
    QVERIFY(!sw->takeContent(sc->uid(), data));
    delete data.titleWidget;
    delete data.contentWidget;
}

void tst_SectionWidget::moveContent_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");

    // Content a stays current wherever it moves. Moving onto itself, to 3 (past three tabs) or to
    // -1 leaves the order unchanged.
    QTest::newRow("first to last") << 0 << 2 << "b+c+a*";
    QTest::newRow("last to first") << 2 << 0 << "c+a*+b";
    QTest::newRow("onto itself") << 1 << 1 << "a*+b+c";
    QTest::newRow("past the end") << 0 << 3 << "a*+b+c";
    QTest::newRow("released over no title") << 1 << -1 << "a*+b+c";
}

void tst_SectionWidget::moveContent()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);

    ContainerWidget c;
    SectionWidget* sw = threeTabs(c, 0);
    // The same condition decides whether the debug message is expected; QTest fails the row if an
    // ignored message never appears.
    const bool valid = from != to && to >= 0 && to < 3;
    if (!valid)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("Invalid index for tab movement %1 %2").arg(from).arg(to)));
    sw->moveContent(from, to);
    QCOMPARE(tree(sw), expected);

    // Titles, pages and the menu follow the same order.
    const QList<QAction*> actions = sw->tabsMenu()->actions();
    for (int i = 0; i < sw->contentCount(); ++i) {
        const SectionContent::RefPtr sc = sw->contents().at(i);
        QCOMPARE(sw->titleAt(i)->content(), sc);
        QCOMPARE(actions.at(i)->text(), sc->uniqueName());
    }
    // The current tab follows its content, not its index.
    QCOMPARE(sw->contents().at(sw->currentIndex())->uniqueName(), QString("a"));
}

void tst_SectionWidget::tabsMenu()
{
    ContainerWidget c;
    SectionWidget* sw = threeTabs(c, 0);
    // The title changes after the menu was filled, so the menu only shows it if titles are read
    // again.
    sw->contents().at(1)->setTitle("Котировки");

    // Titles are read when the menu opens.
    emit sw->tabsMenu()->aboutToShow();
    const QList<QAction*> actions = sw->tabsMenu()->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0)->text(), QString("a"));
    QCOMPARE(actions.at(1)->text(), QString("Котировки"));
    QCOMPARE(actions.at(2)->text(), QString("c"));

    // Triggering a menu action selects its tab.
    actions.at(2)->trigger();
    QCOMPARE(sw->currentIndex(), 2);

    // An out-of-range index is refused with this warning, and the current index is left at 2.
    QTest::ignoreMessage(QtWarningMsg, "void ads::SectionWidget::setCurrentIndex(qint32) Invalid index 5");
    sw->setCurrentIndex(5);
    QCOMPARE(sw->currentIndex(), 2);
}

void tst_SectionWidget::closeButtonHidesCurrentContent()
{
    ContainerWidget c;
    c.resize(400, 300);
    c.show();
    SectionWidget* sw = threeTabs(c, 1);
    SectionContent::RefPtr b = sw->contents().at(1);
    // With KeptWhenHidden, closing hides b rather than discarding it, so its state becomes Hidden
    // and the container reports one visibility change.
    b->setFlags(SectionContent::KeptWhenHidden);
    QSignalSpy visibility(&c, &ContainerWidget::sectionContentVisibilityChanged);

    // The close button acts on the current tab, b at index 1, and a becomes current afterwards.
    sw->findChild<QToolButton*>("closeButton")->click();
    QCOMPARE(visibility.count(), 1);
    QCOMPARE(tree(sw), QString("a*+c"));
    QCOMPARE(b->visibilityState(), int(SectionContent::Hidden));

    // Closing the last tabs takes the section away while its button is still in the click.
    sw->findChild<QToolButton*>("closeButton")->click();
    // The section is deleted after the click returns, so a QPointer watches it and QTRY_VERIFY
    // waits for it to become null; sw must not be used after this.
    QPointer<SectionWidget> guard = sw;
    sw->findChild<QToolButton*>("closeButton")->click();
    QVERIFY(c.sections().isEmpty());
    QTRY_VERIFY(!guard);
}

void tst_SectionWidget::wheelScrollsTitleRow()
{
    ContainerWidget c;
    SectionWidget* sw = c.addSectionContent(makeContent(&c, "t0"));
    for (int i = 1; i < 12; ++i)
        c.addSectionContent(makeContent(&c, QString("a rather long title %1").arg(i)), sw, CenterDropArea);
    // Twelve long titles in 200 px overflow the strip, which gives the scrollbar a range above 60.
    c.resize(200, 150);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));

    auto* area = sw->findChild<QScrollArea*>();
    QScrollBar* bar = area->horizontalScrollBar();
    QVERIFY(bar->maximum() > 60);
    // Starting at 30 leaves room to scroll both ways.
    bar->setValue(30);

    const QPoint at = area->viewport()->rect().center();
    // One notch down (-120) moves the bar 20 px forward, 30 to 50; two notches up move it 50 to 30
    // to 10.
    QWheelEvent down(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &down);
    QCOMPARE(bar->value(), 50);
    QWheelEvent up(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &up);
    QApplication::sendEvent(area->viewport(), &up);
    QCOMPARE(bar->value(), 10);
}

void tst_SectionWidget::currentTitleInView_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("addedWhileShown");
    // That makes eighteen rows: three widths, three current tabs, and tabs added before or after
    // the first show.
    for (int width : {140, 260, 520}) {
        for (int current : {0, 4, 8}) {
            QTest::addRow("%d px, tab %d", width, current) << width << current << false;
            QTest::addRow("%d px, tab %d, tabs added while shown", width, current) << width << current << true;
        }
    }
}

// Nine windows in one section: the current title is in view whatever the section's width,
// once the titles are laid out, and stays so when the section is resized; a title wider
// than the strip shows its start.
void tst_SectionWidget::currentTitleInView()
{
    QFETCH(int, width);
    QFETCH(int, current);
    QFETCH(bool, addedWhileShown);
    ContainerWidget c;
    c.resize(width, 150);
    SectionWidget* sw = c.addSectionContent(makeContent(&c, "window 0"));
    auto* area = sw->findChild<QScrollArea*>();
    // The current title is mapped into viewport coordinates. It counts as in view if it fits
    // entirely, or, when wider than the viewport, if its left edge sits at 0.
    const auto inView = [&] {
        QWidget* title = sw->titleAt(sw->currentIndex());
        const QRect shown(title->mapTo(area->viewport(), QPoint(0, 0)), title->size());
        const QRect view = area->viewport()->rect();
        return shown.width() > view.width() ? shown.left() == 0 : view.contains(shown);
    };
    // When shown first, every new tab made current must scroll into view as it arrives; otherwise
    // the first layout happens at show time.
    if (addedWhileShown) {
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
    }
    for (int i = 1; i < 9; ++i) {
        c.addSectionContent(makeContent(&c, QString("window %1 with its long title").arg(i)), sw, CenterDropArea);
        if (addedWhileShown) {
            sw->setCurrentIndex(i);
            QTRY_VERIFY(inView());
        }
    }
    sw->setCurrentIndex(current);
    if (!addedWhileShown) {
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
    }
    QCOMPARE(sw->currentIndex(), current);
    QTRY_VERIFY(inView());
    // Growing by 90 and then shrinking below the start width (140 becomes 80) checks that the
    // current title stays in view after each relayout.
    c.resize(width + 90, 150);
    QTRY_VERIFY(inView());
    c.resize(width - 60, 150);
    QTRY_VERIFY(inView());
}

// The application style sheet addresses these by name.
void tst_SectionWidget::styleHooks()
{
    ContainerWidget c;
    SectionWidget* sw = c.addSectionContent(makeContent(&c, "a"));
    // These lookups fail if an object name the style sheet uses is changed.
    QVERIFY(sw->findChild<QWidget*>("tabsContainerWidget"));
    auto* menuButton = sw->findChild<QToolButton*>("tabsMenuButton");
    QVERIFY(menuButton);
    // MenuButtonPopup gives the button a separate arrow that opens the menu.
    QCOMPARE(menuButton->popupMode(), QToolButton::MenuButtonPopup);
    auto* close = sw->findChild<QToolButton*>("closeButton");
    QVERIFY(close);
    QCOMPARE(close->toolTip(), QString("Закрыть"));
    // The current title carries a true "activeTab" dynamic property, which style sheets can select
    // on.
    QVERIFY(sw->titleAt(0)->property("activeTab").toBool());
}

QTEST_MAIN(tst_SectionWidget)
#include "tst_sectionwidget.moc"
