#include "eventcount.h"
#include "kusizegate.h"

#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QWidgetItem>
#include <QtTest>

class tst_SizeGate : public QObject
{
    Q_OBJECT
private slots:
    void passesOnlyChangedSizes();
    void hiddenGateCatchesUp_data();
    void hiddenGateCatchesUp();
    void everySizeOfTheWidgetCounts_data();
    void everySizeOfTheWidgetCounts();
};

namespace {
// A widget whose size hint follows its text and that asks for a layout at every change,
// as a list that adjusts to its contents does.
class Growing : public QWidget
{
public:
    QSize sizeHint() const override { return QSize(10 * text.size(), 40); }
    QSize minimumSizeHint() const override { return QSize(10 * text.size(), 20); }
    void setText(const QString& value)
    {
        text = value;
        updateGeometry();
    }
    QString text = QStringLiteral("abc");
};

struct Window
{
    Window()
    {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(3, 3, 3, 3);
        gate = new kuSizeGate(central);
        held = new Growing;
        gate->setWidget(held);
        layout->addWidget(gate);
        main.setCentralWidget(central);
        main.resize(400, 300);
        requests.watch(central);
    }
    QMainWindow main;
    kuSizeGate* gate;
    Growing* held;
    // Layout requests the widget around the gate takes.
    EventCount requests{QEvent::LayoutRequest};
};
} // namespace

// A change that leaves the held widget's sizes alone lays out nothing around the gate;
// one that changes them reaches the main window, and the held widget fills the gate.
void tst_SizeGate::passesOnlyChangedSizes()
{
    Window window;
    window.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.main));
    QCoreApplication::processEvents();
    QCOMPARE(window.held->geometry(), window.gate->rect());

    window.requests.count = 0;
    window.held->setText(QStringLiteral("xyz"));
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    QCOMPARE(window.requests.count, 0);

    const int minimum = window.main.minimumSizeHint().width();
    window.held->setText(QString(60, QLatin1Char('w')));
    QTRY_VERIFY(window.requests.count > 0);
    QTRY_VERIFY(window.main.minimumSizeHint().width() > minimum);
    QCOMPARE(window.gate->minimumSizeHint(), QSize(600, 20));
    QCOMPARE(window.gate->sizeHint(), QSize(600, 40));
    QTRY_COMPARE(window.held->geometry(), window.gate->rect());
}

// A gate out of sight, hidden or with its window minimised, takes none of its widget's
// requests; back in sight, it takes the new sizes.
void tst_SizeGate::hiddenGateCatchesUp_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("hidden") << false;
    QTest::newRow("window minimised") << true;
}

void tst_SizeGate::hiddenGateCatchesUp()
{
    QFETCH(bool, minimise);
    Window window;
    window.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.main));
    QCoreApplication::processEvents();
    const QSize before = window.gate->minimumSizeHint();
    if (minimise)
        window.main.setWindowState(window.main.windowState() | Qt::WindowMinimized);
    else
        window.gate->hide();
    QCoreApplication::processEvents();
    window.held->setText(QString(50, QLatin1Char('w')));
    QCoreApplication::processEvents();
    QCOMPARE(window.gate->minimumSizeHint(), before);
    if (minimise)
        window.main.setWindowState(window.main.windowState() & ~Qt::WindowMinimized);
    else
        window.gate->show();
    QTRY_COMPARE(window.gate->minimumSizeHint(), QSize(500, 20));
    QTRY_VERIFY(window.main.minimumSizeHint().width() >= 500);
    QTRY_COMPARE(window.held->geometry(), window.gate->rect());
}

// Each size of its own the held widget is given reaches the gate as a layout would take it.
void tst_SizeGate::everySizeOfTheWidgetCounts_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("size hint") << "text";
    QTest::newRow("minimum size") << "minimum";
    QTest::newRow("maximum size") << "maximum";
    QTest::newRow("size policy") << "policy";
    QTest::newRow("hidden") << "hide";
}

void tst_SizeGate::everySizeOfTheWidgetCounts()
{
    QFETCH(QString, change);
    Window window;
    window.main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.main));
    QCoreApplication::processEvents();
    // A value change first, which leaves every size alone.
    window.held->setText(QStringLiteral("xyz"));
    QCoreApplication::processEvents();
    if (change == "text")
        window.held->setText(QStringLiteral("abcdefgh"));
    else if (change == "minimum")
        window.held->setMinimumSize(170, 60);
    else if (change == "maximum")
        window.held->setMaximumSize(20, 25);
    else if (change == "policy")
        window.held->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    else
        window.held->hide();
    const auto taken = [&] {
        const QWidgetItem item(window.held);
        return window.gate->sizeHint() == item.sizeHint() && window.gate->minimumSizeHint() == item.minimumSize() &&
               window.gate->maximumSize() == item.maximumSize() &&
               window.gate->sizePolicy() == window.held->sizePolicy();
    };
    QVERIFY(!taken() || change == "hide");
    QTRY_VERIFY(taken());
}

QTEST_MAIN(tst_SizeGate)
#include "tst_sizegate.moc"
