// Text items that keep what they draw (captions, labels, level values) against Qt's own simple
// text item: every pixel the same, whether the text is drawn for the first time or from what was
// kept, and a change of text, font or colours never leaves the old drawing.
#include "kucharttextitem.h"
#include "kugraphicstextitem.h"
#include "screenwatch.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>
#include <QtTest>

#include <functional>

namespace {

// Stripes of every colour, so that a text blended into the wrong pixel shows.
QImage background(QImage::Format format)
{
    // The stripe pattern is fixed, so two calls give the same image and only the text drawn on top
    // can differ. For example, pixel (10, 20) gets red 70, green (260 + 10) % 256 = 14 and blue
    // 200.
    QImage image(160, 70, format);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 13 + x) % 256, (x * y) % 256));
    }
    return image;
}

// Each field's default is the one every test draws with unless it sets its own, so the item and
// its reference get the same look.
struct Look
{
    QString text;
    int pixelSize = 11;
    QPen pen = QPen(Qt::darkGray);
    QBrush brush = QBrush(Qt::black);
};

// Starting from the item's current font keeps whatever else that font carries, and only the family
// and pixel size are replaced. The same function dresses both the item under test and the
// reference, so any difference between them comes from their drawing alone.
void dress(QGraphicsSimpleTextItem& item, const Look& look)
{
    QFont font = item.font();
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPixelSize(look.pixelSize);
    item.setFont(font);
    item.setPen(look.pen);
    item.setBrush(look.brush);
    item.setText(look.text);
}

// The item painted at `at` on the background, through a painter the set-up prepares.
QImage drawn(QGraphicsSimpleTextItem& item, QPointF at, QImage::Format format,
             const std::function<void(QPainter&)>& setUp = {})
{
    // Each call paints on a fresh background, so two images compare equal only when the text
    // blended onto them is the same.
    QImage image = background(format);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The set-up runs before the translation, so a clip is given in image pixels. A scale also
    // applies to the offset: at (10, 20) with scale 1.5 the text lands at (15, 30).
    if (setUp)
        setUp(painter);
    painter.translate(at);
    QStyleOptionGraphicsItem option;
    // The exposed rect covers the whole bounding rect, so the item is asked to paint all of
    // itself. No widget is passed.
    option.exposedRect = item.boundingRect();
    item.paint(&painter, &option, nullptr);
    return image;
}

// A plain QGraphicsSimpleTextItem with the same look gives the expected pixels.
QImage reference(const Look& look, QPointF at, QImage::Format format, const std::function<void(QPainter&)>& setUp = {})
{
    QGraphicsSimpleTextItem item;
    dress(item, look);
    return drawn(item, at, format, setUp);
}

} // namespace

// QtTest runs each slot, and a slot named with a _data suffix supplies the rows for the slot of
// the same name.
class tst_ChartText : public QObject
{
    Q_OBJECT

private slots:
    void keptTextDrawsAsTheItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPointF>("at");
        // The format travels as an int and is cast back to QImage::Format in the test.
        QTest::addColumn<int>("format");
        QTest::addColumn<QPen>("pen");
        QTest::addColumn<bool>("clipped");
        // The last column holds what drewKeptText must report after every pass for that row.
        QTest::addColumn<bool>("kept");
        const int argb = QImage::Format_ARGB32_Premultiplied;
        const int rgb = QImage::Format_RGB32;
        const QPen outline(Qt::darkGray);
        QTest::newRow("a caption on the pixel grid")
                << "SMA (20) 101.25" << QPointF(10, 20) << argb << outline << false << true;
        // Fractional positions check that the kept drawing is placed to the same sub-pixel as the
        // item's own.
        QTest::newRow("a quarter pixel off")
                << "RSI (14) 45.23" << QPointF(10.25, 20.75) << argb << outline << false << true;
        QTest::newRow("half a pixel off, on the screen's format")
                << "MACD (12, 26, 9) -0.0123" << QPointF(3.5, 30.5) << rgb << outline << false << true;
        QTest::newRow("Cyrillic and digits")
                << QStringLiteral("Объем 1 234 567") << QPointF(7.3, 11.6) << rgb << outline << false << true;
        QTest::newRow("two lines") << "30\n70" << QPointF(40.9, 5.1) << argb << outline << false << true;
        QTest::newRow("a wide coloured outline") << "BB (20, 2) 99.10" << QPointF(12.6, 22.2) << rgb
                                                 << QPen(QColor(200, 30, 30, 160), 2.0) << false << true;
        // The clip set up below cuts this caption at x from 30 to 90 and y below 27.
        QTest::newRow("cut by the pane's clip")
                << "STOCH (5, 3, 3) 81.77" << QPointF(5.7, 18.4) << rgb << outline << true << true;
        // Glyphs drawn as glyphs, not outlined: the item's own drawing.
        QTest::newRow("no outline") << "20" << QPointF(10.5, 20) << rgb << QPen(Qt::NoPen) << false << false;
    }

    // Drawn for the first time and again from what was kept, the text is the item's own drawing.
    void keptTextDrawsAsTheItem()
    {
        QFETCH(QString, text);
        QFETCH(QPointF, at);
        QFETCH(int, format);
        QFETCH(QPen, pen);
        QFETCH(bool, clipped);
        QFETCH(bool, kept);
        Look look;
        look.text = text;
        look.pen = pen;
        const auto clip = [clipped](QPainter& painter) {
            if (clipped)
                painter.setClipRect(QRect(30, 0, 60, 27));
        };
        // The reference is drawn through the same clip, so only the parts both drawings keep are
        // compared.
        const QImage expected = reference(look, at, QImage::Format(format), clip);
        kuChartTextItem item;
        dress(item, look);
        // The first pass draws the text for the first time, and the second draws it from what was
        // kept. Both must match the same reference, and drewKeptText must report the row's value
        // on each pass.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(drawn(item, at, QImage::Format(format), clip), expected);
            QCOMPARE(item.drewKeptText(), kept);
        }
    }

    // Each change is drawn at the next paint, as a new item of that look draws it.
    void changesAreDrawnAnew()
    {
        Look look;
        look.text = "RSI (14) 45.23";
        QPointF at(10.25, 20.5);
        const QImage::Format format = QImage::Format_RGB32;
        kuChartTextItem item;
        dress(item, look);
        QImage before = drawn(item, at, format);
        // The changes capture look and at by reference, so each one edits the state that the next
        // dress and draw use. The changes build on one another, so each step differs from the one
        // before it by a single change.
        const QList<std::function<void()>> changes{
                [&] { look.text = "RSI (14) 45.28"; }, [&] { look.pixelSize = 12; },
                [&] { look.pen = QPen(Qt::blue); },    [&] { look.brush = QBrush(Qt::red); },
                [&] { at += QPointF(0.5, 0.25); },     [&] { at += QPointF(3, 4); },
        };
        for (int i = 0; i < changes.size(); ++i) {
            changes.at(i)();
            dress(item, look);
            const QImage after = drawn(item, at, format);
            // The item still draws from what it keeps after a change, so the check is that what it
            // kept was renewed, not dropped.
            QVERIFY2(item.drewKeptText(), qPrintable(QString::number(i)));
            QVERIFY2(after == reference(look, at, format), qPrintable(QString::number(i)));
            // Each change must alter the pixels, otherwise equality with the reference would not
            // show that the change was drawn.
            QVERIFY2(after != before, qPrintable(QString::number(i)));
            before = after;
        }
    }

    void shownTextDrawsAsANewOne_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("new price") << "1 200.50"
                                   << "1 200.75";
        QTest::newRow("longer") << "99.50"
                                << "12 100.25";
        QTest::newRow("shorter") << "12 100.25"
                                 << "9.5";
        QTest::newRow("first text") << ""
                                    << "100.00";
        QTest::newRow("emptied") << "100.00"
                                 << "";
        QTest::newRow("two lines") << "100.00"
                                   << "100.00\n+1.25";
        // The same text and empty texts are included so that showing them must still end as a new
        // label would.
        QTest::newRow("same") << "100.00"
                              << "100.00";
    }

    // A price label given a new text shows on screen what a label made with that text draws,
    // its box and its line where that label has them.
    void shownTextDrawsAsANewOne()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QGraphicsScene scene(0, 0, 300, 60);
        // Both labels are built by this one function, so they differ only in their text.
        const auto dressed = [&scene](const QString& text) {
            auto* label = new kuGraphicsTextItem;
            QFont font = label->font();
            font.setPixelSize(13);
            font.setWeight(63);
            label->setFont(font);
            label->setDefaultTextColor(Qt::black);
            label->setLineLength(-100);
            label->setPlainText(text);
            label->setPos(150, 10);
            scene.addItem(label);
            return label;
        };
        kuGraphicsTextItem* label = dressed(before);
        QGraphicsView view(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The view has no frame or scroll bars and the scene's size, so the grab shows the scene
        // directly.
        view.resize(300, 60);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        RepaintWatch paints(view.viewport());
        QVERIFY(paints.waitSettled());
        // The text goes to the new one, back, and to the new one again, so nothing left from an
        // earlier text may stay in the drawing or the document.
        label->showText(after);
        label->showText(before);
        label->showText(after);
        // Nothing of the old texts is kept to undo.
        QVERIFY(!label->document()->isUndoAvailable());
        QVERIFY(paints.waitSettled());
        // After the paints settle, no pixel on the viewport may be left from an earlier text.
        QCOMPARE(stalePixels(view.viewport()), 0);
        // The text, box, line and picture are taken before the label is deleted, to compare with
        // the fresh label below.
        const QImage shown = view.viewport()->grab().toImage();
        const QString text = label->toPlainText();
        const QRectF box = label->boundingRect();
        const QLineF line = label->lineItem()->line();

        // The old label is removed and deleted so that only the fresh one, made with the new text
        // at the same place, is drawn in the second grab.
        scene.removeItem(label);
        delete label;
        kuGraphicsTextItem* fresh = dressed(after);
        QVERIFY(paints.waitSettled());
        QCOMPARE(text, fresh->toPlainText());
        QCOMPARE(box, fresh->boundingRect());
        QCOMPARE(line, fresh->lineItem()->line());
        QCOMPARE(shown, view.viewport()->grab().toImage());
    }

    // A painter that would blend a picture otherwise than the text's own drawing gets the item's
    // own drawing.
    void otherPaintersGetTheItemsDrawing_data()
    {
        // The kind picks the painter set-up below: 0 is opacity, 1 is scale, and 2 is the multiply
        // composition.
        QTest::addColumn<int>("kind");
        QTest::newRow("half transparent (a hovered object)") << 0;
        QTest::newRow("scaled") << 1;
        QTest::newRow("another composition") << 2;
    }

    void otherPaintersGetTheItemsDrawing()
    {
        QFETCH(int, kind);
        const auto setUp = [kind](QPainter& painter) {
            if (kind == 0)
                painter.setOpacity(0.5);
            else if (kind == 1)
                painter.scale(1.5, 1.5);
            else
                painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        };
        Look look;
        look.text = "SMA (20) 101.25";
        kuChartTextItem item;
        dress(item, look);
        // A first draw with a plain painter leaves the item drawing from what it keeps.
        drawn(item, QPointF(10, 20), QImage::Format_RGB32);
        QVERIFY(item.drewKeptText());
        // Through the changed painter the item must match the plain item painted the same way, and
        // then report that it did not draw its kept text.
        QCOMPARE(drawn(item, QPointF(10, 20), QImage::Format_RGB32, setUp),
                 reference(look, QPointF(10, 20), QImage::Format_RGB32, setUp));
        QVERIFY(!item.drewKeptText());
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(tst_ChartText)
#include "tst_charttext.moc"
