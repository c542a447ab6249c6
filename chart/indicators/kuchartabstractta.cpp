/*
 * Keeps and draws chart indicators: each object holds a computed value series, newest candle
 * first, and draws it by object type as a price-pane overlay, a sub-pane container or a child
 * series inside a container. repaint dispatches by type. A container lays out its pane (clip rect,
 * separator, header buttons, caption), merges its children's value ranges and hands them the
 * shared range. Each series then maps its visible values to scene points and draws lines, bars or
 * dots. Graphics items come from a per-object pool addressed by slot: a pass fills slots from zero
 * and finishPass collapses the leftovers. Period and data-set changes propagate down the child
 * tree, and a small event-filter item under an overlay's caption turns hover into dimming and a
 * double click into editing.
 */
#include "kuchartabstractta.h"

#include "kuapplication.h"
#include "kuchartcore.h"
#include "kuchartgraphicsitem.h"
#include "kuchartlabels.h"
#include "kugraphicsscene.h"
#include "kuiconmanager.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsLineItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QHash>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// The core's fixed margins: top, bottom and the gap between panes.
constexpr double marginTop = 10.0;
constexpr double marginBottom = 25.0;
constexpr double marginGap = 10.0;
// Z value of pooled items and of a container's clip item; the pane caption is lifted just above it
// to poolZ + 0.05.
constexpr double poolZ = 0.9;
// A pane's caption, and the least size it is made in a pane too low for it.
constexpr int captionPixelSize = 11;
constexpr int leastCaptionPixelSize = 6;
// Inside a sub-pane: room for the caption above the values, and a little below them.
constexpr double paneMarginTop = 25.0;
constexpr double paneMarginBottom = 10.0;

// toJson, fromJson and markWholeNumbers all use these keys, so a parent finds its children's saved
// objects by kind.
const QString childrenKey = QStringLiteral("childrenObject");
const QString kindKey = QStringLiteral("indType");

// The font is taken by value, so callers can measure candidate sizes without changing the
// caption's own font.
QFont fontOfSize(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// Returned by valueRange when there is no core or no finite visible value.
const QPair<double, double> kuChartAbstractTA::noDataRange{std::numeric_limits<double>::min(),
                                                           std::numeric_limits<double>::max()};

// Caption filter.

kuChartObjectAbstractTAEventFilter::kuChartObjectAbstractTAEventFilter(kuChartAbstractTA* indicator,
                                                                       QGraphicsItem* parent)
    : QGraphicsItem(parent), m_indicator(indicator)
{}

// Zero-sized, so it takes no area and paints nothing; it exists only to be installed as a scene
// event filter on its parent caption.
QRectF kuChartObjectAbstractTAEventFilter::boundingRect() const
{
    return QRectF(0, 0, 0, 0);
}

void kuChartObjectAbstractTAEventFilter::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{}

bool kuChartObjectAbstractTAEventFilter::sceneEventFilter(QGraphicsItem*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::GraphicsSceneHoverEnter:
        m_indicator->setHovered(true);
        break;
    case QEvent::GraphicsSceneHoverLeave:
        m_indicator->setHovered(false);
        break;
    case QEvent::GraphicsSceneMouseDoubleClick:
        // Opens the same editor as the header's edit button.
        m_indicator->slot_onEdit(false);
        break;
    default:
        break;
    }
    return true;
}

// Indicator.

kuChartAbstractTA::kuChartAbstractTA(kuChartCore* core) : kuChartObject(core), m_separator(new QGraphicsLineItem)
{
    // Room for 2048 item pointers up front, so inserting pooled items during a pass rarely
    // reallocates.
    m_pool.reserve(2048);
    m_separator->setVisible(true);
    // Zero length until repaintPane places it; objects that are not containers keep it this way.
    m_separator->setLine(0, 0, 0, 0);
    // Added only if the core already has a scene; the scene check avoids adding it twice.
    if (kuGraphicsScene* s = scene(); s && m_separator->scene() != s)
        s->addItem(m_separator);
}

kuChartAbstractTA::~kuChartAbstractTA()
{
    // Pooled items would stay drawn in the scene otherwise.
    qDeleteAll(m_pool);
    m_pool.clear();
    delete m_separator;
    // Deleting a proxy also deletes the tool button it wraps.
    qDeleteAll(m_headerWidgets);
    // Each child runs this destructor in turn, so the whole tree is torn down.
    qDeleteAll(m_children);
    delete m_captionFilter;
    if (m_clip) {
        // What is left in the pane (the caption) goes with its owner.
        for (QGraphicsItem* item : m_clip->childItems())
            item->setParentItem(nullptr);
        delete m_clip;
    }
}

// Does not add this object to the parent's child list; appendChild does both.
void kuChartAbstractTA::setParentIndicator(kuChartAbstractTA* parent)
{
    if (parent)
        m_parent = parent;
}

void kuChartAbstractTA::appendChild(kuChartAbstractTA* child)
{
    // A duplicate is ignored, so no child is repainted or saved twice.
    if (!child || m_children.contains(child))
        return;
    child->setParentIndicator(this);
    m_children.append(child);
}

void kuChartAbstractTA::setPeriod(int period)
{
    // For example 0 becomes 1 and 250000 becomes 100000; an unchanged value returns before any
    // recalculation.
    period = std::max(1, std::min(period, maxPeriod));
    if (period == m_period)
        return;
    m_period = period;
    for (kuChartAbstractTA* child : qAsConst(m_children))
        child->setPeriod(period);
    recalculate();
}

void kuChartAbstractTA::setChartDataSet(int dataSet)
{
    // The range check relies on the five codes being contiguous, 3001 to 3005.
    if (dataSet < dsOpen || dataSet > dsVolume || dataSet == m_chartDataSet)
        return;
    m_chartDataSet = dataSet;
    for (kuChartAbstractTA* child : qAsConst(m_children))
        child->setChartDataSet(dataSet);
    recalculate();
}

void kuChartAbstractTA::setColor(const QColor& color)
{
    if (color != m_pen.color())
        m_pen.setColor(color);
}

const QVector<double>* kuChartAbstractTA::dataSetSeries() const
{
    const kuChartCore* core = chartCore();
    if (!core)
        return nullptr;
    // Any code outside the five gives null.
    switch (m_chartDataSet) {
    case dsOpen:
        return core->openSeries();
    case dsClose:
        return core->closeSeries();
    case dsHigh:
        return core->highSeries();
    case dsLow:
        return core->lowSeries();
    case dsVolume:
        return core->volumeSeries();
    default:
        return nullptr;
    }
}

void kuChartAbstractTA::setSeries(const std::function<QVector<double>()>& compute)
{
    if (!compute)
        return;
    // The old series stays in place until the computation has returned.
    QVector<double> next = compute();
    m_series.swap(next);
}

QPair<double, double> kuChartAbstractTA::valueRange()
{
    const kuChartCore* core = chartCore();
    if (!core)
        return noDataRange;
    // Scans the visible window, clipped to the series. With firstVisible 10, visibleCount 50 and a
    // series of 40 values, indices 10 to 39 are read; index 0 is the newest candle.
    const int first = std::max(0, core->firstVisible());
    // The sum is taken in 64 bits so a large visible count cannot overflow.
    const int end = std::min<qint64>(m_series.size(), qint64(first) + std::max(0, core->visibleCount()));
    double mx = -std::numeric_limits<double>::infinity();
    double mn = std::numeric_limits<double>::infinity();
    bool any = false;
    for (int i = first; i < end; ++i) {
        const double v = m_series.at(i);
        // A value that is no number would make the whole axis meaningless.
        if (!std::isfinite(v))
            continue;
        mx = std::max(mx, v);
        mn = std::min(mn, v);
        any = true;
    }
    if (!any)
        return noDataRange;
    // Histograms and volume bars that are all positive keep zero as the bottom, so bars grow from
    // a visible zero line: values 2..8 give (8.4, 0.0) instead of (8.4, 2.1).
    if (objectType() == otHistogram || objectType() == otVolumeBars) {
        if (mx > 0 && mn > 0)
            return {1.05 * mx, 0.0};
        if (mx < 0 && mn < 0)
            return {0.0, 1.05 * mn};
    }
    return {1.05 * mx, 1.05 * mn};
}

// Worked case: a 140-pixel pane has share 1, band 105 and bottom at top+130; with range 0..105 the
// scale is 1 and value 105 lands at top+25. A 35-pixel pane has share 0.5, band 17.5 and bottom at
// top+30.
double kuChartAbstractTA::mappedY(double value) const
{
    // A pane lower than 70 pixels keeps half of itself for the values, the margins their shares
    // of the rest: many panes in a low view keep their lines inside and upright.
    const double height = std::max(0.0, m_paneHeight);
    const double share = std::min(1.0, height / (2 * (paneMarginTop + paneMarginBottom)));
    const double band = height - share * (paneMarginTop + paneMarginBottom);
    const double bottom = m_paneTop + height - share * paneMarginBottom;
    // Non-finite range ends or values are placed on the bottom of the value band.
    if (!std::isfinite(m_max) || !std::isfinite(m_min) || !std::isfinite(value))
        return bottom;
    double scale = band > 0 ? std::fabs(m_max - m_min) / band : 0;
    // A flat range or an empty band would divide by zero; one unit per pixel is used then.
    if (scale == 0 || !std::isfinite(scale))
        scale = 1.0;
    return bottom - (value - m_min) / scale;
}

double kuChartAbstractTA::valueToY(double value) const
{
    const double y = mappedY(value);
    const double top = m_paneTop;
    const double bottom = m_paneTop + std::max(0.0, m_paneHeight);
    // Clamped to the pane's top and bottom, whatever mappedY gives.
    return std::max(top, std::min(bottom, y));
}

bool kuChartAbstractTA::isValueInPane(double value) const
{
    const double y = mappedY(value);
    // A pane of zero height holds no value.
    return m_paneHeight > 0 && y >= m_paneTop && y <= m_paneTop + m_paneHeight;
}

QGraphicsItem* kuChartAbstractTA::paneClip()
{
    // The price pane uses the core's clip; a series uses its container's; only a top-level
    // container makes its own, lazily, on the first call.
    if (isPricePane()) {
        const kuChartCore* core = chartCore();
        return core ? core->pricePaneClip() : nullptr;
    }
    if (m_parent)
        return m_parent->paneClip();
    if (!m_clip) {
        kuGraphicsScene* s = scene();
        if (!s)
            return nullptr;
        // Owned by this object and deleted in the destructor.
        m_clip = new kuChartClipItem(s, poolZ);
    }
    return m_clip;
}

void kuChartAbstractTA::createHeaderButtons()
{
    // Needs a scene, and a second call adds no duplicate buttons.
    if (!scene() || !m_headerWidgets.isEmpty())
        return;
    // Close is added first; repaintPane places buttons right to left in list order, so close ends
    // up rightmost and edit left of it.
    if (QToolButton* close = addHeaderButton("subChartCloseBtn", "chart.subchart.close.png", tr("Закрыть")))
        connect(close, &QToolButton::clicked, this, &kuChartAbstractTA::slot_onClose);
    if (QToolButton* edit = addHeaderButton("subChartEditBtn", "chart.subchart.edit.png", tr("Настройка")))
        connect(edit, &QToolButton::clicked, this, &kuChartAbstractTA::slot_onEdit);
}

QToolButton* kuChartAbstractTA::addHeaderButton(const char* name, const char* icon, const QString& tip)
{
    kuGraphicsScene* s = scene();
    if (!s)
        return nullptr;
    // Without an application the icon is looked up with an empty theme path.
    const QPointer<kuApplication> app = kuApplication::instance();
    const QString theme = app ? app->themePath() : QString();
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setIcon(kuIconManager::icon(QLatin1String(icon), theme));
    button->setToolTip(tip);
    button->setFixedSize(22, 22);
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(QStringLiteral("background: transparent;color: white;font: 11px;"));
    button->setFocusPolicy(Qt::NoFocus);
    // The scene wraps the button in a proxy, and the proxy owns the button.
    QGraphicsProxyWidget* proxy = s->addWidget(button);
    // Rendering a widget into the scene is costly; the button repaints it when it changes.
    proxy->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // Parented to the clip so the buttons are cut at the pane's edges and move with it.
    if (QGraphicsItem* clip = paneClip())
        proxy->setParentItem(clip);
    m_headerWidgets.append(proxy);
    return button;
}

void kuChartAbstractTA::slot_onClose(bool)
{
    // The object is hidden and the chart redrawn before it is only flagged deleted; nothing is
    // destroyed here.
    setVisible(false);
    if (kuChartCore* core = chartCore())
        core->redraw();
    setDeleted(true);
}

void kuChartAbstractTA::slot_onEdit(bool)
{
    if (kuChartCore* core = chartCore())
        core->editObject(this);
}

void kuChartAbstractTA::setVisible(bool visible)
{
    kuChartObject::setVisible(visible);
    m_separator->setVisible(visible);
    for (QGraphicsProxyWidget* proxy : qAsConst(m_headerWidgets))
        proxy->setVisible(visible);
    // A hidden object leaves no drawn items behind; children follow the same state recursively.
    collapsePool();
    for (kuChartAbstractTA* child : qAsConst(m_children))
        child->setVisible(visible);
}

void kuChartAbstractTA::setHovered(bool hovered)
{
    setOpacity(hovered ? hoverOpacity : normalOpacity);
}

void kuChartAbstractTA::setOpacity(double opacity)
{
    // Only pooled items and children change opacity; the separator, caption and buttons keep
    // theirs.
    for (kuChartGraphicsItem* item : qAsConst(m_pool))
        item->setOpacity(opacity);
    for (kuChartAbstractTA* child : qAsConst(m_children))
        child->setOpacity(opacity);
}

QJsonObject kuChartAbstractTA::toJson()
{
    QJsonObject json = kuChartObject::toJson();
    QJsonArray children;
    for (kuChartAbstractTA* child : qAsConst(m_children))
        children.append(child->toJson());
    // The children array is written only when there are children; the kind is always written, so a
    // parent can match this object on load.
    if (!children.isEmpty())
        json.insert(childrenKey, children);
    json.insert(kindKey, indicatorKind());
    return json;
}

void kuChartAbstractTA::fromJson(const QJsonObject& json)
{
    const QJsonValue saved = json.value(childrenKey);
    if (saved.isArray()) {
        for (const QJsonValue& element : saved.toArray()) {
            const QJsonObject childJson = element.toObject();
            // A missing kind reads as 0. Every child whose kind matches gets the element, and
            // elements that match no child are skipped.
            const int kind = childJson.value(kindKey).toInt(0);
            for (kuChartAbstractTA* child : qAsConst(m_children)) {
                if (child->indicatorKind() == kind)
                    child->fromJson(childJson);
            }
        }
    }
    // The children are restored before this object's own base properties.
    kuChartObject::fromJson(json);
}

void kuChartAbstractTA::markWholeNumbers(QJsonObject& json) const
{
    kuChartObject::markWholeNumbers(json);
    const QJsonValue saved = json.value(childrenKey);
    if (!saved.isArray())
        return;
    // Each child's parameters, found as fromJson finds them.
    QJsonArray children = saved.toArray();
    for (int i = 0; i < children.size(); ++i) {
        QJsonObject childJson = children.at(i).toObject();
        const int kind = childJson.value(kindKey).toInt(0);
        for (const kuChartAbstractTA* child : m_children) {
            if (child->indicatorKind() == kind)
                child->markWholeNumbers(childJson);
        }
        children.replace(i, childJson);
    }
    json.insert(childrenKey, children);
}

kuChartPropertyInfo kuChartAbstractTA::propertyInfo(const QString& name)
{
    // Built once on the first call, so the texts are translated at that moment. The data-set
    // choice maps captions to codes and offers no volume entry; unknown names go to the base
    // class.
    static const QHash<QString, kuChartPropertyInfo> table{
            {QStringLiteral("period"), {tr("Период"), false, QVariant(QJsonObject())}},
            {QStringLiteral("chartDataSet"),
             {tr("Применить к"), false,
              QVariant(QJsonObject{
                      {tr("Open"), dsOpen}, {tr("High"), dsHigh}, {tr("Low"), dsLow}, {tr("Close"), dsClose}})}}};
    const auto it = table.constFind(name);
    return it != table.constEnd() ? *it : kuChartObject::propertyInfo(name);
}

// Drawing.

void kuChartAbstractTA::collapsePool()
{
    // Items are zero-sized rather than deleted, so they stay in the pool for reuse; only the slots
    // a pass may have drawn are touched.
    for (int i = 0; i < m_usedCount && i < m_pool.size(); ++i)
        m_pool.at(i)->setGeometry(0, 0, 0, 0);
}

void kuChartAbstractTA::finishPass(int drawn)
{
    // Items inserted during the pass pushed older ones up. Example: 10 slots used before, 2
    // inserted and 6 drawn gives end 12, so slots 6..11 are collapsed and the used count stays 10.
    // The exchange also resets the insert counter for the next pass.
    const int end = m_usedCount + std::exchange(m_insertedInPass, 0);
    for (int i = drawn; i < end && i < m_pool.size(); ++i)
        m_pool.at(i)->setGeometry(0, 0, 0, 0);
    m_usedCount = std::max(m_usedCount, drawn);
}

void kuChartAbstractTA::clearDrawing()
{
    collapsePool();
    // Only a top-level price-pane overlay's caption is hidden here; a container's caption is
    // handled by fitPaneCaption.
    if (!m_parent && isPricePane() && caption())
        caption()->setVisible(false);
    for (kuChartAbstractTA* child : qAsConst(m_children))
        child->clearDrawing();
}

template <class Item>
Item* kuChartAbstractTA::pooledItem(int slot)
{
    // A slot is reused only if it holds an item of the requested type.
    if (slot < m_pool.size()) {
        if (auto* item = dynamic_cast<Item*>(m_pool.at(slot)))
            return item;
    }
    auto* item = new Item;
    item->setZValue(poolZ);
    item->addToScene(scene());
    if (QGraphicsItem* clip = paneClip())
        item->setParentItem(clip);
    // Otherwise the new item is inserted at the slot, or appended past the end, and everything
    // after it moves up one. For example, asking for a line at slot 0 while a rect sits there puts
    // the line at 0 and the rect at 1.
    m_pool.insert(std::min<int>(slot, m_pool.size()), item);
    ++m_insertedInPass;
    return item;
}

kuChartGraphicsRectItem* kuChartAbstractTA::pooledRect(int slot)
{
    return pooledItem<kuChartGraphicsRectItem>(slot);
}

void kuChartAbstractTA::repaint()
{
    kuChartCore* core = chartCore();
    if (!core || !isVisible())
        return;
    // m_right holds the plot width; points adds m_left back when placing x.
    m_left = double(core->plotLeft());
    m_right = core->plotWidth();
    switch (objectType()) {
    case otIndicatorPane:
        repaintPane();
        break;
    case otHistogram:
    case otLineSeries:
    case otDots:
        // A top-level overlay with no points stops here, so its children are not repainted;
        // clearDrawing has already collapsed them. Other types draw nothing themselves but still
        // repaint their children.
        if (!repaintSeries())
            return;
        break;
    default:
        break;
    }
    for (kuChartAbstractTA* child : qAsConst(m_children))
        child->repaint();
}

void kuChartAbstractTA::repaintPane()
{
    kuChartCore* core = chartCore();
    setPricePane(false);
    // Example: view height 600, price pane top 10 and height 300 give areaTop 320; with two panes
    // each gets (600 - (320 + 25 + 10)) / 2 = 122.5.
    const int panes = std::max(1, core->visibleSubPaneCount());
    // The sub-panes share what is left below the price pane, down to the bottom margins.
    const double areaTop = double(core->paneTop()) + core->paneHeight() + marginGap;
    const double height = (core->viewHeight() - (areaTop + marginBottom + marginTop)) / panes;
    // Called for its side effect of creating the container's clip item.
    paneClip();
    if (!(height > 0)) {
        // No room for the pane: nothing of it is drawn.
        m_paneHeight = 0;
        if (m_clip)
            m_clip->setRect(QRectF());
        m_separator->setLine(0, 0, 0, 0);
        for (QGraphicsProxyWidget* proxy : qAsConst(m_headerWidgets))
            proxy->setGeometry(QRectF(0, 0, 0, 0));
        for (kuChartAbstractTA* child : qAsConst(m_children))
            child->clearDrawing();
        return;
    }
    m_paneHeight = height;

    // The widest range wins (the largest max, the smallest min), so the container and its
    // histogram, volume-bar and line children share one scale.
    QPair<double, double> range = valueRange();
    for (kuChartAbstractTA* child : qAsConst(m_children)) {
        const int type = child->objectType();
        if (type != otHistogram && type != otVolumeBars && type != otLineSeries)
            continue;
        const QPair<double, double> r = child->valueRange();
        range.first = std::max(range.first, r.first);
        range.second = std::min(range.second, r.second);
    }
    m_max = range.first;
    m_min = range.second;
    for (kuChartAbstractTA* child : qAsConst(m_children))
        child->setRange(range.first, range.second);

    int index = 0;
    // Counts visible, undeleted panes that come before this one in the core's object list, so
    // panes stack in that order.
    for (kuChartObject* object : core->objects()) {
        if (object == this)
            break;
        if (object->objectType() == otIndicatorPane && object->isVisible() && !object->isDeleted())
            ++index;
    }
    // For the second pane in the example above: 320 + 122.5 = 442.5.
    m_paneTop = areaTop + index * height;

    const double bottom = m_paneTop + height;
    if (m_clip)
        m_clip->setRect(QRectF(m_left, m_paneTop, std::max(0.0, core->viewWidth() - m_left), height));
    QPen pen(core->foreColor(), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    m_separator->setPen(pen);
    // The separator runs along the pane's bottom edge, from one pixel right of the plot's left to
    // the view's right.
    m_separator->setLine(m_left + 1, bottom, core->viewWidth(), bottom);
    if (caption()) {
        if (m_clip && caption()->parentItem() != m_clip)
            caption()->setParentItem(m_clip);
        // Until the pointer gives a value, the pane still says what it shows.
        if (caption()->text().isEmpty())
            caption()->setText(label());
        caption()->setPos(m_left + 8, m_paneTop + 5);
    }
    int i = 0;
    for (QGraphicsProxyWidget* proxy : qAsConst(m_headerWidgets)) {
        if (!proxy)
            continue;
        ++i;
        // The first button sits at plotRight-24 and the second at plotRight-44, each 22 pixels
        // square and 4 pixels below the pane's top.
        proxy->setGeometry(QRectF(double(core->plotRight()) - (20 * i + 4), m_paneTop + 4, 22, 22));
    }
    // Whether the caption shows is known once the pane's lines are drawn and its text set:
    // the core shows the values after every redraw (showValueAt).
}

void kuChartAbstractTA::showValueAt(int candleIndex)
{
    kuChartObject::showValueAt(candleIndex);
    // The base sets the value text first; only then is it sized and shortened to the pane.
    if (objectType() == otIndicatorPane)
        fitPaneCaption();
}

void kuChartAbstractTA::appendLabels(QVector<kuChartLabelItem*>& labels)
{
    // Only a top-level price-pane overlay contributes its caption.
    if (isPricePane() && !m_parent && caption())
        labels.append(caption());
}

void kuChartAbstractTA::fitPaneCaption()
{
    kuChartLabelItem* text = caption();
    const kuChartCore* core = chartCore();
    if (!text || !core || !isVisible())
        return;
    // Every pane tells what it shows: on the chart's background, so that its lines and levels
    // do not strike through the text; smaller in a pane too low for it, and cut short before
    // the pane's buttons. Only a pane lower than the smallest caption shows none: a sliver of
    // text tells nothing.
    QFont font = text->font();
    // The caption is hidden when the pane is lower than a line at the least pixel size.
    const bool shown = m_paneHeight >= QFontMetricsF(fontOfSize(font, leastCaptionPixelSize)).height();
    if (text->isVisible() != shown)
        text->setVisible(shown);
    if (!shown)
        return;
    text->setBacking(core->backColor());
    text->setZValue(poolZ + 0.05);
    int size = captionPixelSize;
    // Shrinks one pixel at a time until the line height plus 2 fits the pane, never below the
    // least size.
    while (size > leastCaptionPixelSize && QFontMetricsF(fontOfSize(font, size)).height() + 2 > m_paneHeight)
        --size;
    if (font.pixelSize() != size) {
        font.setPixelSize(size);
        text->setFont(font);
    }
    const QFontMetricsF metrics(font);
    // Placed 5 pixels below the pane's top, or centred in a lower pane, and never above the top.
    const double y = m_paneTop + std::max(0.0, std::min(5.0, (m_paneHeight - metrics.height()) / 2));
    const double x = m_left + 8;
    if (text->pos() != QPointF(x, y))
        text->setPos(x, y);
    // The room ends 4 pixels before the leftmost visible button; it stays infinite when there is
    // none.
    double room = std::numeric_limits<double>::infinity();
    for (const QGraphicsProxyWidget* proxy : qAsConst(m_headerWidgets)) {
        if (proxy && proxy->isVisible() && !proxy->geometry().isEmpty())
            room = std::min(room, proxy->sceneBoundingRect().left() - 4 - x);
    }
    // A text someone else set is the whole one; the shortened one is ours.
    if (text->text() != m_captionShort)
        m_captionWhole = text->text();
    // The text is elided only when its whole width exceeds the room.
    const QString fitted = std::isfinite(room) && metrics.horizontalAdvance(m_captionWhole) > room
                                   ? metrics.elidedText(m_captionWhole, Qt::ElideRight, std::max(0.0, room))
                                   : m_captionWhole;
    m_captionShort = fitted;
    if (text->text() != fitted)
        text->setText(fitted);
}

QVector<kuChartAbstractTA::Point> kuChartAbstractTA::points() const
{
    const kuChartCore* core = chartCore();
    QVector<Point> result;
    // The core is assumed present; repaint has already checked it.
    const int first = std::max(0, core->firstVisible());
    const qint64 end = std::min<qint64>(m_series.size(), qint64(first) + std::max(0, core->visibleCount()));
    const double w = core->candleWidth();
    const double slot = core->candleSpacing() * w;
    result.reserve(int(std::max<qint64>(0, end - first)));
    int k = 1;
    for (int i = first; i < end; ++i, ++k) {
        const double v = m_series.at(i);
        // k is 1 for the newest visible candle, and x steps left by one slot per candle. With left
        // 50, width 800, candle width 6 and spacing 1.5 the slot is 9, so k=1 gives 844.4 and k=2
        // gives 835.4.
        const double x = m_right - slot * k + 1 + 0.4 * w + m_left;
        double y;
        if (isPricePane())
            y = v == 0 ? 0 : core->priceToY(v);
        else
            y = valueToY(v);
        result.append({x, y});
    }
    return result;
}

bool kuChartAbstractTA::repaintSeries()
{
    kuChartCore* core = chartCore();
    // A series takes its pane geometry from the core or from its container; a top-level non-price
    // object keeps its own.
    if (isPricePane()) {
        m_paneTop = double(core->paneTop());
        m_paneHeight = core->paneHeight();
    } else if (m_parent) {
        m_paneTop = m_parent->paneTop();
        m_paneHeight = m_parent->paneHeight();
    }
    const QVector<Point> pts = points();
    // Histograms draw with no caption and report success even with no points.
    if (objectType() == otHistogram) {
        drawBars(pts);
        return true;
    }
    if (!m_parent) {
        if (pts.isEmpty()) {
            // Nothing to show: neither the caption nor the children keep an old picture.
            clearDrawing();
            return false;
        }
        placeCaption(pts);
    }
    if (objectType() == otLineSeries)
        drawLines(pts);
    else
        drawDots(pts);
    return true;
}

void kuChartAbstractTA::placeCaption(const QVector<Point>& pts)
{
    QGraphicsSimpleTextItem* text = caption();
    if (!text)
        return;
    // The filter is installed once; later passes only update the text and position.
    if (!m_captionFilter) {
        text->setAcceptHoverEvents(true);
        m_captionFilter = new kuChartObjectAbstractTAEventFilter(this, text);
        text->installSceneEventFilter(m_captionFilter);
    }
    text->setText(label());
    // Shown only beside the newest candle and where it fits; set once, so that an unchanged
    // caption is not hidden and shown again.
    const kuChartCore* core = chartCore();
    // The caller has already checked that pts is not empty.
    const Point newest = pts.first();
    const double x = newest.x + 5;
    const bool shown =
            core->firstVisible() == 0 && x + text->boundingRect().width() < double(core->plotRight());
    if (shown) {
        text->setPos(x, newest.y - 12);
        text->setPen(m_pen);
    }
    text->setVisible(shown);
}

void kuChartAbstractTA::drawLines(const QVector<Point>& pts)
{
    int drawn = 0;
    // A single point or a newest y of 0 draws nothing; the finishPass call still collapses old
    // segments.
    if (isDeleted() || pts.size() < 2 || pts.first().y == 0) {
        finishPass(drawn);
        return;
    }
    const double top = m_paneTop;
    const double bottom = m_paneTop + m_paneHeight;
    // Both ends of a segment must lie strictly inside the pane and right of the plot's left, so no
    // line crosses the pane's border.
    auto inside = [&](const Point& p) { return p.x > m_left && p.y > top && p.y < bottom; };
    for (int i = 1; i < pts.size(); ++i) {
        const Point& a = pts.at(i - 1);
        const Point& b = pts.at(i);
        if (b.y == 0)
            break;
        if (!inside(a) || !inside(b))
            continue;
        // Slots are numbered by drawn segments, not by candle index.
        auto* item = pooledItem<kuChartGraphicsLineItem>(drawn++);
        item->setGeometry(a.x, a.y, b.x, b.y);
        item->setPen(m_pen);
        item->setVisible(true);
    }
    finishPass(drawn);
}

void kuChartAbstractTA::drawBars(const QVector<Point>& pts)
{
    int drawn = 0;
    if (isDeleted()) {
        finishPass(drawn);
        return;
    }
    // The bars' base is the zero value's y, clamped into the pane.
    const double y0 = valueToY(0);
    // Integer quarter of the candle width: a width of 10 gives 2, and widths under 4 give 0.
    const int w = chartCore()->candleWidth() / 4;
    QPen pen = m_pen;
    pen.setWidth(w);
    // The stored pen changes only when its colour or width differs, so all bars share one pen.
    if (pen != m_barPen)
        m_barPen = pen;
    const QBrush none(Qt::NoBrush);
    for (const Point& p : pts) {
        auto* item = pooledItem<kuChartGraphicsRectItem>(drawn++);
        // Each rect spans from the baseline to the value, upward or downward.
        item->setGeometry(p.x, std::min(y0, p.y), w, std::fabs(p.y - y0));
        item->setPen(m_barPen);
        item->setBrush(none);
        item->setVisible(true);
    }
    finishPass(drawn);
}

void kuChartAbstractTA::drawDots(const QVector<Point>& pts)
{
    int drawn = 0;
    // Fewer than two points draw nothing.
    if (isDeleted() || pts.size() < 2) {
        finishPass(drawn);
        return;
    }
    const double right = double(chartCore()->plotRight());
    const double top = m_paneTop;
    const double bottom = m_paneTop + m_paneHeight;
    const QBrush fill(Qt::black, Qt::SolidPattern);
    for (const Point& p : pts) {
        // The first y of 0 ends the series; points outside the plot or pane are skipped.
        if (p.y == 0)
            break;
        if (!(p.x > m_left && p.x < right && p.y > top && p.y < bottom))
            continue;
        auto* item = pooledItem<kuChartGraphicsEllipseItem>(drawn++);
        // A 3 by 3 dot, filled black and outlined in the indicator's colour.
        item->setGeometry(p.x, p.y, 3, 3);
        item->setBrush(fill);
        item->setPen(m_pen);
        item->setVisible(true);
    }
    finishPass(drawn);
}
