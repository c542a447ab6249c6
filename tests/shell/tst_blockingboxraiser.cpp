#include "kublockingboxraiser.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QWindow>
#include <QtTest>

// A box that blocks a window comes back to the front with the keyboard when that window is made
// the active one (as a click on it does), so that Escape and Return reach the box.
class tst_BlockingBoxRaiser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kuBlockingBoxRaiser::watchApplication(); }

    void clickUnderABox_data()
    {
        QTest::addColumn<int>("modality");
        QTest::newRow("modal to its window") << int(Qt::WindowModal);
        QTest::newRow("modal to the application") << int(Qt::ApplicationModal);
    }

    void clickUnderABox()
    {
        QFETCH(int, modality);
        QMainWindow main;
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        const QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, "Ошибка", "Текст",
                                                          QMessageBox::Close, &main);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModality(modality));
        box->show();
        QTRY_COMPARE(QApplication::activeWindow(), box.data());

        // The window manager makes the window under the box the active one.
        QList<QWindow*> focused;
        const QMetaObject::Connection following = connect(qApp, &QGuiApplication::focusWindowChanged, this,
                                                           [&focused](QWindow* w) { focused << w; });
        // Gone with the list it fills, even when a check fails.
        const auto stopFollowing = qScopeGuard([following] { disconnect(following); });
        main.activateWindow();
        QTRY_VERIFY(focused.contains(main.windowHandle()));
        QTRY_COMPARE(QApplication::activeWindow(), box.data());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box.data(), Qt::Key_Escape);
        QTRY_VERIFY(!box || !box->isVisible());

        // With the box gone, the window keeps what it is given.
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &main);
    }
};

QTEST_MAIN(tst_BlockingBoxRaiser)
#include "tst_blockingboxraiser.moc"
