#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QtTest>

#include "fakesession.h"
#include "kuordermanager.h"
#include "ordermanagerfixture.h"

// Order entry typed from the keyboard.
class tst_OrderTyping : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSession> m_test;
    std::unique_ptr<kuOrderManager> m_dialog;

    QLineEdit* line() { return m_dialog->findChild<QLineEdit*>("paperLineEdit"); }
    QAbstractItemView* popup() { return line()->completer()->popup(); }

    // Keys as the window system hands them on: to the window, which gives them to its open popup
    // or to its focus. "\t" is Tab, "\b" Shift+Tab, "\n" Return.
    void type(const QString& keys)
    {
        for (const QChar c : keys) {
            // This test's platform leaves the activation with a popup gone; a desktop gives it back.
            if (!QApplication::activePopupWidget() && QApplication::activeWindow() != m_dialog.get())
                QApplication::setActiveWindow(m_dialog.get());
            if (c == '\t')
                QTest::keyClick(m_dialog->windowHandle(), Qt::Key_Tab);
            else if (c == '\b')
                QTest::keyClick(m_dialog->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
            else if (c == '\n')
                QTest::keyClick(m_dialog->windowHandle(), Qt::Key_Return);
            else
                QTest::keyClick(m_dialog->windowHandle(), c.toLatin1());
        }
    }

private slots:
    void initTestCase()
    {
        addTestAccounts();
        addTestPapers();
    }

    void init()
    {
        m_test = std::make_unique<FakeSession>();
        QVERIFY(m_test->conn());
        m_test->conn()->session = "S1";
        m_dialog = std::make_unique<kuOrderManager>();
        m_dialog->resetForm();
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        QTRY_VERIFY(line()->hasFocus());
    }

    void cleanup()
    {
        m_dialog.reset();
        m_test.reset();
    }

    // The window may go with the focus still in the ticker field: its end of editing comes too late.
    void closedWhileTyping()
    {
        type("zzz");
        QVERIFY(line()->hasFocus());
        m_dialog.reset();
    }
};

int main(int argc, char** argv)
{
    // The offscreen platform gives the activation to every window it shows, the completer's popup
    // too, and to its hidden window after: a desktop gives it to no popup.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    tst_OrderTyping test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ordertyping.moc"
