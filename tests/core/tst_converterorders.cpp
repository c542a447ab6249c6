/*
 * Tests slot_orderStatus, which takes a reply body and the JSON of the order request that caused
 * it. For each case it checks the outcome event: 0 when the server confirmed, 1 when it refused
 * with a text, and 2 when it is unknown whether the order went through. When an order is confirmed
 * and its paper is known, an info line follows. Each row first registers paper 9200 with
 * kuPaperList so the info text can name it, while 9299 stays unknown. Outcome-2 rows whose body is
 * readable and is not a redirect expect a warning in the log.
 */
#include "converterfixture.h"
#include "kunottaken.h"
#include "kupaperlist.h"

#include <QtTest>

// The answers to order requests: new orders, changes and cancels, confirmed, refused or unknown.
class tst_ConverterOrders : public QObject, private ConverterFixture
{
    Q_OBJECT
private slots:
    void init() { makeConverter(); }
    void cleanup() { dropConverter(); }

    void orderStatus_data();
    void orderStatus();
};

void tst_ConverterOrders::orderStatus_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QStringList>("expected");

    // A one-element list holding an order id is a confirmation. The unconfirmed rows show that
    // [0], [-1], [1.0], ["1"], [true], [nil], [[1]] and [1, 2] are not.
    const QByteArray ok = packHex(QVariantList{1});
    // Type 1001 is a new order and action 1 a buy. The line after outcome names the paper, the
    // direction and the amount.
    QTest::newRow("new buy") << ok << QJsonObject{{"paperID", 9200}, {"type", 1001}, {"action", 1}, {"amount", 10}}
                             << QStringList{"outcome 0 1001 ",
                                            "info Поручение на покупку ОРД в количестве 10. Успешно отправлено. 5000"};
    // A change with no action is still worded as a purchase, and the amount 2.0 prints as 2.
    QTest::newRow("changed, no action")
            << ok << QJsonObject{{"paperID", 9200}, {"type", 1002}, {"amount", 2.0}, {"orderID", 1033}}
            << QStringList{"outcome 0 1002 ",
                           "info Изменение поручения № 1033: покупка ОРД в количестве 2. Успешно отправлено. 5000"};
    // In new orders and cancels from the request side, action -1 is a sale. Type 1003 is a cancel,
    // worded with "отправлен" rather than "отправлено".
    QTest::newRow("cancel sell") << ok << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", -1}, {"amount", 10}}
                                 << QStringList{"outcome 0 1003 ",
                                                "info Запрос на отмену поручения на продажу по инструменту ОРД в "
                                                "количестве 10. Успешно отправлен. 5000"};
    // Cancels from the orders window carry the order's kind: 2 and 6 are sales.
    QTest::newRow("cancel of a buy") << ok
                                     << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", 1}, {"amount", 4}}
                                     << QStringList{"outcome 0 1003 ",
                                                    "info Запрос на отмену поручения на покупку по инструменту ОРД в "
                                                    "количестве 4. Успешно отправлен. 5000"};
    QTest::newRow("cancel of a sell") << ok
                                      << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", 2}, {"amount", 4}}
                                      << QStringList{"outcome 0 1003 ",
                                                     "info Запрос на отмену поручения на продажу по инструменту ОРД в "
                                                     "количестве 4. Успешно отправлен. 5000"};
    QTest::newRow("cancel of a stop sell")
            << ok << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", 6}, {"amount", 4}}
            << QStringList{"outcome 0 1003 ", "info Запрос на отмену поручения на продажу по инструменту ОРД в "
                                              "количестве 4. Успешно отправлен. 5000"};
    // Type 1010 is a stop order, and the sale comes from action -1.
    QTest::newRow("stop order") << ok << QJsonObject{{"paperID", 9200}, {"type", 1010}, {"action", -1}, {"amount", 1}}
                                << QStringList{"outcome 0 1010 ",
                                               "info Стоп-поручение на продажу ОРД в количестве 1. Успешно "
                                               "отправлено. 5000"};
    // Type 1012 cancels a stop order. Action 6 marks it as a sale, as in order-window cancels.
    QTest::newRow("stop order cancel") << ok
                                       << QJsonObject{{"paperID", 9200}, {"type", 1012}, {"action", 6}, {"amount", 1}}
                                       << QStringList{
                                                  "outcome 0 1012 ",
                                                  "info Запрос на отмену стоп-поручения на продажу по инструменту ОРД "
                                                  "в количестве 1. Успешно отправлен. 5000"};
    // With no paper id, or one not registered, only the outcome is sent and no info line.
    QTest::newRow("no instrument") << ok << QJsonObject{{"type", 1001}} << QStringList{"outcome 0 1001 "};
    QTest::newRow("unknown instrument") << ok << QJsonObject{{"paperID", 9299}, {"type", 1001}}
                                        << QStringList{"outcome 0 1001 "};
    // An empty body gives outcome 2 with no text. Whether the order was taken cannot be known.
    QTest::newRow("no reply") << QByteArray() << QJsonObject{{"paperID", 9200}, {"type", 1001}}
                              << QStringList{"outcome 2 1001 "};
    // A refusal gives outcome 1 with the server's text for the code, here code 10.
    QTest::newRow("refused") << packHex(QVariantMap{{"error_code", 10}})
                             << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"amount", 10}}
                             << QStringList{"outcome 1 1003 Вы уже посылали запрос на отмену этого поручения."};
    QTest::newRow("stop order refused")
            << packHex(QVariantMap{{"error_code", 6}}) << QJsonObject{{"paperID", 9200}, {"type", 1010}}
            << QStringList{"outcome 1 1010 Счет заблокирован. Пожалуйста, свяжитесь с менеджером Бренхольт."};
    // A redirect from a box in front: the server may have carried the order out.
    QTest::newRow("new order redirected") << kuNotTaken::reply(303) << QJsonObject{{"paperID", 9200}, {"type", 1001}}
                                          << QStringList{"outcome 2 1001 Ответ с кодом 303 (перенаправление): "
                                                         "неизвестно, принял ли сервер запрос; повторно он не "
                                                         "отправлялся."};
    QTest::newRow("cancel redirected") << kuNotTaken::reply(307) << QJsonObject{{"paperID", 9200}, {"type", 1003}}
                                       << QStringList{"outcome 2 1003 Ответ с кодом 307 (перенаправление): "
                                                      "неизвестно, принял ли сервер запрос; повторно он не "
                                                      "отправлялся."};
    // Neither a refusal nor [orderId]: whether the order went through is not known.
    QTest::newRow("unreadable") << QByteArray("9") << QJsonObject{{"paperID", 9200}, {"type", 1001}}
                                << QStringList{"outcome 2 1001 "};
    // A map with no error code still counts as a refusal, with the unknown-code text.
    QTest::newRow("map without code") << QByteArray("81a178c0") << QJsonObject{{"paperID", 9200}, {"type", 1001}}
                                      << QStringList{"outcome 1 1001 " + unknownError};
    const QJsonObject newBuy{{"paperID", 9200}, {"type", 1001}, {"action", 1}, {"amount", 10}};
    const QJsonObject cancel{{"paperID", 9200}, {"type", 1003}, {"action", 1}, {"amount", 10}};
    // Each pair is a row label and a hex body. None of these bodies confirms an order.
    const std::pair<const char*, const char*> unconfirmed[] = {
            {"nil", "c0"},       {"zero", "00"},       {"number 42", "2a"},   {"text \"ok\"", "a26f6b"},
            {"false", "c2"},     {"true", "c3"},       {"empty list", "90"},  {"[0]", "9100"},
            {"[-1]", "91ff"},    {"[1, 2]", "920102"}, {"[\"1\"]", "91a131"}, {"[1.0]", "91cb3ff0000000000000"},
            {"[[1]]", "919101"}, {"[nil]", "91c0"},    {"[true]", "91c3"},
    };
    // Each shape is tried on a new buy and on a cancel, and both must end in outcome 2 with no
    // text.
    for (const auto& shape : unconfirmed) {
        QTest::addRow("order answered %s", shape.first)
                << QByteArray(shape.second) << newBuy << QStringList{"outcome 2 1001 "};
        QTest::addRow("cancel answered %s", shape.first)
                << QByteArray(shape.second) << cancel << QStringList{"outcome 2 1003 "};
    }
    // An amount of 3e9 prints in full in the info text rather than wrapping at 32 bits.
    QTest::newRow("cancel of 3e9") << ok
                                   << QJsonObject{{"paperID", 9200}, {"type", 1003}, {"action", 1}, {"amount", 3e9}}
                                   << QStringList{"outcome 0 1003 ",
                                                  "info Запрос на отмену поручения на покупку по инструменту ОРД в "
                                                  "количестве 3000000000. Успешно отправлен. 5000"};
    // A confirmation whose id needs more than 32 bits still confirms.
    QTest::newRow("id beyond 32 bits")
            << QByteArray("91ceb2d05e00") << newBuy
            << QStringList{"outcome 0 1001 ",
                           "info Поручение на покупку ОРД в количестве 10. Успешно отправлено. 5000"};
}

void tst_ConverterOrders::orderStatus()
{
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, order);
    QFETCH(QStringList, expected);
    // The paper is registered again on every row, because each row runs on a new converter.
    kuPaperList::instance()->addPaper(9200, QSharedPointer<kuPaperInfo>::create(9200, "ОРД", "", 1, 1, 0.01, 0.0, 0,
                                                                                0.0, true, "", "", 1, "ММВБ"));
    // A readable answer that confirms nothing is logged; a redirect says what it is itself.
    const bool redirect = body.size() == kuNotTaken::reply(300).size() && body.startsWith("81a86e6f7454616b656e");
    // The warning is required only for outcome-2 rows whose body is non-empty, of even length and
    // no redirect. The regex accepts request types 1001 and 1003, the only types those rows use.
    if (expected.first().startsWith("outcome 2") && !body.isEmpty() && body.size() % 2 == 0 && !redirect)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Order reply of request 100[13] is no confirmation: "));
    QCOMPARE(run([&](dcMessagePack* c) { c->slot_orderStatus(body, order); }), expected);
}

QTEST_MAIN(tst_ConverterOrders)
#include "tst_converterorders.moc"
