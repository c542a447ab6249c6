#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "dcmessagepack.h"
#include "defaultlocale.h"
#include "demorequests.h"
#include "demosession.h"
#include "kuabstractconn.h"
#include "kuabstractdataconverter.h"
#include "kuaccount.h"
#include "kuclient.h"
#include "kudemomarket.h"
#include "kuordermanager.h"
#include "kuorders.h"
#include "kupaperlist.h"
#include "kupaperlistform.h"
#include "ordermanagerfixture.h"

#include <cmath>

namespace {
const QString stockAccount = QStringLiteral("Фондовый-DEMO");
const QString futuresAccount = QStringLiteral("Срочный-DEMO");
// What a wait for the server allows: far more than a loaded machine takes, as a failure costs it only.
const int replyMs = 30000;
} // namespace

// The order entry dialog against the demo server: what it sends, and how the answers reach the trader.
class tst_OrdersDemo : public QObject
{
    Q_OBJECT

    DemoSession m_demo;
    std::unique_ptr<kuOrderManager> m_dialog;
    QStringList m_infos;
    int m_share = 0;

    QStringList orderRequests() const
    {
        QStringList found;
        for (const QString& target : m_demo.server()->requests()) {
            if (target.contains(QLatin1String("/kuOrderManager?")))
                found << target.mid(target.indexOf(QLatin1String("TYPE=")));
        }
        return found;
    }

    // A fresh entry for the paper on the account, priced the given steps under the best bid, so
    // that the order rests and keeps its price; the price, or 0 when the entry refused them.
    double restingEntry(const QString& account, int paperID, int stepsUnder)
    {
        m_dialog->resetForm();
        if (!m_dialog->setAccount(account))
            return 0;
        m_dialog->setInstrument(paperID);
        if (m_dialog->paperID() != paperID)
            return 0;
        const double step = kuPaperList::instance()->paper(paperID)->priceStep();
        const double price = std::round(m_demo.server()->market().bestBid(paperID) / step - stepsUnder) * step;
        m_dialog->setPrice(price);
        return m_dialog->price() == price ? price : 0;
    }

    // The server's list of orders of every account, as "Поручения" asks for it; false when
    // it does not come.
    bool ordersSnapshot(QJsonObject* orders)
    {
        bool got = false;
        const QMetaObject::Connection snapshot = connect(
                m_demo.converter(), &kuAbstractDataConverter::on_snapshotOrders, this, [&](QJsonObject received) {
                    *orders = received;
                    got = true;
                });
        m_demo.connection()->getOrders();
        (void)QTest::qWaitFor([&got] { return got; }, replyMs);
        disconnect(snapshot);
        return got;
    }

private slots:
    void initTestCase()
    {
        m_demo.options.seed = 7;
        QVERIFY(m_demo.start());
        for (const kuDemoInstrument& i : m_demo.server()->market().instruments()) {
            if (i.type == 1 && i.lot == 1 && i.marketAllowed && !m_share)
                m_share = i.id;
        }
        QVERIFY(m_share);
        auto* converter = qobject_cast<dcMessagePack*>(m_demo.converter().data());
        QVERIFY(converter);
        connect(converter, &dcMessagePack::on_infoMessage, this, [this](QString text, int) { m_infos << text; });
        QVERIFY(kuAccount::instance()->contains(stockAccount));
        QVERIFY(kuPaperList::instance()->paper(m_share));
        m_dialog = std::make_unique<kuOrderManager>();
    }

    void cleanupTestCase()
    {
        delete kuClient::instance().data();
        m_dialog.reset();
        m_demo.stop();
    }

    void init()
    {
        QVERIFY(restingEntry(stockAccount, m_share, 40) > 0);
        m_dialog->setAmount(3);
        m_infos.clear();
    }

    void confirmed()
    {
        const int before = orderRequests().size();
        m_dialog->findChild<QPushButton*>("btnBuyLimit")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_infos.size(), 1, replyMs);
        const QString ticker = kuPaperList::instance()->ticker(m_share);
        QCOMPARE(m_infos.first(),
                 QStringLiteral("Поручение на покупку %1 в количестве 3. Успешно отправлено.").arg(ticker));
        const QStringList sent = orderRequests().mid(before);
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().startsWith("TYPE=1001&ACC="), qPrintable(sent.first()));
        QVERIFY2(sent.first().contains(QStringLiteral("&PID=%1&ACT=1&QUANT=3&IM=0&PRICE=").arg(m_share)),
                 qPrintable(sent.first()));
        QVERIFY2(sent.first().endsWith("&TIME=1&EF=0"), qPrintable(sent.first()));
    }

    // Typed with a decimal comma, as a Russian trader types it, the price reaches the server as meant.
    void typedPrice()
    {
        const DefaultLocale defaultLocale("ru_RU");
        const double step = kuPaperList::instance()->paper(m_share)->priceStep();
        QVERIFY2(std::fabs(893.5 / step - std::round(893.5 / step)) < 1e-9, "893.5 is not on the price step");
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        auto* price = m_dialog->findChild<QDoubleSpinBox*>("spinBoxPrice");
        price->setFocus();
        QTRY_VERIFY(price->hasFocus());
        price->selectAll();
        QTest::keyClicks(price, "893,5");
        QTest::keyClick(price, Qt::Key_Tab);
        QCOMPARE(m_dialog->price(), 893.5);
        QCOMPARE(price->text(), QString("893.5"));

        const int before = orderRequests().size();
        QTest::mouseClick(m_dialog->findChild<QPushButton*>("btnBuyLimit"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_infos.size(), 1, replyMs);
        const QStringList sent = orderRequests().mid(before);
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().contains("&IM=0&PRICE=893.500000&"), qPrintable(sent.first()));
    }

    void refused()
    {
        BoxCatcher boxes;
        m_dialog->cancelOrder(QJsonObject{{"orderID", 987654}, {"paperID", m_share}, {"action", 1}, {"amount", 3}});
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, replyMs);
        QVERIFY2(boxes.texts.first().startsWith("Сервер отклонил запрос на отмену поручения: "),
                 qPrintable(boxes.texts.first()));
        QVERIFY(boxes.texts.first().contains(kuPaperList::instance()->ticker(m_share) + ", покупка, количество 3."));
        QVERIFY(m_infos.isEmpty());
    }

    void refusedAfterTaken_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("exchange");
        QTest::addColumn<bool>("ordersWindowClosed");
        QTest::newRow("stock account") << stockAccount << 1 << false;
        QTest::newRow("futures account") << futuresAccount << 2 << false;
        QTest::newRow("the orders window closed before") << stockAccount << 1 << true;
    }

    // A buy beyond the free money: the server gives it an id, so the order goes out "successfully",
    // and then lists it refused. The message bar says so after the confirmation, with the reason,
    // with no orders window open: the terminal follows the orders stream itself, and a window that
    // closes does not give it back.
    void refusedAfterTaken()
    {
        QFETCH(QString, account);
        QFETCH(int, exchange);
        QFETCH(bool, ordersWindowClosed);
        kuDemoInstrument paper;
        for (const kuDemoInstrument& i : m_demo.server()->market().instruments()) {
            if (i.exchangeId == exchange && i.type != 5 && !paper.id)
                paper = i;
        }
        const int paperID = paper.id;
        QVERIFY(paperID);
        // Asked for by the terminal at the login; the server sends the session its orders from then on.
        QTRY_VERIFY_WITH_TIMEOUT(countOf(m_demo.server()->requests(), "kuGetOrders") >= 1, replyMs);
        if (ordersWindowClosed) {
            kuOrders window;
            QTRY_VERIFY_WITH_TIMEOUT(!window.isBusy(), replyMs);
            window.disconnectAll();
            window.unsubscribe();
            QCOMPARE(m_demo.server()->requests().filter("/kuUnsubscribe?").filter("WT=82"), QStringList());
        }
        QStringList errors;
        const QMetaObject::Connection refusals =
                connect(qobject_cast<dcMessagePack*>(m_demo.converter().data()), &dcMessagePack::on_errorMessage, this,
                        [&errors](QString text, int) { errors << text; });

        m_dialog->resetForm();
        QVERIFY(m_dialog->setAccount(account));
        m_dialog->setInstrument(paperID);
        QCOMPARE(m_dialog->paperID(), paperID);
        const double price = std::round(m_demo.server()->market().bestBid(paperID) / paper.step) * paper.step;
        // Fifty million of money, guarantees of five million: more than either account holds.
        m_dialog->setLotAmount(std::ceil(5e7 / paper.value(price) / paper.lot));
        m_dialog->setPrice(price);
        QCOMPARE(m_dialog->price(), price);
        BoxCatcher boxes;
        m_dialog->findChild<QPushButton*>("btnBuyLimit")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_infos.size(), 1, replyMs);
        QVERIFY2(m_infos.first().endsWith("Успешно отправлено."), qPrintable(m_infos.first()));
        // The refusal comes with the next poll of the updates.
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, replyMs);
        disconnect(refusals);
        const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("^Поручение № (\\d+) на покупку %1 отклонено: Недостаточно средств$")
                                           .arg(QRegularExpression::escape(kuPaperList::instance()->ticker(paperID))))
                        .match(errors.first());
        QVERIFY2(match.hasMatch(), qPrintable(errors.first()));
        const kuDemoMarket::Order* refused = m_demo.server()->market().order(match.captured(1).toInt());
        QVERIFY(refused);
        QCOMPARE(refused->status, 5);
        QCOMPARE(refused->account, account);
        QVERIFY(boxes.texts.isEmpty());
    }

    void totalIsTheOrdersSum_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("ticker");
        QTest::newRow("share") << stockAccount << "VLMR";
        QTest::newRow("bond") << stockAccount << "VG26238";
        QTest::newRow("currency contract") << stockAccount << "USDVLM_TOM";
        QTest::newRow("future, step 10") << futuresAccount << "VIX-3.27";
        QTest::newRow("future, step 0.01") << futuresAccount << "BR-2.27";
        QTest::newRow("option") << futuresAccount << "VIX125000BC7";
    }

    // "Сумма сделки" of the entry is the sum the server gives the same order, which "Поручения" shows.
    void totalIsTheOrdersSum()
    {
        QFETCH(QString, account);
        QFETCH(QString, ticker);
        int paperID = 0;
        for (const kuDemoInstrument& i : m_demo.server()->market().instruments()) {
            if (i.ticker == ticker)
                paperID = i.id;
        }
        QVERIFY(paperID);
        const double price = restingEntry(account, paperID, 20);
        QVERIFY(price > 0);
        m_dialog->setLotAmount(3);
        const double total = m_dialog->findChild<QDoubleSpinBox*>("spinBoxTotalSum")->value();
        m_dialog->findChild<QPushButton*>("btnBuyLimit")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_infos.size(), 1, replyMs);

        QJsonObject orders;
        QVERIFY2(ordersSnapshot(&orders), "no list of orders from the server");
        QJsonObject placed;
        for (const QJsonValue& order : orders.value(account).toArray()) {
            if (order["paper_id"].toInt() == paperID && order["order_id"].toInt() > placed["order_id"].toInt())
                placed = order.toObject();
        }
        QCOMPARE(placed["status"].toInt(), 1);
        QCOMPARE(placed["price"].toDouble(), price);
        QCOMPARE(std::round(total * 100) / 100, placed["balance"].toDouble());
    }

    // The server takes the request and closes the connection unanswered: sent once, never
    // again, and the trader is told that the outcome is unknown, never that it succeeded.
    void droppedReply_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("head");
        QTest::newRow("new order") << "new"
                                   << "Подтверждение поручения не получено.";
        QTest::newRow("change") << "change"
                                << "Подтверждение изменения поручения № 987654 не получено.";
        QTest::newRow("cancel") << "cancel"
                                << "Подтверждение запроса на отмену поручения не получено.";
        QTest::newRow("stop order cancel") << "stop cancel"
                                           << "Подтверждение запроса на отмену стоп-поручения не получено.";
    }

    void droppedReply()
    {
        QFETCH(QString, how);
        QFETCH(QString, head);
        m_demo.server()->setDropConnections(true, "kuOrderManager");
        const int before = orderRequests().size();
        BoxCatcher boxes;
        const QJsonObject placed{{"orderID", 987654}, {"paperID", m_share}, {"action", 1}, {"amount", 3}};
        if (how == "new") {
            m_dialog->createStopOrder(-1); // first condition, market mode, trigger 0: refused here
            QCOMPARE(boxes.texts, QStringList{"Вы не указали цену срабатывания для первого условия!"});
            boxes.texts.clear();
            m_dialog->findChild<QPushButton*>("btnSellLimit")->click();
        } else if (how == "change") {
            m_dialog->setOrderID(987654, 2, false);
            m_dialog->findChild<QPushButton*>("btnSellLimit")->click();
        } else if (how == "cancel") {
            m_dialog->cancelOrder(placed);
        } else {
            m_dialog->cancelStopOrder(placed);
        }
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, replyMs);
        m_demo.server()->setDropConnections(false, "kuOrderManager");
        QVERIFY2(boxes.texts.first().startsWith(head), qPrintable(boxes.texts.first()));
        QVERIFY2(boxes.texts.first().endsWith("Проверьте список поручений."), qPrintable(boxes.texts.first()));
        QCOMPARE(orderRequests().size(), before + 1);
        QVERIFY(m_infos.isEmpty());
    }

    void optionsInTheChooser_data()
    {
        QTest::addColumn<bool>("fromOrderEntry");
        // The switch stays on between runs; a run from the main window turns it off.
        QTest::newRow("order entry of the futures account") << true;
        QTest::newRow("main window") << false;
    }

    // The server's options come under the chooser's option switch, on the exchange it looks
    // for, and the one chosen for the futures account is traded like any instrument.
    void optionsInTheChooser()
    {
        QFETCH(bool, fromOrderEntry);
        QStringList options;
        for (const kuDemoInstrument& i : m_demo.server()->market().instruments()) {
            if (i.type == 5)
                options << i.ticker;
        }
        options.sort();
        QVERIFY(options.size() >= 3);
        kuPaperListForm::registerWithClient();
        const QPointer<kuClient> client = kuClient::createInstance();
        QVERIFY(client && client->paperListForm());

        QString exchange;
        QStringList listed;
        bool optionsOffered = false;
        QTimer::singleShot(0, this, [&] {
            // Closed whatever it shows: a box left open would hold the test.
            QWidget* modal = QApplication::activeModalWidget();
            auto* chooser = qobject_cast<kuPaperListForm*>(modal);
            if (!chooser) {
                if (modal)
                    modal->close();
                return;
            }
            auto* optionsBox = chooser->findChild<QCheckBox*>("checkShowOptions");
            optionsOffered = optionsBox->isEnabled();
            optionsBox->click();
            exchange = chooser->findChild<QComboBox*>("comboExchange")->currentText();
            const QAbstractItemModel* rows = chooser->findChild<QAbstractItemView*>("paperTableView")->model();
            for (int row = 0; row < rows->rowCount(); ++row)
                listed << rows->index(row, 2).data().toString();
            chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        int chosen = 0;
        if (fromOrderEntry) {
            auto* accounts = m_dialog->findChild<QComboBox*>("comboBoxAccount");
            accounts->setCurrentIndex(accounts->findText(futuresAccount));
            m_dialog->findChild<QToolButton*>("chooseButton")->click();
            chosen = m_dialog->paperID();
        } else {
            chosen = client->choosePaper();
        }
        QVERIFY2(optionsOffered, "no chooser with its option switch on offer");
        QCOMPARE(exchange, QStringLiteral("FORTS"));
        QCOMPARE(listed, options);
        QCOMPARE(kuPaperList::instance()->ticker(chosen), options.first());
        if (!fromOrderEntry)
            return;
        QCOMPARE(m_dialog->findChild<QLineEdit*>("paperLineEdit")->text(), options.first());

        // A limit buy far under the market waits in the book as an accepted order.
        const double step = kuPaperList::instance()->paper(chosen)->priceStep();
        const double price = std::round(m_demo.server()->market().bestBid(chosen) / step - 20) * step;
        m_dialog->setLotAmount(2);
        m_dialog->setPrice(price);
        m_dialog->findChild<QPushButton*>("btnBuyLimit")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_infos.size(), 1, replyMs);
        QVERIFY2(m_infos.first().endsWith("Успешно отправлено."), qPrintable(m_infos.first()));
        // The server lists it among the account's orders, accepted for execution.
        QJsonObject orders;
        QVERIFY2(ordersSnapshot(&orders), "no list of orders from the server");
        QJsonObject placed;
        for (const QJsonValue& order : orders.value(futuresAccount).toArray()) {
            if (order["paper_id"].toInt() == chosen)
                placed = order.toObject();
        }
        QCOMPARE(placed["status"].toInt(), 1);
        QCOMPARE(placed["amount"].toInt(), 2);
        QCOMPARE(placed["price"].toDouble(), price);
    }
};

QTEST_MAIN(tst_OrdersDemo)
#include "tst_ordersdemo.moc"
