// What a pane's caption tells, seen through the chart window and its scene's mouse: the
// parameters the line is drawn with, the values of the candle under the pointer or else of
// the last closed one, and every pane draws its caption, readable over its lines.
#include <QtTest>

#include "chartscenefixture.h"
#include "indicatorfixture.h"
#include "kuchart.h"
#include "kuchartabstractaddta.h"
#include "kuchartcandle.h"
#include "kuchartdialogs.h"
#include "kuchartgraphicsitem.h"
#include "kuchartindicators.h"
#include "kuchartsettingmodel.h"
#include "kuchartsettings.h"
#include "kugraphicsscene.h"

#include <QCursor>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QImage>
#include <QJsonDocument>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

using chartfixture::seriesOf;

namespace {

constexpr int rsiKind = 13;
constexpr int macdKind = 8;

// Answers every modal dialog of the chart; the real ones come back when it goes.
struct Answers
{
    explicit Answers(std::function<int(QDialog*)> run) { kuChartDialogs::setExec(std::move(run)); }
    ~Answers()
    {
        kuChartDialogs::setExec({});
        kuChartDialogs::setSaveFileName({});
    }
};

// A chart window of many minutes and some days, shown, with indicators in panes of their own.
struct Window : chartscene::ShownChart
{
    explicit Window(QSize size, QList<int> kinds = {rsiKind}) : ShownChart(size, {seriesOf(1, 600), seriesOf(1440, 60)})
    {
        for (int kind : kinds) {
            auto* pane = kuChartIndicators::createById(kind, core(), QJsonObject());
            core()->appendObject(pane);
            panes << pane;
        }
        core()->rebuild();
    }

    // The caption's text when the candle at the index is the one it tells.
    QString captionAt(int pane, int candle) { return panes.at(pane)->valueText(candle); }
    QGraphicsProxyWidget* button(int pane, const char* name)
    {
        for (QGraphicsProxyWidget* proxy : panes.at(pane)->headerWidgets()) {
            if (proxy->widget()->objectName() == QLatin1String(name))
                return proxy;
        }
        return nullptr;
    }

    QList<kuChartAbstractTA*> panes;
};

// The middle of the k-th visible candle's slot (0 = the newest visible one).
double centreOf(const kuChartCore* core, int k)
{
    return double(core->plotLeft()) + core->plotWidth() - (k + 0.5) * core->candleWidth() * core->candleSpacing();
}

// A y in the price pane well away from the last price, whose label the pointer's gives way to.
double freeY(const kuChartCore* core)
{
    const double last = core->priceToY(core->candles().first().close);
    const double top = double(core->paneTop()) + 15;
    const double bottom = double(core->paneBottom()) - 25;
    return last - top > bottom - last ? top : bottom;
}

// The pointer, as the window system has it, away from every chart.
void pointerAway()
{
    QCursor::setPos(QPoint(5000, 5000));
    QCoreApplication::processEvents();
}

// A click through the scene, as the view hands it on.
void click(QGraphicsScene* scene, QPointF at)
{
    chartscene::press(scene, at);
    chartscene::release(scene, at);
}

// A live candle of the minute after the chart's newest, forming (2) or closed (1), with close p + 1.
void liveMinute(kuChart& chart, int updateType, double p)
{
    const QByteArray json = chartrows::update(updateType, {chartrows::live(1, p)});
    chart.slot_recevieLiveCandle(chart.paperID(), QJsonDocument::fromJson(json).object());
}

} // namespace

class tst_PaneCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kuChartIndicators::registerIndicators(); }
    void cleanup() { pointerAway(); }

    // RSI taken from 20 to 14 and to 3 in "Настройки графика" and saved: the caption names the
    // period the line is drawn with at once, whatever the pointer did meanwhile.
    void captionNamesItsParameters()
    {
        pointerAway();
        Window w(QSize(900, 600));
        kuChartAbstractTA* rsi = w.panes.first();
        QVERIFY(w.panes.first()->caption()->text().startsWith("RSI (20) "));
        for (int period : {14, 3}) {
            Answers answers([period](QDialog* d) {
                auto* dialog = qobject_cast<kuChartSettings*>(d);
                QAbstractItemModel* model = dialog->objectTable()->model();
                const QModelIndex shown = dialog->objectTable()->rootIndex();
                for (int i = 0; i < model->rowCount(shown); ++i) {
                    if (model->index(i, 0, shown).data(kuChartSettingModel::NameRole).toString() == "period")
                        model->setData(model->index(i, 1, shown), period);
                }
                dialog->accept();
                return dialog->result();
            });
            QGraphicsProxyWidget* edit = w.button(0, "subChartEditBtn");
            QVERIFY(edit);
            click(w.scene(), edit->sceneBoundingRect().center());
            QCOMPARE(rsi->period(), period);
            QCOMPARE(rsi->caption()->text(), w.captionAt(0, 0));
            QVERIFY(rsi->caption()->text().startsWith(QStringLiteral("RSI (%1) ").arg(period)));
        }
    }

    // Over a candle the captions tell its values; once the pointer has left the chart, by the
    // view's leave or unseen behind a menu, they and the hint tell the newest closed candle (all
    // are closed here) and no pointer price stays at the axis, also after a time-frame switch.
    void captionsFollowThePointer_data()
    {
        QTest::addColumn<bool>("leaveSeen");
        QTest::newRow("the view sees the pointer leave") << true;
        QTest::newRow("a menu entry chosen over another window") << false;
    }

    void captionsFollowThePointer()
    {
        QFETCH(bool, leaveSeen);
        pointerAway();
        Window w(QSize(900, 600), {rsiKind, macdKind});
        kuChartCore* core = w.core();
        chartscene::move(w.scene(), {centreOf(core, 5), freeY(core)});
        QCOMPARE(w.panes.at(0)->caption()->text(), w.captionAt(0, 5));
        QCOMPARE(w.panes.at(1)->caption()->text(), w.captionAt(1, 5));
        QVERIFY(core->cursorLabel()->isVisible());
        QVERIFY(core->hintItem()->toPlainText().trimmed().size() > 0);

        if (leaveSeen) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(w.chart.graphicsView(), &leave);
        } else {
            // "Таймфрейм" → "день" of the chart's menu, chosen with the pointer elsewhere.
            std::unique_ptr<QMenu> menu(w.scene()->buildContextMenu());
            menu->actions().first()->menu()->actions().at(6)->trigger();
            QCOMPARE(core->timeFrame(), 1440);
        }
        for (int pane = 0; pane < 2; ++pane) {
            QCOMPARE(w.panes.at(pane)->caption()->text(), w.captionAt(pane, 0));
            QVERIFY(w.panes.at(pane)->caption()->isVisible());
        }
        QVERIFY(!core->cursorLabel()->isVisible());
        QCOMPARE(core->hintItem()->toPlainText(),
                 candleHint(core->candles().first(), core->timeFrame(), core->priceDecimals()));

        // Every time frame draws the first pane's caption too, with the newest candle's values.
        for (int frame : {1, 1440, 1}) {
            core->setTimeFrame(frame);
            QTRY_VERIFY(w.panes.at(0)->caption()->isVisible());
            QCOMPARE(w.panes.at(0)->caption()->text(), w.captionAt(0, 0));
            QVERIFY(!core->cursorLabel()->isVisible());
            QVERIFY(w.drawnAfresh());
        }
    }

    // Indicators are computed as a candle comes or closes, not at each trade between. Off the
    // chart the captions and the hint tell the last closed candle, as hovering it does; over the
    // forming candle, moved by trades since its values were computed, they tell no value; once it
    // closes they tell its values, as a computation afresh gives them.
    void captionsTellClosedCandles()
    {
        pointerAway();
        Window w(QSize(900, 600), {rsiKind, macdKind});
        kuChartCore* core = w.core();
        const double before = core->candles().first().close;
        // A new minute comes at its first trade, then trades take it far from there.
        liveMinute(w.chart, 2, before + 20);
        liveMinute(w.chart, 2, before - 40);
        QVERIFY(core->candles().first().provisional);
        QCOMPARE(core->lastClosedIndex(), 1);
        const QString stale = w.captionAt(0, 0);
        const QString closedHint = candleHint(core->candles().at(1), 1, core->priceDecimals());
        QVERIFY(closedHint.contains(QStringLiteral("13:00:00")));
        for (int pane = 0; pane < 2; ++pane)
            QCOMPARE(w.panes.at(pane)->caption()->text(), w.captionAt(pane, 1));
        QCOMPARE(core->hintItem()->toPlainText(), closedHint);
        QVERIFY(w.drawnAfresh());

        // Hovered, the last closed candle tells the same; the forming one no value.
        QStringList offChart;
        for (int pane = 0; pane < 2; ++pane)
            offChart << w.panes.at(pane)->caption()->text();
        chartscene::move(w.scene(), {centreOf(core, 1), freeY(core)});
        for (int pane = 0; pane < 2; ++pane)
            QCOMPARE(w.panes.at(pane)->caption()->text(), offChart.at(pane));
        QCOMPARE(core->hintItem()->toPlainText(), closedHint);
        chartscene::move(w.scene(), {centreOf(core, 0), freeY(core)});
        for (int pane = 0; pane < 2; ++pane)
            QCOMPARE(w.panes.at(pane)->caption()->text(), w.captionAt(pane, -1));
        QCOMPARE(core->hintItem()->toPlainText(), candleHint(core->candles().first(), 1, core->priceDecimals()));

        // The values computed afresh for the forming candle are not those it had at its first trade.
        core->markSeriesChanged();
        core->redraw();
        QVERIFY(w.captionAt(0, 0) != stale);

        // It closes (the pointer gone unseen): its own values, computed for it as it closed.
        liveMinute(w.chart, 1, before - 40);
        QVERIFY(!core->candles().first().provisional);
        QCOMPARE(core->lastClosedIndex(), 0);
        QCOMPARE(w.panes.at(1)->caption()->text(), w.captionAt(1, 0));
        QCOMPARE(core->hintItem()->toPlainText(), candleHint(core->candles().first(), 1, core->priceDecimals()));
        QVERIFY(w.drawnAfresh());
        std::unique_ptr<kuChartAbstractTA> fresh(kuChartIndicators::createById(rsiKind, core, QJsonObject()));
        QCOMPARE(w.panes.at(0)->caption()->text(), fresh->valueText(0));
    }

    // A saved picture is of the chart, not of where the pointer stood: captions and hint of the
    // last closed candle, no pointer price.
    void savedPictureHasNoPointer()
    {
        pointerAway();
        Window w(QSize(900, 600));
        kuChartCore* core = w.core();
        chartscene::move(w.scene(), {centreOf(core, 7), freeY(core)});
        QCOMPARE(w.panes.first()->caption()->text(), w.captionAt(0, 7));
        QTemporaryDir dir;
        Answers answers([](QDialog*) { return int(QDialog::Rejected); });
        kuChartDialogs::setSaveFileName(
                [&](QWidget*, const QString&, const QString&) { return dir.filePath("c.png"); });
        w.chart.chartPrint();
        const QImage saved(dir.filePath("c.png"));
        QVERIFY(!saved.isNull());
        QCOMPARE(w.panes.first()->caption()->text(), w.captionAt(0, 0));
        QCOMPARE(core->hintItem()->toPlainText(), candleHint(core->candles().first(), 1, core->priceDecimals()));
        QVERIFY(!core->cursorLabel()->isVisible());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
                 w.chart.graphicsView()->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // Every pane says what it shows: its caption is drawn in it, on the chart's background so
    // that no line or level strikes through the text, made smaller in a pane too low for it and
    // cut short before the pane's buttons; low panes (three charts stacked, a floating chart,
    // twelve panes of some 29 pixels) and narrow charts too.
    void captionInEveryPane_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("panes");
        QTest::newRow("1600 x 1000, two panes") << QSize(1600, 1000) << 2;
        QTest::newRow("three charts stacked: 1600 x 330, two panes") << QSize(1600, 330) << 2;
        QTest::newRow("floating 330 x 330, one pane") << QSize(330, 330) << 1;
        QTest::newRow("narrow 260 x 600, two panes") << QSize(260, 600) << 2;
        QTest::newRow("low 900 x 260, two panes") << QSize(900, 260) << 2;
        QTest::newRow("twelve panes in 1280 x 800") << QSize(1280, 800) << 12;
        QTest::newRow("twelve panes in 960 x 600") << QSize(960, 600) << 12;
    }

    void captionInEveryPane()
    {
        QFETCH(QSize, size);
        QFETCH(int, panes);
        pointerAway();
        QList<int> kinds;
        for (int i = 0; i < panes; ++i)
            kinds << (i % 2 == 0 ? macdKind : rsiKind);
        Window w(size, kinds);
        kuChartCore* core = w.core();
        // Over several candles: the values, and with them the caption's width, change.
        for (int candle : {-1, 0, 3, 40}) {
            if (candle >= 0)
                chartscene::move(w.scene(), {centreOf(core, candle), freeY(core)});
            for (kuChartAbstractTA* pane : qAsConst(w.panes)) {
                kuChartLabelItem* caption = pane->caption();
                QVERIFY(pane->paneHeight() > 0);
                const QString whole = pane->valueText(core->lastClosedIndex());
                QVERIFY2(caption->isVisible() && caption->isDrawn(), qPrintable(whole));
                QCOMPARE(caption->backing(), core->backColor());
                const QRectF r = caption->sceneBoundingRect();
                // In its pane: the top of the text at least, the rest clipped by the pane.
                QVERIFY2(r.top() >= pane->paneTop() && r.top() < pane->paneTop() + pane->paneHeight() - 4,
                         qPrintable(whole));
                // Over the pane's lines, so that its background keeps them off the text.
                for (kuChartAbstractTA* plot : pane->children()) {
                    if (!plot->itemPool().isEmpty())
                        QVERIFY(caption->zValue() > plot->itemPool().first()->graphicsItem()->zValue());
                }
                for (QGraphicsProxyWidget* button : pane->headerWidgets())
                    QVERIFY2(!button->sceneBoundingRect().intersects(r), qPrintable(caption->text()));
                // The whole text where there is room for it; else cut short with an ellipsis.
                if (candle < 0 && caption->text() != whole)
                    QVERIFY2(caption->text().endsWith(QChar(0x2026)), qPrintable(caption->text()));
            }
            QVERIFY(w.drawnAfresh());
        }
        if (size.width() >= 900) {
            for (kuChartAbstractTA* pane : qAsConst(w.panes))
                QCOMPARE(pane->caption()->text(), pane->valueText(core->lastClosedIndex()));
        }
    }
};

QTEST_MAIN(tst_PaneCaptions)
#include "tst_panecaptions.moc"
