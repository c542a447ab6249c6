// The volume pane every chart has: hidden until switched on, below every
// indicator pane, bars coloured against the next older candle, caption texts,
// its settings page and button, and no bars left over when nothing is drawn.
#include <QtTest>

#include "chartfixture.h"
#include "kuchartgraphicsitem.h"
#include "kuchartindicators.h"
#include "kuchartobjectvolume.h"
#include "kuchartsubpanes.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSimpleTextItem>
#include <QToolButton>

#include <memory>

namespace {

// Candles with the volumes given newest first.
std::unique_ptr<kuChartCore> coreWithVolumes(const QVector<double>& newestFirst, int width = 800, int height = 600)
{
    // Each candle gets the same prices, so only the volume differs between bars. Times step back
    // 60 seconds from chartrows::t0, which makes index 0 the newest: {30, 20, 10} gives candles at
    // t0, t0-60 and t0-120.
    QVector<kuChartCandle> candles;
    for (int i = 0; i < newestFirst.size(); ++i) {
        kuChartCandle c = chartfixture::candle(100, 102, 99, 101, chartrows::t0 - quint64(i) * 60);
        c.volume = newestFirst.at(i);
        candles.append(c);
    }
    return chartfixture::coreWith(chartfixture::seriesFrom(1, candles), width, height);
}

kuChartObjectVolume* volumeOf(const kuChartCore& core)
{
    // qobject_cast yields nullptr when the core's volume object is not a kuChartObjectVolume;
    // hiddenUntilSwitchedOn checks for that, and the other callers dereference it directly.
    return qobject_cast<kuChartObjectVolume*>(core.volumeObject());
}

kuChartObjectVolume_p* barsOf(const kuChartCore& core)
{
    // The bar series is taken to be the pane's first QObject child; value(0) gives nullptr when
    // the pane has no children, and the cast then passes that nullptr on.
    return qobject_cast<kuChartObjectVolume_p*>(volumeOf(core)->children().value(0));
}

// The page the settings dialog edits, with one value changed; children are searched too.
void setParam(QJsonObject& json, const QString& name, const QJsonValue& value)
{
    // QJsonObject and QJsonArray hand out copies, so each edited param is written back with
    // replace() and the whole array is inserted again. Every param with the name is changed, not
    // only the first.
    QJsonArray params = json.value("params").toArray();
    for (int i = 0; i < params.size(); ++i) {
        QJsonObject p = params.at(i).toObject();
        if (p.value("name").toString() == name) {
            p.insert("value", value);
            params.replace(i, p);
        }
    }
    json.insert("params", params);
    // The recursion reaches the series page under childrenObject, so a colour kept on the child
    // (volumeUpColor) can be set through the pane's page.
    QJsonArray children = json.value("childrenObject").toArray();
    for (int i = 0; i < children.size(); ++i) {
        QJsonObject child = children.at(i).toObject();
        setParam(child, name, value);
        children.replace(i, child);
    }
    // The key is written back only when children exist, so a page without children does not gain
    // an empty childrenObject array.
    if (!children.isEmpty())
        json.insert("childrenObject", children);
}

void showVolume(kuChartCore& core, bool show = true)
{
    // The current page is read first, so every setting except isVisible is applied unchanged;
    // callers redraw afterwards before they check panes or bars.
    QJsonObject page = core.volumeSettings();
    setParam(page, "isVisible", show);
    core.applySettings({page});
}

QStringList paramNames(const QJsonObject& json)
{
    // Names keep the order of the params array, so comparing the list against a literal also
    // checks that order.
    QStringList names;
    for (const QJsonValue& p : json.value("params").toArray())
        names << p.toObject().value("name").toString();
    return names;
}

QJsonObject paramOf(const QJsonObject& json, const QString& name)
{
    for (const QJsonValue& p : json.value("params").toArray()) {
        if (p.toObject().value("name").toString() == name)
            return p.toObject();
    }
    // A missing param gives an empty object; reading "hidden" or "label" from it then gives false
    // or an empty string, not an error.
    return {};
}

QVector<kuChartGraphicsRectItem*> drawnBars(const kuChartObjectVolume_p* bars)
{
    QVector<kuChartGraphicsRectItem*> drawn;
    // Pool items can stay in the pool after a redraw. A bar counts as drawn only if it is a rect
    // item, is visible and is not the all-zero rect, so hidden and zeroed leftovers are both left
    // out. The order is the pool's order, and colours() reads it as newest visible first.
    for (kuChartGraphicsItem* item : bars->itemPool()) {
        auto* rect = dynamic_cast<kuChartGraphicsRectItem*>(item);
        if (rect && rect->isVisible() && rect->rect() != QRectF(0, 0, 0, 0))
            drawn << rect;
    }
    return drawn;
}

// The x at the middle of a candle's slot.
int xOfCandle(const kuChartCore& core, int index)
{
    // A slot is the candle width times the spacing. Slots are counted from the right edge,
    // starting at firstVisible. With plotLeft 0, plotWidth 700, a slot of 10 and firstVisible 0,
    // index 1 gives 700 - 10 * 1.5 = 685. The int() cast truncates.
    const double slot = core.candleWidth() * core.candleSpacing();
    return int(core.plotLeft() + core.plotWidth() - slot * (index - core.firstVisible() + 0.5));
}

} // namespace

class tst_Volume : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once before the first slot, so the RSI and ATR indicators used
    // below are registered before any chart is built.
    void initTestCase() { kuChartIndicators::registerWithChart(); }

    // A new chart has the pane switched off; the setting adds it at the bottom.
    void hiddenUntilSwitchedOn()
    {
        // Eight volumes, so eight bars are expected once the pane is switched on.
        auto core = coreWithVolumes({30, 20, 10, 40, 50, 60, 70, 80});
        kuChartObjectVolume* volume = volumeOf(*core);
        QVERIFY(volume);
        QVERIFY(!volume->isVisible());
        QCOMPARE(core->visibleSubPaneCount(), 0);
        QVERIFY(drawnBars(barsOf(*core)).isEmpty());
        QVERIFY(!volume->separator()->isVisible());

        const QJsonObject shown = paramOf(core->volumeSettings(), "isVisible");
        QCOMPARE(shown.value("label").toString(), QString("Показать объем"));
        QCOMPARE(shown.value("hidden").toBool(), false);
        QCOMPARE(shown.value("availableValue").toObject(), (QJsonObject{{"Да", true}, {"Нет", false}}));

        // Both indicators are appended before the volume pane is switched on. Even so, the volume
        // pane ends up below both of them. Each pane top is the previous one plus the volume
        // pane's height, so all three panes are expected to be the same height.
        auto* rsi = new kuChart_TA_RSI(core.get(), QJsonObject());
        auto* atr = new kuChart_TA_ATR(core.get(), QJsonObject());
        core->appendObject(rsi);
        core->appendObject(atr);
        showVolume(*core);
        core->redraw();
        QVERIFY(volume->isVisible());
        // The count is the two indicator panes plus the volume pane.
        QCOMPARE(core->visibleSubPaneCount(), 3);
        const double height = volume->paneHeight();
        QVERIFY(height > 0);
        QCOMPARE(atr->paneTop(), rsi->paneTop() + height);
        QCOMPARE(volume->paneTop(), atr->paneTop() + height);
        QCOMPARE(drawnBars(barsOf(*core)).size(), 8);

        // Switching off removes only the volume pane, which leaves 2, and clears every bar from
        // the pool.
        showVolume(*core, false);
        core->redraw();
        QCOMPARE(core->visibleSubPaneCount(), 2);
        QVERIFY(drawnBars(barsOf(*core)).isEmpty());
    }

    // Each bar against the next older candle; equal or no older candle: up.
    void colours_data()
    {
        QTest::addColumn<QVector<double>>("volumes"); // newest first
        QTest::addColumn<int>("first");               // first visible candle
        QTest::addColumn<QString>("colours");         // from the newest visible bar
        QTest::newRow("equal") << QVector<double>{5, 5, 5} << 0 << "uuu";
        // Tracing newest first: 3 < 5 gives d, 5 > 4 gives u, 4 = 4 gives u, 4 < 6 gives d, and 6
        // has no older candle, so u.
        QTest::newRow("rise and fall") << QVector<double>{3, 5, 4, 4, 6} << 0 << "duudu";
        // With first = 2 the visible bars are 4, 4 and 6. The first 4 is still compared with the
        // next older 4, which is equal, so u; the second 4 is below 6, so d; and 6 has no older
        // candle, so u.
        QTest::newRow("scrolled") << QVector<double>{3, 5, 4, 4, 6} << 2 << "udu";
        QTest::newRow("oldest alone in view") << QVector<double>{1, 9, 2} << 2 << "u";
        QTest::newRow("two candles") << QVector<double>{1, 2} << 0 << "du";
    }
    void colours()
    {
        QFETCH(QVector<double>, volumes);
        QFETCH(int, first);
        QFETCH(QString, colours);
        auto core = coreWithVolumes(volumes);
        showVolume(*core);
        // The first visible index is set on the series directly. The QCOMPARE after the redraw
        // checks that drawing kept that index.
        core->currentSeries()->firstVisible = first;
        core->redraw();
        QCOMPARE(core->firstVisible(), first);
        kuChartObjectVolume_p* bars = barsOf(*core);
        // The colours are set after the first redraw, and a second redraw applies them. Blue and
        // yellow differ from the default #00ff00 and #ff0000, so matching them shows the setters
        // took effect. Any other fill is recorded as '?'.
        bars->setVolumeUpColor(Qt::blue);
        bars->setVolumeDownColor(Qt::yellow);
        core->redraw();
        const QVector<kuChartGraphicsRectItem*> drawn = drawnBars(bars);
        QString got;
        for (kuChartGraphicsRectItem* bar : drawn) {
            const QColor fill = bar->brush().color();
            got += fill == QColor(Qt::blue) ? 'u' : fill == QColor(Qt::yellow) ? 'd' : '?';
            QCOMPARE(bar->pen().color(), core->foreColor());
            QCOMPARE(bar->rect().width(), double(core->candleWidth()));
            // Bars stand on the pane's zero line.
            QCOMPARE(bar->rect().bottom(), bars->valueToY(0));
        }
        QCOMPARE(got, colours);
        // The tallest visible bar sets the top of the value axis.
        const double highest = *std::max_element(volumes.begin() + first, volumes.end());
        // The maximum is taken over the visible slice only, and the range is (1.05 * max, 0). For
        // "scrolled", max(4, 4, 6) = 6 gives (6.3, 0); for "oldest alone in view", 2 gives (2.1,
        // 0).
        QCOMPARE(bars->valueRange(), qMakePair(1.05 * highest, 0.0));
    }

    void captions_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("text");
        // Digits are grouped in threes with spaces: 1234567 becomes 1 234 567. The 999 and 0 rows
        // check that no separator appears below a thousand.
        QTest::newRow("millions") << 1234567.0 << "Объем: 1 234 567";
        QTest::newRow("thousand") << 1000.0 << "Объем: 1 000";
        QTest::newRow("below a thousand") << 999.0 << "Объем: 999";
        QTest::newRow("none traded") << 0.0 << "Объем: 0";
    }
    void captions()
    {
        QFETCH(double, volume);
        QFETCH(QString, text);
        // The older candle's volume is 7, so pointing at index 1 gives a known caption. Index 2 is
        // past the last candle and gives an empty text. The pane's text is the series text with a
        // leading space, and for -1 it is the space alone.
        auto core = coreWithVolumes({volume, 7});
        kuChartObjectVolume* pane = volumeOf(*core);
        QCOMPARE(barsOf(*core)->valueText(0), text);
        QCOMPARE(pane->valueText(0), " " + text);
        QCOMPARE(barsOf(*core)->valueText(2), QString());
        QCOMPARE(pane->valueText(-1), QString(" "));

        showVolume(*core);
        core->redraw();
        // No pointer: the newest candle's volume.
        QCOMPARE(pane->caption()->text(), " " + text);
        // Index 1 is the older of the two candles, one slot left of the newest.
        core->showCursorInfo(xOfCandle(*core, 1));
        QCOMPARE(pane->caption()->text(), QString(" Объем: 7"));
        // No candle under the pointer, or the pointer gone: the newest candle's again.
        core->showCursorInfo(int(core->plotRight()) + 5);
        QCOMPARE(pane->caption()->text(), " " + text);
        core->showCursorInfo(xOfCandle(*core, 1));
        core->pointerLeft();
        QCOMPARE(pane->caption()->text(), " " + text);
    }

    // The settings page carries the switch and the two colours; an edited page comes back.
    void settingsRoundTrip()
    {
        auto core = coreWithVolumes({4, 3, 2, 1});
        kuChartObjectVolume* volume = volumeOf(*core);
        // The pane page holds color, which is hidden, and the visibility switch. Its one child is
        // the bar series page with the two visible volume colours.
        const QJsonObject json = volume->toJson();
        QCOMPARE(json.value("type").toInt(), int(otIndicatorPane));
        QCOMPARE(json.value("indType").toInt(), -10);
        QCOMPARE(json.value("label").toString(), QString("chartObject"));
        QCOMPARE(paramNames(json), (QStringList{"color", "isVisible"}));
        QVERIFY(paramOf(json, "color").value("hidden").toBool());
        const QJsonArray children = json.value("childrenObject").toArray();
        QCOMPARE(children.size(), 1);
        const QJsonObject series = children.first().toObject();
        QCOMPARE(series.value("type").toInt(), int(otVolumeBars));
        QCOMPARE(series.value("indType").toInt(), -1010);
        QCOMPARE(paramNames(series), (QStringList{"color", "volumeUpColor", "volumeDownColor"}));
        QVERIFY(paramOf(series, "color").value("hidden").toBool());
        QCOMPARE(paramOf(series, "volumeUpColor").value("label").toString(), QString("Up volume"));
        QCOMPARE(paramOf(series, "volumeUpColor").value("value").toString(), QString("#00ff00"));
        QCOMPARE(paramOf(series, "volumeDownColor").value("label").toString(), QString("Down volume"));
        QCOMPARE(paramOf(series, "volumeDownColor").value("value").toString(), QString("#ff0000"));
        QVERIFY(!paramOf(series, "volumeDownColor").value("hidden").toBool());

        // The values written here are the hex forms of blue and yellow, which are compared with
        // Qt::blue and Qt::yellow below.
        QJsonObject page = core->volumeSettings();
        setParam(page, "isVisible", true);
        setParam(page, "volumeUpColor", "#0000ff");
        setParam(page, "volumeDownColor", "#ffff00");
        // A second chart with the same four candles. Its pane name is read before the pending
        // state is applied and compared after, to show the page was applied to the pane the chart
        // already had.
        auto restored = coreWithVolumes({4, 3, 2, 1});
        const QString name = volumeOf(*restored)->objectName();
        // The pending settings take effect at the next redraw; everything checked below follows
        // that redraw.
        restored->setPendingState(QJsonObject{{"settings", QJsonArray{page}}});
        restored->redraw();
        QVERIFY(volumeOf(*restored)->isVisible());
        QCOMPARE(volumeOf(*restored)->objectName(), name);
        QCOMPARE(barsOf(*restored)->volumeUpColor(), QColor(Qt::blue));
        QCOMPARE(barsOf(*restored)->volumeDownColor(), QColor(Qt::yellow));
        // Four candles, four bars, now shown because the restored page switched the pane on.
        QCOMPARE(drawnBars(barsOf(*restored)).size(), 4);
    }

    // One button, where a pane's close button would be, opening the volume page.
    void settingsButton()
    {
        auto core = coreWithVolumes({4, 3, 2, 1});
        kuChartObjectVolume* volume = volumeOf(*core);
        // The header holds exactly one proxied widget, and it must be a QToolButton.
        QCOMPARE(volume->headerWidgets().size(), 1);
        auto* button = qobject_cast<QToolButton*>(volume->headerWidgets().first()->widget());
        QVERIFY(button);
        QCOMPARE(button->objectName(), QString("subChartEditBtn"));
        QCOMPARE(button->toolTip(), QString("Настройка"));
        showVolume(*core);
        core->redraw();
        // The button is 22 by 22, with its left edge 24 pixels left of plotRight (leaving 2 pixels
        // at the right) and its top 4 pixels below the pane top.
        QCOMPARE(volume->headerWidgets().first()->geometry(),
                 QRectF(double(core->plotRight()) - 24, volume->paneTop() + 4, 22, 22));

        // A click emits signal_onModifyObject once, with 1 and "volumeSetting" as its first two
        // arguments.
        QSignalSpy spy(core.get(), &kuChartCore::signal_onModifyObject);
        button->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().value(0).toInt(), 1);
        QCOMPARE(spy.first().value(1).toString(), QString("volumeSetting"));
    }

    // A later drawing with nothing to show leaves none of the earlier bars.
    void nothingDrawnLeavesNoBars_data()
    {
        QTest::addColumn<QVector<double>>("volumes");
        QTest::addColumn<int>("viewHeight");
        QTest::newRow("one candle") << QVector<double>{5} << 600;
        QTest::newRow("no candles") << QVector<double>{} << 600;
        QTest::newRow("no room for the pane") << QVector<double>{5, 6, 7} << 40;
    }
    void nothingDrawnLeavesNoBars()
    {
        QFETCH(QVector<double>, volumes);
        QFETCH(int, viewHeight);
        // The chart starts with six drawn bars, so any bar the later drawing fails to clear is
        // caught.
        auto core = coreWithVolumes({5, 6, 7, 8, 9, 10});
        showVolume(*core);
        core->redraw();
        QCOMPARE(drawnBars(barsOf(*core)).size(), 6);

        // The candles are edited in place. Resizing to zero or one candle, or shrinking the view
        // to 40 pixels high, each leave nothing to draw.
        QVector<kuChartCandle>& candles = core->currentSeries()->candles;
        candles.resize(volumes.size());
        for (int i = 0; i < volumes.size(); ++i)
            candles[i].volume = volumes.at(i);
        core->setViewSize(800, viewHeight);
        // The series is marked changed before the redraw, so the bars read the edited candles.
        // series() matching volumes shows the new data was read even though no bar is drawn.
        core->markSeriesChanged();
        core->redraw();
        QCOMPARE(barsOf(*core)->series(), volumes);
        QVERIFY(drawnBars(barsOf(*core)).isEmpty());
    }
};

QTEST_MAIN(tst_Volume)
#include "tst_volume.moc"
