/*
 * Checks that kuKeptLines::draw paints exactly the pixels QPainter::drawText paints for the same
 * text, flags, rectangle, font, resolution and layout direction. The data function supplies the
 * cases, and the test function renders a reference image with drawText. It then primes one
 * kuKeptLines on an image of another resolution and draws twice with it into fresh images. Each
 * result must match the reference bit for bit.
 */
#include "kukeptlines.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

// Lines drawn from kept layouts are the very pixels the painter draws for the same text.
class tst_KeptLines : public QObject
{
    Q_OBJECT

private slots:
    void drawnAsThePainterDraws_data();
    void drawnAsThePainterDraws();
};

void tst_KeptLines::drawnAsThePainterDraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QSize>("place");
    QTest::addColumn<int>("dpi");
    // The painter's; a widget's painter lays out left to right.
    QTest::addColumn<int>("direction");

    // Vertical centring in both, so a row shorter than its font (the 18-pixel place for the
    // 31-pixel font) tests clipping or overflow above and below.
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    QFont title;
    title.setPointSize(10);
    title.setWeight(75);
    QFont summary;
    summary.setWeight(63);
    QFont tiny;
    tiny.setPixelSize(7);
    QFont large;
    large.setPixelSize(31);
    large.setItalic(true);
    QFont underlined = summary;
    underlined.setUnderline(true);
    // The common place for a single line; rows that need spill, wrap or an odd height give their
    // own size.
    const QSize row(620, 24);

    QTest::newRow("account title") << "Состояние счета L01-00000F00" << left << title << row << 96
                                   << int(Qt::LeftToRight);
    QTest::newRow("account summary") << "Баланс. стоимость 1 234 567.89" << right << summary << row << 96
                                     << int(Qt::LeftToRight);
    QTest::newRow("orders summary") << "Новые: 3 / На исполн.: 12" << right << summary << row << 96
                                    << int(Qt::LeftToRight);
    QTest::newRow("odd height") << "Баланс. стоимость -0.05" << right << summary << QSize(300, 23) << 96
                                << int(Qt::LeftToRight);
    // 90 pixels is narrower than the text, so the drawn glyphs run past the rect and the image
    // margin around it catches the overflow.
    QTest::newRow("wider than its place")
            << "Состояние счета L01-00000F00" << left << title << QSize(90, 24) << 96 << int(Qt::LeftToRight);
    QTest::newRow("right, wider than its place")
            << "Баланс. стоимость 1 234 567.89" << right << summary << QSize(90, 24) << 96 << int(Qt::LeftToRight);
    QTest::newRow("higher than its place")
            << "Состояние счета L01" << left << large << QSize(400, 18) << 96 << int(Qt::LeftToRight);
    QTest::newRow("tiny") << "Баланс. стоимость 7" << right << tiny << row << 96 << int(Qt::LeftToRight);
    QTest::newRow("latin and digits") << "Account 42: fi ffl AV Wa" << left << summary << row << 96
                                      << int(Qt::LeftToRight);
    QTest::newRow("other resolution") << "Баланс. стоимость 1 234 567.89" << right << summary << row << 144
                                      << int(Qt::LeftToRight);
    QTest::newRow("underlined") << "Баланс. стоимость 5" << right << underlined << row << 96 << int(Qt::LeftToRight);
    // The newline makes drawText lay out two lines in a 40-pixel place, so kept lines must hold
    // more than one line.
    QTest::newRow("two lines") << "Новые: 3\nНа исполн.: 12" << right << summary << QSize(300, 40) << 96
                               << int(Qt::LeftToRight);
    QTest::newRow("blank at the end") << "Состояние счета L01 " << right << title << row << 96 << int(Qt::LeftToRight);
    QTest::newRow("centred") << "Состояние счета L01" << int(Qt::AlignCenter) << title << row << 96
                             << int(Qt::LeftToRight);
    // With LayoutDirectionAuto the painter takes the direction from the text, not a fixed setting.
    QTest::newRow("direction of the text")
            << "Баланс. стоимость 1 234.50" << right << summary << row << 96 << int(Qt::LayoutDirectionAuto);
    QTest::newRow("right-to-left text") << "שלום, счет L01: 1 234.50" << right << summary << row << 96
                                        << int(Qt::LayoutDirectionAuto);
    QTest::newRow("right-to-left text, left")
            << "שלום, счет L01: 1 234.50" << left << summary << row << 96 << int(Qt::LeftToRight);
    QTest::newRow("right-to-left painter")
            << "Состояние счета L01" << left << title << row << 96 << int(Qt::RightToLeft);
    QTest::newRow("top") << "Состояние счета L01" << int(Qt::AlignLeft | Qt::AlignTop) << title << row << 96
                         << int(Qt::LeftToRight);
}

void tst_KeptLines::drawnAsThePainterDraws()
{
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(QFont, font);
    QFETCH(QSize, place);
    QFETCH(int, dpi);
    QFETCH(int, direction);

    // The rect is offset by (7, 5) so the image margin lies on every side of it.
    const QRect rect(QPoint(7, 5), place);
    const auto picture = [&](const std::function<void(QPainter*)>& draw) {
        // The image is the place plus 14 by 10, a 7-pixel margin left and right and 5 above and
        // below the rect at (7, 5).
        QImage image(place + QSize(14, 10), QImage::Format_ARGB32_Premultiplied);
        // Dots per inch to dots per metre: 96 / 0.0254 ≈ 3779.5 rounds to 3780, and 144 gives
        // 5669.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(QColor("#f4f6f9"));
        QPainter painter(&image);
        painter.setPen(QColor("#4d4d4d"));
        painter.setFont(font);
        painter.setLayoutDirection(Qt::LayoutDirection(direction));
        draw(&painter);
        return image;
    };
    const QImage expected = picture([&](QPainter* painter) { painter->drawText(rect, flags, text); });
    // One instance serves the draw into elsewhere and both passes, so anything it keeps carries
    // from one call to the next.
    kuKeptLines lines;
    // The same font at another resolution first: what was kept for it does not serve here.
    QImage elsewhere(QSize(700, 60), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&elsewhere);
        painter.setFont(font);
        painter.setLayoutDirection(Qt::LayoutDirection(direction));
        // Nothing is compared here; this draw only leaves behind what lines keeps for a resolution
        // other than the one set by dpi.
        lines.draw(&painter, rect, flags, text);
    }
    // The second pass repeats the identical draw, so whatever the first pass kept must still give
    // the reference pixels.
    for (int pass = 0; pass < 2; ++pass) {
        const QImage drawn = picture([&](QPainter* painter) { lines.draw(painter, rect, flags, text); });
        // The pass number in the message tells a first-draw mismatch from one on the repeated
        // draw.
        QVERIFY2(drawn == expected, qPrintable(QStringLiteral("pass %1").arg(pass)));
    }
}

QTEST_MAIN(tst_KeptLines)
#include "tst_keptlines.moc"
