/*
 * Exercises the order entry dialog kuOrderManager through its public setters and through child
 * widgets looked up by object name. The dialog runs against a FakeSession whose RecordingConn
 * stores every outgoing request as a command word, a blank and compact JSON. init() builds a fresh
 * session, then a dialog reset with resetForm(), and cleanup() destroys them in the opposite
 * order; the accounts and papers live in process-wide registries and are added once in
 * initTestCase. Most tests fill the form with fill(), act on a widget or send button, and then
 * compare the recorded requests and the message-box texts collected by BoxCatcher with the
 * expected ones. Each data-driven test has a _data function that builds named rows, and the
 * matching function fetches one row per run.
 */
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "defaultlocale.h"
#include "fakesession.h"
#include "kuabstractdataconverter.h"
#include "kuactionsmenubar.h"
#include "kuactionsmodel.h"
#include "kuclient.h"
#include "kuordermanager.h"
#include "kupaperlistform.h"
#include "ordermanagerfixture.h"

namespace {
// Writes the object as compact JSON, with keys in the sorted order QJsonObject keeps. The cancel
// requests are checked against this exact string, so the recorded request must match it character
// for character.
QString json(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace

// Holds one fake session and one dialog per test function. Both are replaced in init() and
// released in cleanup(), so no form state carries from one row to the next. Only the shared
// account and paper registries persist between tests, and tests that change them restore them.
class tst_OrderManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeSession> m_test;
    // Created after m_test in init() and destroyed before it in cleanup(), so the session the
    // dialog was built with outlives it.
    std::unique_ptr<kuOrderManager> m_dialog;

    // Finds a child of the dialog by object name. A missing name ends the whole run through qFatal
    // with the name in the message, rather than handing a null pointer to a later call that would
    // crash with no hint.
    template <typename T>
    T* w(const char* name)
    {
        T* widget = m_dialog->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QDoubleSpinBox* box(const char* name) { return w<QDoubleSpinBox>(name); }
    // The current session's recording connection. Tests set or clear its session string and read
    // its requests list, each entry in the form "command {json}".
    RecordingConn* conn() { return m_test->conn(); }

    // A dialog as a caller leaves it: account, instrument, quantity, price.
    void fill(int paperID, double amount, double price, const QString& account = "ACC1")
    {
        // The account has to come first: as accounts() shows, an instrument that is not traded on
        // the chosen account is not taken, so the order of these calls matters.
        QVERIFY(m_dialog->setAccount(account));
        m_dialog->setInstrument(paperID);
        // Checked at once, because setInstrument leaves paperID at 0 without a message when the
        // account cannot trade the paper.
        QCOMPARE(m_dialog->paperID(), paperID);
        // Amount and price are set only after the instrument. nothingWithoutInstrument shows that
        // both setters are ignored while no paper is chosen.
        m_dialog->setAmount(amount);
        m_dialog->setPrice(price);
    }

private slots:
    void initTestCase()
    {
        // The registries are process-wide, so they are filled once for all tests. Tests that add
        // accounts of their own call addTestAccounts again afterwards to put the standard set
        // back.
        addTestAccounts();
        addTestPapers();
    }

    void init()
    {
        // A new session per test function and per data row, so requests recorded by one run never
        // appear in the next.
        m_test = std::make_unique<FakeSession>();
        QVERIFY(conn());
        // A non-empty session id. noConnection clears it to reach the path where no session
        // exists.
        conn()->session = "S1";
        m_dialog = std::make_unique<kuOrderManager>();
        // The reset state is what freshForm checks field by field, and every other test starts
        // from it.
        m_dialog->resetForm();
    }

    void cleanup()
    {
        m_dialog.reset();
        m_test.reset();
    }

    // Checks what resetForm leaves: the first of four tabs, a day order, the execution box hidden,
    // one piece at price 0, no paper or order id, ACC1 selected, and the first stop condition on
    // at the market with its stop price box disabled.
    void freshForm()
    {
        QCOMPARE(m_dialog->objectName(), QString("kuOrderManager"));
        QCOMPARE(m_dialog->windowTitle(), QString("Ввод поручения"));
        QVERIFY(!(m_dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(w<QTabWidget>("tabOrders")->currentIndex(), 0);
        QCOMPARE(w<QTabWidget>("tabOrders")->count(), 4);
        // The last two tabs are empty pages with no child widgets.
        QVERIFY(w<QWidget>("tab_trailing_stop_orders")->children().isEmpty());
        QVERIFY(w<QWidget>("tab_combiner_stop_order")->children().isEmpty());
        QVERIFY(w<QRadioButton>("rbDay")->isChecked());
        QVERIFY(!w<QRadioButton>("rbGTC")->isChecked());
        QVERIFY(w<QCheckBox>("chkBoxExec")->isHidden());
        QCOMPARE(m_dialog->amount(), 1.0);
        QCOMPARE(m_dialog->price(), 0.0);
        QCOMPARE(m_dialog->orderID(), qint64(0));
        QCOMPARE(m_dialog->paperID(), 0);
        QCOMPARE(w<QComboBox>("comboBoxAccount")->currentText(), QString("ACC1"));
        QVERIFY(w<QCheckBox>("checkBoxFirstCondition")->isChecked());
        QVERIFY(!w<QCheckBox>("checkBoxSecondCondition")->isChecked());
        QVERIFY(w<QRadioButton>("rbStopMktPrice_1")->isChecked());
        QVERIFY(!w<QRadioButton>("rbStopPrice_1")->isChecked());
        QVERIFY(!box("spinBoxStopPrice_1")->isEnabled());
        QVERIFY(!box("spinBoxStopPrice_2")->isEnabled());
        QCOMPARE(box("spinBoxLotAmount")->minimum(), 1.0);
        QCOMPARE(box("spinBoxAmount")->minimum(), 0.0);
        // The price field tops out at 1e11. priceStep and largeTotals work up to this bound.
        QCOMPARE(box("spinBoxPrice")->maximum(), 1e11);
        QVERIFY(box("spinBoxTotalSum")->isReadOnly());
        // Every numeric field is a kuDoubleSpinBox with keyboard tracking off. A typed value is
        // therefore only committed when editing ends, and typedEntries and typedQuantityInLots
        // rely on that.
        for (const char* name : {"spinBoxAmount", "spinBoxLotAmount", "spinBoxPrice", "spinBoxTotalSum",
                                 "spinBoxIfPrice_1", "spinBoxStopPrice_1", "spinBoxIfPrice_2", "spinBoxStopPrice_2"}) {
            QVERIFY2(box(name)->inherits("kuDoubleSpinBox"), name);
            QVERIFY2(!box(name)->keyboardTracking(), name);
        }
        // Buy, sell and lot buttons are told apart by their dynamic property "class", not by their
        // widget type.
        QCOMPARE(w<QPushButton>("btnBuyMkt")->property("class").toString(), QString("btnBuy"));
        QCOMPARE(w<QPushButton>("btnSellStop")->property("class").toString(), QString("btnSell"));
        QCOMPARE(w<QToolButton>("toolBtnDefault")->property("class").toString(), QString("lotButton"));
        // The limit buy button shows an icon instead of text.
        QVERIFY(w<QPushButton>("btnBuyLimit")->text().isEmpty());
        QVERIFY(!w<QPushButton>("btnBuyLimit")->icon().isNull());
    }

    // A reset at every fetch: the second caller finds none of the first one's values.
    void fetchedFromTheMainWindow()
    {
        // The dialog is registered before the client is asked for it.
        kuOrderManager::registerWithClient();
        const QPointer<kuClient> client = kuClient::instance();
        // Values set on first below are all gone after the next orderManager() call, even though
        // the same object is returned. Each fetch resets the form.
        kuOrderManager* first = client->orderManager();
        QVERIFY(first);
        QVERIFY(first->setAccount("ACC1"));
        first->setInstrument(paper::share);
        first->setLotAmount(3);
        first->setOrderID(7, 1, false);
        first->setCurrentTab(1);
        QCOMPARE(client->orderManager(), first);
        QCOMPARE(first->paperID(), 0);
        QCOMPARE(first->orderID(), 0);
        QCOMPARE(first->amount(), 1.0);
        QCOMPARE(first->lotAmount(), 1.0); // not the last entry's lots
        QCOMPARE(first->findChild<QTabWidget*>("tabOrders")->currentIndex(), 0);
        QVERIFY(first->findChild<QLineEdit*>("paperLineEdit")->text().isEmpty());

        // Ctrl+T runs the same dialog, reset.
        QAction* addOrder = client->actionsMenuBar()->model()->action("mAccount/mAddOrder");
        QCOMPARE(addOrder->shortcut(), QKeySequence("Ctrl+T"));
        // A paper is set again before Ctrl+T, so finding paperID 0 in the shown dialog proves that
        // the action itself resets the form.
        first->setInstrument(paper::share);
        bool shownReset = false;
        // trigger() only returns once this timer has run, so the action runs the dialog in a
        // nested event loop. The check therefore has to run from a zero timer inside that loop,
        // and reject() closes the dialog so that trigger() can return.
        QTimer::singleShot(0, first, [&] {
            shownReset = first->isVisible() && first->paperID() == 0;
            first->reject();
        });
        addOrder->trigger();
        QVERIFY(shownReset);
        QPointer<kuOrderManager> guard(first);
        // Deleting the client has to delete the dialog with it. The QPointer guard becomes null
        // when that happens.
        delete client.data();
        QVERIFY(!guard);
    }

    // fill starts each row at 70 pieces priced 100 on paper::share. The expected numbers imply a
    // lot of 10 for that paper: amount 25 comes out as 20 pieces or 2 lots, and 3 lots give 30
    // pieces.
    void amountAndLots_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("pieces");
        QTest::addColumn<double>("lots");
        QTest::newRow("amount 25") << "amount" << 25.0 << 20.0 << 2.0;
        QTest::newRow("lots 3") << "lots" << 3.0 << 30.0 << 3.0;
        // Typed, the quantity stays as it is: an odd one is refused when the order is placed.
        QTest::newRow("typed 15") << "typed" << 15.0 << 15.0 << 1.0;
        QTest::newRow("typed 30") << "typed" << 30.0 << 30.0 << 3.0;
        // A negative amount drops to 0 pieces, while the lot field stays at its minimum of 1, the
        // value freshForm checks.
        QTest::newRow("negative amount") << "amount" << -5.0 << 0.0 << 1.0; // the lot box stops at 1
        // A lot button sets the lots directly: toolBtn_5 gives 50 pieces, toolBtn_500 gives 5000,
        // and toolBtnDefault returns to one lot.
        QTest::newRow("button 5") << "toolBtn_5" << 0.0 << 50.0 << 5.0;
        QTest::newRow("button 500") << "toolBtn_500" << 0.0 << 5000.0 << 500.0;
        QTest::newRow("button default") << "toolBtnDefault" << 0.0 << 10.0 << 1.0;
    }

    void amountAndLots()
    {
        QFETCH(QString, how);
        QFETCH(double, value);
        QFETCH(double, pieces);
        QFETCH(double, lots);
        fill(paper::share, 70, 100);
        // "amount" and "lots" go through the dialog's API. "typed" sets the spin box itself, as an
        // edit would, and that path keeps the quantity unrounded.
        if (how == "amount")
            m_dialog->setAmount(value);
        else if (how == "lots")
            m_dialog->setLotAmount(value);
        else if (how == "typed")
            box("spinBoxAmount")->setValue(value);
        else
            w<QToolButton>(how.toLatin1().constData())->click();
        // The total follows the quantity at price 100: 20 pieces give 2000, and 5000 pieces give
        // 500000.
        QCOMPARE(m_dialog->amount(), pieces);
        QCOMPARE(m_dialog->lotAmount(), lots);
        QCOMPARE(box("spinBoxTotalSum")->value(), pieces * 100);
    }

    // With no instrument chosen, all three setters leave the reset values in place: amount 1,
    // price 0.
    void nothingWithoutInstrument()
    {
        m_dialog->setAmount(30);
        m_dialog->setLotAmount(4);
        m_dialog->setPrice(10);
        QCOMPARE(m_dialog->amount(), 1.0);
        QCOMPARE(m_dialog->price(), 0.0);
    }

    // An off-step price is not taken and the previous one stays. fill sets 50, so 100.07 on
    // paper::share (step 0.05) leaves 50 showing.
    void priceStep_data()
    {
        QTest::addColumn<int>("paperID");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("shown");
        QTest::newRow("on the step") << int(paper::share) << 100.05 << 100.05;
        QTest::newRow("off the step") << int(paper::share) << 100.07 << 50.0;
        // A negative price is shown without its sign.
        QTest::newRow("negative") << int(paper::share) << -100.05 << 100.05;
        // paper::big takes cents: 101.23 is kept, while 101.234, a tenth of a cent, is refused.
        QTest::newRow("cents") << int(paper::big) << 101.23 << 101.23;
        QTest::newRow("tenth of a cent") << int(paper::big) << 101.234 << 50.0;
        // These rows reach the field maximum 1e11 and must still keep their cents exactly, as
        // 123456789.37 does.
        QTest::newRow("above 64-bit scaling") << int(paper::big) << 1e9 + 0.01 << 1e9 + 0.01;
        QTest::newRow("large with cents") << int(paper::big) << 123456789.37 << 123456789.37;
        QTest::newRow("field maximum") << int(paper::big) << 1e11 << 1e11;
        // 99999999999.995 is half a cent off the step and is refused even this close to the
        // maximum.
        QTest::newRow("large off the step") << int(paper::big) << 99999999999.995 << 50.0;
        // paper::currency keeps four decimals: 92.0575 passes.
        QTest::newRow("quarter cents") << int(paper::currency) << 92.0575 << 92.0575;
    }

    void priceStep()
    {
        QFETCH(int, paperID);
        QFETCH(double, price);
        QFETCH(double, shown);
        fill(paperID, 10, 50);
        m_dialog->setPrice(price);
        QCOMPARE(m_dialog->price(), shown);
    }

    // The sum the orders window shows for the same order: futures and options are priced in points,
    // each price step worth the paper's nominal.
    void total_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("paperID");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("total");
        // 98.5 per cent of the nominal gives 985 per bond, so 10 bonds give 9850.
        QTest::newRow("bond in per cent of nominal") << "ACC1" << int(paper::bond) << 98.5 << 10.0 << 9850.0;
        // Plain price times quantity: 98.5 × 10 = 985.
        QTest::newRow("type 9 as price times quantity") << "ACC1" << int(paper::type9) << 98.5 << 10.0 << 985.0;
        // 100.05 × 20 = 2001.
        QTest::newRow("share") << "ACC1" << int(paper::share) << 100.05 << 20.0 << 2001.0;
        // 121010 is 12101 steps of 10, each worth 6.5, which gives 78656.5 per contract and
        // 235969.5 for three.
        QTest::newRow("future, step 10 worth 6.5") << "FUT" << int(paper::future) << 121010.0 << 3.0 << 235969.5;
        // 78 / 0.01 = 7800 steps × 7.5 = 58500 per contract, and × 3 = 175500.
        QTest::newRow("future, step 0.01 worth 7.5") << "FUT" << int(paper::otherFuture) << 78.0 << 3.0 << 175500.0;
        // 860.5 / 0.5 = 1721 steps × 2 = 3442 per option, and × 2 = 6884.
        QTest::newRow("option, step 0.5 worth 2") << "FUT" << int(paper::option) << 860.5 << 2.0 << 6884.0;
    }

    void total()
    {
        QFETCH(QString, account);
        QFETCH(int, paperID);
        QFETCH(double, price);
        QFETCH(double, amount);
        QFETCH(double, total);
        // Kept alive for the whole row. The futures rows choose the FUT account.
        const FuturesAccount futures;
        // A reset re-reads accounts and instruments (see accounts()), so it runs after the line
        // above.
        m_dialog->resetForm();
        fill(paperID, amount, price, account);
        QCOMPARE(box("spinBoxTotalSum")->value(), total);
        // Typed, as the trader changes them.
        box("spinBoxAmount")->setValue(2 * amount);
        // Doubling the typed quantity doubles the total. The total is recomputed from the field's
        // own change, not only from setAmount.
        QCOMPARE(box("spinBoxTotalSum")->value(), 2 * total);
    }

    // "Сумма сделки" shows a large total to the cent; one it cannot show is never cut, and its
    // quantity is refused.
    void largeTotals_data()
    {
        QTest::addColumn<int>("paperID");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("sent");
        // 240 × 2 000 000 000 = 480 000 000 000, shown with its cents.
        QTest::newRow("two billion at 240") << int(paper::big) << 240.0 << "2 000 000 000"
                                            << "480 000 000 000.00" << true;
        // 1234.57 × 1 999 999 999 = 2 469 140 000 000 − 1234.57, with the cents kept exactly.
        QTest::newRow("cents of a large total") << int(paper::big) << 1234.57 << "1 999 999 999"
                                                << "2 469 139 998 765.43" << true;
        // 500 per cent of the nominal is 5000 per bond, and × 2e9 that is exactly 1e13. This is
        // the largest total still shown and accepted.
        QTest::newRow("bond at the largest total") << int(paper::bond) << 500.0 << "2 000 000 000"
                                                   << "10 000 000 000 000.00" << true;
        // 5000.01 × 2e9 = 10 000 020 000 000, just past the bound, so a phrase is shown instead of
        // a cut-off figure.
        QTest::newRow("above the largest total") << int(paper::big) << 5000.01 << "2 000 000 000"
                                                 << "больше 10 трлн" << false;
        // 500.01 per cent gives 5000.1 per bond, and × 2e9 = 10 000 200 000 000.
        QTest::newRow("bond above the largest total") << int(paper::bond) << 500.01 << "2 000 000 000"
                                                      << "больше 10 трлн" << false;
    }

    void largeTotals()
    {
        QFETCH(int, paperID);
        QFETCH(double, price);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, sent);
        fill(paperID, 1, price);
        // Real key clicks need a shown, active window, so they reach the focused box.
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        QDoubleSpinBox* input = box("spinBoxAmount");
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        // Select-all makes the typed digits replace the field's 1 instead of being appended to it.
        input->selectAll();
        QTest::keyClicks(input, typed);
        // Tab ends the edit. With keyboard tracking off, that is when the value is committed and
        // the total recomputed.
        QTest::keyClick(input, Qt::Key_Tab);
        QCOMPARE(box("spinBoxTotalSum")->text(), shown);
        // Whole, not with its first digits scrolled out of the box.
        const auto* totalEdit = box("spinBoxTotalSum")->findChild<QLineEdit*>();
        // The whole text must fit inside the line edit's contents, so no leading digits are
        // scrolled out of view.
        QVERIFY(totalEdit->fontMetrics().horizontalAdvance(shown) < totalEdit->contentsRect().width());
        BoxCatcher boxes;
        QTest::mouseClick(w<QPushButton>("btnBuyLimit"), Qt::LeftButton);
        if (sent) {
            QVERIFY(boxes.texts.isEmpty());
            QCOMPARE(conn()->requests.size(), 1);
            // section(' ', 1) takes the text between the first blank and any next one. Compact
            // JSON of these orders holds no blank, so this is the whole object.
            const QJsonObject order =
                    QJsonDocument::fromJson(conn()->requests.first().section(' ', 1).toUtf8()).object();
            // The amount sent equals the field's value, 2e9 or 1999999999, with nothing rounded
            // away.
            QCOMPARE(order.value("amount").toDouble(), input->value());
            return;
        }
        QCOMPARE(boxes.texts, QStringList{"Сумма сделки больше 10 000 000 000 000.00: такое количество не "
                                          "принимается. Уменьшите количество."});
        QVERIFY(conn()->requests.isEmpty());
        QVERIFY(m_dialog->isVisible());
        // A smaller quantity shows its figure again.
        m_dialog->setAmount(1000);
        QCOMPARE(box("spinBoxTotalSum")->text(), QString(paperID == paper::bond ? "5 000 100.00" : "5 000 010.00"));
    }

    void validation_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("isMarket");
        QTest::addColumn<QString>("message");
        QTest::newRow("no account") << "noAccount" << 0 << "Вы не указали счет!";
        QTest::newRow("no paper") << "noPaper" << 0 << "Вы не указали код ценной бумаги!";
        QTest::newRow("zero quantity") << "zero" << 0 << "Вы указали неправильное количество ценных бумаг!";
        // 3e9 does not fit a 32-bit int. This row is a market order on paper::big, so only the
        // quantity can fail.
        QTest::newRow("above 32 bits") << "huge" << 1 << "Вы указали неправильное количество ценных бумаг!";
        // 15 is not a multiple of paper::share's lot of 10.
        QTest::newRow("not whole lots") << "odd" << 0 << "Количество бумаг не кратно биржевому лоту!";
        QTest::newRow("price zero") << "price0" << 0 << "Вы указали неправильную цену одной бумаги!";
        QTest::newRow("price off the step") << "offStep" << 0 << "Вы указали неправильный шаг цены!";
        // A market order skips the price check, so a zero price passes.
        QTest::newRow("market ignores the price") << "price0" << 1 << "";
        QTest::newRow("valid limit") << "valid" << 0 << "";
    }

    void validation()
    {
        QFETCH(QString, state);
        QFETCH(int, isMarket);
        QFETCH(QString, message);
        // Only the "huge" row uses paper::big. All other rows start from 20 valid pieces of
        // paper::share at 100.05.
        const int paperID = state == "huge" ? int(paper::big) : int(paper::share);
        fill(paperID, 20, 100.05);
        // Sets a field with its signals blocked, so no slot of the dialog reacts or adjusts other
        // fields. validateOrderInput then sees the raw value.
        auto setQuiet = [](QDoubleSpinBox* b, double v) {
            const QSignalBlocker blocker(b);
            b->setValue(v);
        };
        if (state == "noAccount")
            QVERIFY(!m_dialog->setAccount("NOPE"));
        else if (state == "noPaper")
            m_dialog->setInstrument(999);
        else if (state == "zero")
            setQuiet(box("spinBoxAmount"), 0);
        else if (state == "huge")
            setQuiet(box("spinBoxAmount"), 3e9);
        else if (state == "odd")
            box("spinBoxAmount")->setValue(15); // as the field reports it, not behind its back
        else if (state == "price0")
            setQuiet(box("spinBoxPrice"), 0);
        else if (state == "offStep")
            setQuiet(box("spinBoxPrice"), 100.07);
        BoxCatcher boxes;
        // The result is true, and no box is raised, exactly when the row expects no message.
        QCOMPARE(m_dialog->validateOrderInput(isMarket), message.isEmpty());
        QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
        // A refusal is an error, not a piece of information.
        for (QMessageBox::Icon icon : qAsConst(boxes.icons))
            QCOMPARE(icon, QMessageBox::Critical);
    }

    void orders_data()
    {
        QTest::addColumn<int>("paperID");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("orderID");
        QTest::addColumn<bool>("gtc");
        QTest::addColumn<bool>("exec");
        QTest::addColumn<QString>("request");
        // Keys appear in sorted order, as the compact JSON is written. action is 1 for a buy and
        // -1 for a sell, ordTime is 1 for a day order, and isMarket follows the button.
        QTest::newRow("limit buy") << int(paper::share) << "btnBuyLimit" << 0 << false << false
                                   << R"(newOrder {"action":1,"amount":20,"execFlag":0,"isMarket":0,"ordTime":1,)"
                                      R"("orderID":0,"paperID":101,"partID":"ACC1","price":100.05})";
        // With rbGTC checked, ordTime is 2. A market order still carries the form's price 100.05.
        QTest::newRow("market sell, month")
                << int(paper::share) << "btnSellMkt" << 0 << true << false
                << R"(newOrder {"action":-1,"amount":20,"execFlag":0,"isMarket":1,)"
                   R"("ordTime":2,"orderID":0,"paperID":101,"partID":"ACC1","price":100.05})";
        // A non-zero order id turns newOrder into modifyOrder and carries the id along.
        QTest::newRow("change by order id")
                << int(paper::share) << "btnSellLimit" << 77 << false << false
                << R"(modifyOrder {"action":-1,"amount":20,"execFlag":0,"isMarket":0,"ordTime":1,"orderID":77,)"
                   R"("paperID":101,"partID":"ACC1","price":100.05})";
        // chkBoxExec is shown for paper::currency. Checked here, it makes execFlag go out as 1.
        QTest::newRow("currency contract, execute")
                << int(paper::currency) << "btnBuyMkt" << 0 << false << true
                << R"(newOrder {"action":1,"amount":20,"execFlag":1,"isMarket":1,"ordTime":1,"orderID":0,)"
                   R"("paperID":103,"partID":"ACC1","price":100.05})";
        // A market order on paper::illiquid is refused with a box, and no request is sent.
        QTest::newRow("market order forbidden") << int(paper::illiquid) << "btnBuyMkt" << 0 << false << false
                                                << "Запрещены рыночные поручения по малоликвидным бумагам!";
        // A limit order on the same illiquid paper goes out normally.
        QTest::newRow("limit order of the same paper")
                << int(paper::illiquid) << "btnBuyLimit" << 0 << false << false
                << R"(newOrder {"action":1,"amount":20,"execFlag":0,"isMarket":0,"ordTime":1,"orderID":0,)"
                   R"("paperID":104,"partID":"ACC1","price":100.05})";
    }

    void orders()
    {
        QFETCH(int, paperID);
        QFETCH(QString, button);
        QFETCH(int, orderID);
        QFETCH(bool, gtc);
        QFETCH(bool, exec);
        QFETCH(QString, request);
        fill(paperID, 20, 100.05);
        // The second argument is 2 for sell buttons and 1 for buy buttons; the third is true for
        // market buttons.
        m_dialog->setOrderID(orderID, button.contains("Sell") ? 2 : 1, button.contains("Mkt"));
        // A non-zero id changes the window title to name the order being changed.
        QCOMPARE(m_dialog->windowTitle(),
                 orderID == 0 ? QString("Ввод поручения") : QString("Изменение поручения № %1").arg(orderID));
        // chkBoxExec is visible only for paper::currency among these rows.
        QCOMPARE(w<QCheckBox>("chkBoxExec")->isHidden(), paperID != paper::currency);
        if (gtc)
            w<QRadioButton>("rbGTC")->setChecked(true);
        w<QCheckBox>("chkBoxExec")->setChecked(exec);
        m_dialog->show();
        BoxCatcher boxes;
        w<QPushButton>(button.toLatin1().constData())->click();
        // Rows that expect a request check that it is the only one, that no box appeared, and that
        // the dialog was accepted and hidden. The other rows expect exactly that one box with the
        // dialog left open.
        if (request.startsWith("new") || request.startsWith("modify")) {
            QCOMPARE(conn()->requests, QStringList{request});
            QVERIFY(boxes.texts.isEmpty());
            QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
            QVERIFY(m_dialog->isHidden());
        } else {
            QCOMPARE(boxes.texts, QStringList{request});
            QVERIFY(conn()->requests.isEmpty());
            QVERIFY(m_dialog->isVisible());
        }
    }

    // Cancels go through unchanged, whatever the form holds.
    void cancels()
    {
        // The form holds no paper. Both cancels go out with this object unchanged, and the form
        // stays untouched with paperID 0.
        const QJsonObject cancel{{"orderID", 5}, {"paperID", 101}, {"action", 6}, {"amount", 10}};
        m_dialog->cancelOrder(cancel);
        m_dialog->cancelStopOrder(cancel);
        // Each request is the command word, a blank, and json() of the same object, in the order
        // of the calls.
        QCOMPARE(conn()->requests, (QStringList{"cancelOrder " + json(cancel), "cancelStopOrder " + json(cancel)}));
        QCOMPARE(m_dialog->paperID(), 0);
    }

    // With no way to reach the server the order is not lost: an error box, the dialog stays with its values.
    void noConnection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("no session") << "session";
        QTest::newRow("reported down") << "down";
        QTest::newRow("no manager") << "fallback";
    }

    void noConnection()
    {
        QFETCH(QString, how);
        fill(paper::share, 20, 100.05);
        if (how == "session")
            conn()->session.clear();
        else if (how == "down")
            emit m_test->manager()->on_connStatusChange(false);
        m_dialog->show();
        if (how == "fallback") {
            // The inert fallback of a manager without plug-ins has no session.
            kuConnectionManager bare(kuConnectionManager::Connectors{});
            // setInstanceForTests returns the instance it replaces. That instance is restored
            // right after the click, before any comparison can return early and leave the local
            // manager installed after it is gone.
            kuConnectionManager* before = kuConnectionManager::setInstanceForTests(&bare);
            BoxCatcher boxes;
            w<QPushButton>("btnBuyLimit")->click();
            kuConnectionManager::setInstanceForTests(before);
            // Only the count is compared for this row; the no-session wording is checked in the
            // other two rows.
            QCOMPARE(boxes.texts.size(), 1);
        } else {
            BoxCatcher boxes;
            w<QPushButton>("btnBuyLimit")->click();
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY(boxes.texts.first().startsWith("Нет связи с сервером"));
        }
        // Nothing went out, and the form still holds the paper, 20 pieces and 100.05, so the
        // trader can send again once connected.
        QVERIFY(conn()->requests.isEmpty());
        QVERIFY(m_dialog->isVisible());
        QCOMPARE(m_dialog->paperID(), int(paper::share));
        QCOMPARE(m_dialog->amount(), 20.0);
        QCOMPARE(m_dialog->price(), 100.05);
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("type");
        // For rows where the server gave no reason, this is an empty QString.
        QTest::addColumn<QString>("reason"); // as the converter gives it
        QTest::addColumn<QString>("message");
        const QString refusal = "Недостаточно средств";
        // A confirmation raises no box.
        QTest::newRow("confirmed") << int(kuAbstractDataConverter::ooConfirmed) << 1001 << QString() << "";
        // The object handed in below names paper 101 (VLMR), action -1 and 20 pieces, which gives
        // the instrument line. Type 1001 uses the wording for a plain order.
        QTest::newRow("refused") << int(kuAbstractDataConverter::ooRefused) << 1001 << refusal
                                 << "Сервер отклонил поручение: Недостаточно средств\n"
                                    "Инструмент: VLMR, продажа, количество 20.";
        // Type 1003 is worded as a refused cancel request.
        QTest::newRow("cancel refused") << int(kuAbstractDataConverter::ooRefused) << 1003 << refusal
                                        << "Сервер отклонил запрос на отмену поручения: Недостаточно средств\n"
                                           "Инструмент: VLMR, продажа, количество 20.";
        // A missing reply adds the advice to check the list of orders, since the order may or may
        // not be in it.
        QTest::newRow("no reply") << int(kuAbstractDataConverter::ooNoReply) << 1001 << QString()
                                  << "Подтверждение поручения не получено.\n"
                                     "Инструмент: VLMR, продажа, количество 20.\nПроверьте список поручений.";
        // A redirect's code is what is known of an unknown outcome.
        QTest::newRow("redirected") << int(kuAbstractDataConverter::ooNoReply) << 1001
                                    << "Ответ с кодом 303 (перенаправление): неизвестно, принял ли сервер запрос"
                                    << "Подтверждение поручения не получено.\n"
                                       "Ответ с кодом 303 (перенаправление): неизвестно, принял ли сервер запрос\n"
                                       "Инструмент: VLMR, продажа, количество 20.\nПроверьте список поручений.";
        // A stop order is named as one.
        QTest::newRow("stop, no reply") << int(kuAbstractDataConverter::ooNoReply) << 1010 << QString()
                                        << "Подтверждение стоп-поручения не получено.\n"
                                           "Инструмент: VLMR, продажа, количество 20.\nПроверьте список поручений.";
        // Type 1010 speaks of a stop order, and 1012 of cancelling a stop order.
        QTest::newRow("stop refused") << int(kuAbstractDataConverter::ooRefused) << 1010 << refusal
                                      << "Сервер отклонил стоп-поручение: Недостаточно средств\n"
                                         "Инструмент: VLMR, продажа, количество 20.";
        QTest::newRow("stop cancel, no reply")
                << int(kuAbstractDataConverter::ooNoReply) << 1012 << QString()
                << "Подтверждение запроса на отмену стоп-поручения не получено.\n"
                   "Инструмент: VLMR, продажа, количество 20.\nПроверьте список поручений.";
        // A change names the order it changes.
        QTest::newRow("change refused") << int(kuAbstractDataConverter::ooRefused) << 1002 << refusal
                                        << "Изменение поручения № 1033 отклонено сервером: Недостаточно средств\n"
                                           "Инструмент: VLMR, продажа, количество 20.";
        // Changes, type 1002 for an order and 1011 for a stop order, name the changed order by its
        // id 1033 from the object.
        QTest::newRow("stop change refused")
                << int(kuAbstractDataConverter::ooRefused) << 1011 << refusal
                << "Изменение стоп-поручения № 1033 отклонено сервером: Недостаточно средств\n"
                   "Инструмент: VLMR, продажа, количество 20.";
        // A change without a reply names the order too, and ends with the advice to check the
        // list.
        QTest::newRow("change without reply")
                << int(kuAbstractDataConverter::ooNoReply) << 1002 << QString()
                << "Подтверждение изменения поручения № 1033 не получено.\n"
                   "Инструмент: VLMR, продажа, количество 20.\nПроверьте список поручений.";
    }

    void outcomes()
    {
        QFETCH(int, outcome);
        QFETCH(int, type);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        BoxCatcher boxes;
        // Only the converter's outcome signal drives the box. No form state is set up, so the
        // ticker comes from the registered papers and the side and quantity come from the object.
        emit m_test->converter()->on_orderOutcome(
                QJsonObject{{"paperID", 101}, {"orderID", 1033}, {"type", type}, {"action", -1}, {"amount", 20.0}},
                outcome, reason);
        QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
    }

    void tabs_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("shown");
        QTest::newRow("stop") << 1 << 1;
        QTest::newRow("last") << 3 << 3;
        // Indexes outside 0..3 select the first tab.
        QTest::newRow("past the end") << 4 << 0;
        QTest::newRow("negative") << -1 << 0;
    }

    void tabs()
    {
        QFETCH(int, index);
        QFETCH(int, shown);
        // Starting from tab 2 shows that an out-of-range index moves the view to tab 0 rather than
        // being ignored.
        m_dialog->setCurrentTab(2);
        m_dialog->setCurrentTab(index);
        QCOMPARE(w<QTabWidget>("tabOrders")->currentIndex(), shown);
        // The price field and the day/GTC choice are enabled only on the first tab.
        for (const char* name : {"spinBoxPrice", "rbGTC", "rbDay"})
            QCOMPARE(w<QWidget>(name)->isEnabled(), shown == 0);
    }

    void tickerTyped_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("paperID");
        QTest::addColumn<QString>("message");
        // Typed tickers are upper-cased and looked up among the chosen account's papers.
        QTest::newRow("lower case") << "ACC1"
                                    << "vlmr"
                                    << "VLMR" << int(paper::share) << "";
        QTest::newRow("mixed case") << "ACC1"
                                    << "uSdRuB"
                                    << "USDRUB" << int(paper::currency) << "";
        QTest::newRow("future, lower case") << "FUT"
                                            << "vix-3.27"
                                            << "VIX-3.27" << int(paper::future) << "";
        // An unknown or empty ticker leaves no paper and raises no box.
        QTest::newRow("unknown") << "ACC1"
                                 << "zzz"
                                 << "" << 0 << "";
        QTest::newRow("empty") << "ACC1"
                               << ""
                               << "" << 0 << "";
        // The ticker of another account is not emptied silently: the trader learns where it trades.
        QTest::newRow("another account's share")
                << "ACC1"
                << "gaz2"
                << "" << 0
                << "Инструмент GAZ2 торгуется на счете ACC2, а не на счете ACC1. Выберите счет ACC2, чтобы "
                   "выставить поручение по GAZ2.";
        QTest::newRow("future on the stock account")
                << "ACC1"
                << "BR-2.27"
                << "" << 0
                << "Инструмент BR-2.27 торгуется на счете FUT, а не на счете ACC1. Выберите счет FUT, чтобы "
                   "выставить поручение по BR-2.27.";
        QTest::newRow("share on the futures account")
                << "FUT"
                << "VLMR"
                << "" << 0
                << "Инструмент VLMR торгуется на счете ACC1, а не на счете FUT. Выберите счет ACC1, чтобы "
                   "выставить поручение по VLMR.";
        // EMPTY has no exchange of its own, so NINE is reported as trading on ACC1.
        QTest::newRow("share of no account") << "EMPTY"
                                             << "NINE"
                                             << "" << 0
                                             << "Инструмент NINE торгуется на счете ACC1, а не на счете EMPTY. "
                                                "Выберите счет ACC1, чтобы выставить поручение по NINE.";
    }

    void tickerTyped()
    {
        QFETCH(QString, account);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, paperID);
        QFETCH(QString, message);
        // Kept for the whole row, since some rows choose the FUT account.
        const FuturesAccount futures;
        // Reset after the guard, so the accounts in place at this point are read.
        m_dialog->resetForm();
        QVERIFY(m_dialog->setAccount(account));
        auto* line = w<QLineEdit>("paperLineEdit");
        line->setText(typed);
        BoxCatcher boxes;
        // Emitted by hand, as a line edit does when Return is pressed or the focus leaves it.
        emit line->editingFinished();
        QCOMPARE(line->text(), shown);
        QCOMPARE(m_dialog->paperID(), paperID);
        // A found paper's ticker also becomes the field's tooltip.
        if (paperID)
            QCOMPARE(line->toolTip(), shown);
        QCOMPARE(boxes.texts, message.isEmpty() ? QStringList() : QStringList{message});
        // Told once: the field that lost its focus to the box reports its end of editing again.
        emit line->editingFinished();
        QCOMPARE(boxes.texts.size(), message.isEmpty() ? 0 : 1);
        for (QMessageBox::Icon icon : qAsConst(boxes.icons))
            QCOMPARE(icon, QMessageBox::Critical);
    }

    // Typed as a trader types: Return tells where the ticker trades; Escape closes the entry without a box.
    void tickerOfAnotherAccountTyped()
    {
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        auto* line = w<QLineEdit>("paperLineEdit");
        // With no paper chosen, the paper field takes the focus when the dialog opens.
        QTRY_VERIFY(line->hasFocus());
        BoxCatcher boxes;
        QTest::keyClicks(line, "gaz2");
        QTest::keyClick(line, Qt::Key_Return);
        // QTRY waits while the Return key is processed into the check and the caught box.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().startsWith("Инструмент GAZ2 торгуется на счете ACC2"));
        QVERIFY(line->text().isEmpty());
        // Activation and focus are set again before the second typing, so the keys reach the
        // field.
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        line->setFocus();
        QTRY_VERIFY(line->hasFocus());
        QTest::keyClicks(line, "gaz2");
        // Escape closes the dialog. The count stays at 1, so leaving with a pending ticker raises
        // no box.
        QTest::keyClick(line, Qt::Key_Escape);
        QTRY_VERIFY(m_dialog->isHidden());
        QCOMPARE(boxes.texts.size(), 1);
    }

    // "..." runs the main window's chooser narrowed to the account's exchanges.
    void chooseButton_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QStringList>("tickers");
        QTest::addColumn<int>("paperID");
        // ACC2's single exchange is offered after "Все", and only GAZ2 is listed.
        QTest::newRow("one exchange") << "ACC2" << QStringList{"Все", "СПБ"} << QStringList{"GAZ2"}
                                      << int(paper::otherExchange);
        // EMPTY offers only "Все" and lists nothing, so Ok chooses no paper.
        QTest::newRow("no exchange") << "EMPTY" << QStringList{"Все"} << QStringList{} << 0;
    }

    void chooseButton()
    {
        QFETCH(QString, account);
        QFETCH(QStringList, choices);
        QFETCH(QStringList, tickers);
        QFETCH(int, paperID);
        kuPaperListForm::registerWithClient();
        // The chooser belongs to a client created here and deleted at the end of the test.
        const QPointer<kuClient> client = kuClient::createInstance();
        QVERIFY(client->paperListForm());
        QVERIFY(m_dialog->setAccount(account));
        QStringList offered;
        QStringList listed;
        // The chooser opens modally, so its contents are read from a zero timer running inside its
        // event loop. Column 2 of its table holds tickers, and Ok accepts the choice.
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<kuPaperListForm*>(QApplication::activeModalWidget());
            QVERIFY(chooser);
            auto* combo = chooser->findChild<QComboBox*>("comboExchange");
            for (int i = 0; i < combo->count(); ++i)
                offered << combo->itemText(i);
            const QAbstractItemModel* rows = chooser->findChild<QAbstractItemView*>("paperTableView")->model();
            for (int row = 0; row < rows->rowCount(); ++row)
                listed << rows->index(row, 2).data().toString();
            chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        w<QToolButton>("chooseButton")->click();
        QCOMPARE(offered, choices);
        QCOMPARE(listed, tickers);
        QCOMPARE(m_dialog->paperID(), paperID);
        // value(0) is the first ticker, or an empty string for the row that lists none.
        QCOMPARE(w<QLineEdit>("paperLineEdit")->text(), tickers.value(0));
        delete client.data();
    }

    // An account narrows the completer to its exchanges; one without exchanges shows nothing.
    void accounts()
    {
        // One model is narrowed in place, so the same pointer is read again after each setAccount.
        QAbstractItemModel* rows = m_dialog->instruments();
        QCOMPARE(rows->rowCount(), 6);
        QCOMPARE(rows->index(0, 2).data().toString(), QString("BIG")); // sorted by ticker

        QVERIFY(m_dialog->setAccount("ACC2"));
        QCOMPARE(rows->rowCount(), 1);
        // paper::share is not on ACC2's exchange and is refused, while the one paper ACC2 lists is
        // taken.
        m_dialog->setInstrument(paper::share);
        QCOMPARE(m_dialog->paperID(), 0);
        m_dialog->setInstrument(paper::otherExchange);
        QCOMPARE(m_dialog->paperID(), int(paper::otherExchange));

        QVERIFY(m_dialog->setAccount("EMPTY"));
        QCOMPARE(rows->rowCount(), 0);
        m_dialog->setInstrument(paper::share);
        QCOMPARE(m_dialog->paperID(), 0);

        // Unknown: nothing stays selected, so no order can go to another account.
        QVERIFY(!m_dialog->setAccount("NOPE"));
        QCOMPARE(w<QComboBox>("comboBoxAccount")->currentIndex(), -1);
        QCOMPARE(rows->rowCount(), 0);

        // The user's choice resets the form.
        fill(paper::share, 20, 100.05);
        // Picking another account in the combo, as a user would, resets the form and drops the
        // paper chosen on ACC1.
        w<QComboBox>("comboBoxAccount")->setCurrentText("ACC2");
        QCOMPARE(w<QComboBox>("comboBoxAccount")->currentText(), QString("ACC2"));
        QCOMPARE(m_dialog->paperID(), 0);
        QCOMPARE(rows->rowCount(), 1);

        // Accounts and instruments are read anew at a reset.
        kuAccount::instance()->addAccount("ACC3", false, 4, {1, 2});
        kuPaperList::instance()->addPaper(
                301, QSharedPointer<kuPaperInfo>::create(301, "NEW", "", 1, 1, 0.01, 0.0, 0, 0.0, true, "", "", 2, ""));
        emit m_test->converter()->on_snapshotPapers();
        m_dialog->resetForm();
        QVERIFY(m_dialog->setAccount("ACC3"));
        QCOMPARE(rows->rowCount(), 8);

        // An option the chooser offers is an instrument of the entry too.
        kuPaperList::instance()->addPaper(
                302, QSharedPointer<kuPaperInfo>::create(302, "OPT", "", 5, 1, 1, 1, 0, 0.0, true, "", "", 2, "FORTS"));
        emit m_test->converter()->on_snapshotPapers();
        m_dialog->resetForm();
        QVERIFY(m_dialog->setAccount("ACC3"));
        m_dialog->setInstrument(302);
        QCOMPARE(m_dialog->paperID(), 302);
        QCOMPARE(w<QLineEdit>("paperLineEdit")->text(), QString("OPT"));
        // Puts back the standard accounts for the tests that follow.
        addTestAccounts();
    }

    void stopOrders_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<double>("if1");
        QTest::addColumn<double>("stop1");
        QTest::addColumn<bool>("market1");
        QTest::addColumn<bool>("second");
        QTest::addColumn<double>("if2");
        QTest::addColumn<double>("stop2");
        QTest::addColumn<bool>("market2");
        QTest::addColumn<int>("orderID");
        QTest::addColumn<QString>("result");
        // With both conditions unchecked, the stop is refused whatever the prices hold.
        QTest::newRow("no condition") << false << 0.0 << 0.0 << true << false << 0.0 << 0.0 << true << 0
                                      << "Вы не указали ни одного условия срабатывания стоп-поручения!";
        // fcond and scond mirror the checkboxes. A market first condition needs no order price,
        // and the unchecked second one sends zero prices.
        QTest::newRow("first market, no price")
                << true << 95.0 << 0.0 << true << false << 120.0 << 121.0 << false << 0
                << R"(newStopOrder {"action":1,"amount":20,"execFlag":0,"fcond":1,"ifPrice1":95,"ifPrice2":0,)"
                   R"("isMarket1":1,"isMarket2":0,"orderID":0,"paperID":101,"partID":"ACC1","scond":0,)"
                   R"("stopPrice1":0,"stopPrice2":0})";
        // A price-mode condition with order price 0 is refused. For a buy it is named the buying
        // price.
        QTest::newRow("first at price 0") << true << 95.0 << 0.0 << false << false << 0.0 << 0.0 << true << 0
                                          << "Вы не указали цену покупки для первого условия!";
        // A price-mode condition without a trigger is refused even when its order price is set.
        QTest::newRow("first without trigger") << true << 0.0 << 94.0 << false << false << 0.0 << 0.0 << true << 0
                                               << "Вы не указали цену срабатывания для первого условия!";
        QTest::newRow("second at price 0") << true << 95.0 << 0.0 << true << true << 120.0 << 0.0 << false << 0
                                           << "Вы не указали цену покупки для второго условия!";
        QTest::newRow("second without trigger") << false << 0.0 << 0.0 << true << true << 0.0 << 0.0 << true << 0
                                                << "Вы не указали цену срабатывания для второго условия!";
        // The second trigger must be strictly above the first, so 100 and 100 are refused.
        QTest::newRow("equal triggers") << true << 100.0 << 0.0 << true << true << 100.0 << 0.0 << true << 0
                                        << "Цена срабатывания второго условия должна быть выше цены первого условия!";
        // One price step (0.05) above.
        QTest::newRow("second just above")
                << true << 100.0 << 99.5 << false << true << 100.05 << 0.0 << true << 0
                << R"(newStopOrder {"action":1,"amount":20,"execFlag":0,"fcond":1,"ifPrice1":100,"ifPrice2":100.05,)"
                   R"("isMarket1":0,"isMarket2":1,"orderID":0,"paperID":101,"partID":"ACC1","scond":1,)"
                   R"("stopPrice1":99.5,"stopPrice2":0})";
        // With the first condition unchecked, its 95 and 94 go out as 0, and isMarket1 as 0.
        QTest::newRow("second only, first values forced to 0")
                << false << 95.0 << 94.0 << false << true << 120.0 << 121.0 << false << 0
                << R"(newStopOrder {"action":1,"amount":20,"execFlag":0,"fcond":0,"ifPrice1":0,"ifPrice2":120,)"
                   R"("isMarket1":0,"isMarket2":0,"orderID":0,"paperID":101,"partID":"ACC1","scond":1,)"
                   R"("stopPrice1":0,"stopPrice2":121})";
        // A non-zero id turns the request into modifyStopOrder with id 31.
        QTest::newRow("change by order id")
                << true << 95.0 << 94.5 << false << false << 0.0 << 0.0 << true << 31
                << R"(modifyStopOrder {"action":1,"amount":20,"execFlag":0,"fcond":1,"ifPrice1":95,"ifPrice2":0,)"
                   R"("isMarket1":0,"isMarket2":0,"orderID":31,"paperID":101,"partID":"ACC1","scond":0,)"
                   R"("stopPrice1":94.5,"stopPrice2":0})";
    }

    void stopOrders()
    {
        QFETCH(bool, first);
        QFETCH(double, if1);
        QFETCH(double, stop1);
        QFETCH(bool, market1);
        QFETCH(bool, second);
        QFETCH(double, if2);
        QFETCH(double, stop2);
        QFETCH(bool, market2);
        QFETCH(int, orderID);
        QFETCH(QString, result);
        // The limit price is 0. Stop requests carry no price field and are not refused for it.
        fill(paper::share, 20, 0);
        // Side 5 is the side stopPricesChecked pairs with btnBuyStop; id 0 makes a new stop order.
        m_dialog->setOrderID(orderID, 5, false);
        m_dialog->setCurrentTab(1);
        w<QCheckBox>("checkBoxFirstCondition")->setChecked(first);
        w<QCheckBox>("checkBoxSecondCondition")->setChecked(second);
        box("spinBoxIfPrice_1")->setValue(if1);
        box("spinBoxStopPrice_1")->setValue(stop1);
        // The radios are clicked as a user would click them, and the next two checks show that a
        // price-mode click enables the stop price box.
        w<QRadioButton>(market1 ? "rbStopMktPrice_1" : "rbStopPrice_1")->click();
        box("spinBoxIfPrice_2")->setValue(if2);
        box("spinBoxStopPrice_2")->setValue(stop2);
        w<QRadioButton>(market2 ? "rbStopMktPrice_2" : "rbStopPrice_2")->click();
        QCOMPARE(w<QRadioButton>("rbStopPrice_1")->isChecked(), !market1);
        QCOMPARE(box("spinBoxStopPrice_1")->isEnabled(), !market1);
        m_dialog->show();
        BoxCatcher boxes;
        w<QPushButton>("btnBuyStop")->click();
        // Rows that expect a request contain "StopOrder {". All others expect a single refusal box
        // and an open dialog.
        if (result.contains("StopOrder {")) {
            QCOMPARE(conn()->requests, QStringList{result});
            QVERIFY(m_dialog->isHidden());
        } else {
            QCOMPARE(boxes.texts, QStringList{result});
            QVERIFY(conn()->requests.isEmpty());
            QVERIFY(m_dialog->isVisible());
        }
    }

    // Every price of a stop order is checked against the price step as a limit price is, and a missing
    // order price is named as the buying or the selling one, on either account, whether the stop is
    // typed anew, copied or changed: a stop off the step would be refused only when it fires.
    void stopPricesChecked_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message"); // empty: sent with the typed price
        // %1 is the kind of price and %2 the condition. The order price is named buying or selling
        // after the button's side.
        const QString off = "Вы указали неправильный шаг цены %1 для %2 условия!";
        const QString missing = "Вы не указали цену %1 для %2 условия!";
        struct Row
        {
            const char* name;
            const char* account;
            const char* opened;
            const char* field;
            const char* typed;
            const char* button;
            QString message;
        };
        // Each row retypes one field of an otherwise valid stop. Stock prices move by 0.05, so
        // 95,03 is off the step. SEVN moves by 0.5, so 5 600,3 is off while 5 600,5 and 5 750 are
        // on it.
        const Row rows[] = {
                {"stock, new, first trigger off the step", "ACC1", "new", "spinBoxIfPrice_1", "95,03", "btnBuyStop",
                 off.arg("срабатывания", "первого")},
                {"stock, new, first buying price off the step", "ACC1", "new", "spinBoxStopPrice_1", "94,97",
                 "btnBuyStop", off.arg("покупки", "первого")},
                {"stock, copy, second trigger off the step", "ACC1", "copy", "spinBoxIfPrice_2", "120,02",
                 "btnSellStop", off.arg("срабатывания", "второго")},
                {"stock, change, second selling price off the step", "ACC1", "change", "spinBoxStopPrice_2", "121,01",
                 "btnSellStop", off.arg("продажи", "второго")},
                {"stock, new, buy without a first price", "ACC1", "new", "spinBoxStopPrice_1", "0", "btnBuyStop",
                 missing.arg("покупки", "первого")},
                {"stock, change, sale without a second price", "ACC1", "change", "spinBoxStopPrice_2", "0",
                 "btnSellStop", missing.arg("продажи", "второго")},
                {"stock, copy, on the step", "ACC1", "copy", "spinBoxStopPrice_1", "94,55", "btnBuyStop", ""},
                {"futures, new, first trigger off the step", "FUT1", "new", "spinBoxIfPrice_1", "5 600,3",
                 "btnSellStop", off.arg("срабатывания", "первого")},
                {"futures, change, first selling price off the step", "FUT1", "change", "spinBoxStopPrice_1", "5 600,2",
                 "btnSellStop", off.arg("продажи", "первого")},
                {"futures, copy, second buying price off the step", "FUT1", "copy", "spinBoxStopPrice_2", "5 800,7",
                 "btnBuyStop", off.arg("покупки", "второго")},
                {"futures, copy, second trigger off the step", "FUT1", "copy", "spinBoxIfPrice_2", "5 750,1",
                 "btnBuyStop", off.arg("срабатывания", "второго")},
                {"futures, new, sale without a first price", "FUT1", "new", "spinBoxStopPrice_1", "0", "btnSellStop",
                 missing.arg("продажи", "первого")},
                {"futures, change, buy without a second price", "FUT1", "change", "spinBoxStopPrice_2", "0",
                 "btnBuyStop", missing.arg("покупки", "второго")},
                {"futures, new, on the step", "FUT1", "new", "spinBoxIfPrice_1", "5 600,5", "btnSellStop", ""},
                {"futures, change, on the step", "FUT1", "change", "spinBoxIfPrice_2", "5 750", "btnBuyStop", ""},
        };
        for (const Row& row : rows)
            QTest::newRow(row.name) << QString(row.account) << QString(row.opened) << QString(row.field)
                                    << QString(row.typed) << QString(row.button) << row.message;
    }

    void stopPricesChecked()
    {
        QFETCH(QString, account);
        QFETCH(QString, opened);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, message);
        // A futures account whose paper moves in steps of 0.5, as SEVN does.
        constexpr int sevn = 401;
        // Registered for each row. FUT1 is added next so the paper can be chosen on that account.
        kuPaperList::instance()->addPaper(sevn,
                                          QSharedPointer<kuPaperInfo>::create(sevn, "SEVN", "Эмитент SEVN", 4, 1, 0.5,
                                                                              0, 0, 0.0, true, "SEVN", "", 3, "ФОРТС"));
        kuAccount::instance()->addAccount("FUT1", false, 4, {3});
        // Its destructor puts the standard accounts back on every way out of the function,
        // including the early return of a failed check.
        struct Restore
        {
            ~Restore() { addTestAccounts(); }
        } restore;
        // A reset re-reads the accounts, which makes FUT1 selectable.
        m_dialog->resetForm();
        const bool stock = account == "ACC1";
        // Trigger and order price of each condition, on the step.
        const QList<double> prices =
                stock ? QList<double>{95, 94.5, 120, 121} : QList<double>{5600, 5599.5, 5700, 5700.5};
        fill(stock ? int(paper::share) : sevn, 20, 0, account);
        // "new" sets the fields in the tab. "copy" sets both conditions the way the orders window
        // would, with id 0. "change" does the same, then gives id 55 and side 5 or 6 to match the
        // button.
        if (opened == "new") {
            m_dialog->setCurrentTab(1);
            w<QCheckBox>("checkBoxSecondCondition")->click();
            w<QRadioButton>("rbStopPrice_1")->click();
            w<QRadioButton>("rbStopPrice_2")->click();
            const char* boxes[] = {"spinBoxIfPrice_1", "spinBoxStopPrice_1", "spinBoxIfPrice_2", "spinBoxStopPrice_2"};
            for (int i = 0; i < 4; ++i)
                box(boxes[i])->setValue(prices.at(i));
        } else {
            // As the orders window puts a stop order into the dialog.
            m_dialog->setFirstCondition(
                    {{"ifPrice1", prices.at(0)}, {"stopPrice1", prices.at(1)}, {"isMarket1", false}});
            m_dialog->setSecondCondition(
                    {{"ifPrice2", prices.at(2)}, {"stopPrice2", prices.at(3)}, {"isMarket2", false}});
            m_dialog->setCurrentTab(1);
            // A stop order of the button's side: a change keeps its side.
            if (opened == "change")
                m_dialog->setOrderID(55, button == "btnBuyStop" ? 5 : 6, false);
        }
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        QDoubleSpinBox* input = box(field.toLatin1().constData());
        // All four boxes are in price mode here, so each field is editable.
        QVERIFY(input->isEnabled());
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        input->selectAll();
        // Delete empties the selection, so only the typed text stands in the field.
        QTest::keyClick(input, Qt::Key_Delete);
        QTest::keyClicks(input, typed);
        // The number expected in the request or in the field: "5 600,3" becomes 5600.3.
        const double number = QString(typed).remove(' ').replace(',', '.').toDouble();
        BoxCatcher boxes;
        QTest::mouseClick(w<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
        if (!message.isEmpty()) {
            QCOMPARE(boxes.texts, QStringList{message});
            QVERIFY(conn()->requests.isEmpty());
            QVERIFY(m_dialog->isVisible());
            // A refused stop keeps the typed value in the field for the trader to correct.
            QCOMPARE(input->value(), number);
            return;
        }
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(conn()->requests.size(), 1);
        const QString sent = conn()->requests.first();
        QVERIFY2(sent.startsWith(opened == "change" ? "modifyStopOrder " : "newStopOrder "), qPrintable(sent));
        const QJsonObject order = QJsonDocument::fromJson(sent.section(' ', 1).toUtf8()).object();
        QString key = field.mid(int(strlen("spinBox"))).remove('_'); // spinBoxIfPrice_1: ifPrice1
        // The field name becomes its request key: spinBoxIfPrice_1 gives IfPrice1, then ifPrice1.
        key[0] = key.at(0).toLower();
        QCOMPARE(order.value(key).toDouble(), number);
        QCOMPARE(order.value("partID").toString(), account);
        // partID is the account, and action is 1 for the buy button or -1 for the sell button.
        QCOMPARE(order.value("action").toInt(), button == "btnBuyStop" ? 1 : -1);
    }

    void typedEntries_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("tab"); // else the button is clicked straight away
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("sent"); // 0: refused
        // A comma is taken as the decimal mark in the C and en_US locales as well.
        QTest::newRow("price with a comma, C") << "C"
                                               << "spinBoxPrice"
                                               << "893,5" << false << "price" << 893.5;
        QTest::newRow("price with a comma, ru_RU") << "ru_RU"
                                                   << "spinBoxPrice"
                                                   << "893,5" << true << "price" << 893.5;
        QTest::newRow("price with a comma, en_US") << "en_US"
                                                   << "spinBoxPrice"
                                                   << "893,5" << false << "price" << 893.5;
        QTest::newRow("price with a point, ru_RU") << "ru_RU"
                                                   << "spinBoxPrice"
                                                   << "893.5" << false << "price" << 893.5;
        // A blank separates thousands even in the C locale.
        QTest::newRow("price in groups") << "C"
                                         << "spinBoxPrice"
                                         << "1 234,56" << true << "price" << 1234.56;
        // A number with both a comma and a point is refused, whatever the locale.
        QTest::newRow("price with both marks") << "en_US"
                                               << "spinBoxPrice"
                                               << "1,234.5" << false << "price" << 0.0;
        QTest::newRow("price in letters") << "C"
                                          << "spinBoxPrice"
                                          << "abc" << true << "price" << 0.0;
        // A blank that does not start a group of three digits is refused, as is a blank before the
        // comma.
        QTest::newRow("price with a slipped blank") << "ru_RU"
                                                    << "spinBoxPrice"
                                                    << "99 5" << false << "price" << 0.0;
        QTest::newRow("price split in two") << "C"
                                            << "spinBoxPrice"
                                            << "12 34" << true << "price" << 0.0;
        QTest::newRow("price with a blank before the comma") << "ru_RU"
                                                             << "spinBoxPrice"
                                                             << "1 ,5" << false << "price" << 0.0;
        // More decimals than paper::big's cents are refused rather than rounded.
        QTest::newRow("price beyond the decimals") << "C"
                                                   << "spinBoxPrice"
                                                   << "893,567" << false << "price" << 0.0;
        QTest::newRow("price emptied") << "C"
                                       << "spinBoxPrice"
                                       << "" << false << "price" << 0.0;
        QTest::newRow("quantity in groups") << "ru_RU"
                                            << "spinBoxAmount"
                                            << "1 000" << false << "amount" << 1000.0;
        // A fractional quantity is refused.
        QTest::newRow("quantity with a fraction") << "C"
                                                  << "spinBoxAmount"
                                                  << "12,5" << true << "amount" << 0.0;
        // The lots field feeds the amount. With a lot of 1, 3 lots are 3 pieces.
        QTest::newRow("lots") << "C"
                              << "spinBoxLotAmount"
                              << "3" << false << "amount" << 3.0;
        QTest::newRow("stop trigger with a comma") << "ru_RU"
                                                   << "spinBoxIfPrice_1"
                                                   << "95,5" << false << "ifPrice1" << 95.5;
        QTest::newRow("stop trigger with both marks") << "C"
                                                      << "spinBoxIfPrice_1"
                                                      << "1.095,5" << true << "ifPrice1" << 0.0;
    }

    // Typed as a trader types, the number reaches the request; a refused entry keeps the previous
    // value, and the click that follows sends nothing but says so: the trader has not seen it yet.
    void typedEntries()
    {
        QFETCH(QString, locale);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, tab);
        QFETCH(QString, key);
        QFETCH(double, sent);
        // Kept for the row, so the typed text is read under that default locale.
        const DefaultLocale defaultLocale(locale);
        fill(paper::big, 20, 100.05);
        const bool stop = key == "ifPrice1";
        // The stop rows set a valid trigger of 90 first, so only the typed field can decide the
        // outcome.
        if (stop) {
            m_dialog->setCurrentTab(1);
            box("spinBoxIfPrice_1")->setValue(90);
        }
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        QDoubleSpinBox* input = box(field.toLatin1().constData());
        // The text and value before typing are what a refused entry must leave behind.
        const QString shown = input->text();
        const double previous = input->value(); // lots and pieces alike: the lot is 1
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Delete);
        QTest::keyClicks(input, typed);
        // Without Tab, the click on the button is what ends the edit.
        if (tab) {
            QTest::keyClick(input, Qt::Key_Tab);
            QTRY_VERIFY(!input->hasFocus());
        }
        QPushButton* button = w<QPushButton>(stop ? "btnBuyStop" : "btnBuyLimit");
        BoxCatcher boxes;
        QTest::mouseClick(button, Qt::LeftButton);
        const bool refused = sent == 0;
        // On a refusal: one box, no request, and the old text back in the field. The second click,
        // with nothing new typed, sends the previous value.
        if (refused) {
            QCOMPARE(boxes.texts, QStringList{"Введенное значение не принято: в поле осталось прежнее. Проверьте "
                                              "поручение и отправьте его еще раз."});
            QVERIFY(conn()->requests.isEmpty());
            QVERIFY(m_dialog->isVisible());
            QCOMPARE(input->text(), shown);
            QTest::mouseClick(button, Qt::LeftButton); // seen now: it goes
            sent = previous;
        }
        QCOMPARE(boxes.texts.size(), refused ? 1 : 0);
        QCOMPARE(conn()->requests.size(), 1);
        const QJsonObject order = QJsonDocument::fromJson(conn()->requests.first().section(' ', 1).toUtf8()).object();
        // The request carries the typed number, or after a refusal the previous value.
        QCOMPARE(order.value(key).toDouble(), sent);
        QVERIFY(m_dialog->isHidden());
    }

    void typedQuantityInLots_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave"); // how the field is left before the click
        QTest::addColumn<QString>("button");
        QTest::addColumn<double>("sent"); // 0: refused
        QTest::newRow("15, clicked at once") << "15"
                                             << ""
                                             << "btnBuyLimit" << 0.0;
        QTest::newRow("15, after Tab") << "15"
                                       << "tab"
                                       << "btnBuyLimit" << 0.0;
        QTest::newRow("15, after Enter") << "15"
                                         << "enter"
                                         << "btnBuyLimit" << 0.0;
        QTest::newRow("below a lot") << "5"
                                     << ""
                                     << "btnSellLimit" << 0.0;
        QTest::newRow("in groups, off the lot") << "1 005"
                                                << "tab"
                                                << "btnBuyMkt" << 0.0;
        QTest::newRow("stop order") << "25"
                                    << "enter"
                                    << "btnSellStop" << 0.0;
        QTest::newRow("whole lots") << "20"
                                    << ""
                                    << "btnBuyLimit" << 20.0;
        QTest::newRow("whole lots in groups") << "1 000"
                                              << "tab"
                                              << "btnSellMkt" << 1000.0;
        QTest::newRow("whole lots, stop order") << "30"
                                                << "enter"
                                                << "btnBuyStop" << 30.0;
    }

    // With a lot of 10 a typed quantity goes out exactly as typed, or, when it is not a whole number
    // of lots, is refused with its reason while the field keeps it; a corrected one then goes.
    void typedQuantityInLots()
    {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QString, button);
        QFETCH(double, sent);
        // paper::share, with a lot of 10. The stop rows also get a trigger of 95.
        fill(paper::share, 10, 100.05);
        const bool stop = button.contains("Stop");
        if (stop) {
            m_dialog->setCurrentTab(1);
            box("spinBoxIfPrice_1")->setValue(95);
        }
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        QDoubleSpinBox* input = box("spinBoxAmount");
        // False when the field never takes the focus.
        auto typeIn = [&](const QString& text) {
            QApplication::setActiveWindow(m_dialog.get()); // back from a message box
            input->setFocus();
            // qWaitFor gives up after its default timeout, so typeIn reports failure instead of
            // typing into whatever holds the focus.
            if (!QTest::qWaitFor([input] { return input->hasFocus(); }))
                return false;
            input->selectAll();
            QTest::keyClick(input, Qt::Key_Delete);
            QTest::keyClicks(input, text);
            return true;
        };
        QVERIFY2(typeIn(typed), "the quantity never had the focus");
        BoxCatcher boxes;
        if (leave == "tab") {
            QTest::keyClick(input, Qt::Key_Tab);
            QTRY_VERIFY(!input->hasFocus());
        } else if (leave == "enter") {
            QTest::keyClick(input, Qt::Key_Return); // sends nothing by itself
        }
        // Neither Tab nor Return rounds the typed quantity to whole lots.
        QCOMPARE(input->text(), typed);
        QVERIFY(conn()->requests.isEmpty());
        QPushButton* send = w<QPushButton>(button.toLatin1().constData());
        QTest::mouseClick(send, Qt::LeftButton);
        if (sent == 0) {
            QCOMPARE(boxes.texts, QStringList{"Количество бумаг не кратно биржевому лоту!"});
            QVERIFY(conn()->requests.isEmpty());
            QVERIFY(m_dialog->isVisible());
            QCOMPARE(input->text(), typed);
            // 40 is four whole lots, sent on the next click without another box.
            QVERIFY2(typeIn("40"), "the quantity never had the focus again");
            QTest::mouseClick(send, Qt::LeftButton);
            QCOMPARE(boxes.texts.size(), 1);
            sent = 40;
        } else {
            QVERIFY(boxes.texts.isEmpty());
        }
        QCOMPARE(conn()->requests.size(), 1);
        const QJsonObject order = QJsonDocument::fromJson(conn()->requests.first().section(' ', 1).toUtf8()).object();
        QCOMPARE(order.value("amount").toDouble(), sent);
        // The lots follow what was sent: 20 gives 2, 1000 gives 100, 40 gives 4.
        QCOMPARE(m_dialog->lotAmount(), sent / 10);
        QVERIFY(m_dialog->isHidden());
    }

    void stopMarketForbidden()
    {
        fill(paper::illiquid, 20, 0);
        // After a reset the first condition is on at the market, so a trigger alone makes this a
        // market stop.
        box("spinBoxIfPrice_1")->setValue(95);
        BoxCatcher boxes;
        // -1 is the action value a sell carries in requests. On paper::illiquid, a market stop is
        // refused like a market order.
        m_dialog->createStopOrder(-1);
        QCOMPARE(boxes.texts, QStringList{"Запрещены рыночные поручения по малоликвидным бумагам!"});
        QVERIFY(conn()->requests.isEmpty());
    }

    void fillConditions_data()
    {
        QTest::addColumn<QJsonObject>("first");
        QTest::addColumn<QJsonObject>("second");
        QTest::addColumn<bool>("firstUsed");
        QTest::addColumn<bool>("firstMarket");
        QTest::addColumn<bool>("secondUsed");
        QTest::addColumn<bool>("secondMarket");
        const QJsonObject priced{{"ifPrice1", 95}, {"stopPrice1", 94.5}};
        auto with = [](QJsonObject o, const QString& key, const QJsonValue& v) {
            o.insert(key, v);
            return o;
        };
        // With no isMarket1 key the condition is in price mode. The second condition stays
        // unchecked, with the market radio the reset left.
        QTest::newRow("price mode") << priced << QJsonObject{} << true << false << false << true;
        // true and 1 both mean market; false and 0 both mean price mode.
        QTest::newRow("market true wins")
                << with(priced, "isMarket1", true) << QJsonObject{} << true << true << false << true;
        QTest::newRow("market 1 wins") << with(priced, "isMarket1", 1) << QJsonObject{} << true << true << false
                                       << true;
        QTest::newRow("market false") << with(priced, "isMarket1", false) << QJsonObject{} << true << false << false
                                      << true;
        QTest::newRow("market 0") << with(priced, "isMarket1", 0) << QJsonObject{} << true << false << false << true;
        // An empty first object unchecks the first condition.
        QTest::newRow("second only unchecks the first")
                << QJsonObject{} << QJsonObject{{"ifPrice2", 120}, {"stopPrice2", 121}, {"isMarket2", 0}} << false
                << true << true << false;
        // Both conditions are filled. The second is at the market with stop price 0, which needs
        // no order price.
        QTest::newRow("both") << with(priced, "isMarket1", 0)
                              << QJsonObject{{"ifPrice2", 120}, {"stopPrice2", 0}, {"isMarket2", 1}} << true << false
                              << true << true;
    }

    void fillConditions()
    {
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, second);
        QFETCH(bool, firstUsed);
        QFETCH(bool, firstMarket);
        QFETCH(bool, secondUsed);
        QFETCH(bool, secondMarket);
        fill(paper::share, 20, 0);
        // Id 12 with side 5, so the send below is a change of an existing stop order.
        m_dialog->setOrderID(12, 5, false);
        m_dialog->setCurrentTab(1);
        m_dialog->setFirstCondition(first);
        m_dialog->setSecondCondition(second);
        QCOMPARE(w<QCheckBox>("checkBoxFirstCondition")->isChecked(), firstUsed);
        QCOMPARE(w<QRadioButton>("rbStopMktPrice_1")->isChecked(), firstMarket);
        QCOMPARE(w<QRadioButton>("rbStopPrice_1")->isChecked(), !firstMarket);
        QCOMPARE(box("spinBoxStopPrice_1")->isEnabled(), !firstMarket);
        QCOMPARE(w<QCheckBox>("checkBoxSecondCondition")->isChecked(), secondUsed);
        QCOMPARE(w<QRadioButton>("rbStopMktPrice_2")->isChecked(), secondMarket);
        if (!first.isEmpty())
            QCOMPARE(box("spinBoxIfPrice_1")->value(), 95.0);
        // Filled from an existing stop, the change goes out without a refusal.
        BoxCatcher boxes;
        // Called directly with 1 for a buy. Every row's filled conditions are valid, so a
        // modifyStopOrder goes out at once.
        m_dialog->createStopOrder(1);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(conn()->requests.size(), 1);
        const QString sent = conn()->requests.first();
        QVERIFY(sent.startsWith("modifyStopOrder "));
        const QJsonObject order = QJsonDocument::fromJson(sent.section(' ', 1).toUtf8()).object();
        // fcond and scond match the checkbox states that the filled objects produced.
        QCOMPARE(order.value("fcond").toInt(), firstUsed ? 1 : 0);
        QCOMPARE(order.value("scond").toInt(), secondUsed ? 1 : 0);
    }

    // Another paper chosen in an open entry starts with empty prices: nothing typed for the last one goes out
    // for it, on either account, for a limit order and every stop condition. The same paper keeps them.
    void newPaperClearsPrices_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("samePaper");
        QTest::addColumn<QString>("refusal");
        const QString first = "Вы не указали цену срабатывания для первого условия!";
        const QString second = "Вы не указали цену срабатывания для второго условия!";
        // Each kind runs on the stock account ACC1 and on FUT, giving eight rows per account.
        for (const QString account : {"ACC1", "FUT"}) {
            auto row = [&](const QString& kind, bool same, const QString& refusal) {
                // The row name is built from the format, for example "FUT, both, same paper".
                QTest::addRow("%s, %s%s", qPrintable(account), qPrintable(kind), same ? ", same paper" : "")
                        << account << kind << same << refusal;
            };
            // A limit order on a new paper fails on its zero price. A stop fails on the first used
            // condition, whose trigger is now 0.
            row("limit", false, "Вы указали неправильную цену одной бумаги!");
            row("first at a price", false, first);
            row("first at the market", false, first);
            row("second at a price", false, second);
            row("second at the market", false, second);
            row("both", false, first);
            row("limit", true, "");
            row("both", true, "");
        }
    }

    void newPaperClearsPrices()
    {
        QFETCH(QString, account);
        QFETCH(QString, kind);
        QFETCH(bool, samePaper);
        QFETCH(QString, refusal);
        const FuturesAccount futures;
        m_dialog->resetForm();
        QVERIFY(m_dialog->setAccount(account));
        const bool stock = account == "ACC1";
        const QString from = stock ? "VLMR" : "VIX-3.27";
        // The other paper is BIG on ACC1 and BR-2.27 on FUT. A samePaper row chooses the first
        // paper again.
        const QString to = samePaper ? from : stock ? "BIG" : "BR-2.27";
        // Limit price, then trigger and order price of each condition, on the first paper's step.
        const QList<double> prices = stock ? QList<double>{250, 245, 244.5, 255, 255.5}
                                           : QList<double>{121010, 120000, 119990, 125000, 125010};
        auto* line = w<QLineEdit>("paperLineEdit");
        // The ticker is typed in lower case and editing is ended, as a trader's entry would be.
        auto choose = [&](const QString& ticker) {
            line->setText(ticker.toLower());
            emit line->editingFinished();
        };
        choose(from);
        QVERIFY(m_dialog->paperID() != 0);
        const bool stop = kind != "limit";
        const bool useFirst = kind.startsWith("first") || kind == "both";
        const bool useSecond = kind.startsWith("second") || kind == "both";
        const bool atMarket = kind.endsWith("market");
        // The limit price is set in every row. For the same paper it stays even in stop rows.
        box("spinBoxPrice")->setValue(prices.at(0));
        if (stop) {
            m_dialog->setCurrentTab(1);
            w<QCheckBox>("checkBoxFirstCondition")->setChecked(useFirst);
            w<QCheckBox>("checkBoxSecondCondition")->setChecked(useSecond);
            // Both conditions go to price mode first, then the market radio of the used condition
            // is clicked, the first one when it is used.
            for (const char* name : {"rbStopPrice_1", "rbStopPrice_2"})
                w<QRadioButton>(name)->click();
            if (atMarket)
                w<QRadioButton>(useFirst ? "rbStopMktPrice_1" : "rbStopMktPrice_2")->click();
            box("spinBoxIfPrice_1")->setValue(prices.at(1));
            box("spinBoxStopPrice_1")->setValue(prices.at(2));
            box("spinBoxIfPrice_2")->setValue(prices.at(3));
            box("spinBoxStopPrice_2")->setValue(prices.at(4));
        }
        choose(to);
        QCOMPARE(line->text(), to);
        const QSharedPointer<kuPaperInfo> paper = m_dialog->currentPaper();
        QCOMPARE(paper->ticker(), to);
        const char* fields[] = {"spinBoxPrice", "spinBoxIfPrice_1", "spinBoxStopPrice_1", "spinBoxIfPrice_2",
                                "spinBoxStopPrice_2"};
        for (int i = 0; i < 5; ++i) {
            // A new paper zeroes all five fields. The same paper keeps what was set: all five in
            // stop rows, and only the limit price otherwise, since the stop boxes were never
            // filled.
            QCOMPARE(box(fields[i])->value(), samePaper && (stop || i == 0) ? prices.at(i) : 0.0);
            // Decimals and single step follow the paper now chosen, not the one before.
            QCOMPARE(box(fields[i])->decimals(), paper->decimals());
            QCOMPARE(box(fields[i])->singleStep(), paper->priceStep());
        }
        // What was chosen of the stop stays: only the prices belonged to the last paper.
        QCOMPARE(w<QCheckBox>("checkBoxFirstCondition")->isChecked(), !stop || useFirst);
        QCOMPARE(w<QCheckBox>("checkBoxSecondCondition")->isChecked(), useSecond);

        m_dialog->show();
        BoxCatcher boxes;
        w<QPushButton>(stop ? "btnBuyStop" : "btnBuyLimit")->click();
        if (!refusal.isEmpty()) {
            QCOMPARE(boxes.texts, QStringList{refusal});
            QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
            QVERIFY(conn()->requests.isEmpty());
            QVERIFY(m_dialog->isVisible());
            return;
        }
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(conn()->requests.size(), 1);
        const QJsonObject order = QJsonDocument::fromJson(conn()->requests.first().section(' ', 1).toUtf8()).object();
        // The order goes out for the paper now chosen, with the prices typed after the choice.
        QCOMPARE(order.value("paperID").toInt(), paper->id());
        if (stop) {
            QCOMPARE(order.value("ifPrice1").toDouble(), prices.at(1));
            QCOMPARE(order.value("ifPrice2").toDouble(), prices.at(3));
        } else {
            QCOMPARE(order.value("price").toDouble(), prices.at(0));
        }
    }

    // Opened, the entry puts the focus where the trader goes on typing: the paper while there is
    // none (a ticker typed straight after Ctrl+T is not lost), else the quantity, ready to be typed over.
    void focusOnOpening_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Ctrl+T") << "menu"
                                << "paperLineEdit"
                                << "vlmr";
        QTest::newRow("double click on a price") << "double click"
                                                 << "spinBoxAmount"
                                                 << "30";
        QTest::newRow("change of an order") << "change"
                                            << "spinBoxAmount"
                                            << "40";
        QTest::newRow("change of a stop order") << "stop change"
                                                << "spinBoxAmount"
                                                << "50";
    }

    void focusOnOpening()
    {
        QFETCH(QString, how);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        kuOrderManager::registerWithClient();
        const QPointer<kuClient> client = kuClient::createInstance();
        kuOrderManager* dialog = client->orderManager();
        QWidget* focused = nullptr;
        QString text;
        // Runs from a zero timer inside the dialog's modal loop, started by the action or by
        // exec(). It waits up to 2000 ms for any widget to take the focus.
        QTimer::singleShot(0, dialog, [&] {
            if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 2000))
                qWarning("no focus");
            focused = QApplication::focusWidget();
            // Keys as the window system delivers them: to the window, which hands them to its focus.
            for (const QChar c : typed)
                QTest::keyClick(dialog->windowHandle(), c.toLatin1());
            if (auto* spin = qobject_cast<QAbstractSpinBox*>(focused))
                text = spin->text();
            else if (auto* edit = qobject_cast<QLineEdit*>(focused))
                text = edit->text();
            // Rejecting ends the modal loop, so trigger() or exec() returns and the checks below
            // run.
            dialog->reject();
        });
        if (how == "menu") {
            client->actionsMenuBar()->model()->action("mAccount/mAddOrder")->trigger();
        } else {
            QVERIFY(dialog->setAccount("ACC1"));
            dialog->setInstrument(paper::big);
            dialog->setLotAmount(1);
            dialog->setPrice(101.5);
            // Id 77, with side 1 for an order change and 5 for a stop change.
            if (how.contains("change"))
                dialog->setOrderID(77, how == "change" ? 1 : 5, false);
            dialog->exec();
        }
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), field);
        QCOMPARE(text, typed);
        // Deleting the client takes its dialog with it.
        delete client.data();
    }

    // Return or Enter on a focused order or lot button acts as a click; a held key sends once.
    void returnOnButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("request"); // empty: no request, the lots become 10
        QTest::newRow("limit buy, Return") << "btnBuyLimit" << int(Qt::Key_Return) << "newOrder";
        QTest::newRow("market sell, Enter") << "btnSellMkt" << int(Qt::Key_Enter) << "newOrder";
        QTest::newRow("stop buy, Return") << "btnBuyStop" << int(Qt::Key_Return) << "newStopOrder";
        // A lot button sends nothing; Return makes the lots 10.
        QTest::newRow("lots 10, Return") << "toolBtn_10" << int(Qt::Key_Return) << "";
    }

    void returnOnButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, request);
        fill(paper::big, 20, 100.05);
        if (button.contains("Stop")) {
            m_dialog->setCurrentTab(1);
            box("spinBoxIfPrice_1")->setValue(95);
        }
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        auto* target = w<QAbstractButton>(button.toLatin1().constData());
        // The focus reason is Tab, as when the trader reaches the button by tabbing.
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        // The last argument marks the press as auto-repeated, as a held key produces it. Such a
        // press must send nothing.
        QKeyEvent held(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(target, &held);
        QVERIFY(conn()->requests.isEmpty());
        // A keypad Enter arrives with KeypadModifier; Return arrives without it.
        QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (request.isEmpty()) {
            // Lot button 10 sets the lots to 10, and the dialog stays open with nothing sent.
            QCOMPARE(m_dialog->lotAmount(), 10.0);
            QVERIFY(conn()->requests.isEmpty());
            QVERIFY(m_dialog->isVisible());
            return;
        }
        QCOMPARE(conn()->requests.size(), 1);
        QVERIFY2(conn()->requests.first().startsWith(request + " "), qPrintable(conn()->requests.first()));
        QVERIFY(m_dialog->isHidden());
    }

    // Under the program's style sheet a focused lot button looks focused, and the tabs a change locks look
    // disabled; the paper a change keeps offers no clear button.
    void lockedLooks()
    {
        // The theme comes from the program's resources. The grabbed images below differ only if
        // the sheet styles those states.
        QFile sheet(":/default/share/themes/default/default.qss");
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // Clears the application style sheet on every way out, so later tests render without it.
        struct Unstyle
        {
            ~Unstyle() { qApp->setStyleSheet(QString()); }
        } unstyle;
        fill(paper::big, 20, 100.05);
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));

        auto* lot = w<QToolButton>("toolBtn_10");
        w<QLineEdit>("paperLineEdit")->setFocus();
        // The focus is moved elsewhere first, so the plain image shows an unfocused button.
        QTRY_VERIFY(!lot->hasFocus());
        const QImage plain = lot->grab().toImage();
        lot->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(lot->hasFocus());
        QVERIFY(lot->grab().toImage() != plain);

        auto* tabs = w<QTabWidget>("tabOrders");
        QTabBar* bar = tabs->tabBar();
        // Grabs only tab 2's rectangle on the tab bar.
        auto tabLook = [bar] { return bar->grab(bar->tabRect(2)).toImage(); };
        const QImage enabledTab = tabLook();
        auto* line = w<QLineEdit>("paperLineEdit");
        QVERIFY(line->isClearButtonEnabled());
        // An order change disables tab 2, makes the paper field read-only and removes its clear
        // button.
        m_dialog->setOrderID(31, 1, false);
        QVERIFY(!tabs->isTabEnabled(2));
        QVERIFY(tabLook() != enabledTab);
        QVERIFY(line->isReadOnly());
        QVERIFY(!line->isClearButtonEnabled());
        // resetForm lifts all three: the tab is enabled again and the clear button returns.
        m_dialog->resetForm();
        QVERIFY(tabs->isTabEnabled(2));
        QVERIFY(line->isClearButtonEnabled());
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test.
// The moc include supplies the meta-object for a QObject class declared in a .cpp file.
QTEST_MAIN(tst_OrderManager)
#include "tst_ordermanager.moc"
