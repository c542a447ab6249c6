/*
 * Drives kuPortfolioMarginChart through its public calls and checks what it shows. setValues sets
 * the bar item's progress brush and fraction, the two marker ratios and the three amount texts,
 * and relayout must leave every item where it stands. Each test builds its own chart and gives the
 * scene a rect before setValues, because the bar's left edge follows the scene width. The pixel
 * tests render the scene into an image and compare colours or whole images, and the redraw test
 * also shows a real view and watches its repaints. The last test checks the progress-rect item's
 * clamping on its own.
 */
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPainter>
#include <QSignalSpy>
#include <QTextDocument>
#include <QtTest>

#include <cmath>

#include "kuportfoliomargin.h"
#include "screenwatch.h"

// The margin panel: fill colour and fraction, marker places, amounts and layout.
class tst_PortfolioMargin : public QObject
{
    Q_OBJECT

    static QString texts(const kuPortfolioMarginChart& chart)
    {
        // Joins the portfolio, initial and minimum texts with '|' so one comparison covers all
        // three. After clearValues all three are empty and the result is "||".
        return QStringList{chart.portfolioText()->toPlainText(), chart.initialText()->toPlainText(),
                           chart.minimumText()->toPlainText()}
                .join('|');
    }

private slots:
    void values_data()
    {
        // Inputs to setValues, in the order portfolio, initial, minimum.
        QTest::addColumn<double>("portfolio");
        QTest::addColumn<double>("initial");
        QTest::addColumn<double>("minimum");
        // Empty: the panel has no fill yet.
        QTest::addColumn<QString>("fill");
        // Expected bar fraction. The rows bear out a scale of initial + minimum: with 100 and 50 a
        // portfolio of 80 fills 80 / 150, and anything above 150 fills the whole bar (1.0).
        QTest::addColumn<double>("progress");
        // Marker places on the same scale: 100 / 150 = 2/3 and 50 / 150 = 1/3.
        QTest::addColumn<double>("ratioInitial");
        QTest::addColumn<double>("ratioMinimum");
        QTest::addColumn<QString>("texts");

        QTest::newRow("above the initial margin")
                << 150.0 << 100.0 << 50.0 << "#00702c" << 1.0 << 2.0 / 3 << 1.0 / 3 << "150.00|100.00|50.00";
        QTest::newRow("between the margins")
                << 80.0 << 100.0 << 50.0 << "#b36258" << 80.0 / 150 << 2.0 / 3 << 1.0 / 3 << "80.00|100.00|50.00";
        QTest::newRow("below the minimum")
                << 40.0 << 100.0 << 50.0 << "#ff0000" << 40.0 / 150 << 2.0 / 3 << 1.0 / 3 << "40.00|100.00|50.00";
        // Exactly at the minimum (50 against 50) the expected fill is the one of the row above the
        // initial margin, not that of the rows below it.
        QTest::newRow("at the minimum") << 50.0 << 100.0 << 50.0 << "#00702c" << 50.0 / 150 << 2.0 / 3 << 1.0 / 3
                                        << "50.00|100.00|50.00";
        // For a negative margin, a NaN portfolio or an infinite margin the rows expect no brush
        // and the fraction left at the bar's starting 1.0. They also expect the 0.8 and 0.32
        // ratios that a new chart has, and texts of "0.0".
        QTest::newRow("negative initial margin") << 150.0 << -1.0 << 50.0 << "" << 1.0 << 0.8 << 0.32 << "0.0|0.0|0.0";
        // All zeros are accepted: the fill and the two-decimal texts appear, the fraction is 0,
        // and the markers keep the 0.8 and 0.32 they start with.
        QTest::newRow("no margins") << 0.0 << 0.0 << 0.0 << "#00702c" << 0.0 << 0.8 << 0.32 << "0.00|0.00|0.00";
        QTest::newRow("NaN portfolio") << std::nan("") << 100.0 << 50.0 << "" << 1.0 << 0.8 << 0.32 << "0.0|0.0|0.0";
        QTest::newRow("infinite margin") << 150.0 << 100.0 << HUGE_VAL << "" << 1.0 << 0.8 << 0.32 << "0.0|0.0|0.0";
        // Amounts are grouped in threes with a space and rounded to two decimals, so 1234567.891
        // shows as 1 234 567.89. It is far above the 150 scale, so the bar is full.
        QTest::newRow("thousands") << 1234567.891 << 100.0 << 50.0 << "#00702c" << 1.0 << 2.0 / 3 << 1.0 / 3
                                   << "1 234 567.89|100.00|50.00";
    }

    void values()
    {
        QFETCH(double, portfolio);
        QFETCH(double, initial);
        QFETCH(double, minimum);
        QFETCH(QString, fill);
        QFETCH(double, progress);
        QFETCH(double, ratioInitial);
        QFETCH(double, ratioMinimum);
        QFETCH(QString, texts);

        kuPortfolioMarginChart chart;
        // The rect comes first so that setValues has a width to lay out against.
        chart.scene()->setSceneRect(0, 0, 600, 50);
        chart.setValues(portfolio, initial, minimum);
        const QBrush brush = chart.bar()->progressBrush();
        // An empty expected fill means the brush style must be NoBrush, and its colour is then not
        // checked.
        if (fill.isEmpty()) {
            QCOMPARE(brush.style(), Qt::NoBrush);
        } else {
            QCOMPARE(brush.style(), Qt::SolidPattern);
            QCOMPARE(brush.color().name(), fill);
        }
        QCOMPARE(chart.bar()->progress(), progress);
        QCOMPARE(chart.ratioInitial(), ratioInitial);
        QCOMPARE(chart.ratioMinimum(), ratioMinimum);
        QCOMPARE(tst_PortfolioMargin::texts(chart), texts);
    }

    // Each panel keeps its own marker places.
    void panelsKeepTheirRatios()
    {
        // Two charts with different figures. If the ratios were shared, the second setValues would
        // move the first chart's markers.
        kuPortfolioMarginChart first;
        kuPortfolioMarginChart second;
        first.scene()->setSceneRect(0, 0, 600, 50);
        second.scene()->setSceneRect(0, 0, 600, 50);
        first.setValues(150, 100, 50);
        second.setValues(10, 30, 10);
        QCOMPARE(first.ratioInitial(), 2.0 / 3);
        QCOMPARE(second.ratioInitial(), 0.75);
        // The first chart's initial-margin text sits at ratio 2/3. relayout must keep it there,
        // and the second chart's text, at 0.75 of the same width, lies further right.
        const double firstX = first.initialText()->x();
        first.relayout();
        QCOMPARE(first.initialText()->x(), firstX);
        QVERIFY(second.initialText()->x() > firstX);
        // No margins leave the markers where they stood.
        second.setValues(0, 0, 0);
        // Still 10 / (30 + 10) from the earlier 10, 30, 10, since all-zero figures leave the
        // markers in place.
        QCOMPARE(second.ratioMinimum(), 0.25);
    }

    void layout_data()
    {
        // Scene widths: one roomy, one narrower than the amount texts, and zero, where the bar
        // width must still not go negative.
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 800;
        QTest::newRow("narrower than the texts") << 40;
        QTest::newRow("empty") << 0;
    }

    void layout()
    {
        QFETCH(int, width);
        kuPortfolioMarginChart chart;
        chart.scene()->setSceneRect(0, 0, width, 50);
        // Nine-digit amounts give long texts to squeeze into the narrow widths.
        chart.setValues(123456789.0, 100000000.0, 50000000.0);
        const QRectF bar = chart.bar()->rect();
        QVERIFY(bar.width() >= 0);
        QCOMPARE(bar.height(), 10.0);
        QCOMPARE(bar.top(), 10.0);
        // The bar starts at 5% of the scene width, truncated to a whole number: 800 gives 40, 40
        // gives 2 and 0 gives 0. Its top and height are both a fixed 10.
        QCOMPARE(bar.left(), double(int(width * 0.05)));
        // Laying out again keeps every item where it is.
        const QPointF text = chart.portfolioText()->pos();
        chart.relayout();
        QCOMPARE(chart.portfolioText()->pos(), text);
        QCOMPARE(chart.bar()->rect(), bar);
    }

    void fill_data()
    {
        QTest::addColumn<double>("portfolio");
        QTest::addColumn<double>("initial");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<bool>("filled");
        // Every row must be accepted by setValues. With both margins zero, even a portfolio of
        // 1274411 must colour nothing inside the bar.
        QTest::newRow("no margins") << 1274411.0 << 0.0 << 0.0 << false;
        // 1 / 150 of the bar is too small a share to colour a pixel on the sampled line.
        QTest::newRow("a sliver") << 1.0 << 100.0 << 50.0 << false;
        // 75 / 150 fills half the bar.
        QTest::newRow("half") << 75.0 << 100.0 << 50.0 << true;
    }

    // The fill stays inside the bar: an end short of the bar's start fills nothing beside it.
    void fill()
    {
        QFETCH(double, portfolio);
        QFETCH(double, initial);
        QFETCH(double, minimum);
        QFETCH(bool, filled);
        kuPortfolioMarginChart chart;
        chart.scene()->setSceneRect(0, 0, 800, 50);
        QVERIFY(chart.setValues(portfolio, initial, minimum));
        // Renders the whole 800×50 scene onto white so pixels can be read back.
        QImage image(800, 50, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        chart.scene()->render(&painter, QRectF(0, 0, 800, 50), QRectF(0, 0, 800, 50));
        painter.end();
        const QColor fill = chart.bar()->progressBrush().color();
        const QRectF bar = chart.bar()->rect();
        int beside = 0;
        int inside = 0;
        // Scans the bar's middle row. A pixel in the fill colour left of the bar's start counts as
        // beside; any other one, including right of the bar, counts as inside.
        for (int x = 0; x < 800; ++x) {
            if (image.pixelColor(x, int(bar.center().y())) == fill)
                ++(x < bar.left() ? beside : inside);
        }
        QCOMPARE(beside, 0);
        QCOMPARE(inside > 0, filled);
    }

    // No account: no amounts and no fill.
    void cleared()
    {
        // clearValues after real figures empties the texts, drops the brush to NoBrush and sets
        // the fraction to 0, not to the 1.0 a new bar starts with.
        kuPortfolioMarginChart chart;
        chart.scene()->setSceneRect(0, 0, 600, 50);
        chart.setValues(150, 100, 50);
        chart.clearValues();
        QCOMPARE(texts(chart), QStringLiteral("||"));
        QCOMPARE(chart.bar()->progressBrush().style(), Qt::NoBrush);
        QCOMPARE(chart.bar()->progress(), 0.0);
    }

    // The same figures again leave the panel as drawn; zeros after a clearing are shown.
    void sameValuesAgain()
    {
        kuPortfolioMarginChart chart;
        chart.scene()->setSceneRect(0, 0, 600, 50);
        QVERIFY(chart.setValues(150, 100, 50));
        // Lets the scene deliver the changed signal from the first setValues before the spy starts
        // counting.
        QCoreApplication::processEvents();
        QSignalSpy changed(chart.scene(), &QGraphicsScene::changed);
        // The same figures again still return true but must touch no item, so the scene emits no
        // changed signal.
        QVERIFY(chart.setValues(150, 100, 50));
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        QVERIFY(chart.setValues(151, 100, 50));
        QCoreApplication::processEvents();
        // The scene gathers its updates into one changed signal per pass of the event loop, so the
        // new portfolio amount counts once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(texts(chart), QStringLiteral("151.00|100.00|50.00"));
        chart.clearValues();
        QVERIFY(chart.setValues(0, 0, 0));
        QCOMPARE(texts(chart), QStringLiteral("0.00|0.00|0.00"));
    }

    void updatesDrawAsNew_data()
    {
        // Each row gives the figures first set on a shown chart, the figures set afterwards, and
        // the scene width for the second step.
        QTest::addColumn<QVector<double>>("before");
        QTest::addColumn<QVector<double>>("after");
        QTest::addColumn<int>("width");
        const QVector<double> start{150, 100, 50};
        QTest::newRow("portfolio moves") << start << QVector<double>{1151.5, 100, 50} << 600;
        // Both portfolios show as 150.00 and both exceed the 150 scale, so nothing visible should
        // differ.
        QTest::newRow("same amounts shown")
                << QVector<double>{150.001, 100, 50} << QVector<double>{150.004, 100, 50} << 600;
        QTest::newRow("fill colour") << start << QVector<double>{75, 100, 50} << 600;
        QTest::newRow("red fill") << start << QVector<double>{40, 100, 50} << 600;
        QTest::newRow("margins move") << start << QVector<double>{150, 120, 30} << 600;
        // Same figures on a wider scene: only the layout changes what is drawn.
        QTest::newRow("wider panel") << start << start << 700;
        QTest::newRow("narrower panel, new amounts") << start << QVector<double>{99, 100, 50} << 450;
    }

    // A changed panel shows on screen what a new panel with the same figures draws.
    void updatesDrawAsNew()
    {
        QFETCH(QVector<double>, before);
        QFETCH(QVector<double>, after);
        QFETCH(int, width);
        // Renders the chart's scene rect onto a white image of the same size, apart from any view.
        const auto render = [](kuPortfolioMarginChart& chart) {
            const QRectF area = chart.scene()->sceneRect();
            QImage image(area.size().toSize(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            chart.scene()->render(&painter, QRectF(QPointF(), area.size()), area);
            return image;
        };
        kuPortfolioMarginChart chart;
        // A frameless view without scroll bars, aligned top-left and wider than the scene, so
        // scene pixels fall onto the viewport from its top-left corner.
        QGraphicsView view(chart.scene());
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view.resize(700, 50);
        chart.scene()->setSceneRect(0, 0, 600, 50);
        QVERIFY(chart.setValues(before[0], before[1], before[2]));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        RepaintWatch paints(view.viewport());
        QVERIFY(paints.waitSettled());
        // Every row applies the width first, then the figures, then relayout.
        chart.scene()->setSceneRect(0, 0, width, 50);
        QVERIFY(chart.setValues(after[0], after[1], after[2]));
        chart.relayout();
        // Nothing of the old amounts is kept to undo.
        QVERIFY(!chart.portfolioText()->document()->isUndoAvailable());
        QVERIFY(paints.waitSettled());
        QCOMPARE(stalePixels(view.viewport()), 0);

        // A new chart given only the final width and figures is the reference. Both its texts and
        // its rendered image must match those of the changed chart.
        kuPortfolioMarginChart fresh;
        fresh.scene()->setSceneRect(0, 0, width, 50);
        QVERIFY(fresh.setValues(after[0], after[1], after[2]));
        QCOMPARE(texts(chart), texts(fresh));
        QCOMPARE(render(chart), render(fresh));
    }

    void setProgressClamps()
    {
        // A bare bar starts full (1.0) with no brush style and magenta as its brush colour.
        kuGraphicsProgressRectItem bar;
        QCOMPARE(bar.progress(), 1.0);
        QCOMPARE(bar.progressBrush().style(), Qt::NoBrush);
        QCOMPARE(bar.progressBrush().color(), QColor(Qt::magenta));
        // Fractions outside [0, 1] clamp to the nearest end, and NaN becomes 0 rather than passing
        // through.
        bar.setProgress(-0.5);
        QCOMPARE(bar.progress(), 0.0);
        bar.setProgress(2);
        QCOMPARE(bar.progress(), 1.0);
        bar.setProgress(std::nan(""));
        QCOMPARE(bar.progress(), 0.0);
    }
};

QTEST_MAIN(tst_PortfolioMargin)
#include "tst_portfoliomargin.moc"
