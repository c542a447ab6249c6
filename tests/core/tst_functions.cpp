/*
 * Checks the free helpers from kufunctions.h against tables of inputs and expected results: number
 * formatting and rounding, reading numbers the user typed, Unix time at a fixed offset, substring
 * search, error texts, the system description, fonts over a widget tree and message boxes. Each
 * data-driven pair has a _data slot that fills named rows and a slot of the same stem that fetches
 * one row and compares a single call's result; QtTest runs the body once per row. The box tests
 * arm a zero-delay timer before the blocking call, so the timer's lambda runs inside the box's own
 * loop, records what the box shows and closes it.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QtTest>
#include <climits>
#include <cmath>
#include <cstring>

#include "kufunctions.h"

class tst_Functions : public QObject
{
    Q_OBJECT
private slots:
    void formatNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("expected");
        // Groups of three are cut from the integer part only, and the decimal mark stays a point
        // whatever separator is passed: 1000000.25 at 2 gives "1 000 000.25".
        QTest::newRow("million and a quarter") << 1000000.25 << 2 << QChar(' ') << "1 000 000.25";
        QTest::newRow("thousand") << 1000.0 << 2 << QChar(' ') << "1 000.00";
        QTest::newRow("below a thousand") << 999.5 << 1 << QChar(' ') << "999.5";
        QTest::newRow("negative") << -12345.678 << 2 << QChar(' ') << "-12 345.68";
        QTest::newRow("other separator") << 1234567.0 << 0 << QChar('\'') << "1'234'567";
        QTest::newRow("zero") << 0.0 << 3 << QChar(' ') << "0.000";
        // The expected text comes from QLocale itself, so this row follows whatever Qt does with
        // 0.5 at no decimals rather than fixing "0" or "1".
        QTest::newRow("half to no decimals")
                << 0.5 << 0 << QChar(' ') << QLocale(QLocale::English).toString(0.5, 'f', 0);
        // What rounds to zero at the shown decimals has no minus.
        QTest::newRow("-0.001 at 2") << -0.001 << 2 << QChar(' ') << "0.00";
        QTest::newRow("negative zero") << -0.0 << 2 << QChar(' ') << "0.00";
        QTest::newRow("-0.4 at 0") << -0.4 << 0 << QChar(' ') << "0";
        // -0.006 rounds to -0.01, which is not zero, so its minus stays; -0.001 above rounds to
        // 0.00 and loses it.
        QTest::newRow("-0.006 at 2") << -0.006 << 2 << QChar(' ') << "-0.01";
        // The minus stays here because the value rounds to -1000.00, not to zero.
        QTest::newRow("-1000.001 at 2") << -1000.001 << 2 << QChar(' ') << "-1 000.00";
        // A figure a record lacks is an empty cell.
        QTest::newRow("NaN") << qQNaN() << 2 << QChar(' ') << "";
        // Infinity gives an empty cell too, like NaN.
        QTest::newRow("infinity") << qInf() << 0 << QChar(' ') << "";
    }
    void formatNumber()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(QChar, separator);
        QFETCH(QString, expected);
        // The leading :: picks the free function, which the slot's own name would otherwise hide;
        // the same holds for the other calls below.
        QCOMPARE(::formatNumber(value, precision, separator), expected);
    }

    // Halves go away from zero, the sign of zero stays, and what cannot hold a
    // fraction comes back as it was.
    void rounded_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("expected");
        // Halves away from zero: 2.5 gives 3 and -2.5 gives -3, not the even neighbour 2 or -2.
        QTest::newRow("half up") << 2.5 << 0 << 3.0;
        QTest::newRow("half down, negative") << -2.5 << 0 << -3.0;
        // This is the largest double below 0.5; adding 0.5 to it and flooring would give 1 in
        // floating point, so the expected 0 rules that way of rounding out.
        QTest::newRow("just below a half") << 0.49999999999999994 << 0 << 0.0;
        QTest::newRow("-0.3 to negative zero") << -0.3 << 0 << -0.0;
        QTest::newRow("-0.7") << -0.7 << 0 << -1.0;
        // The expected value is built from the same scale, round and divide, so the row asks for
        // that exact double, not a decimal literal.
        QTest::newRow("8 decimals") << 101.123456785 << 8 << std::round(101.123456785 * 1e8) / 1e8;
        QTest::newRow("2 decimals, negative") << -12.345 << 2 << std::round(-12.345 * 1e2) / 1e2;
        // A request for 12 decimals is held to 8: 0.123456789 becomes 0.12345679.
        QTest::newRow("decimals above 8 take 8") << 0.123456789 << 12 << 0.12345679;
        // 2^53 - 1 is the largest integer a double holds with a step of one; it has no fraction,
        // so it comes back unchanged.
        QTest::newRow("2^53 - 1 at 0") << 9007199254740991.0 << 0 << 9007199254740991.0;
        // 1e10 scaled by 1e8 is 1e18, far past 2^53, where no double has a fractional part; the
        // value comes back as given.
        QTest::newRow("beyond 2^53 scaled") << 1e10 << 8 << 1e10;
        // -1e19 lies below the range of a signed 64-bit integer, so it must come back untouched
        // rather than go through one.
        QTest::newRow("negative beyond 2^63") << -1e19 << 0 << -1e19;
        QTest::newRow("infinity") << qInf() << 2 << qInf();
        // The result must have the same bits as qQNaN(), since the comparison below is on the raw
        // pattern.
        QTest::newRow("NaN") << qQNaN() << 2 << qQNaN();
    }
    void rounded()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, expected);
        // Bit for bit: stored candles must not move by an ulp, nor zero change its sign.
        auto bits = [](double d) {
            quint64 b;
            std::memcpy(&b, &d, sizeof b);
            return b;
        };
        QCOMPARE(bits(::rounded(value, decimals)), bits(expected));
    }

    void formatWhole_data()
    {
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("expected");
        // 2^53 + 1 has no double of its own (the nearest is ...992), so getting ...993 shows the
        // integer is formatted without going through a double.
        QTest::newRow("beyond a double") << qlonglong((1LL << 53) + 1) << "9 007 199 254 740 993";
        QTest::newRow("negative") << -1234567LL << "-1 234 567";
        QTest::newRow("zero") << 0LL << "0";
    }
    void formatWhole()
    {
        QFETCH(qlonglong, value);
        QFETCH(QString, expected);
        QCOMPARE(::formatWhole(value, QLatin1Char(' ')), expected);
        // formatWhole takes an optional; an empty one gives an empty string for every row.
        QCOMPARE(::formatWhole(std::nullopt, QLatin1Char(' ')), QString());
    }

    void fixedNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("expected");
        // Same zero rule as formatNumber, but no group separators: -0.001 at 2 gives "0.00".
        QTest::newRow("-0.001 at 2") << -0.001 << 2 << "0.00";
        QTest::newRow("negative zero") << -0.0 << 0 << "0";
        QTest::newRow("-0.01") << -0.01 << 2 << "-0.01";
        QTest::newRow("no groups") << -12345.678 << 2 << "-12345.68";
        // No number is no figure: nothing shows.
        QTest::newRow("-inf") << -qInf() << 2 << "";
        QTest::newRow("NaN") << qQNaN() << 2 << "";
    }
    void fixedNumber()
    {
        QFETCH(double, value);
        QFETCH(int, precision);
        QFETCH(QString, expected);
        QCOMPARE(::fixedNumber(value, precision), expected);
    }

    // Always UTC+3, independent of the machine's zone.
    void readTypedNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("read");
        QTest::addColumn<double>("value");
        // Four hundred nines: as a whole number they cannot be read, but after "0," they read as
        // 1, the double nearest to that fraction.
        const QString digits400 = QString(400, QLatin1Char('9'));
        // Rows are written as brace lists and fed to newRow in one loop below.
        struct Row
        {
            const char* name;
            QString text;
            int decimals;
            bool read;
            double value;
        };
        // A decimals of -1 allows any number of decimals, 0 allows no mark at all; comma and point
        // both serve as the mark, and a blank (plain, U+00A0 or U+202F) is taken only between
        // groups of exactly three after a first group of one to three digits.
        const QList<Row> rows{
                {"plain", "995", 2, true, 995},
                {"comma", "99,5", 2, true, 99.5},
                {"point", "99.5", 2, true, 99.5},
                {"groups with a comma", "1 234,5", 2, true, 1234.5},
                {"groups of millions", "12 345 678", 0, true, 12345678},
                {"no-break blank", QStringLiteral("1\u00a0234"), 0, true, 1234},
                {"narrow no-break blank", QStringLiteral("1\u202f234,5"), 2, true, 1234.5},
                {"blanks around", "  42 ", 0, true, 42},
                {"mark without integer part", ",5", 2, true, 0.5},
                {"minus zero", "-0", 2, true, 0},
                {"plus", "+5", 2, true, 5},
                {"minus sign U+2212", QStringLiteral("\u22125,5"), 2, true, -5.5},
                {"negative groups", "-1 000", 0, true, -1000},
                {"any decimals", "0,123456789", -1, true, 0.123456789},
                // A blank that does not split groups of three is a typing slip, never a group mark.
                {"blank before one digit", "99 5", 2, false, 0},
                {"blank before two digits", "12 34", 2, false, 0},
                {"two blanks", "1  2", 2, false, 0},
                {"blank before the mark", "1 ,5", 2, false, 0},
                {"blank before four digits", "1 2345", 2, false, 0},
                {"first group of four", "1234 567", 2, false, 0},
                {"blank after the sign", "- 5", 2, false, 0},
                {"blank in the fraction", "1,2 5", -1, false, 0},
                {"no-break blank before one digit", QStringLiteral("99\u00a05"), 2, false, 0},
                {"narrow blank before two digits", QStringLiteral("12\u202f34"), 2, false, 0},
                {"point group and comma", "1.234,5", 2, false, 0},
                {"comma group and point", "1,234.5", 2, false, 0},
                {"exponent", "1e3", 2, false, 0},
                {"lone comma", ",", 2, false, 0},
                {"lone point", ".", 2, false, 0},
                {"trailing mark", "5,", 2, false, 0},
                {"lone sign", "-", 2, false, 0},
                {"two signs", "+-5", 2, false, 0},
                {"sign inside", "89-3", 2, false, 0},
                {"letters", "abc", 2, false, 0},
                {"non-ASCII digits", QStringLiteral("\u0661\u0662"), 2, false, 0},
                {"more decimals than allowed", "1,234", 2, false, 0},
                {"a mark where none is allowed", "12,0", 0, false, 0},
                {"400 digits", digits400, -1, false, 0},
                {"400 digits after the mark", "0," + digits400, -1, true, 1},
                {"nothing", "", 2, false, 0},
                {"only blanks", QStringLiteral(" \u00a0\u202f"), 2, false, 0},
        };
        // The row name is a const char*, as newRow takes it.
        for (const Row& row : rows)
            QTest::newRow(row.name) << row.text << row.decimals << row.read << row.value;
    }
    void readTypedNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(bool, read);
        QFETCH(double, value);
        // The starting value is a marker: a failed read must leave the output exactly as it was.
        double got = -12345;
        QCOMPARE(::readTypedNumber(text, decimals, &got), read);
        if (!read) {
            QCOMPARE(got, -12345.0); // left alone
            return;
        }
        QCOMPARE(got, value);
        // 0 == -0.0 in a double comparison, so the sign is checked apart for the "-0" row.
        if (value == 0)
            QVERIFY(!std::signbit(got)); // shown as "0", not "-0"
    }

    void dateTimeFromUnix_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("local");
        // 0 seconds is midnight UTC, which reads 03:00 at +03:00.
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T03:00:00+03:00";
        // Summer and winter both come out at +03:00, so no daylight shift is applied.
        QTest::newRow("summer") << qint64(1720000000) << "2024-07-03T12:46:40+03:00";
        QTest::newRow("winter") << qint64(1704067200) << "2024-01-01T03:00:00+03:00";
        // Three hours before the epoch is midnight at this offset.
        QTest::newRow("before epoch") << qint64(-10800) << "1970-01-01T00:00:00+03:00";
    }
    void dateTimeFromUnix()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, local);
        const QDateTime dt = ::dateTimeFromUnix(seconds);
        // 10800 seconds is the three hours of UTC+3.
        QCOMPARE(dt.offsetFromUtc(), 10800);
        QCOMPARE(dt.toString(Qt::ISODate), local);
        // The offset changes only the shown time; the instant must round-trip to the same seconds.
        QCOMPARE(dt.toSecsSinceEpoch(), seconds);
    }

    void findSubstring_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("expected");
        // The first try at 0 matches "ab" and fails on "c" against "d"; the match is at 3.
        QTest::newRow("after a false start") << "abcabd" << 0 << "abd" << 3;
        // from is inclusive: searching "aaa" from 1 finds "aa" at 1, overlapping the one at 0.
        QTest::newRow("overlapping") << "aaa" << 1 << "aa" << 1;
        QTest::newRow("from at end") << "abc" << 3 << "c" << -1;
        QTest::newRow("from past end") << "abc" << 10 << "c" << -1;
        QTest::newRow("skips earlier match") << "abab" << 1 << "ab" << 2;
        // At 0 the text agrees with the pattern for five characters and fails at index 5; the
        // match at 3 starts inside that failed try, so the search must not jump past it.
        QTest::newRow("prefix table fallback") << "aabaabaaab" << 0 << "aabaaab" << 3;
        QTest::newRow("absent") << "abcdef" << 0 << "xyz" << -1;
        QTest::newRow("pattern longer than text") << "ab" << 0 << "abc" << -1;
        // Case matters for Cyrillic as well: "С" is not "с".
        QTest::newRow("case matters") << "Сбербанк" << 0 << "сбер" << -1;
        // The index counts QChar units: "акции " is six.
        QTest::newRow("cyrillic") << "акции сбербанк" << 0 << "сбер" << 6;
        QTest::newRow("whole text") << "газпром" << 0 << "газпром" << 0;
        // In these rows an empty pattern matches at from inside a text, but not in an empty text.
        QTest::newRow("empty pattern") << "abc" << 1 << "" << 1;
        QTest::newRow("empty pattern, empty text") << "" << 0 << "" << -1;
        // A negative from searches from the start.
        QTest::newRow("negative from searches all") << "xab" << -5 << "ab" << 1;
    }
    void findSubstring()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(QString, pattern);
        QFETCH(int, expected);
        QCOMPARE(::findSubstring(text, from, pattern), expected);
    }

    void errorText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        // Codes 1 to 15 have their own text; 0 and anything outside the table get the unknown-code
        // text.
        QTest::newRow("0") << 0 << "Ошибка с неизвестным кодом";
        QTest::newRow("1") << 1 << "Не удается открыть файл";
        QTest::newRow("7") << 7 << "Ошибка в сетевом соединении";
        QTest::newRow("13") << 13 << "Нет доступа к данным";
        QTest::newRow("15") << 15 << "Ошибка в данных";
        // Outside the table: never past its end.
        QTest::newRow("16") << 16 << "Ошибка с неизвестным кодом";
        QTest::newRow("-1") << -1 << "Ошибка с неизвестным кодом";
        // The extremes of int must also fall back rather than index out of the table.
        QTest::newRow("INT_MAX") << INT_MAX << "Ошибка с неизвестным кодом";
        QTest::newRow("INT_MIN") << INT_MIN << "Ошибка с неизвестным кодом";
    }
    void errorText()
    {
        QFETCH(int, code);
        QFETCH(QString, expected);
        QCOMPARE(::errorText(code), expected);
    }

    // Sent as a URL parameter at login.
    void osDescription()
    {
        const QString text = ::osDescription();
        // The text is fixed apart from the CPU architecture QSysInfo reports, whatever system runs
        // the test.
        QCOMPARE(text,
                 QStringLiteral("Microsoft Windows >7 ( ") + QSysInfo::currentCpuArchitecture() + QStringLiteral(" )"));
        // Only printable ASCII, 0x20 to 0x7e.
        for (QChar c : text)
            QVERIFY(c.unicode() >= 0x20 && c.unicode() < 0x7f);
        const QByteArray encoded = QUrl::toPercentEncoding(text);
        // After percent-encoding no raw blank, '>' or '&' is left to break the URL parameter, and
        // decoding restores the text.
        QVERIFY(!encoded.contains(' ') && !encoded.contains('>') && !encoded.contains('&'));
        QCOMPARE(QUrl::fromPercentEncoding(encoded), text);
    }

    void tahomaFont()
    {
        // The label with points is a child of the parent; the one with pixels and Courier is a
        // child of that label, so the tree is three deep.
        QWidget parent;
        auto* points = new QLabel(&parent);
        QFont f = points->font();
        f.setPointSize(9);
        points->setFont(f);
        auto* pixels = new QLabel(points);
        f.setPixelSize(20);
        f.setFamily(QStringLiteral("Courier"));
        pixels->setFont(f);
        QFont own = parent.font();
        own.setPointSize(10);
        parent.setFont(own);
        // The label set its own points before, so the parent's change does not reach it.
        QCOMPARE(points->font().pointSize(), 9);

        // Expected after the call: Tahoma at 12 pixels on the label that had points, 13 pixels on
        // the top widget, and the label already set in pixels keeps 20 pixels and Courier.
        setTahomaFontTree(&parent);
        QCOMPARE(points->font().pixelSize(), 12);
        QCOMPARE(points->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(pixels->font().pixelSize(), 20);
        QCOMPARE(pixels->font().family(), QStringLiteral("Courier"));
        QCOMPARE(parent.font().pixelSize(), 13);
        QCOMPARE(parent.font().family(), QStringLiteral("Tahoma"));

        // Both must accept null; the template needs its type spelled out, since nullptr gives
        // nothing to deduce.
        setTahomaFont(nullptr);
        setTahomaFontTree<QWidget>(nullptr);
    }

    // Closes the box that is about to run; reports what it saw. Its buttons read in Russian
    // whatever translations the locale found (the tests run without any).
    void messageBoxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("answer");
        // The three boxes that only inform show the text with eleven blanks after it; questions
        // show it as given.
        const QString pad(11, QLatin1Char(' '));
        QTest::newRow("message") << 0 << "Сообщение" << int(QMessageBox::Information) << "текст" + pad
                                 << int(Qt::Key_Escape) << false;
        QTest::newRow("error") << 1 << "Ошибка" << int(QMessageBox::Critical) << "текст" + pad << int(Qt::Key_Escape)
                               << false;
        QTest::newRow("warning") << 2 << "Предупреждение" << int(QMessageBox::Warning) << "текст" + pad
                                 << int(Qt::Key_Escape) << false;
        QTest::newRow("question, Escape")
                << 3 << "Вопрос" << int(QMessageBox::Question) << "текст" << int(Qt::Key_Escape) << false;
        // Return presses the default button, which is Cancel.
        QTest::newRow("question, Return")
                << 3 << "Вопрос" << int(QMessageBox::Question) << "текст" << int(Qt::Key_Return) << false;
        // A key of 0 means the Ok button is clicked instead of a key pressed.
        QTest::newRow("question, Ok clicked") << 3 << "Вопрос" << int(QMessageBox::Question) << "текст" << 0 << true;
        // Kind 4 asks yes or no with Yes as default, so Return answers true; kind 5 makes No the
        // default.
        QTest::newRow("yes or no, Return") << 4 << "Вопрос" << int(QMessageBox::Question) << "текст"
                                           << int(Qt::Key_Return) << true;
        QTest::newRow("yes or no, no by default, Return")
                << 5 << "Вопрос" << int(QMessageBox::Question) << "текст" << int(Qt::Key_Return) << false;
        // A question that leads on to what the user asked for: Return answers Ok, Escape still Cancel.
        QTest::newRow("question going on, Return")
                << 6 << "Вопрос" << int(QMessageBox::Question) << "текст" << int(Qt::Key_Return) << true;
        QTest::newRow("question going on, Escape")
                << 6 << "Вопрос" << int(QMessageBox::Question) << "текст" << int(Qt::Key_Escape) << false;
    }
    void messageBoxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(QString, shownText);
        QFETCH(int, key);
        QFETCH(bool, answer);

        QString seenTitle, seenText, seenFamily;
        QStringList seenButtons;
        int seenIcon = -1;
        bool seenWindowIcon = false;
        // The show and ask functions block until the box closes, so this zero-delay timer fires
        // inside the box's loop, when the active modal widget is the box.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            seenFamily = box->font().family();
            seenWindowIcon = !box->windowIcon().isNull();
            for (const QAbstractButton* button : box->buttons())
                seenButtons << button->text();
            // Sorted so the order the box lays its buttons out in does not matter.
            seenButtons.sort();
            if (key)
                QTest::keyClick(box, Qt::Key(key));
            else
                box->button(QMessageBox::Ok)->click();
        });
        const QString text = QStringLiteral("текст");
        bool result = false;
        // Kinds 0 to 2 only inform; 3 and 6 are Ok/Cancel questions, 6 with Ok as default; 4 and 5
        // are yes-or-no.
        switch (kind) {
        case 0:
            showMessage(text);
            break;
        case 1:
            showError(text);
            break;
        case 2:
            showWarning(text);
            break;
        case 3:
            result = askQuestion(text);
            break;
        case 6:
            result = askQuestion(text, nullptr, true);
            break;
        default:
            result = askYesNo(text, nullptr, kind == 4);
            break;
        }
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenText, shownText);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(seenFamily, QStringLiteral("Tahoma"));
        QVERIFY(seenWindowIcon);
        QCOMPARE(result, answer);
        // Informing boxes have one close button, questions Ok and Cancel, yes-or-no boxes Yes and
        // No.
        QCOMPARE(seenButtons, kind < 3                 ? QStringList{"Закрыть"}
                              : kind == 3 || kind == 6 ? (QStringList{"ОК", "Отмена"})
                                                       : (QStringList{"Да", "Нет"}));
    }

    // A box belongs to the window it concerns: the caller's while that is on screen, else the
    // window the user is in. It is that window's child and modal to it, and a click on the window
    // under it is not delivered; with no window on screen it blocks the whole application.
    void boxesBelongToTheirWindow_data()
    {
        QTest::addColumn<QString>("parent"); // what the caller passes
        QTest::addColumn<bool>("owned");     // the box belongs to the window
        QTest::newRow("a widget of the window") << "button" << true;
        QTest::newRow("a hidden window: the active one") << "hidden" << true;
        QTest::newRow("none: the active window") << "none" << true;
        QTest::newRow("none and no window on screen") << "nothing shown" << false;
    }
    void boxesBelongToTheirWindow()
    {
        QFETCH(QString, parent);
        QFETCH(bool, owned);
        QWidget window;
        window.resize(300, 200);
        auto* send = new QPushButton(QStringLiteral("send"), &window);
        send->setGeometry(10, 10, 100, 30);
        int sent = 0;
        connect(send, &QPushButton::clicked, [&] { ++sent; });
        QWidget hidden;
        if (parent != "nothing shown") {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QApplication::setActiveWindow(&window);
        }
        // The caller passes a button inside the shown window, a window never shown, or nothing.
        QWidget* given = parent == "button" ? send : parent == "hidden" ? &hidden : nullptr;

        // Starts at the hidden widget, which no row expects, so a lambda that never ran cannot
        // pass.
        QWidget* boxParent = &hidden;
        Qt::WindowModality modality = Qt::NonModal;
        // -1 tells a click that never happened from one that reached the button 0 times.
        int sentUnder = -1;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            boxParent = box->parentWidget();
            modality = box->windowModality();
            if (owned) {
                // A click on the button under the box, made while the box is up; a window-modal
                // box must stop it.
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, send->geometry().center());
                sentUnder = sent;
            }
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(askQuestion(QStringLiteral("Заменить?"), given));
        // Even when a button or a hidden window is passed, the box's parent is the shown top-level
        // window.
        QCOMPARE(boxParent, owned ? &window : nullptr);
        QCOMPARE(modality, owned ? Qt::WindowModal : Qt::ApplicationModal);
        if (!owned)
            return;
        QCOMPARE(sentUnder, 0);
        // The same click reaches the window once the box is answered.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, send->geometry().center());
        QCOMPARE(sent, 1);
    }
};

// A full QApplication, since these tests make widgets and boxes.
QTEST_MAIN(tst_Functions)
#include "tst_functions.moc"
