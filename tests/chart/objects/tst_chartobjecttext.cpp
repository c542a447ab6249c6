// The text label and its dialog: the preview style sheet, the modes and
// buttons, the new-text maker with its cursor, the label's properties, its
// placing by the mouse and its edit and deletion by double click.
#include <QtTest>

#include "kuchartobjects.h"
#include "kuchartobjecttext.h"
#include "kucolorbutton.h"
#include "kutextlabeledit.h"
#include "kutextobjectdialog.h"
#include "objectfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

using namespace objectfixture;
using Change = std::function<void(kuTextObjectDialog*)>;
// Registering the lambda type lets a data slot hold a dialog change as a column, which
// QTest::addColumn<Change> needs.
Q_DECLARE_METATYPE(Change)

namespace {

// The preview style sheet is rebuilt as one exact string: each part ends in ";" plus a run of
// spaces, the last part has neither, and the family is put in double quotes as passed, so callers
// give an already escaped family (see the quote row below).
QString expectedStyle(const QString& color, const QString& family, const QString& size, const QString& style,
                      const QString& weight, const QString& decoration)
{
    // The comparisons are exact, so this run of 44 spaces must match the dialog's format to the
    // character.
    const QString gap(44, QLatin1Char(' '));
    return "color: " + color + ";" + gap + "font-family: \"" + family + "\";" + gap + "font-size: " + size + "pt;" +
           gap + "font-style: " + style + ";" + gap + "font-weight: " + weight + ";" + gap +
           "text-decoration: " + decoration;
}

// Runs every dialog of the scope with the given answer instead of a user.
class Answer
{
public:
    // The runner stays installed while this object lives; the destructor clears it so that dialogs
    // of later tests are not answered by a lambda whose captures are gone.
    explicit Answer(kuTextObjectDialog::Runner runner) { kuTextObjectDialog::setRunner(std::move(runner)); }
    ~Answer() { kuTextObjectDialog::setRunner(nullptr); }
};

// The whole text is set at once rather than typed key by key, and the dialog's result is returned
// so that a runner can hand it back as the value of the dialog's run.
int typeAndAccept(kuTextObjectDialog* dialog, const QString& text)
{
    dialog->textEdit()->setPlainText(text);
    dialog->accept();
    return dialog->result();
}

} // namespace

// QtTest runs the private slots in the order they are declared, and each slot named with _data
// feeds its rows to the slot of the same name.
class tst_ChartObjectText : public QObject
{
    Q_OBJECT

private slots:
    void defaultStyleSheet();
    void percentInFamily();
    void familyThatIsNoCssName_data();
    void familyThatIsNoCssName();
    void everyControlRebuildsStyle_data();
    void everyControlRebuildsStyle();
    void modes();
    void editButtons_data();
    void editButtons();
    void sizesOutsideList_data();
    void sizesOutsideList();
    void boundedPaste_data();
    void boundedPaste();

    void newTextMaker_data();
    void newTextMaker();
    void escapeNewText();
    void properties();
    void styleSwitchesOnly_data();
    void styleSwitchesOnly();
    void jsonRoundTrip();
    void followsPointerCentred();
    void dropsWhereShown();
    void dragAndRelease();
    void releaseOutsideData();
    void repaintBounds();
    void largerThanThePlot_data();
    void largerThanThePlot();
    void doubleClickDeletes();
};

void tst_ChartObjectText::boundedPaste_data()
{
    // The cut length comes from the label class itself, so these rows follow any change to the
    // bound.
    const int max = kuChartObjectText::maxTextLength;
    QTest::addColumn<QString>("typed"); // before the paste, all of it selected when `replace`
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("length"); // of the text afterwards
    QTest::addColumn<bool>("told");
    // 5 << 20 gives 5,242,880 characters on one line; the kept text is cut to the bound, and the
    // notice is expected.
    QTest::newRow("5 MB in one line") << QString() << false << QString(5 << 20, QLatin1Char('x')) << max << true;
    // Seven characters repeated 700,000 times give 4,900,000 characters over many lines; the
    // result is the same cut as a single line.
    QTest::newRow("5 MB of lines") << QString() << false << QString("строка\n").repeated(700000) << max << true;
    // Three typed letters plus a full bound of pasted ones exceed the bound by three, so the text
    // is cut and the notice shows.
    QTest::newRow("after typed text") << QString("abc") << false << QString(max, QLatin1Char('y')) << max << true;
    // With the typed text selected, the paste replaces it and fits exactly, so no notice is
    // expected.
    QTest::newRow("over a selection") << QString("abc") << true << QString(max, QLatin1Char('y')) << max << false;
    // A five-character paste is well under the bound and goes in unchanged and unannounced.
    QTest::newRow("a short one") << QString() << false << QString("85.64") << 5 << false;
    // A character of two halves is kept whole or left out, never halved.
    QTest::newRow("a pair at the bound") << QString() << false
                                         << QString(max - 1, QLatin1Char('z')) + QString::fromUtf8("\xF0\x9F\x93\x88")
                                         << max - 1 << true;
}

// A paste of any size goes in at once, cut to what a label holds, and the dialog says it was cut
// and keeps its size; typing past the bound is taken back, and the label and its saved form stay
// within it.
void tst_ChartObjectText::boundedPaste()
{
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    QFETCH(QString, pasted);
    QFETCH(int, length);
    QFETCH(bool, told);
    kuTextObjectDialog dialog;
    QString accepted;
    // The runner takes the user's place inside execNew; it cannot use QVERIFY, since it must
    // return an int, so each failed check returns Rejected instead and the QCOMPARE on execNew
    // fails.
    Answer answer([&](kuTextObjectDialog* d) {
        kuTextLabelEdit* edit = d->textEdit();
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        // Selecting everything makes the paste replace the typed text instead of following it.
        if (replace)
            edit->selectAll();
        QApplication::clipboard()->setText(pasted);
        // The paste goes through the edit's own key handling, not setPlainText, so the edit's
        // bounding of pasted text is what gets checked.
        QTest::keySequence(edit, QKeySequence::Paste);
        // Events left over from the paste are handled first, so the preview and the limit label
        // are up to date for the checks.
        QCoreApplication::processEvents();
        // Three conditions: the text has the expected length, the preview mirrors the edit, and
        // the limit label is shown exactly when the row expects the notice.
        if (edit->toPlainText().size() != length || d->previewLabel()->text() != edit->toPlainText() ||
            !d->limitLabel()->isHidden() != told)
            return int(QDialog::Rejected);
        // The preview of a long text does not stretch the dialog past a small screen.
        const QSize least = d->minimumSizeHint();
        // A minimum size hint larger than 960 by 600 counts as the long preview stretching the
        // dialog.
        if (least.width() > 960 || least.height() > 600)
            return int(QDialog::Rejected);
        // Full: a typed letter does not stay.
        if (length == kuChartObjectText::maxTextLength) {
            QTest::keyClicks(edit, "q");
            QCoreApplication::processEvents();
            // A full edit must take back the typed letter, leaving the length at the bound.
            if (edit->toPlainText().size() != length)
                return int(QDialog::Rejected);
        }
        d->accept();
        // The preview is read after accept, so this is the text the dialog hands on.
        accepted = d->previewLabel()->text();
        return d->result();
    });
    QCOMPARE(dialog.execNew(), int(QDialog::Accepted));
    QCOMPARE(accepted.size(), length);
    // A final high surrogate would mean a pair was split; in the pair row the text ends at the
    // last 'z' instead.
    QVERIFY(accepted.isEmpty() || !QChar(accepted.back()).isHighSurrogate());
    // The kept text must be the start of the paste: the typed prefix is skipped unless the paste
    // replaced it, and 20 characters are enough to show it. In the row after typed text, mid(3)
    // leaves the y's.
    QVERIFY(pasted.startsWith(accepted.mid(replace ? 0 : typed.size()).left(20)));
    // execNew pushes the pointing-hand cursor (see modes), and no guard is held here, so it is
    // popped by hand.
    QGuiApplication::restoreOverrideCursor();

    // A label restored from a file is held to the same bound.
    auto core = chart();
    kuChartObjectText text(core.get(),
                           QJsonObject{{"params", QJsonArray{QJsonObject{{"name", "text"}, {"value", pasted}}}}});
    // The label built from JSON must cut its text with the same function the edit uses, giving the
    // same result for each row.
    QCOMPARE(text.text(), kuTextLabelEdit::bounded(pasted, kuChartObjectText::maxTextLength));
}

void tst_ChartObjectText::defaultStyleSheet()
{
    kuTextObjectDialog dialog;
    QCOMPARE(dialog.previewStyleFormat().size(), 312);
    // Arial, or the family the system gives for it.
    const QString family = dialog.fontComboBox()->currentText();
    // Comparing with QFontInfo accepts whatever family the system resolves Arial to.
    QCOMPARE(family, QFontInfo(QFont(QStringLiteral("Arial"))).family());
    QCOMPARE(dialog.sizeComboBox()->count(), 8);
    // The size list holds eight entries, with 7 chosen at start.
    QCOMPARE(dialog.sizeComboBox()->currentText(), QStringLiteral("7"));
    // The runner answers with the current result without touching any control, so the preview
    // keeps its default style.
    Answer answer([](kuTextObjectDialog* d) { return d->result(); });
    dialog.execNew();
    QCOMPARE(dialog.previewLabel()->styleSheet(), expectedStyle("#000000", family, "7", "normal", "normal", "none"));
}

void tst_ChartObjectText::percentInFamily()
{
    kuTextObjectDialog dialog;
    // Percent markers in a family name must reach the style literally and must not be taken as
    // placeholders to fill in.
    dialog.fontComboBox()->addItem(QStringLiteral("Od%3d %1"));
    // The added family is the last item, so choosing the last index picks it.
    dialog.fontComboBox()->setCurrentIndex(dialog.fontComboBox()->count() - 1);
    QCOMPARE(dialog.previewLabel()->styleSheet(),
             expectedStyle("#000000", "Od%3d %1", "7", "normal", "normal", "none"));
}

// Families Qt names with their foundry, or with quotes, are no CSS names: the rest of the style must still hold.
void tst_ChartObjectText::familyThatIsNoCssName_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("written");
    QTest::newRow("foundry") << QStringLiteral("Nimbus Sans [urw]") << QStringLiteral("Nimbus Sans [urw]");
    QTest::newRow("digit first") << QStringLiteral("3270 Mono") << QStringLiteral("3270 Mono");
    // A quote inside the family is written with a backslash before it, so it does not end the
    // quoted name in the style.
    QTest::newRow("quote") << QStringLiteral("My \"Font\"") << QStringLiteral("My \\\"Font\\\"");
}

void tst_ChartObjectText::familyThatIsNoCssName()
{
    QFETCH(QString, family);
    QFETCH(QString, written);
    kuTextObjectDialog dialog;
    dialog.fontComboBox()->addItem(family);
    dialog.fontComboBox()->setCurrentIndex(dialog.fontComboBox()->count() - 1);
    // Bold and size are set after the odd family so the test shows that the parts after the family
    // still apply.
    dialog.boldToolButton()->click();
    // Index 3 of the size list is 10, as the row check below and the size row of
    // everyControlRebuildsStyle both show.
    dialog.sizeComboBox()->setCurrentIndex(3);
    QCOMPARE(dialog.previewLabel()->styleSheet(), expectedStyle("#000000", written, "10", "normal", "bold", "none"));
    // Polishing applies the style sheet to the label's font, so the weight and point size show
    // that the sheet was parsed past the family.
    dialog.previewLabel()->ensurePolished();
    QCOMPARE(dialog.previewLabel()->font().weight(), int(QFont::Bold));
    QCOMPARE(dialog.previewLabel()->font().pointSize(), 10);
}

void tst_ChartObjectText::everyControlRebuildsStyle_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("style");
    // Each row changes one control and expects only its part of the style to differ from the
    // defaults; FAMILY is a marker filled in at run time.
    QTest::newRow("size") << Change([](kuTextObjectDialog* d) { d->sizeComboBox()->setCurrentIndex(3); })
                          << expectedStyle("#000000", "FAMILY", "10", "normal", "normal", "none");
    QTest::newRow("colour") << Change([](kuTextObjectDialog* d) { d->colorButton()->setColor(QColor("#123456")); })
                            << expectedStyle("#123456", "FAMILY", "7", "normal", "normal", "none");
    QTest::newRow("bold") << Change([](kuTextObjectDialog* d) { d->boldToolButton()->click(); })
                          << expectedStyle("#000000", "FAMILY", "7", "normal", "bold", "none");
    QTest::newRow("italic") << Change([](kuTextObjectDialog* d) { d->italicToolButton()->click(); })
                            << expectedStyle("#000000", "FAMILY", "7", "italic", "normal", "none");
    QTest::newRow("underline") << Change([](kuTextObjectDialog* d) { d->underlineToolButton()->click(); })
                               << expectedStyle("#000000", "FAMILY", "7", "normal", "normal", "underline");
}

void tst_ChartObjectText::everyControlRebuildsStyle()
{
    QFETCH(Change, change);
    QFETCH(QString, style);
    kuTextObjectDialog dialog;
    // The default family depends on the system, so the marker is replaced with what the dialog
    // actually picked.
    style.replace(QLatin1String("FAMILY"), dialog.fontComboBox()->currentText());
    change(&dialog);
    QCOMPARE(dialog.previewLabel()->styleSheet(), style);
    // Typing changes the text alone.
    dialog.textEdit()->setPlainText(QStringLiteral("Уровень"));
    QCOMPARE(dialog.previewLabel()->text(), QStringLiteral("Уровень"));
    QCOMPARE(dialog.previewLabel()->styleSheet(), style);
}

void tst_ChartObjectText::modes()
{
    CursorGuard guard;
    // A dialog that never started a run reports NotStarted, returns 0 from exec and refuses an
    // edit of no item.
    kuTextObjectDialog idle;
    QCOMPARE(idle.dialogMode(), int(kuTextObjectDialog::NotStarted));
    QCOMPARE(idle.exec(), 0);
    QCOMPARE(idle.deleteButton()->text(), QStringLiteral("Удалить"));
    QVERIFY(!idle.execEdit(nullptr));

    kuTextObjectDialog dialog;
    // A new-text run: the delete handler is called directly to show it has no effect there, and an
    // empty text is still accepted by the dialog.
    Answer answer([](kuTextObjectDialog* d) {
        // Outside the edit mode the delete button does nothing.
        d->handleDeleteText(d->deleteButton());
        return typeAndAccept(d, QString());
    });
    QCOMPARE(dialog.execNew(), int(QDialog::Accepted));
    QCOMPARE(dialog.dialogMode(), int(kuTextObjectDialog::NewText));
    // Deleting needs an existing item, so the button is disabled in new-text mode.
    QVERIFY(!dialog.deleteButton()->isEnabled());
    QVERIFY(dialog.cursorPushed());
    // The run pushed the pointing-hand cursor and left it on top for the placement that follows.
    QCOMPARE(CursorGuard::top(), Qt::PointingHandCursor);
}

void tst_ChartObjectText::editButtons_data()
{
    QTest::addColumn<QString>("button");
    // kept is execEdit's return and the item's visibility afterwards; changed means the item took
    // the new text and font.
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("changed");
    QTest::newRow("Cancel") << "cancel" << true << false;
    QTest::newRow("OK") << "ok" << true << true;
    // Delete makes execEdit return false and hides the item, and the typed text never reaches it.
    QTest::newRow("Удалить") << "delete" << false << false;
}

void tst_ChartObjectText::editButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, kept);
    QFETCH(bool, changed);
    // The item starts as 9-point Arial in a set colour, so the test can check which of these an
    // edit keeps.
    QGraphicsSimpleTextItem item(QStringLiteral("Было"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    item.setFont(font);
    item.setPen(QPen(QColor("#336699")));
    QString preview;
    Answer answer([&](kuTextObjectDialog* d) {
        // The checks sit in a lambda returning void because QCOMPARE and QVERIFY return from the
        // enclosing function; a failure ends only this block, but the test is still marked failed.
        [&] {
            QCOMPARE(d->dialogMode(), int(kuTextObjectDialog::EditText));
            QVERIFY(d->deleteButton()->isEnabled());
            QCOMPARE(d->textEdit()->toPlainText(), QStringLiteral("Было"));
            QCOMPARE(d->sizeComboBox()->currentText(), QStringLiteral("9"));
        }();
        // Text and bold are changed before every button, so cancel and delete must show that the
        // changes are dropped.
        d->textEdit()->setPlainText(QStringLiteral("Стало"));
        d->boldToolButton()->click();
        if (button == "ok")
            d->accept();
        else if (button == "cancel")
            d->reject();
        else
            d->deleteButton()->click();
        // Read after the button, the preview still holds the typed text even when the item is
        // deleted.
        preview = d->previewLabel()->text();
        return d->result();
    });
    kuTextObjectDialog dialog;
    QCOMPARE(dialog.execEdit(&item), kept);
    QCOMPARE(item.isVisible(), kept);
    if (button == "delete")
        QCOMPARE(preview, QStringLiteral("Стало"));
    QCOMPARE(item.text(), changed ? QStringLiteral("Стало") : QStringLiteral("Было"));
    if (changed) {
        // On OK the item takes the preview's font, now bold but still 9 points, and its pen colour
        // is left as it was.
        QCOMPARE(item.font(), dialog.previewLabel()->font());
        QCOMPARE(item.font().weight(), int(QFont::Bold));
        QCOMPARE(item.font().pointSize(), 9);
        QCOMPARE(item.pen().color(), QColor("#336699"));
    } else {
        // Cancel and delete leave the font untouched as well as the text.
        QCOMPARE(item.font(), font);
        QCOMPARE(item.pen().color(), QColor("#336699"));
    }
}

void tst_ChartObjectText::sizesOutsideList_data()
{
    // A row sets either points or pixels, and 0 marks the unit not used.
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("shown");
    // 6 points shows 7, both 14 and 20 points show 14, and 11 pixels shows 8.
    QTest::newRow("6 pt") << 6 << 0 << "7";
    QTest::newRow("14 pt") << 14 << 0 << "14";
    QTest::newRow("20 pt") << 20 << 0 << "14";
    QTest::newRow("11 px") << 0 << 11 << "8";
}

void tst_ChartObjectText::sizesOutsideList()
{
    QFETCH(int, points);
    QFETCH(int, pixels);
    QFETCH(QString, shown);
    QGraphicsSimpleTextItem item(QStringLiteral("x"));
    QFont font(QStringLiteral("Arial"));
    if (points > 0)
        font.setPointSize(points);
    else
        font.setPixelSize(pixels);
    item.setFont(font);
    Answer answer([&](kuTextObjectDialog* d) {
        d->accept();
        return d->result();
    });
    kuTextObjectDialog dialog;
    QVERIFY(dialog.execEdit(&item));
    QCOMPARE(dialog.sizeComboBox()->currentText(), shown);
    QVERIFY(dialog.previewLabel()->styleSheet().contains("font-size: " + shown + "pt;"));
    // Accepting writes the shown size back in points, so a 20-point item comes out at 14.
    QCOMPARE(item.font().pointSize(), shown.toInt());
}

void tst_ChartObjectText::newTextMaker_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("made");
    // Only OK with non-empty text makes an object; empty text or cancel makes none.
    QTest::newRow("OK with text") << "Вход" << true << true;
    QTest::newRow("OK without text") << "" << true << false;
    QTest::newRow("Cancel") << "Вход" << false << false;
}

void tst_ChartObjectText::newTextMaker()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(bool, made);
    auto core = chart();
    CursorGuard guard;
    Answer answer([&](kuTextObjectDialog* d) {
        d->textEdit()->setPlainText(typed);
        d->boldToolButton()->click();
        d->colorButton()->setColor(QColor("#aa0000"));
        ok ? d->accept() : d->reject();
        return d->result();
    });
    // Registering the makers lets createObject for a text run the dialog through the runner above.
    kuChartObjects::registerMakers();
    std::unique_ptr<kuChartObject> object(core->createObject(otText, QJsonObject()));
    QCOMPARE(bool(object), made);
    if (!made) {
        // With no object made, the cursor the dialog pushed must already be popped.
        QVERIFY(CursorGuard::balanced());
        return;
    }
    auto* text = qobject_cast<kuChartObjectText*>(object.get());
    QVERIFY(text);
    QCOMPARE(text->text(), typed);
    QCOMPARE(text->textFontWeight(), QStringLiteral("bold"));
    QCOMPARE(text->textColor(), QColor("#aa0000"));
    // The size was not touched in the dialog, so the new label has the dialog's default of 7.
    QCOMPARE(text->textFontSize(), 7);
    // A label being placed is drawn at 0.7 opacity; a label restored from JSON has full opacity.
    QCOMPARE(text->textItem()->opacity(), 0.7);
    QVERIFY(text->eventFilter()->isPlacing());
    // The pointing hand stays until the label is dropped.
    QCOMPARE(CursorGuard::top(), Qt::PointingHandCursor);
    // The label must be the scene's active object for the mouse events to place it.
    core->scene()->setActiveObject(text);
    send(core.get(), text->textItem(), QEvent::GraphicsSceneMouseMove, at(core.get(), 8, 120));
    send(core.get(), text->textItem(), QEvent::GraphicsSceneMousePress, at(core.get(), 8, 120));
    // The press alone drops the label: placing ends, the scene is released and the cursor is
    // popped before any release.
    QVERIFY(!text->eventFilter()->isPlacing());
    QVERIFY(!core->scene()->isGrabbed());
    QVERIFY(CursorGuard::balanced());
    // The release after the drop must not pop the cursor a second time.
    send(core.get(), text->textItem(), QEvent::GraphicsSceneMouseRelease, at(core.get(), 8, 120));
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectText::escapeNewText()
{
    auto core = chart();
    CursorGuard guard;
    Answer answer([](kuTextObjectDialog* d) { return typeAndAccept(d, QStringLiteral("Вход")); });
    kuChartObjects::registerMakers();
    kuChartObject* text = core->createObject(otText, QJsonObject());
    QVERIFY(text);
    // The label is appended so the test can show it is removed later.
    core->appendObject(text);
    core->scene()->setActiveObject(text);
    QCOMPARE(CursorGuard::top(), Qt::PointingHandCursor);
    // Escape cancels the placement: the label is hidden and its cursor popped.
    escape(text);
    QVERIFY(!text->graphicsItem()->isVisible());
    QVERIFY(CursorGuard::balanced());
    // The cancelled label leaves the object list only at the next redraw.
    core->redraw();
    QVERIFY(core->objects().isEmpty());
}

void tst_ChartObjectText::properties()
{
    auto core = chart();
    kuChartObjectText text(core.get(), QJsonObject());
    // The caption's font is sized in pixels (11 px): its size in points is derived.
    QCOMPARE(text.textFontSize(), 8);
    QCOMPARE(text.textFontFamily(), QStringLiteral("Tahoma"));
    QCOMPARE(text.textColor(), core->foreColor());
    // An unplaced label has no price (NaN) and an empty candle time.
    QVERIFY(std::isnan(text.price()));
    QCOMPARE(text.candleDateTime(), QString());
    // Sizes of zero or below are ignored and keep the current size.
    for (int ignored : {0, -1}) {
        text.setTextFontSize(ignored);
        QCOMPARE(text.textFontSize(), 8);
    }
    text.setTextFontSize(12);
    QCOMPARE(text.textItem()->font().pointSize(), 12);
    QVERIFY(!text.caption()->isVisible());
    // Every parameter is hidden, with its label equal to its name.
    for (const QJsonValue& p : text.params()) {
        const QJsonObject param = p.toObject();
        QCOMPARE(param.value("label").toString(), param.value("name").toString());
        QVERIFY(param.value("hidden").toBool());
    }
    QFont font = text.textItem()->font();
    // Weight 57 reads as normal and 58 as bold, so the switch lies between these two weights.
    font.setWeight(57);
    text.textItem()->setFont(font);
    QCOMPARE(text.textFontWeight(), QStringLiteral("normal"));
    font.setWeight(58);
    text.textItem()->setFont(font);
    QCOMPARE(text.textFontWeight(), QStringLiteral("bold"));
}

void tst_ChartObjectText::styleSwitchesOnly_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("read");
    // Each property takes only its two values; "oblique" is not one of them and reads back as
    // normal.
    QTest::newRow("italic") << QByteArray("textFontStyle") << "italic"
                            << "italic";
    QTest::newRow("style normal") << QByteArray("textFontStyle") << "normal"
                                  << "normal";
    QTest::newRow("style other") << QByteArray("textFontStyle") << "oblique"
                                 << "normal";
    QTest::newRow("bold") << QByteArray("textFontWeight") << "bold"
                          << "bold";
    QTest::newRow("weight normal") << QByteArray("textFontWeight") << "normal"
                                   << "normal";
    QTest::newRow("underline") << QByteArray("textDecoration") << "underline"
                               << "underline";
    QTest::newRow("decoration none") << QByteArray("textDecoration") << "none"
                                     << "none";
}

void tst_ChartObjectText::styleSwitchesOnly()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, value);
    QFETCH(QString, read);
    auto core = chart();
    kuChartObjectText text(core.get(), QJsonObject());
    const QFont before = text.textItem()->font();
    text.setProperty(property, value);
    QCOMPARE(text.property(property).toString(), read);
    // A rejected value, or the off value that matches the default, must leave the item's font
    // exactly as before.
    if (read != value || value == "normal" || value == "none")
        QCOMPARE(text.textItem()->font(), before);
}

void tst_ChartObjectText::jsonRoundTrip()
{
    auto core = chart();
    kuChartObjectText text(core.get(), QJsonObject());
    text.setText(QStringLiteral("Поддержка"));
    text.setTextColor(QColor("#00aa00"));
    text.setTextFontFamily(QStringLiteral("Arial"));
    text.setTextFontSize(10);
    text.setTextFontStyle(QStringLiteral("italic"));
    text.setTextFontWeight(QStringLiteral("bold"));
    text.setTextDecoration(QStringLiteral("underline"));
    text.setPrice(120.5);
    text.setDateTimeFromX(at(core.get(), 6, 120).x());
    const QJsonObject json = text.toJson();
    // The saved form carries type 1 and the text under "label".
    QCOMPARE(json.value("type").toInt(), 1);
    QCOMPARE(json.value("label").toString(), QStringLiteral("Поддержка"));
    kuChartObjectText restored(core.get(), json);
    // Parameters must survive the round trip unchanged, and the restored label is not in placement
    // mode.
    QCOMPARE(restored.params(), json.value("params").toArray());
    QCOMPARE(restored.textItem()->opacity(), 1.0);
    QVERIFY(!restored.eventFilter()->isPlacing());
    // The restored item shows only after repaint places it from the saved price and candle.
    restored.repaint();
    QVERIFY(restored.textItem()->isVisible());
    QCOMPARE(restored.textItem()->pos(), QPointF(at(core.get(), 6, 120.5)));
}

void tst_ChartObjectText::followsPointerCentred()
{
    auto core = chart();
    kuChartObjectText text(core.get(), QJsonObject());
    text.setText(QStringLiteral("Метка"));
    const QRectF r = text.textItem()->boundingRect();
    const QPointF pointer = at(core.get(), 10, 120);
    // While following, the label is centred on the pointer. For example, a label 40 px wide and 14
    // px high with the pointer at (300, 200) has its left edge at 280 and its top at 193.
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMouseMove, pointer);
    const double left = pointer.x() - r.width() / 2;
    const double top = pointer.y() - r.height() / 2;
    // The price the pointer picks lies on the price step.
    QCOMPARE(text.price(), core->priceAtPointer(qint64(top)));
    QCOMPARE(text.candleDateTime(), kuChartObjectBase::dateTimeToText(text.dateTimeAtX(left)));
    // At the plot's top-left corner the text stays inside.
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMouseMove, QPointF(double(core->plotLeft()), 0));
    QCOMPARE(text.price(), core->priceAtPointer(core->paneTop()));
    QCOMPARE(text.candleDateTime(), kuChartObjectBase::dateTimeToText(text.dateTimeAtX(double(core->plotLeft()))));
}

// A new text is dropped where the moves showed it, centred on the pointer: it
// does not jump to put its corner at the pointer.
void tst_ChartObjectText::dropsWhereShown()
{
    auto core = chart();
    CursorGuard guard;
    kuChartObjectText text(core.get(), QJsonObject());
    text.setText(QStringLiteral("Метка"));
    core->scene()->setActiveObject(&text);
    const QPointF pointer = at(core.get(), 10, 120);
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMouseMove, pointer);
    QVERIFY(text.textItem()->isVisible());
    // The position shown while following is what the drop must keep.
    const QPointF shown = text.textItem()->pos();
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMousePress, pointer);
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMouseRelease, pointer);
    QVERIFY(!text.eventFilter()->isPlacing());
    text.repaint();
    QCOMPARE(text.textItem()->pos(), shown);
}

void tst_ChartObjectText::dragAndRelease()
{
    auto core = chart();
    CursorGuard guard;
    // A label already anchored by a saved price and candle, which dragging moves.
    QJsonObject json{{"params", QJsonArray{QJsonObject{{"name", "text"}, {"value", "A"}},
                                           QJsonObject{{"name", "price"}, {"value", 120.0}},
                                           QJsonObject{{"name", "candleDateTime"}, {"value", "2024-03-01 12:50"}}}}};
    kuChartObjectText text(core.get(), json);
    // Not hovered: swallowed.
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMousePress, at(core.get(), 4, 122));
    QVERIFY(!core->scene()->isGrabbed());
    QVERIFY(CursorGuard::balanced());
    send(core.get(), text.textItem(), QEvent::GraphicsSceneHoverEnter);
    // Hovering dims the label to half opacity as a sign that it can be dragged.
    QCOMPARE(text.textItem()->opacity(), 0.5);
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMousePress, at(core.get(), 10, 120));
    // A press while hovered grabs the scene and pushes the drag cursor.
    QVERIFY(core->scene()->isGrabbed());
    QCOMPARE(CursorGuard::top(), Qt::DragMoveCursor);
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMouseRelease, at(core.get(), 4, 122));
    // The release re-anchors the label at the released point.
    QCOMPARE(text.candleDateTime(), kuChartObjectBase::dateTimeToText(candleTime(core.get(), 4)));
    // The price is the one at the whole pixel for 122, not 122 itself.
    QCOMPARE(text.price(), core->yToPrice(qint64(core->priceToY(122))));
    QVERIFY(!core->scene()->isGrabbed());
    QVERIFY(CursorGuard::balanced());
    send(core.get(), text.textItem(), QEvent::GraphicsSceneHoverLeave);
    // Leaving the label restores full opacity.
    QCOMPARE(text.textItem()->opacity(), 1.0);
}

void tst_ChartObjectText::releaseOutsideData()
{
    // Twelve candles: the slots left of the oldest hold none.
    auto core = chartfixture::coreWith(chartfixture::seriesOf(1, 12));
    core->redraw();
    CursorGuard guard;
    kuChartObjectText text(core.get(), QJsonObject());
    text.setText(QStringLiteral("B"));
    core->scene()->setActiveObject(&text);
    // The text goes where the moves show it, centred on the pointer and kept
    // inside the plot: here at the plot's left edge, over no candle.
    const QPointF beyond(double(core->plotLeft()) - 30, 100);
    // No candle lies under the plot's left edge, which is why the release there cannot drop the
    // label.
    QVERIFY(!text.dateTimeAtX(double(core->plotLeft())).isValid());
    // A release with no candle under the label does not drop it: placement and the grab both go
    // on.
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMouseRelease, beyond);
    QVERIFY(text.eventFilter()->isPlacing());
    QVERIFY(core->scene()->isGrabbed());
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMouseMove, at(core.get(), 5, 120));
    const QString anchored = text.candleDateTime();
    // A press outside the data still drops the label, keeping the anchor from the last move
    // instead of taking the slot with no candle.
    send(core.get(), text.textItem(), QEvent::GraphicsSceneMousePress, beyond);
    QVERIFY(!text.eventFilter()->isPlacing());
    QCOMPARE(text.candleDateTime(), anchored);
    text.repaint();
    QVERIFY(text.textItem()->isVisible());
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectText::repaintBounds()
{
    auto core = chart();
    kuChartObjectText text(core.get(), QJsonObject());
    text.setText(QStringLiteral("Длинная метка"));
    const double w = text.textItem()->boundingRect().width();
    // The newest candle: the text passes the plot's right edge, which cuts it.
    text.setDateTimeFromX(at(core.get(), 0, 120).x());
    text.setPrice(120);
    text.repaint();
    // The label runs past the plot's right edge, yet it stays visible because the clip item cuts
    // it rather than hiding it.
    QVERIFY(at(core.get(), 0, 120).x() + w > double(core->plotRight()));
    QVERIFY(text.textItem()->isVisible());
    // The label is a child of the plot's clip item, which clips its children to its shape.
    QCOMPARE(text.textItem()->parentItem(), core->plotClip());
    QVERIFY(core->plotClip()->flags() & QGraphicsItem::ItemClipsChildrenToShape);
    // Anchored at a candle scrolled out of view it is not drawn.
    text.setCandleDateTime(kuChartObjectBase::dateTimeToText(candleTime(core.get(), 49)));
    text.repaint();
    // A label anchored at a candle scrolled out of view is hidden at repaint.
    QVERIFY(!text.textItem()->isVisible());
    text.setDateTimeFromX(at(core.get(), 12, 120).x());
    text.repaint();
    QVERIFY(text.textItem()->isVisible());
    // Its top just above the pane's bottom still shows.
    text.setPrice(core->yToPrice(core->paneBottom() - 2));
    text.repaint();
    QVERIFY(text.textItem()->isVisible());
    // Hiding the label hides its item whatever its anchor.
    text.setVisible(false);
    QVERIFY(!text.textItem()->isVisible());
}

void tst_ChartObjectText::largerThanThePlot_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("forty lines in a low pane") << QString("Строка текста\n").repeated(40);
    QTest::newRow("a thousand characters in one line") << QString(kuChartObjectText::maxTextLength, QLatin1Char('x'));
    // 4,900,000 characters over many lines, given straight to setText.
    QTest::newRow("a paste cut to the bound") << QString("строка\n").repeated(700000);
}

// A text larger than the plot (a paste cut to the bound, in a pane made low by a small window)
// is drawn while it follows the pointer and once dropped: its top-left corner goes where the
// pointer is and stays in the plot, and the plot cuts the rest.
void tst_ChartObjectText::largerThanThePlot()
{
    QFETCH(QString, text);
    auto core = chartfixture::coreWith(chartfixture::seriesOf(1, 50), 400, 180);
    CursorGuard guard;
    auto* label = new kuChartObjectText(core.get(), QJsonObject());
    core->appendObject(label);
    label->setText(text);
    // Magenta text and fill let the pixel test below tell the label from the rest of the chart.
    label->setTextColor(Qt::magenta);
    label->textItem()->setBrush(Qt::magenta);
    QGraphicsItem* item = label->textItem();
    const QRectF plot(double(core->plotLeft()), double(core->paneTop()),
                      double(core->plotRight() + 3 - core->plotLeft()), core->paneHeight());
    // The label must overflow the plot in at least one direction, or the rows would not test
    // anything.
    QVERIFY(item->boundingRect().height() > plot.height() || item->boundingRect().width() > plot.width());
    core->scene()->setActiveObject(label);
    // The pointer sits over slot 12, 40% of the way down the pane.
    const QPointF pointer(kuChartAnchor::slotCentre(core.get(), 12), core->paneTop() + 0.4 * core->paneHeight());
    // Where the pointer is (centred where the text fits that way), and kept in the plot.
    const double cornerY = item->boundingRect().height() > plot.height()
                                   ? pointer.y()
                                   : std::max(plot.top(), pointer.y() - item->boundingRect().height() / 2);
    // The first pass checks the label while it follows the pointer, the second after a press and
    // release have dropped it and the chart has redrawn.
    for (bool dropped : {false, true}) {
        send(core.get(), item, dropped ? QEvent::GraphicsSceneMousePress : QEvent::GraphicsSceneMouseMove, pointer);
        if (dropped) {
            send(core.get(), item, QEvent::GraphicsSceneMouseRelease, pointer);
            QVERIFY(!label->eventFilter()->isPlacing());
            core->redraw();
        }
        QVERIFY(item->isVisible());
        QVERIFY(plot.contains(item->scenePos()));
        // A tolerance of 1.5 px allows for rounding the corner to whole pixels.
        QVERIFY(std::fabs(item->scenePos().y() - cornerY) < 1.5);
        // Drawn, and only inside the plot.
        QImage image(core->viewWidth(), core->viewHeight(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            core->scene()->render(&painter, QRectF(image.rect()), QRectF(image.rect()));
        }
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Strong red and blue with little green picks out magenta; each pixel's centre is
                // then tested against the plot.
                if (c.red() > 120 && c.blue() > 120 && c.green() < 80)
                    ++(plot.contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside);
            }
        }
        // Magenta inside the plot shows the label was drawn, and none outside shows the plot cut
        // all the rest.
        QVERIFY(inside > 0);
        QCOMPARE(outside, 0);
    }
    QVERIFY(CursorGuard::balanced());
}

void tst_ChartObjectText::doubleClickDeletes()
{
    auto core = chart();
    QJsonObject json{{"params", QJsonArray{QJsonObject{{"name", "text"}, {"value", "A"}},
                                           QJsonObject{{"name", "price"}, {"value", 120.0}},
                                           QJsonObject{{"name", "candleDateTime"}, {"value", "2024-03-01 12:50"}}}}};
    auto* text = new kuChartObjectText(core.get(), json);
    core->appendObject(text);
    // The spy counts modification signals over both the edit and the delete.
    QSignalSpy spy(core.get(), &kuChartCore::signal_onModifyObject);
    {
        // Each Answer lives in its own block, so the first runner is cleared before the second
        // double click.
        Answer answer([](kuTextObjectDialog* d) { return typeAndAccept(d, QStringLiteral("Б")); });
        send(core.get(), text->textItem(), QEvent::GraphicsSceneMouseDoubleClick);
    }
    // Accepting the edit replaces the text, and the label stays in place, not deleted.
    QCOMPARE(text->text(), QStringLiteral("Б"));
    QVERIFY(!text->isDeleted());
    {
        Answer answer([](kuTextObjectDialog* d) {
            // The delete button ends the run and marks the label deleted.
            d->deleteButton()->click();
            return d->result();
        });
        send(core.get(), text->textItem(), QEvent::GraphicsSceneMouseDoubleClick);
    }
    QVERIFY(text->isDeleted());
    QVERIFY(!text->textItem()->isVisible());
    // Neither the edit nor the delete emits the modify signal.
    QCOMPARE(spy.count(), 0);
    // A deleted label is removed from the list at the next redraw.
    core->redraw();
    QVERIFY(core->objects().isEmpty());
}

// QTEST_MAIN builds the application object that the widgets and the clipboard need and runs the
// slots; the moc include is required for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(tst_ChartObjectText)
#include "tst_chartobjecttext.moc"
