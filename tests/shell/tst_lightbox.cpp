#include "kulightboxwidget.h"
#include "qprogressindicator.h"
#include "testwindow.h"

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

#include <functional>
#include <memory>

class tst_LightBox : public QObject
{
    Q_OBJECT

private slots:
    void coversParentWithCentredSpinner();
    void followsParentSize();
    void darkensAsABlackSheet();
    void staysOnTopOfNewChildren_data();
    void staysOnTopOfNewChildren();
    void toTheTopCoversTheWindow();
    void spinnerTurnsOnlyInSight_data();
    void spinnerTurnsOnlyInSight();
};

namespace {

QProgressIndicator* spinnerOf(kuLightBoxWidget* box)
{
    const QList<QProgressIndicator*> spinners = box->findChildren<QProgressIndicator*>();
    return spinners.size() == 1 ? spinners.first() : nullptr;
}

// The timers the object and everything below it hold.
int timersIn(const QObject* root)
{
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    int timers = dispatcher->registeredTimers(const_cast<QObject*>(root)).size();
    for (QObject* child : root->findChildren<QObject*>())
        timers += dispatcher->registeredTimers(child).size();
    return timers;
}

// A busy cover on screen, and how it goes out of sight and comes back.
struct Sight
{
    std::unique_ptr<QWidget> top;
    // What must hold no timer while out of sight.
    QWidget* watched = nullptr;
    std::function<void()> hide;
    std::function<void()> show;
};

using SightMaker = std::function<Sight()>;

// A window with every shade in it, so that any change in the darkening shows.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage pattern(size(), QImage::Format_RGB32);
        for (int y = 0; y < pattern.height(); ++y) {
            for (int x = 0; x < pattern.width(); ++x)
                pattern.setPixel(x, y, qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255));
        }
        QPainter(this).drawImage(0, 0, pattern);
    }
};

// The window as it looks under a black sheet laid over it at 70 %, the spinner's place blanked.
QImage underBlackSheet(QImage window, const QRect& spinner)
{
    QPixmap sheet(window.size());
    sheet.fill(Qt::black);
    QPainter painter(&window);
    painter.setOpacity(0.7);
    painter.drawPixmap(0, 0, sheet);
    painter.setOpacity(1);
    painter.fillRect(spinner, Qt::magenta);
    return window;
}

QImage withSpinnerBlanked(QImage window, const QRect& spinner)
{
    QPainter(&window).fillRect(spinner, Qt::magenta);
    return window;
}

} // namespace

Q_DECLARE_METATYPE(SightMaker)

void tst_LightBox::coversParentWithCentredSpinner()
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    parent.resize(1000, 600);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    auto* box = new kuLightBoxWidget(&parent);
    QVERIFY(!box->isVisible());
    QVERIFY(!spinnerOf(box));

    box->show();
    QVERIFY(box->isVisible());
    QCOMPARE(box->geometry(), QRect(0, 0, 1000, 600));

    QProgressIndicator* spinner = spinnerOf(box);
    QVERIFY(spinner);
    QVERIFY(spinner->animating());
    QCOMPARE(spinner->color(), QColor(Qt::green));

    // The middle cell takes 4/10 of what the margins leave, in both directions.
    const QRect inner = box->layout()->contentsRect();
    QVERIFY(qAbs(spinner->width() - 0.4 * inner.width()) <= 2);
    QVERIFY(qAbs(spinner->height() - 0.4 * inner.height()) <= 2);
    QVERIFY((spinner->geometry().center() - inner.center()).manhattanLength() <= 2);

    // Evenly darkened: 30 % of the white left everywhere but under the spinner.
    const QImage image = parent.grab().toImage();
    for (const QPoint& point : {QPoint(1, 1), QPoint(998, 598), QPoint(100, 500)}) {
        const QColor colour = image.pixelColor(point);
        QVERIFY2(qAbs(colour.red() - 77) <= 2 && colour.red() == colour.green() && colour.green() == colour.blue(),
                 qPrintable(colour.name()));
    }
}

void tst_LightBox::followsParentSize()
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto* box = new kuLightBoxWidget(&parent);
    box->show();
    QPointer<QProgressIndicator> first = spinnerOf(box);
    QVERIFY(first);

    parent.resize(500, 350);
    QCOMPARE(box->size(), QSize(500, 350));
    QVERIFY(first.isNull());
    QVERIFY(spinnerOf(box));
    QVERIFY(box->isVisible());

    // A hidden cover does not follow.
    box->hide();
    QPointer<QProgressIndicator> second = spinnerOf(box);
    parent.resize(300, 200);
    QCOMPARE(box->size(), QSize(500, 350));
    QVERIFY(!second.isNull());
    QVERIFY(!box->isVisible());

    // It catches up when shown again.
    box->show();
    QCOMPARE(box->size(), QSize(300, 200));
}

// Pixel for pixel the look of a black sheet at 70 % over the window, at its first size and
// after the window grew.
void tst_LightBox::darkensAsABlackSheet()
{
    Backdrop parent;
    parent.resize(600, 400);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto* box = new kuLightBoxWidget(&parent);
    for (const QSize& size : {QSize(600, 400), QSize(900, 500)}) {
        box->hide();
        parent.resize(size);
        const QImage bare = parent.grab().toImage();
        box->show();
        QCOMPARE(box->size(), size);
        QProgressIndicator* spinner = spinnerOf(box);
        QVERIFY(spinner);
        const QRect spinnerRect(spinner->mapTo(&parent, QPoint()), spinner->size());
        QCOMPARE(withSpinnerBlanked(parent.grab().toImage(), spinnerRect), underBlackSheet(bare, spinnerRect));
    }
}

void tst_LightBox::staysOnTopOfNewChildren_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown cover") << true;
    QTest::newRow("hidden cover") << false;
}

void tst_LightBox::staysOnTopOfNewChildren()
{
    QFETCH(bool, shown);
    QWidget parent;
    parent.resize(400, 300);
    auto* box = new kuLightBoxWidget(&parent);
    if (shown)
        box->show();
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(box->isVisible(), shown);
    // Shown before its window, the cover is laid out when the window appears.
    if (shown)
        QCOMPARE(box->geometry(), parent.rect());

    // A window that adds widgets after it was shown keeps its cover, above them.
    auto* label = new QLabel(QStringLiteral("late"), &parent);
    label->setGeometry(parent.rect());
    label->show();
    QCOMPARE(box->isVisible(), shown);
    QWidget* top = parent.childAt(10, 10);
    QVERIFY(top);
    QCOMPARE(top == box || box->isAncestorOf(top), shown);

    const QList<QWidget*> stacking = parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(stacking.last(), static_cast<QWidget*>(box));
}

void tst_LightBox::toTheTopCoversTheWindow()
{
    QWidget window;
    window.resize(500, 400);
    auto* inner = new QWidget(&window);
    inner->setGeometry(10, 10, 100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* box = new kuLightBoxWidget(inner, true);
    QCOMPARE(box->parentWidget(), &window);
    box->show();
    QCOMPARE(box->geometry(), QRect(0, 0, 500, 400));
}

void tst_LightBox::spinnerTurnsOnlyInSight_data()
{
    QTest::addColumn<SightMaker>("make");
    QTest::newRow("hidden light box") << SightMaker([] {
        Sight sight;
        sight.top = std::make_unique<QWidget>();
        sight.top->resize(400, 300);
        auto* box = new kuLightBoxWidget(sight.top.get());
        box->show();
        sight.watched = box;
        sight.hide = [box] { box->hide(); };
        sight.show = [box] { box->show(); };
        return sight;
    });
    // A busy trading window (its cover is up from the start) that is hidden.
    QTest::newRow("hidden window") << SightMaker([] {
        Sight sight;
        auto* window = new TestWindow(wtOrderBook, 5);
        sight.top.reset(window);
        sight.top->resize(400, 300);
        sight.watched = window;
        sight.hide = [window] { window->hide(); };
        sight.show = [window] { window->show(); };
        return sight;
    });
    // As a docked window that is a tab behind another.
    QTest::newRow("window behind another") << SightMaker([] {
        Sight sight;
        auto* stack = new QStackedWidget;
        sight.top.reset(stack);
        sight.top->resize(400, 300);
        auto* behind = new TestWindow(wtOrderBook, 5);
        auto* front = new TestWindow(wtLastTrades, 5);
        stack->addWidget(behind);
        stack->addWidget(front);
        sight.watched = behind;
        sight.hide = [stack, front] { stack->setCurrentWidget(front); };
        sight.show = [stack, behind] { stack->setCurrentWidget(behind); };
        return sight;
    });
    // The main window covered while the layout comes, with a busy window inside.
    QTest::newRow("minimised main window") << SightMaker([] {
        Sight sight;
        auto* main = new QMainWindow;
        sight.top.reset(main);
        main->resize(800, 600);
        main->setCentralWidget(new TestWindow(wtChart, 5));
        (new kuLightBoxWidget(main))->show();
        sight.watched = main;
        sight.hide = [main] { main->showMinimized(); };
        sight.show = [main] { main->showNormal(); };
        return sight;
    });
}

// A spinner out of sight wakes nothing; back in sight it turns again.
void tst_LightBox::spinnerTurnsOnlyInSight()
{
    QFETCH(SightMaker, make);
    Sight sight = make();
    sight.top->show();
    QVERIFY(QTest::qWaitForWindowExposed(sight.top.get()));
    const QList<QProgressIndicator*> spinners = sight.watched->findChildren<QProgressIndicator*>();
    QVERIFY(!spinners.isEmpty());
    QVERIFY(timersIn(sight.watched) > 0);

    sight.hide();
    QCoreApplication::processEvents();
    QCOMPARE(timersIn(sight.watched), 0);
    // Still meant to turn: the cover is up, only out of sight.
    for (const QProgressIndicator* spinner : spinners)
        QVERIFY(spinner->animating());

    sight.show();
    QCoreApplication::processEvents();
    QVERIFY(timersIn(sight.watched) > 0);
}

QTEST_MAIN(tst_LightBox)
#include "tst_lightbox.moc"
