/*
 * Qt Test cases for the program's input widgets: a colour button, a double spin box that groups
 * digits, an integer prompt, a checkable combo box, a toolbar and file dialogs. Each test builds
 * the widget directly, drives it with QTest key and mouse events or direct calls, and checks
 * texts, values and QSignalSpy counts. A test that opens a modal dialog first arms whenDialogOpens
 * or a zero-delay timer, because the call that opens the dialog blocks in its own event loop until
 * the queued callback closes it. A DefaultLocale built from a row's locale name, and a temporary
 * HOME, are scoped objects held only for one test row.
 */
#include "defaultlocale.h"
#include "kucheckcombobox.h"
#include "kucolorbutton.h"
#include "kudoublespinbox.h"
#include "kufiledialog.h"
#include "kuintegerdialog.h"
#include "kutoolbar.h"

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

// Each private slot is one Qt Test function; a slot with a _data partner runs once for each row
// that partner adds, and fetches the row's columns with QFETCH.
class tst_InputWidgets : public QObject
{
    Q_OBJECT

private slots:
    void colorButtonTexts_data();
    void colorButtonTexts();
    void colorButtonSignals();
    void colorButtonAlphaSwitch();
    void colorButtonDialog_data();
    void colorButtonDialog();
    void spinBoxFormat_data();
    void spinBoxFormat();
    void spinBoxParse_data();
    void spinBoxParse();
    void spinBoxEditsShownText();
    void spinBoxTyped_data();
    void spinBoxTyped();
    void integerDialogTyped_data();
    void integerDialogTyped();
    void checkComboFace_data();
    void checkComboFace();
    void checkComboEntries();
    void checkComboElidesNarrowFace();
    void toolBarOffersNoContextMenu();
    void fileDialogDates();
    void pictureDialogFolder_data();
    void pictureDialogFolder();
};

namespace {

// Acts on a dialog of that kind once its modal loop runs.
template <typename Dialog>
void whenDialogOpens(const std::function<void(Dialog*)>& act)
{
    // The timer has no parent and deletes itself with deleteLater once it finds the dialog.
    auto* poll = new QTimer;
    // Interval 0 fires on each pass of whatever event loop is running, including the dialog's own
    // modal loop, which starts after this function returns.
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        // qobject_cast filters by type, so another kind of modal widget keeps the poll going; stop
        // comes before act so that a nested loop entered from act does not fire the poll again.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    // Started before the caller opens the dialog; timeouts that come while no modal widget exists
    // yet do nothing.
    poll->start();
}

} // namespace

// Expected text is "RGBA #" followed by red, green, blue and alpha as two lowercase hex digits
// each, and the tooltip adds a decimal line; only a colour with alpha below 255 turns the alpha
// channel on, e.g. 10, 200, 255, 128 gives 0a c8 ff 80.
void tst_InputWidgets::colorButtonTexts_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("alphaEnabled");
    QTest::newRow("orange") << QColor(255, 128, 0) << "RGBA #ff8000ff"
                            << "RGBA #ff8000ff\nRGBA 255, 128, 0, 255" << false;
    QTest::newRow("small values are padded") << QColor(1, 2, 3) << "RGBA #010203ff"
                                             << "RGBA #010203ff\nRGBA 1, 2, 3, 255" << false;
    QTest::newRow("half transparent") << QColor(10, 200, 255, 128) << "RGBA #0ac8ff80"
                                      << "RGBA #0ac8ff80\nRGBA 10, 200, 255, 128" << true;
}

void tst_InputWidgets::colorButtonTexts()
{
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, alphaEnabled);

    // Built from a colour, the button turns alpha on from that colour, which alphaEnabled is
    // checked against.
    kuColorButton button(colour);
    QCOMPARE(button.text(), text);
    QCOMPARE(button.toolTip(), toolTip);
    QCOMPARE(button.alphaEnabled(), alphaEnabled);
    QCOMPARE(button.color(), colour);
    // The color property gives the same value through the meta-object system.
    QCOMPARE(button.property("color").value<QColor>(), colour);

    // The same texts through setColor on a default (black) button.
    kuColorButton other;
    QCOMPARE(other.color(), QColor(Qt::black));
    QCOMPARE(other.text(), QStringLiteral("RGBA #000000ff"));
    // Alpha is switched on before setColor, so the half-transparent row keeps its alpha instead of
    // being made opaque.
    other.setAlphaEnabled(alphaEnabled);
    other.setColor(colour);
    QCOMPARE(other.text(), text);
    QCOMPARE(other.toolTip(), toolTip);
}

void tst_InputWidgets::colorButtonSignals()
{
    kuColorButton button{QColor(Qt::red)};
    QSignalSpy changed(&button, &kuColorButton::colorChanged);

    // setDefaultColor changes the colour without emitting colorChanged.
    button.setDefaultColor(QColor(Qt::blue));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(button.color(), QColor(Qt::blue));

    // Setting the colour the button already has still emits: two equal calls give two signals.
    button.setColor(QColor(Qt::blue));
    button.setColor(QColor(Qt::blue));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<QColor>(), QColor(Qt::blue));

    // Without the alpha channel a transparent colour is stored opaque.
    button.setColor(QColor(0, 0, 255, 20));
    // Both the signal's colour and the text carry alpha 255 (ff).
    QCOMPARE(changed.last().at(0).value<QColor>().alpha(), 255);
    QCOMPARE(button.text(), QStringLiteral("RGBA #0000ffff"));
}

void tst_InputWidgets::colorButtonAlphaSwitch()
{
    const QColor translucent(255, 128, 0, 128);
    kuColorButton button(translucent);
    QVERIFY(button.alphaEnabled());
    QSignalSpy changed(&button, &kuColorButton::colorChanged);

    // Turning alpha off emits once with the colour made opaque, yet the text keeps showing the
    // stored alpha 80 while color() reports 255.
    button.setAlphaEnabled(false);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QColor>(), QColor(255, 128, 0, 255));
    QCOMPARE(button.color().alpha(), 255);
    QCOMPARE(button.text(), QStringLiteral("RGBA #ff800080"));

    // Switched back on, the kept alpha counts again.
    button.setAlphaEnabled(true);
    QCOMPARE(button.color(), translucent);
}

// A cancelled dialog must leave the colour and the signal count unchanged; accepted rows cover an
// opaque and a translucent start.
void tst_InputWidgets::colorButtonDialog_data()
{
    QTest::addColumn<QColor>("start");
    QTest::addColumn<bool>("accept");
    QTest::newRow("opaque, cancelled") << QColor(Qt::red) << false;
    QTest::newRow("opaque, accepted") << QColor(Qt::red) << true;
    QTest::newRow("translucent, accepted") << QColor(255, 0, 0, 100) << true;
}

void tst_InputWidgets::colorButtonDialog()
{
    QFETCH(QColor, start);
    QFETCH(bool, accept);
    kuColorButton button(start);
    QSignalSpy changed(&button, &kuColorButton::colorChanged);
    // Alpha is copied from start: on a button without alpha, a translucent choice would be stored
    // opaque and would not equal chosen.
    const QColor chosen(0, 128, 255, start.alpha());

    // Starts opposite to the expected value, so the check after click fails if the callback never
    // ran.
    bool alphaOffered = !button.alphaEnabled();
    QColor initial;
    // Armed before click, since click opens the modal colour dialog and returns only once it has
    // closed.
    whenDialogOpens<QColorDialog>([&](QColorDialog* dialog) {
        alphaOffered = dialog->testOption(QColorDialog::ShowAlphaChannel);
        initial = dialog->currentColor();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Выбор цвета"));
        if (accept) {
            dialog->setCurrentColor(chosen);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    // Blocks in the dialog's modal loop; the callback runs there and ends it.
    button.click();

    // The dialog offers an alpha channel exactly when the button has alpha enabled.
    QCOMPARE(alphaOffered, button.alphaEnabled());
    QCOMPARE(initial, start);
    if (accept) {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QColor>(), chosen);
        QCOMPARE(button.color(), chosen);
    } else {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(button.color(), start);
    }
}

// Digits are grouped by threes with a blank, the point is '.', and decimals fix the fraction:
// 999.999 rounded to two places is 1000.00, which gains a group.
void tst_InputWidgets::spinBoxFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("groups and point") << 1234.5 << 2 << "1 234.50";
    QTest::newRow("below a thousand") << 12.0 << 0 << "12";
    QTest::newRow("millions, negative") << -1234567.891 << 3 << "-1 234 567.891";
    QTest::newRow("rounding adds a group") << 999.999 << 2 << "1 000.00";
}

void tst_InputWidgets::spinBoxFormat()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    kuDoubleSpinBox spin;
    // The wide range keeps setValue from clamping the millions row.
    spin.setRange(-1e9, 1e9);
    spin.setDecimals(decimals);
    spin.setValue(value);
    QCOMPARE(spin.text(), text);
    // The box's own locale uses a point whatever the default locale is.
    QCOMPARE(spin.locale().decimalPoint(), QLatin1Char('.'));
}

// state is an int column holding a QValidator::State value.
void tst_InputWidgets::spinBoxParse_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("state");
    QTest::newRow("with a blank") << ""
                                  << "1 234.5" << 1234.5 << int(QValidator::Acceptable);
    QTest::newRow("without blanks") << ""
                                    << "1234.5" << 1234.5 << int(QValidator::Acceptable);
    QTest::newRow("as shown") << ""
                              << "1 234 567.25" << 1234567.25 << int(QValidator::Acceptable);
    QTest::newRow("negative") << ""
                              << "-1 000" << -1000.0 << int(QValidator::Acceptable);
    QTest::newRow("blank suffix kept") << " шт."
                                       << "1 234.50 шт." << 1234.5 << int(QValidator::Acceptable);
    // Not Invalid, which would drop the keystroke and take 124: refused when editing ends.
    QTest::newRow("letters") << ""
                             << "1 2a4" << 0.0 << int(QValidator::Intermediate);
}

void tst_InputWidgets::spinBoxParse()
{
    QFETCH(QString, suffix);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(int, state);
    kuDoubleSpinBox spin;
    spin.setRange(-1e9, 1e9);
    spin.setDecimals(2);
    spin.setSuffix(suffix);

    // validate takes the text and cursor by reference; working on a copy lets the next checks
    // confirm that the input was left unchanged.
    QString input = text;
    // Cursor at the end, as after typing the last character.
    int pos = input.size();
    QCOMPARE(int(spin.validate(input, pos)), state);
    QCOMPARE(input, text);
    // Only acceptable text is parsed; for intermediate text valueFromText is not checked.
    if (state == QValidator::Acceptable)
        QCOMPARE(spin.valueFromText(text), value);
}

void tst_InputWidgets::spinBoxEditsShownText()
{
    kuDoubleSpinBox spin;
    spin.setRange(0, 1e7);
    spin.setDecimals(2);
    spin.setValue(1234.5);
    // Shown and exposed so that key events reach the embedded line edit.
    spin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spin));
    QCOMPARE(spin.text(), QStringLiteral("1 234.50"));

    // Typing with blanks, as the box shows numbers, is taken.
    spin.selectAll();
    QTest::keyClicks(&spin, QStringLiteral("2 345.75"));
    QCOMPARE(spin.text(), QStringLiteral("2 345.75"));
    // Return ends editing, and only then is the text turned into value.
    QTest::keyClick(&spin, Qt::Key_Return);
    QCOMPARE(spin.value(), 2345.75);

    // A digit put into the shown text is read back as well.
    spin.findChild<QLineEdit*>()->setCursorPosition(1);
    // The cursor sits after the first digit of "2 345.75", so "1" makes "21 345.75", which is
    // grouped again once Return commits it.
    QTest::keyClicks(&spin, QStringLiteral("1"));
    QTest::keyClick(&spin, Qt::Key_Return);
    QCOMPARE(spin.value(), 21345.75);
    QCOMPARE(spin.text(), QStringLiteral("21 345.75"));
}

// Rows are three locales times twenty cases; Tab and Enter alternate from case to case.
void tst_InputWidgets::spinBoxTyped_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("tab"); // else Enter
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("refused");
    // The starting value doubles as the refused marker: any case that expects it is a refusal.
    const double before = 50;
    struct Case
    {
        const char* name;
        int decimals;
        QString typed;
        double value; // before: refused
    };
    // Groups may be split by a blank, a no-break blank or a narrow no-break blank, and the
    // fraction by a comma or a point; mixing a point and a comma, more decimals than set (e.g.
    // "893,567" with two), signs, letters or an empty field are refused, and with zero decimals
    // any separator before trailing digits is refused too.
    const QList<Case> cases{
            {"decimal comma", 2, "893,5", 893.5},
            {"decimal point", 2, "893.5", 893.5},
            {"blank groups, comma", 2, "1 234,5", 1234.5},
            {"no-break blank groups", 2, QStringLiteral("1\u00a0234\u00a0567.25"), 1234567.25},
            {"narrow no-break blank", 2, QStringLiteral("1\u202f234,5"), 1234.5},
            {"comma without integer part", 2, ",5", 0.5},
            {"decimals in full", 3, "0,125", 0.125},
            {"comma group and point", 2, "1,234.5", before},
            {"point group and comma", 2, "1.234,5", before},
            {"two commas", 2, "1,234,5", before},
            {"letters", 2, "abc", before},
            {"letter inside", 2, "89a3", before},
            {"more decimals than the field", 2, "893,567", before},
            {"blank in the fraction", 2, "893,5 5", before},
            {"sign inside", 2, "89-3", before},
            {"below the minimum", 2, "-5", before},
            {"emptied", 2, "", before},
            {"whole number, blank groups", 0, "1 000", 1000},
            {"whole number, comma", 0, "12,5", before},
            {"whole number, point and zero", 0, "12.0", before},
    };
    for (const char* locale : {"C", "ru_RU", "en_US"}) {
        // tab is reset for each locale, so a case gets the same key in every locale.
        bool tab = true;
        for (const Case& c : cases) {
            QTest::addRow("%s, %s", locale, c.name)
                    << QString(locale) << c.decimals << c.typed << tab << c.value << (c.value == before);
            tab = !tab;
        }
    }
}

// Typed through the keyboard and left with Tab or Enter, in every locale alike: a number is taken,
// anything else keeps the previous value and marks the entry refused.
void tst_InputWidgets::spinBoxTyped()
{
    QFETCH(QString, locale);
    QFETCH(int, decimals);
    QFETCH(QString, typed);
    QFETCH(bool, tab);
    QFETCH(double, value);
    QFETCH(bool, refused);
    // Held until the test returns, so the locale applies while the box is built and typed into.
    const DefaultLocale defaultLocale(locale);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new kuDoubleSpinBox(&window);
    // A next widget in the layout gives Tab somewhere to move focus, which ends editing.
    auto* next = new QLineEdit(&window);
    layout->addWidget(spin);
    layout->addWidget(next);
    spin->setRange(0, 1e9);
    spin->setDecimals(decimals);
    // 50 is the before value that refused rows expect to remain.
    spin->setValue(50);
    window.show();
    // Key events go to the focus widget, which needs an active window.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    // The spy is attached after setValue(50), so only the typed entry is counted.
    QSignalSpy changed(spin, qOverload<double>(&QDoubleSpinBox::valueChanged));

    spin->selectAll();
    // Clearing first makes the row's text the whole content; the emptied row then types nothing.
    QTest::keyClick(spin, Qt::Key_Delete);
    // keyClicks knows Latin-1 only: the narrow no-break blank goes as a key with its text.
    for (const QChar c : typed) {
        // Characters below 256, including the no-break blank U+00A0, go through keyClick; the
        // narrow no-break blank U+202F needs a raw key event carrying its text.
        if (c.unicode() < 256)
            QTest::keyClick(spin, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, spin, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(spin->findChild<QLineEdit*>()->text(), typed); // shown as typed until editing ends
    QTest::keyClick(spin, tab ? Qt::Key_Tab : Qt::Key_Return);
    if (tab)
        QTRY_VERIFY(next->hasFocus());

    QCOMPARE(spin->value(), value);
    // After a refusal the text shows the old value again, in the same form textFromValue gives.
    QCOMPARE(spin->text(), spin->textFromValue(value));
    // Exactly one valueChanged on success and none on refusal.
    QCOMPARE(changed.size(), refused ? 0 : 1);
    QCOMPARE(spin->entryRefused(), refused);
}

// message is the whole text expected under the field: the typed text in guillemets followed by the
// range hint, or the hint alone for an emptied field.
void tst_InputWidgets::integerDialogTyped_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("okButton");   // else Enter
    QTest::addColumn<QString>("message"); // empty: taken
    // The range 1 to 50 matches the minimum and maximum passed to askInteger.
    const QString wanted = QStringLiteral("Введите целое число от 1 до 50.");
    for (const char* locale : {"C", "ru_RU"}) {
        for (const bool ok : {false, true}) {
            const char* how = ok ? "OK" : "Enter";
            QTest::addRow("%s, %s, whole", locale, how) << QString(locale) << "7" << ok << "";
            QTest::addRow("%s, %s, letters", locale, how)
                    << QString(locale) << "abc" << ok << QStringLiteral("«abc» не принято. ") + wanted;
            QTest::addRow("%s, %s, above the maximum", locale, how)
                    << QString(locale) << "99" << ok << QStringLiteral("«99» не принято. ") + wanted;
            QTest::addRow("%s, %s, fraction", locale, how)
                    << QString(locale) << "5,5" << ok << QStringLiteral("«5,5» не принято. ") + wanted;
        }
    }
    // These two C-locale rows each use only one of the keys: Enter for 0, the OK button for the
    // emptied field.
    QTest::newRow("below the minimum") << "C"
                                       << "0" << false << QStringLiteral("«0» не принято. ") + wanted;
    QTest::newRow("emptied") << "C"
                             << "" << true << wanted;
}

// A refused entry keeps the dialog open and says so under the field, which holds the old value
// again; a whole number in range typed then is taken.
void tst_InputWidgets::integerDialogTyped()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(bool, okButton);
    QFETCH(QString, message);
    const DefaultLocale defaultLocale(locale);
    bool stayedOpen = false;
    QString said;
    QString shown;
    // Queued before askInteger opens the modal dialog, so it runs once inside the dialog's loop;
    // with no modal widget active it does nothing.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        // However the checks end: a dialog left open would hold the test.
        const auto closed = qScopeGuard([dialog] {
            // Queued, so reject runs after the lambda returns instead of inside the current event
            // handling.
            if (dialog->isVisible())
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        QApplication::setActiveWindow(dialog);
        // The field is found as a QDoubleSpinBox and the message as a QLabel named "message";
        // without such a label said stays empty.
        auto* field = dialog->findChild<QDoubleSpinBox*>();
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("message"));
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, typed);
        if (okButton)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            QTest::keyClick(field, Qt::Key_Return);
        // Read at once: a refused entry must leave the dialog visible after the OK click or
        // Return.
        stayedOpen = dialog->isVisible();
        // A hidden label counts as no message.
        said = label && label->isVisible() ? label->text() : QString();
        shown = field->text();
        if (!stayedOpen)
            return;
        // After a refusal focus returns to the field with the old value selected, so typing
        // replaces it.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("12")); // the old value is selected
        QTest::keyClick(field, Qt::Key_Return);
    });
    bool ok = false;
    // Default 20 in the range 1 to 50; ok must end true, since every path ends by taking a number.
    const int value = askInteger(nullptr, QStringLiteral("Глубина"), QStringLiteral("Глубина"), 20, 1, 50, &ok);
    QCOMPARE(stayedOpen, !message.isEmpty());
    QCOMPARE(said, message);
    QVERIFY(ok);
    if (message.isEmpty()) {
        // For "7" the value is typed.toInt(), that is 7.
        QCOMPARE(value, typed.toInt());
    } else {
        // The refused text is replaced by the old value 20, and the 12 typed afterwards is taken.
        QCOMPARE(shown, QStringLiteral("20"));
        QCOMPARE(value, 12);
    }
}

// The face joins the checked texts in row order with ", "; nothing checked gives an empty face.
void tst_InputWidgets::checkComboFace_data()
{
    QTest::addColumn<QList<int>>("checkedRows");
    QTest::addColumn<QString>("face");
    QTest::newRow("none") << QList<int>{} << "";
    QTest::newRow("first and third") << QList<int>{0, 2} << "A, C";
    QTest::newRow("all") << QList<int>{0, 1, 2} << "A, B, C";
}

void tst_InputWidgets::checkComboFace()
{
    QFETCH(QList<int>, checkedRows);
    QFETCH(QString, face);
    kuCheckComboBox combo;
    combo.resize(300, 24);
    combo.addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});

    // The combo's model is a QStandardItemModel, whose items hold the check states.
    auto* model = qobject_cast<QStandardItemModel*>(combo.model());
    QVERIFY(model);
    // Checking through the model, not the combo, must still update the face.
    for (int row : checkedRows)
        model->item(row)->setCheckState(Qt::Checked);

    QCOMPARE(combo.displayText(), face);
    // The tooltip repeats the face.
    QCOMPARE(combo.toolTip(), face);
    QCOMPARE(combo.checkedItems().join(QStringLiteral(", ")), face);
}

void tst_InputWidgets::checkComboEntries()
{
    kuCheckComboBox combo;
    combo.resize(300, 24);
    combo.addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Inserted at row 1, so the rows are A, Inserted, B, C.
    combo.insertItem(1, QStringLiteral("Inserted"));
    auto* model = qobject_cast<QStandardItemModel*>(combo.model());

    // Entries are checked, never selected.
    for (int row = 0; row < model->rowCount(); ++row) {
        // Flags lack ItemIsSelectable: every entry is user-checkable and enabled only.
        QCOMPARE(model->item(row)->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        QCOMPARE(model->item(row)->checkState(), Qt::Unchecked);
    }

    // Matching is by exact text, so "a" checks nothing, and the result follows row order, not the
    // order of the list given.
    combo.setCheckedItems({QStringLiteral("C"), QStringLiteral("a"), QStringLiteral("Inserted")});
    QCOMPARE(combo.checkedItems(), (QStringList{QStringLiteral("Inserted"), QStringLiteral("C")}));
    QCOMPARE(combo.displayText(), QStringLiteral("Inserted, C"));

    // Removing a checked entry drops it from the face.
    combo.removeItem(1);
    QCOMPARE(combo.checkedItems(), QStringList{QStringLiteral("C")});
    QCOMPARE(combo.toolTip(), QStringLiteral("C"));

    // An unknown name clears every check, so setCheckedItems replaces the checks rather than
    // adding to them.
    combo.setCheckedItems({QStringLiteral("nothing")});
    QVERIFY(combo.checkedItems().isEmpty());
    QVERIFY(combo.displayText().isEmpty());
    QVERIFY(combo.toolTip().isEmpty());
}

void tst_InputWidgets::checkComboElidesNarrowFace()
{
    kuCheckComboBox combo;
    // Wide enough for the full joined names.
    combo.resize(600, 24);
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    const QStringList names{QStringLiteral("Первый счёт"), QStringLiteral("Второй счёт"),
                            QStringLiteral("Третий счёт")};
    combo.addItems(names);
    combo.setCheckedItems(names);
    const QString joined = names.join(QStringLiteral(", "));
    QCOMPARE(combo.displayText(), joined);

    // At 80 pixels the face is elided with an ellipsis (U+2026) while the tooltip keeps the full
    // text.
    combo.resize(80, 24);
    QCOMPARE(combo.toolTip(), joined);
    QVERIFY(combo.displayText() != joined);
    QVERIFY(combo.displayText().endsWith(QChar(0x2026)));
    QVERIFY(combo.fontMetrics().horizontalAdvance(combo.displayText()) <= 80 - 26);

    // Widening again restores the full face, so elision is worked out anew from the checked texts,
    // not from the shortened face.
    combo.resize(600, 24);
    QCOMPARE(combo.displayText(), joined);
}

void tst_InputWidgets::toolBarOffersNoContextMenu()
{
    // Counts context-menu events that reach the main window; an event a toolbar ignores propagates
    // to its parent, the window.
    struct Window : QMainWindow
    {
        int menus = 0;
        void contextMenuEvent(QContextMenuEvent* event) override
        {
            ++menus;
            // Accepting ends the event here, before QMainWindow's own toolbar menu.
            event->accept();
        }
    } window;
    auto* toolBar = new kuToolBar(&window);
    window.addToolBar(toolBar);
    auto* plain = new QToolBar(&window);
    window.addToolBar(plain);

    QContextMenuEvent onPlain(QContextMenuEvent::Mouse, QPoint(2, 2));
    // The plain toolbar lets the event through to the window, which counts it once.
    QApplication::sendEvent(plain, &onPlain);
    QCOMPARE(window.menus, 1);

    QContextMenuEvent onOurs(QContextMenuEvent::Mouse, QPoint(2, 2));
    QApplication::sendEvent(toolBar, &onOurs);
    // Still one: the event sent to kuToolBar never reached the window.
    QCOMPARE(window.menus, 1);
}

// Qt's list of files writes the dates in the system's locale, English under C ("13 Dec 2026"):
// the program's save dialog writes them in Russian whatever the locale, is modal to its window
// and gives the path chosen.
void tst_InputWidgets::fileDialogDates()
{
    // A fresh folder holds only this file, with a modification time the test sets.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("layout.vlm"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The time is set explicitly so that the expected text can be fixed as day.month.year
    // hour:minute.
    QVERIFY(file.setFileTime(QDateTime(QDate(2026, 12, 13), QTime(10, 5)), QFileDevice::FileModificationTime));
    file.close();

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString shown;
    bool modal = false;
    whenDialogOpens<QFileDialog>([&](QFileDialog* dialog) {
        // The dialog must be window-modal and parented to the given window.
        modal = dialog->windowModality() == Qt::WindowModal && dialog->parentWidget() == &window;
        // The detail view shows the date column in the tree view named "treeView".
        dialog->setViewMode(QFileDialog::Detail);
        const auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        // The proxy model's source is the QFileSystemModel, which reads file details in the
        // background.
        const auto* files =
                dialog->proxyModel() ? qobject_cast<QFileSystemModel*>(dialog->proxyModel()->sourceModel()) : nullptr;
        if (!view || !files)
            shown = QStringLiteral("(no file view)");
        else if (!QTest::qWaitFor([&] { return files->lastModified(files->index(path)).isValid(); }, 30000))
            shown = QStringLiteral("(the file's time never read)");
        else
            shown = view->model()
                            ->data(dialog->proxyModel()->mapFromSource(files->index(path).siblingAtColumn(3)))
                            .toString();
        // Selecting and accepting makes saveFileName return this path.
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    // DontConfirmOverwrite keeps an overwrite question from opening over the file, which already
    // exists.
    const QString chosen =
            kuFileDialog::saveFileName(&window, QStringLiteral("Файл настроек"), folder.path(),
                                       QStringLiteral("Файл настроек (*.vlm)"), QFileDialog::DontConfirmOverwrite);
    // The two fallback texts make a missing view or an unread time show up in this comparison.
    QCOMPARE(shown, QStringLiteral("13.12.2026 10:05"));
    QVERIFY(modal);
    QCOMPARE(chosen, path);
}

void tst_InputWidgets::pictureDialogFolder_data()
{
    // Each row sets up a temporary home and checks the folder in which the second picture dialog
    // opens.
    QTest::addColumn<bool>("picturesFolder");
    QTest::addColumn<QString>("lastUsed"); // under home: where a picture was saved before; none when empty
    QTest::addColumn<bool>("lastRemoved");
    QTest::addColumn<QString>("start"); // under home: the name chosen before; none when empty
    QTest::addColumn<QString>("opened"); // under home
    // An empty opened means home itself, since filePath of an empty name gives the folder's own
    // path.
    QTest::newRow("no pictures folder") << false << QString() << false << QString() << QString();
    QTest::newRow("pictures folder") << true << QString() << false << QString() << QStringLiteral("Pictures");
    QTest::newRow("last one used") << true << QStringLiteral("charts") << false << QString()
                                   << QStringLiteral("charts");
    QTest::newRow("last one used, since removed")
            << true << QStringLiteral("charts") << true << QString() << QStringLiteral("Pictures");
    // A start name given by the caller outranks the folder used last, so "other" is opened, not
    // "charts".
    QTest::newRow("a name chosen before") << true << QStringLiteral("charts") << false
                                          << QStringLiteral("other/chart.png") << QStringLiteral("other");
}

// A picture is first offered a place of the user's: the folder the last one went to, else the
// pictures folder, else home; never the folder the program was started from.
void tst_InputWidgets::pictureDialogFolder()
{
    QFETCH(bool, picturesFolder);
    QFETCH(QString, lastUsed);
    QFETCH(bool, lastRemoved);
    QFETCH(QString, start);
    QFETCH(QString, opened);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // HOME and XDG_CONFIG_HOME are replaced for the test; the guard restores them however the test
    // ends, unsetting XDG_CONFIG_HOME when it was empty before.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    // Unset so that standard paths on XDG platforms are derived from the temporary HOME.
    qunsetenv("XDG_CONFIG_HOME");
    const QDir folder(home.path());
    if (picturesFolder)
        QVERIFY(folder.mkpath(QStringLiteral("Pictures")));
    // The start's folder must exist, e.g. "other" for "other/chart.png".
    if (!start.isEmpty())
        QVERIFY(folder.mkpath(QFileInfo(start).path()));

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A first save, accepted at lastUsed/chart.png, comes before the dialog under test, which must
    // then open in that folder.
    if (!lastUsed.isEmpty()) {
        QVERIFY(folder.mkpath(lastUsed));
        const QString saved = folder.filePath(lastUsed + QStringLiteral("/chart.png"));
        whenDialogOpens<QFileDialog>([&](QFileDialog* dialog) {
            dialog->selectFile(saved);
            static_cast<QDialog*>(dialog)->accept();
        });
        QCOMPARE(kuFileDialog::savePictureName(&window, QStringLiteral("Сохранить график"), QString(),
                                               QStringLiteral("Изображение (*.png)")),
                 saved);
        // Removing the folder afterwards checks that a folder that no longer exists falls back to
        // Pictures.
        if (lastRemoved)
            QVERIFY(QDir(folder.filePath(lastUsed)).removeRecursively());
    }
    QString shown;
    // This dialog is only inspected and cancelled, so savePictureName returns an empty string.
    whenDialogOpens<QFileDialog>([&](QFileDialog* dialog) {
        shown = dialog->directory().absolutePath();
        static_cast<QDialog*>(dialog)->reject();
    });
    QCOMPARE(kuFileDialog::savePictureName(&window, QStringLiteral("Сохранить график"),
                                           start.isEmpty() ? QString() : folder.filePath(start),
                                           QStringLiteral("Изображение (*.png)")),
             QString());
    // cleanPath normalises both sides, so an empty opened compares equal to home itself.
    QCOMPARE(shown, QDir::cleanPath(folder.filePath(opened)));
}

// QTEST_MAIN creates the application object the widgets need and runs every test slot.
QTEST_MAIN(tst_InputWidgets)
#include "tst_inputwidgets.moc"
