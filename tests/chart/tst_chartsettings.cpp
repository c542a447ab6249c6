/*
 * Drives the chart settings dialog from a JSON state like the one a chart window writes.
 * setSettings fills two tree models, one for the chart descriptors and one for the objects, whose
 * top rows are the entries and whose children are their visible parameters, with the value in
 * column 1; each is shown on its own tab page (0 objects, 1 chart) as a list beside a parameter
 * table. The column-1 delegate edits values as a combo of availableValue keys, as number text that
 * is taken or refused, or through the colour dialog that kuChartDialogs::setColor lets a test
 * replace. After accept, settings() returns the state with edits written back; a refused cell or
 * reject leaves it an empty object. Delete buttons remove objects and report them through the
 * on_deleteObject and on_deleteAllObject signals.
 */
#include "defaultlocale.h"
#include "kuchartdialogs.h"
#include "kuchartsettingmodel.h"
#include "kuchartsettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// JSON written with single quotes, so that it reads plainly in C++ strings.
QJsonObject parse(const char* text)
{
    // Every single quote becomes a double quote, so the text may hold no apostrophe of its own.
    // Malformed text gives an empty object.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

QJsonArray parseArray(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).array();
}

// A chart's state as its window writes it: two descriptors and two objects, one an indicator with a child series.
QJsonObject state()
{
    // chartStyle's 201 is keyed as "Бары" in availableValue, and backColor is parameter row 1 of
    // chartSetting. timeFrame and pane are hidden and take no row.
    return parse("{"
                 " 'winType': 7, 'paperID': 5,"
                 " 'settings': ["
                 " {'name': 'chartSetting', 'label': 'График', 'params': ["
                 " {'name': 'chartStyle', 'label': 'Стиль', 'value': 201,"
                 " 'availableValue': {'Бары': 201, 'Линия': 202, 'Японские свечи': 200}},"
                 " {'name': 'backColor', 'label': 'Фон', 'value': '#ff0000'},"
                 " {'name': 'timeFrame', 'label': 'Таймфрейм', 'value': 5, 'hidden': true}]},"
                 " {'name': 'volumeSetting', 'label': 'Объём', 'params': ["
                 " {'name': 'visible', 'label': 'Показать', 'value': true}]}],"
                 " 'object': ["
                 " {'name': 'Rsi1', 'label': 'RSI', 'type': 8, 'params': ["
                 " {'name': 'period', 'label': 'Период', 'value': 14},"
                 " {'name': 'pane', 'label': 'Панель', 'value': 1, 'hidden': true}],"
                 " 'childrenObject': ["
                 " {'name': 'rsiLine', 'indType': 1, 'params': ["
                 " {'name': 'color', 'label': 'Цвет линии', 'value': '#0000ff'}]}]},"
                 " {'name': 'Line1', 'label': 'Линия тренда', 'type': 4, 'params': ["
                 " {'name': 'color', 'label': 'Цвет', 'value': '#00ff00'}]}]"
                 " }");
}

// The same with RSI's period taking whole numbers only, or any number.
QJsonObject stateWith(bool wholeNumber)
{
    QJsonObject input = state();
    // Without the flag the plain state serves unchanged.
    if (!wholeNumber)
        return input;
    // QJsonObject and QJsonArray are held by value, so each level is copied out, changed and
    // assigned back from the inside outward. Skipping any assignment would drop the flag.
    QJsonArray objects = input["object"].toArray();
    QJsonObject rsi = objects[0].toObject();
    QJsonArray params = rsi["params"].toArray();
    QJsonObject period = params[0].toObject();
    period["wholeNumber"] = true;
    params[0] = period;
    rsi["params"] = params;
    objects[0] = rsi;
    input["object"] = objects;
    return input;
}

QJsonObject accepted(kuChartSettings& dialog)
{
    // settings() is read after accept. It comes back empty when Save was refused, as numberCell
    // checks.
    dialog.accept();
    return dialog.settings();
}

QModelIndex valueOf(const QAbstractItemModel* model, int entry, int param)
{
    // Parameters are children of their entry's row in column 0, and the value lies in column 1 of
    // the parameter's row. Hidden parameters have no row, so param counts visible rows only.
    return model->index(param, 1, model->index(entry, 0));
}

} // namespace

// Qt Test runs each private slot as a test, and each _data slot feeds its namesake one row at a
// time.
class tst_ChartSettings : public QObject
{
    Q_OBJECT

private slots:
    // Colour tests replace the dialog hook with a lambda bound to their own locals. Resetting it
    // with an empty function after every test keeps later tests from calling into a finished
    // frame.
    void cleanup() { kuChartDialogs::setColor({}); }

    // "Бары" is shown for 201; the combo lists the keys in order; "Линия" stores 202, written back on Save.
    void availableValueCombo()
    {
        kuChartSettings dialog;
        dialog.setSettings(state());
        QAbstractItemModel* model = dialog.descriptorTable()->model();
        const QModelIndex cell = valueOf(model, 0, 0);
        QCOMPARE(cell.data().toString(), QString("Бары"));
        QAbstractItemDelegate* delegate = dialog.descriptorTable()->itemDelegateForColumn(1);
        QWidget parent;
        // editor is declared after parent, so it is destroyed first and leaves its parent, which
        // then cannot delete it a second time.
        std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), cell));
        auto* combo = qobject_cast<QComboBox*>(editor.get());
        QVERIFY(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // The items follow the sorted key order of availableValue, not their numbers: "Японские
        // свечи" is 200 yet comes last.
        QCOMPARE(items, QStringList({"Бары", "Линия", "Японские свечи"}));
        delegate->setEditorData(combo, cell);
        QCOMPARE(combo->currentText(), QString("Бары"));
        combo->setCurrentText("Линия");
        // Writing the combo back shows the chosen key while the stored number becomes 202, as the
        // save checks.
        delegate->setModelData(combo, model, cell);
        QCOMPARE(cell.data().toString(), QString("Линия"));
        const QJsonObject saved = accepted(dialog);
        QCOMPARE(saved["settings"].toArray()[0].toObject()["params"].toArray()[0].toObject()["value"].toInt(), 202);
    }

    void numberCell_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("whole"); // the parameter takes whole numbers only
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("whole") << "20" << false << 20.0 << false;
        QTest::newRow("blanks around") << " 21 " << false << 21.0 << false;
        QTest::newRow("fraction") << "2.5" << false << 2.5 << false;
        QTest::newRow("decimal comma") << "2,5" << false << 2.5 << false;
        // Blanks separate groups and a comma is the decimal mark: "1 234,5" reads as 1234.5.
        QTest::newRow("blank groups") << "1 234,5" << false << 1234.5 << false;
        // Comma and point together are refused rather than taken as a group mark and a decimal
        // point, so the value stays at the stored 14.
        QTest::newRow("comma group and point") << "1,234.5" << false << 14.0 << true;
        QTest::newRow("not a number") << "abc" << false << 14.0 << true;
        QTest::newRow("empty") << "" << false << 14.0 << true;
        QTest::newRow("whole-number parameter, whole") << "20" << true << 20.0 << false;
        QTest::newRow("whole-number parameter, groups") << "1 000" << true << 1000.0 << false;
        // A whole-number parameter refuses any fraction, even the .0 in the next row.
        QTest::newRow("whole-number parameter, fraction") << "14,5" << true << 14.0 << true;
        QTest::newRow("whole-number parameter, zero fraction") << "15.0" << true << 14.0 << true;
    }

    // A number is edited as text and goes back as a number: the object takes no text for it.
    // Text that is no number for the cell leaves its value, and the cell shows it refused:
    // Save does not close the dialog but opens the cell again with the text to mend.
    void numberCell()
    {
        QFETCH(QString, typed);
        QFETCH(bool, whole);
        QFETCH(double, stored);
        QFETCH(bool, refused);
        kuChartSettings dialog;
        dialog.setSettings(stateWith(whole));
        QTableView* table = dialog.objectTable();
        QAbstractItemModel* model = table->model();
        const QModelIndex cell = valueOf(model, 0, 0);
        QCOMPARE(cell.data().toString(), QString("14"));
        QAbstractItemDelegate* delegate = table->itemDelegateForColumn(1);
        QWidget parent;
        std::unique_ptr<QWidget> editor(delegate->createEditor(&parent, QStyleOptionViewItem(), cell));
        QVERIFY(editor);
        delegate->setEditorData(editor.get(), cell);
        // The text goes in through the editor's user property, so the test needn't know which
        // widget type the delegate made.
        editor->setProperty(editor->metaObject()->userProperty().name(), typed);
        delegate->setModelData(editor.get(), model, cell);
        // A refused text brings refusal(whole) as the tool tip and a background; a taken one
        // brings neither.
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), refused ? kuChartSettingDelegate::refusal(whole) : QString());
        QCOMPARE(cell.data(Qt::BackgroundRole).isValid(), refused);
        if (refused) {
            // The refused text stays on show and in RefusedTextRole, while the stored value stays
            // 14, as the save below proves.
            QCOMPARE(cell.data().toString(), typed);
            QCOMPARE(cell.data(kuChartSettingModel::RefusedTextRole), QVariant(typed));
            // Save is refused while a cell holds refused text, and the cell gets a line edit again
            // holding that text.
            QVERIFY(accepted(dialog).isEmpty());
            const auto* reopened = qobject_cast<QLineEdit*>(table->indexWidget(cell));
            QVERIFY(reopened);
            QCOMPARE(reopened->text(), typed);
            QCOMPARE(reopened->toolTip(), kuChartSettingDelegate::refusal(whole));
            // Mended, the cell takes it and Save goes through.
            QVERIFY(model->setData(cell, stored));
            QVERIFY(!cell.data(Qt::BackgroundRole).isValid());
            QCOMPARE(cell.data().toString(), QString("14"));
        }
        const QJsonValue value =
                accepted(dialog)["object"].toArray()[0].toObject()["params"].toArray()[0].toObject()["value"];
        // The value goes back as a JSON number, though it was edited as text.
        QVERIFY(value.isDouble());
        QCOMPARE(value.toDouble(), stored);
    }

    void numberTyped_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("refused");
        // The same rows run under three locales, and the expected values stay the same in each.
        for (const char* locale : {"C", "ru_RU", "en_US"}) {
            QTest::addRow("%s, comma", locale) << QString(locale) << "2,5" << false << 2.5 << false;
            QTest::addRow("%s, point", locale) << QString(locale) << "2.5" << false << 2.5 << false;
            QTest::addRow("%s, blank groups", locale) << QString(locale) << "1 234,5" << false << 1234.5 << false;
            // Both marks together are refused even under en_US, where they would be ordinary
            // grouping.
            QTest::addRow("%s, both marks", locale) << QString(locale) << "1,234.5" << false << 14.0 << true;
            QTest::addRow("%s, letters", locale) << QString(locale) << "1x" << false << 14.0 << true;
            QTest::addRow("%s, whole number", locale) << QString(locale) << "21" << true << 21.0 << false;
            QTest::addRow("%s, fraction for a whole number", locale)
                    << QString(locale) << "14,5" << true << 14.0 << true;
        }
    }

    // Typed into the table's editor and confirmed with Enter, in every locale alike. A refused
    // text keeps the editor open and says why; clicking Save leaves it in the cell, shown as
    // refused, and opens the cell again rather than closing the dialog.
    void numberTyped()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(bool, whole);
        QFETCH(double, stored);
        QFETCH(bool, refused);
        // defaultLocale lives to the end of the test, covering the editor, the parse and the save.
        const DefaultLocale defaultLocale(locale);
        kuChartSettings dialog;
        dialog.setSettings(stateWith(whole));
        // The dialog must be shown and active, since the editor that edit opens is found as the
        // application's focus widget.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTableView* table = dialog.objectTable();
        const QModelIndex cell = valueOf(table->model(), 0, 0);
        table->setCurrentIndex(cell);
        table->edit(cell);
        // QPointer turns null if the editor is deleted on closing, which the checks below allow
        // for.
        const QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("14"));
        // Selecting all makes the typed keys replace the shown 14 instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        if (refused) {
            QVERIFY(editor && editor->isVisible());
            QCOMPARE(editor->text(), typed);
            QCOMPARE(editor->toolTip(), kuChartSettingDelegate::refusal(whole));
            // The open editor is marked as refused through its style sheet.
            QVERIFY(editor->styleSheet().contains("background"));
            QPushButton* save = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
            // Moving focus to Save closes the editor and leaves the refused text in the cell; the
            // retrying check waits for the close.
            save->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(!editor || !editor->isVisible());
            QCOMPARE(cell.data().toString(), typed);
            QCOMPARE(cell.data(Qt::ToolTipRole).toString(), kuChartSettingDelegate::refusal(whole));
            // Clicking Save then keeps the dialog open with no settings and reopens the cell's
            // editor with the refused text, focused, with the cell current.
            save->click();
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.settings().isEmpty());
            const QPointer<QLineEdit> again = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(again);
            QCOMPARE(again->text(), typed);
            QCOMPARE(table->currentIndex(), cell);
            QTest::keyClick(again, Qt::Key_Escape);
            QTRY_VERIFY(!again || !again->isVisible());
            QCOMPARE(cell.data().toString(), typed); // Escape leaves it refused
            QVERIFY(dialog.settings().isEmpty());
            // reject closes the dialog without saving, ending the refused case.
            dialog.reject();
            return;
        }
        // For a taken text Enter closes the editor, and the value is then saved as a number.
        QTRY_VERIFY(!editor || !editor->isVisible());
        const QJsonValue value =
                accepted(dialog)["object"].toArray()[0].toObject()["params"].toArray()[0].toObject()["value"];
        QVERIFY(value.isDouble());
        QCOMPARE(value.toDouble(), stored);
    }

    // Names are read whole: the column fits the longest, and each says itself in a tool tip.
    void namesReadWhole()
    {
        QJsonObject input = state();
        QJsonArray settings = input["settings"].toArray();
        QJsonObject chart = settings[0].toObject();
        QJsonArray params = chart["params"].toArray();
        // A long label joins the chart settings, so at least one name needs more width than the
        // short ones.
        params.append(parse("{'name': 'shadowDownColor', 'label': 'Цвет тени падающей свечи', 'value': '#000000'}"));
        chart["params"] = params;
        settings[0] = chart;
        input["settings"] = settings;
        kuChartSettings dialog;
        dialog.resize(394, 601);
        dialog.setSettings(input);
        // Page 1 is the chart page, where descriptorTable shows the parameters of chartSetting,
        // the first entry.
        dialog.setCurrentTab(1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTableView* table = dialog.descriptorTable();
        const QModelIndex root = table->model()->index(0, 0);
        for (int i = 0; i < table->model()->rowCount(root); ++i) {
            const QModelIndex name = table->model()->index(i, 0, root);
            // Hidden rows take no width and are skipped.
            if (table->isRowHidden(i))
                continue;
            const QString text = name.data().toString();
            QCOMPARE(name.data(Qt::ToolTipRole).toString(), text);
            QStyleOptionViewItem option;
            option.initFrom(table);
            // The option takes the table's own style and font, so the width asked for matches what
            // the view would draw.
            const int needed = table->itemDelegate()->sizeHint(option, name).width();
            QVERIFY2(table->columnWidth(0) >= needed, qPrintable(text));
        }
    }

    void colourCell_data()
    {
        QTest::addColumn<QColor>("picked"); // invalid: the dialog is cancelled
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("stored");
        // The alpha of 128 is dropped: the cell stores #00ff00.
        QTest::newRow("picked") << QColor(0, 255, 0, 128) << true << "#00ff00";
        // Cancelling leaves the original red.
        QTest::newRow("cancelled") << QColor() << false << "#ff0000";
    }

    // A colour shows a framed 23 by 16 swatch; a double click asks "Выбор цвета" with the cell's colour.
    void colourCell()
    {
        QFETCH(QColor, picked);
        QFETCH(bool, handled);
        QFETCH(QString, stored);
        kuChartSettings dialog;
        dialog.setSettings(state());
        QAbstractItemModel* model = dialog.descriptorTable()->model();
        const QModelIndex cell = valueOf(model, 0, 1);
        // Pixel (10, 8) lies inside the frame and shows the cell's red; pixel (0, 0) is on the
        // black frame.
        const QImage swatch = cell.data(Qt::DecorationRole).value<QPixmap>().toImage();
        QCOMPARE(swatch.size(), QSize(23, 16));
        QCOMPARE(swatch.pixelColor(10, 8), QColor(Qt::red));
        QCOMPARE(swatch.pixelColor(0, 0), QColor(Qt::black));
        // Only colour cells carry a decoration; chartStyle has none.
        QVERIFY(!valueOf(model, 0, 0).data(Qt::DecorationRole).isValid());

        QColor offered;
        QString title;
        // The hook stands in for the colour dialog and records what the delegate offers. Returning
        // an invalid colour acts as Cancel.
        kuChartDialogs::setColor([&](const QColor& initial, const QString& t, QColorDialog::ColorDialogOptions) {
            offered = initial;
            title = t;
            return picked;
        });
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QAbstractItemDelegate* delegate = dialog.descriptorTable()->itemDelegateForColumn(1);
        // editorEvent returns true only when a colour was picked. Either way the offered red and
        // the title are recorded.
        QCOMPARE(delegate->editorEvent(&click, model, QStyleOptionViewItem(), cell), handled);
        QCOMPARE(offered, QColor(Qt::red));
        QCOMPARE(title, QString("Выбор цвета"));
        QCOMPARE(cell.data().toString(), stored);
        // A cell that is no colour opens no dialog.
        title.clear();
        // Row 0 is chartStyle, a combo cell.
        QVERIFY(!delegate->editorEvent(&click, model, QStyleOptionViewItem(), valueOf(model, 0, 0)));
        QVERIFY(title.isEmpty());
    }

    void setData_data()
    {
        QTest::addColumn<int>("param");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("same colour") << 1 << QVariant("#ff0000") << false << "#ff0000";
        QTest::newRow("other colour") << 1 << QVariant("#123456") << true << "#123456";
        // Text that is no colour, such as "redd" or an empty string, is refused, and the red
        // stays.
        QTest::newRow("no colour refused") << 1 << QVariant("redd") << false << "#ff0000";
        QTest::newRow("empty colour refused") << 1 << QVariant("") << false << "#ff0000";
        // A combo cell equals its value whether given as the key shown or as the stored JSON
        // number 201, and neither counts as a change.
        QTest::newRow("same key as shown") << 0 << QVariant("Бары") << false << "Бары";
        QTest::newRow("same value as stored") << 0 << QVariant::fromValue(QJsonValue(201)) << false << "Бары";
    }

    // An equal value sends no change; a colour cell keeps its colour against text that is none.
    void setData()
    {
        QFETCH(int, param);
        QFETCH(QVariant, value);
        QFETCH(bool, changed);
        QFETCH(QString, shown);
        // The model alone, built from the settings array, with no dialog or delegate.
        kuChartSettingModel model(state()["settings"].toArray());
        const QModelIndex cell = valueOf(&model, 0, param);
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.setData(cell, value), changed);
        // dataChanged fires once for a real change and not at all for a refused or equal value.
        QCOMPARE(spy.size(), changed ? 1 : 0);
        QCOMPARE(cell.data().toString(), shown);
        // Only the edit role is written; a DisplayRole write is refused.
        QVERIFY(!model.setData(cell, "#00ff00", Qt::DisplayRole));
    }

    // Hidden parameters are listed on neither page, and are written back unchanged;
    // each child object gets back exactly its own parameters.
    void hiddenRowsAndWriteBack()
    {
        kuChartSettings dialog;
        const QJsonObject input = state();
        dialog.setSettings(input);
        QAbstractItemModel* chart = dialog.descriptorTable()->model();
        // chartSetting lists two rows, because timeFrame is hidden.
        QCOMPARE(chart->rowCount(chart->index(0, 0)), 2);
        // The chart page's list and table share one model.
        QCOMPARE(dialog.descriptorList()->model(), chart);
        QAbstractItemModel* objects = dialog.objectTable()->model();
        // Page 0 lists by label, parameters too.
        QCOMPARE(objects->index(0, 0).data().toString(), QString("RSI"));
        const QModelIndex rsi = objects->index(0, 0);
        QStringList labels;
        for (int i = 0; i < objects->rowCount(rsi); ++i)
            labels << objects->index(i, 0, rsi).data().toString();
        QCOMPARE(labels, QStringList({"Период", "Цвет линии"}));
        QVERIFY(objects->setData(objects->index(1, 1, rsi), "#abcdef"));
        QVERIFY(objects->setData(objects->index(0, 1, rsi), 21));
        const QJsonObject saved = accepted(dialog);
        // The untouched chart settings come back identical, hidden timeFrame included.
        QCOMPARE(saved["settings"], input["settings"]);
        QJsonObject expected = parse("{'name': 'Rsi1', 'label': 'RSI', 'type': 8, 'params': ["
                                     " {'name': 'period', 'label': 'Период', 'value': 21},"
                                     " {'name': 'pane', 'label': 'Панель', 'value': 1, 'hidden': true}],"
                                     " 'childrenObject': ["
                                     " {'name': 'rsiLine', 'indType': 1, 'params': ["
                                     " {'name': 'color', 'label': 'Цвет линии', 'value': '#abcdef'}]}]}");
        // The period lands in Rsi1's params and the colour in rsiLine's, while the hidden pane is
        // kept as it was.
        QCOMPARE(saved["object"].toArray()[0].toObject(), expected);
        QCOMPARE(saved["object"].toArray()[1], input["object"].toArray()[1]);
        // Top-level keys beside settings and object pass through.
        QCOMPARE(saved["winType"].toInt(), 7);
        QCOMPARE(saved["paperID"].toInt(), 5);
    }

    void pages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("shownPage");
        QTest::addColumn<QString>("selected");
        // Names match without regard to case.
        QTest::newRow("objects, other case") << 0 << "LINE1" << 0 << "Line1";
        // An empty or unknown name selects the first entry.
        QTest::newRow("objects, empty name") << 0 << "" << 0 << "Rsi1";
        QTest::newRow("objects, unknown") << 0 << "Line2" << 0 << "Rsi1";
        QTest::newRow("chart, other case") << 1 << "VOLUMESETTING" << 1 << "volumeSetting";
        QTest::newRow("chart, empty name") << 1 << "" << 1 << "chartSetting";
        // A page outside 0 and 1 falls back to the objects page.
        QTest::newRow("page -1") << -1 << "rsi1" << 0 << "Rsi1";
        QTest::newRow("page 2") << 2 << "" << 0 << "Rsi1";
    }

    // selectObject takes the entry of the name in any case on the shown page, and its table
    // follows; without one the first entry, the one the table shows, is the selected row.
    void pages()
    {
        QFETCH(int, page);
        QFETCH(QString, name);
        QFETCH(int, shownPage);
        QFETCH(QString, selected);
        kuChartSettings dialog;
        dialog.setSettings(state());
        dialog.setCurrentTab(page);
        QCOMPARE(dialog.tabWidget()->currentIndex(), shownPage);
        dialog.selectObject(name);
        QListView* list = shownPage == 1 ? dialog.descriptorList() : dialog.objectList();
        QTableView* table = shownPage == 1 ? dialog.descriptorTable() : dialog.objectTable();
        QCOMPARE(list->currentIndex().data(kuChartSettingModel::NameRole).toString(), selected);
        // The table's root is the list's current entry, and the selection holds just that index.
        QCOMPARE(table->rootIndex(), list->currentIndex());
        QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{list->currentIndex()});
    }

    void deleting_data()
    {
        QTest::addColumn<QByteArray>("objects");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("deletedNames");
        QTest::addColumn<int>("allSignals");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<int>("savedObjects");
        // Deleting one of two reports its name and leaves both buttons enabled for the one left.
        QTest::newRow("one of two") << QByteArray("[{'name': 'A', 'label': 'a'}, {'name': 'B', 'label': 'b'}]") << false
                                    << QStringList{"A"} << 0 << true << 1;
        QTest::newRow("the last") << QByteArray("[{'name': 'A', 'label': 'a'}]") << false << QStringList{"A"} << 0
                                  << false << 0;
        // An object with an empty name is removed and no longer saved, but no on_deleteObject is
        // sent for it.
        QTest::newRow("without a name") << QByteArray("[{'name': '', 'label': 'a'}]") << false << QStringList() << 0
                                        << false << 0;
        // Delete all sends one on_deleteAllObject and no per-object signal.
        QTest::newRow("all") << QByteArray("[{'name': 'A', 'label': 'a'}, {'name': 'B', 'label': 'b'}]") << true
                             << QStringList() << 1 << false << 0;
    }

    // The delete buttons remove rows, report them at once and follow what is left.
    void deleting()
    {
        QFETCH(QByteArray, objects);
        QFETCH(bool, all);
        QFETCH(QStringList, deletedNames);
        QFETCH(int, allSignals);
        QFETCH(bool, enabledAfter);
        QFETCH(int, savedObjects);
        kuChartSettings dialog;
        QJsonObject json;
        // Only the object key is given; the dialog needs no chart settings for this.
        json["object"] = parseArray(objects.constData());
        dialog.setSettings(json);
        auto* remove = dialog.findChild<QPushButton*>("btnDelete");
        auto* removeAll = dialog.findChild<QPushButton*>("btnDeleteAll");
        QVERIFY(remove->isEnabled() && removeAll->isEnabled());
        QSignalSpy one(&dialog, &kuChartSettings::on_deleteObject);
        QSignalSpy every(&dialog, &kuChartSettings::on_deleteAllObject);
        // The first row is made current, so Delete has a row to act on.
        dialog.objectList()->setCurrentIndex(dialog.objectList()->model()->index(0, 0));
        (all ? removeAll : remove)->click();
        QStringList names;
        for (const QList<QVariant>& args : one)
            names << args.at(0).toString();
        QCOMPARE(names, deletedNames);
        QCOMPARE(every.size(), allSignals);
        QCOMPARE(remove->isEnabled(), enabledAfter);
        QCOMPARE(removeAll->isEnabled(), enabledAfter);
        QCOMPARE(accepted(dialog)["object"].toArray().size(), savedObjects);
    }

    void deleteKeepsListAndTableTogether_data()
    {
        QTest::addColumn<int>("objects");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown"); // empty: none left
        // Rows below move up, so deleting A leaves B in its place, and deleting C, the last, falls
        // back to B above it.
        QTest::newRow("first") << 3 << 0 << "B";
        QTest::newRow("middle") << 3 << 1 << "C";
        QTest::newRow("last") << 3 << 2 << "B";
        QTest::newRow("only") << 1 << 0 << "";
    }

    // After "Удалить" the list's current row and the parameter table show one
    // and the same object: the one that took the deleted row's place.
    void deleteKeepsListAndTableTogether()
    {
        QFETCH(int, objects);
        QFETCH(int, row);
        QFETCH(QString, shown);
        QJsonArray array;
        // Objects A, B, C… each get one parameter labelled p plus the name, so the table's first
        // row tells which object it shows.
        for (int i = 0; i < objects; ++i) {
            const QString name(QChar('A' + i));
            array.append(QJsonObject{
                    {"name", name},
                    {"label", name.toLower()},
                    {"params", QJsonArray{QJsonObject{{"name", "p"}, {"label", "p" + name}, {"value", i}}}}});
        }
        kuChartSettings dialog;
        dialog.setSettings(QJsonObject{{"object", array}});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListView* list = dialog.objectList();
        QTableView* table = dialog.objectTable();
        const QModelIndex chosen = list->model()->index(row, 0);
        // A real mouse click makes the view's own handling set the current row and the selection.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(chosen).center());
        QCOMPARE(table->rootIndex(), list->currentIndex());

        dialog.findChild<QPushButton*>("btnDelete")->click();
        QCOMPARE(list->currentIndex().data(kuChartSettingModel::NameRole).toString(), shown);
        QCOMPARE(table->rootIndex(), list->currentIndex());
        QCOMPARE(list->selectionModel()->selectedIndexes(),
                 shown.isEmpty() ? QModelIndexList() : QModelIndexList{list->currentIndex()});
        const QAbstractItemModel* model = table->model();
        // The table holds the one parameter of the shown object, or nothing once no object
        // remains.
        QCOMPARE(model->rowCount(table->rootIndex()), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty())
            QCOMPARE(model->index(0, 0, table->rootIndex()).data().toString(), "p" + shown);
    }

    // A text label of many lines (a paste cut to the bound) is listed by its first written line,
    // one line high like every row, and the other objects stay in sight; its tool tip holds it all.
    void textLabelListedByItsFirstLine()
    {
        // The label starts with an empty line and blanks, so the listed line is the first with
        // text, trimmed, followed by an ellipsis.
        const QString text = QStringLiteral("\n  Вход от уровня\n") + QStringLiteral("строка\n").repeated(140);
        QJsonObject input = state();
        QJsonArray objects = input["object"].toArray();
        // The text object's only parameter is hidden.
        objects.append(QJsonObject{
                {"name", "Text1"},
                {"label", text},
                {"type", 1},
                {"params",
                 QJsonArray{QJsonObject{{"name", "text"}, {"label", "text"}, {"value", text}, {"hidden", true}}}}});
        input["object"] = objects;
        kuChartSettings dialog;
        dialog.setSettings(input);
        dialog.setCurrentTab(0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListView* list = dialog.objectList();
        // The two objects from state() plus the text object.
        QCOMPARE(list->model()->rowCount(), 3);
        const QRect shown = list->viewport()->rect();
        int height = -1;
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex row = list->model()->index(i, 0);
            const QString name = row.data(kuChartSettingModel::NameRole).toString();
            if (name == QLatin1String("Text1")) {
                QCOMPARE(row.data().toString(), QStringLiteral("Вход от уровня …"));
                QCOMPARE(row.data(Qt::ToolTipRole).toString(), text);
            }
            const QRect r = list->visualRect(row);
            // Each row must lie wholly inside the viewport, which a row as tall as 140 lines would
            // break, and all rows share one height.
            QVERIFY2(shown.contains(r.topLeft()) && r.bottom() <= shown.bottom(), qPrintable(name));
            QVERIFY(height < 0 || r.height() == height);
            height = r.height();
        }
    }

    // Opened without a choice, the dialog shows the first object selected, and "Удалить" deletes
    // that one; on the chart page the row shown is selected as well.
    void deleteWhatIsShownAtOpening()
    {
        kuChartSettings dialog;
        dialog.setSettings(state());
        QListView* list = dialog.objectList();
        // Without selectObject the list's selection is already the table's root.
        QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{dialog.objectTable()->rootIndex()});
        QCOMPARE(dialog.objectTable()->rootIndex().data(kuChartSettingModel::NameRole).toString(), "Rsi1");
        QCOMPARE(dialog.descriptorList()->selectionModel()->selectedIndexes(),
                 QModelIndexList{dialog.descriptorTable()->rootIndex()});
        QSignalSpy deleted(&dialog, &kuChartSettings::on_deleteObject);
        // Delete acts on that shown entry, Rsi1, leaving Line1 alone.
        dialog.findChild<QPushButton*>("btnDelete")->click();
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().first().toString(), "Rsi1");
        const QJsonArray saved = accepted(dialog)["object"].toArray();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toObject()["name"].toString(), "Line1");
    }

    // Moving through the list with the keys takes the table along.
    void tableFollowsKeys()
    {
        kuChartSettings dialog;
        dialog.setSettings(state());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListView* list = dialog.objectList();
        dialog.selectObject("Rsi1");
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().data(kuChartSettingModel::NameRole).toString(), "Line1");
        QCOMPARE(dialog.objectTable()->rootIndex(), list->currentIndex());
    }

    void emptyObjectsAndCancel()
    {
        kuChartSettings dialog;
        QJsonObject json = state();
        // An empty object array leaves both delete buttons disabled from the start.
        json["object"] = QJsonArray();
        dialog.setSettings(json);
        QVERIFY(!dialog.findChild<QPushButton*>("btnDelete")->isEnabled());
        QVERIFY(!dialog.findChild<QPushButton*>("btnDeleteAll")->isEnabled());
        // The chart page still takes an edit, which reject must discard: settings() comes back an
        // empty object, not the edited state.
        QVERIFY(dialog.descriptorTable()->model()->setData(valueOf(dialog.descriptorTable()->model(), 0, 1),
                                                           "#000000"));
        dialog.reject();
        QCOMPARE(dialog.settings(), QJsonObject());
    }
};

// QTEST_MAIN is used here, since these tests make widgets and need a full application.
QTEST_MAIN(tst_ChartSettings)
#include "tst_chartsettings.moc"
