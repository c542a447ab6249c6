#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCompleter>
#include <QJsonDocument>
#include <QLineEdit>
#include <QtTest>

#include "fakesession.h"
#include "kuordermanager.h"
#include "ordermanagerfixture.h"

// An order typed ahead from the keyboard, as a trader types on a loaded machine: the keys wait in
// the queue while the instrument field's completer opens its popup late, after keys meant for the
// fields that follow.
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

    // A limit sale of 10 VLMR at 1000, typed in one go after the ticker: the key that leaves the
    // ticker (Tab, Return, or Shift+Tab to the account and Tab Tab back on), Tab to the quantity,
    // Tab Tab to the price, Tab to the sale button, Return on it. The completer's popup opens
    // after some of these keys have been handled: when the keys that wait in the queue come at
    // once, or after the window has shown it.
    void typedAhead_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("opensAfter"); // keys after the ticker; -1: never
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("activated"); // the popup, gone, is given the activation
        const QString rest = QString(8, '\t') + "10\t\t1000" + QString(6, '\t') + "\n";
        const int quantity = 9, price = 13, button = 23;
        for (const QString leave : {"\t", "\n", "\b\t\t"}) {
            const QString name = leave == "\t" ? "Tab" : leave == "\n" ? "Return" : "Shift+Tab";
            const int back = leave.size() - 1;
            QTest::newRow(qPrintable(name + ", popup open")) << leave + rest << 0 << false << false;
            QTest::newRow(qPrintable(name + ", popup never open")) << leave + rest << -1 << false << false;
            QTest::newRow(qPrintable(name + ", popup opens after it")) << leave + rest << 1 << false << false;
            QTest::newRow(qPrintable(name + ", popup opens after it, shown")) << leave + rest << 1 << true << false;
            QTest::newRow(qPrintable(name + ", popup opens at the quantity")) << leave + rest << quantity + back
                                                                              << false << false;
            QTest::newRow(qPrintable(name + ", popup opens at the quantity, shown"))
                    << leave + rest << quantity + back << true << false;
            QTest::newRow(qPrintable(name + ", popup opens at the price")) << leave + rest << price + back << false << false;
            QTest::newRow(qPrintable(name + ", popup opens at the button")) << leave + rest << button + back
                                                                            << false << false;
            // The window system gives the activation to the popup after it has gone: it hands the focus
            // to the ticker field, while keys wait and before the dialog has the activation back.
            QTest::newRow(qPrintable(name + ", gone popup activated after it")) << leave + rest << 1 << false
                                                                               << true;
            QTest::newRow(qPrintable(name + ", gone popup activated at the quantity"))
                    << leave + rest << quantity + back << false << true;
            // Between the Tab into a figure field and its figures, or within them: the figures typed
            // replace the field's text, and those typed already stay.
            for (const int at : {quantity - 1, quantity + 1}) {
                const QString where = at < quantity ? ", before the quantity" : ", in the quantity's figures";
                QTest::newRow(qPrintable(name + ", popup opens" + where + ", shown"))
                        << leave + rest << at + back << true << false;
                QTest::newRow(qPrintable(name + ", gone popup activated" + where))
                        << leave + rest << at + back << false << true;
            }
        }
    }

    void typedAhead()
    {
        QFETCH(QString, keys);
        QFETCH(int, opensAfter);
        QFETCH(bool, shown);
        QFETCH(bool, activated);
        BoxCatcher boxes;
        type("vlmr");
        if (opensAfter != 0) {
            popup()->hide();
            QCOMPARE(m_dialog->focusWidget(), line());
        }
        if (opensAfter > 0) {
            type(keys.left(opensAfter));
            QVERIFY(m_dialog->focusWidget() != line());
            if (activated) {
                QApplication::setActiveWindow(popup());
                // The next key comes before the activation is back, to the popup's window, whose grab of
                // the keyboard has not ended yet.
                const QChar next = keys.at(opensAfter++);
                QTest::keyClick(popup(), next == '\t' ? Qt::Key_Tab : Qt::Key(next.toLatin1()));
            } else {
                line()->completer()->complete();
                QVERIFY(popup()->isVisible());
                if (shown)
                    QCoreApplication::processEvents();
            }
        }
        type(keys.mid(std::max(opensAfter, 0)));
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(m_dialog->paperID(), int(paper::share));
        QCOMPARE(line()->text(), QString("VLMR"));
        QCOMPARE(m_test->conn()->requests.size(), 1);
        const QString sent = m_test->conn()->requests.first();
        QVERIFY2(sent.startsWith("newOrder "), qPrintable(sent));
        const QJsonObject order = QJsonDocument::fromJson(sent.section(' ', 1).toUtf8()).object();
        QCOMPARE(order.value("partID").toString(), QString("ACC1"));
        QCOMPARE(order.value("paperID").toInt(), int(paper::share));
        QCOMPARE(order.value("action").toInt(), -1);
        QCOMPARE(order.value("isMarket").toInt(), 0);
        QCOMPARE(order.value("amount").toDouble(), 10.0);
        QCOMPARE(order.value("price").toDouble(), 1000.0);
        QVERIFY(m_dialog->isHidden());
        QVERIFY(!popup()->isVisible());
    }

    // The focus taken from the quantity reached with Tab and given back by code, as a late popup's
    // close does: the figures typed replace what Tab found there, and those typed before stay.
    void figuresAfterFocusBack_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("nothing typed before") << "" << "10";
        QTest::newRow("typed before") << "1" << "0";
    }

    void figuresAfterFocusBack()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        auto* quantity = m_dialog->findChild<QAbstractSpinBox*>("spinBoxAmount");
        type("vlmr" + QString(9, '\t') + before);
        QCOMPARE(m_dialog->focusWidget(), quantity);
        line()->setFocus(Qt::OtherFocusReason);
        quantity->setFocus(Qt::OtherFocusReason);
        type(after + "\t");
        QCOMPARE(m_dialog->amount(), 10.0);
    }

    // A row chosen in the popup with the arrows is the one taken, by Tab or by Return.
    void rowChosen_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }

    void rowChosen()
    {
        QFETCH(int, key);
        kuPaperList::instance()->addPaper(
                107, QSharedPointer<kuPaperInfo>::create(107, "VLMRP", "Эмитент VLMRP", 1, 1, 0.01, 0, 0, 0.0, true,
                                                         "VLMRP ап", "", 1, "ММВБ"));
        m_dialog->resetForm();
        line()->setFocus();
        type("vlm");
        QVERIFY(popup()->isVisible());
        QTest::keyClick(m_dialog->windowHandle(), Qt::Key_Down);
        QTest::keyClick(m_dialog->windowHandle(), Qt::Key_Down);
        QCOMPARE(line()->text(), QString("VLMRP"));
        QTest::keyClick(m_dialog->windowHandle(), Qt::Key(key));
        QCOMPARE(m_dialog->paperID(), 107);
        QCOMPARE(m_dialog->focusWidget()->objectName(), QString("chooseButton"));
        QVERIFY(!popup()->isVisible());
    }

    // Return in the field moves on only from an instrument: on a ticker it does not know the
    // trader is told, and types it again there.
    void returnOnUnknownTicker()
    {
        BoxCatcher boxes;
        type("gaz2\n");
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().startsWith("Инструмент GAZ2 торгуется на счете ACC2"));
        QApplication::setActiveWindow(m_dialog.get());
        QTRY_VERIFY(line()->hasFocus());
        QVERIFY(line()->text().isEmpty());
        QCOMPARE(m_dialog->paperID(), 0);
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
