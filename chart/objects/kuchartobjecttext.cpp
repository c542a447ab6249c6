/*
 * A free text object and its filter; the text's top-left corner is anchored to a candle date-time
 * and a price. The filter takes every event and centres a new text on the pointer. It clamps each
 * position so the text stays inside the plot where it fits, so moves and the drop land on the same
 * corner. A drop whose x has no candle under it is refused. The object draws through its own text
 * item, mirrors opacity and visibility onto it, and hides the inherited caption. Its font, colour
 * and text are exposed as properties, where the style, weight and decoration setters can only
 * switch a feature on.
 */
#include "kuchartobjecttext.h"

#include "kuchartcore.h"
#include "kuchartgrabitems.h"
#include "kugraphicsscene.h"
#include "kutextlabeledit.h"
#include "kutextobjectdialog.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QPen>

#include <algorithm>

kuChartObjectTextEventFilter::kuChartObjectTextEventFilter(kuChartObjectText* owner, QGraphicsItem* parent,
                                                           double hoverOpacity, double normalOpacity)
    : kuChartObjectEventFilter(owner, parent, hoverOpacity, normalOpacity), m_text(owner)
{}

bool kuChartObjectTextEventFilter::sceneEventFilter(QGraphicsItem* watched, QEvent* event)
{
    // Every event is the label's own, a move outside the plot included.
    kuChartObjectEventFilter::sceneEventFilter(watched, event);
    return true;
}

namespace {

// A text that fits the plot keeps wholly inside it; a larger one keeps its top-left corner in it.
double clampedAxis(double v, double low, double high, double size)
{
    // For example, with a plot from 0 to 100 and a text 30 wide, v = 90 gives 70 and v = -5 gives
    // 0. A text 150 wide only has v kept within 0 to 100.
    return size <= high - low ? std::max(low, std::min(v, high - size)) : std::max(low, std::min(v, high));
}

} // namespace

QPointF kuChartObjectTextEventFilter::placingPoint(const QPointF& pointer) const
{
    // Centred on the pointer (the text's box starts at its origin); a text larger than the plot
    // has its top-left corner there, so that the pointer can still take it anywhere.
    const QRectF r = m_text->textItem()->boundingRect();
    const kuChartCore* core = m_text->chartCore();
    const bool wide = core && r.width() > double(core->plotRight() - core->plotLeft());
    const bool tall = core && r.height() > double(core->paneBottom() - core->paneTop());
    // Each half-size shift applies only while the box starts at or before the origin and fits the
    // plot on that axis. For example, an 80×20 box and a pointer at (200, 100) give a corner at
    // (160, 90).
    return QPointF(pointer.x() - (r.x() > 0 || wide ? 0 : r.width() / 2),
                   pointer.y() - (r.y() > 0 || tall ? 0 : r.height() / 2));
}

QPointF kuChartObjectTextEventFilter::anchorPoint(const QPointF&) const
{
    // The press is ignored: the drag starts from the stored corner, so the pointer keeps its
    // offset to it.
    return m_text->anchorPoint(m_text->anchorDateTime(), m_text->price());
}

QPointF kuChartObjectTextEventFilter::clampedToPlot(const kuChartAnchorMove& move) const
{
    const kuChartCore* core = m_text->chartCore();
    const QRectF r = m_text->textItem()->boundingRect();
    // The core is used without a check; both callers return early when there is none.
    return QPointF(clampedAxis(move.at.x(), double(core->plotLeft()), double(core->plotRight()), r.width()),
                   clampedAxis(move.at.y(), double(core->paneTop()), double(core->paneBottom()), r.height()));
}

bool kuChartObjectTextEventFilter::followPointer(const kuChartAnchorMove& move)
{
    kuChartCore* core = m_text->chartCore();
    if (!core)
        return false;
    // Price and date come from the clamped point, while rewind receives the move as given.
    const QPointF at = clampedToPlot(move);
    rewind(move);
    if (move.y)
        m_text->setPrice(core->priceAtPointer(qint64(at.y())));
    // setDateTimeFromX's result is ignored: outside the data the date-time keeps its last value.
    if (move.x)
        m_text->setDateTimeFromX(at.x());
    m_text->repaint();
    core->showPriceMarker(qint64(at.y()));
    return true;
}

bool kuChartObjectTextEventFilter::takeAnchor(const kuChartAnchorMove& move)
{
    const kuChartCore* core = m_text->chartCore();
    if (!core)
        return false;
    // Where the moves showed the text, there it stays: the drop takes the same corner.
    const QPointF at = clampedToPlot(move);
    // A drop whose x has no candle under it is refused before rewind, so the anchor keeps what the
    // moves last gave it.
    if (move.x && !m_text->dateTimeAtX(at.x()).isValid())
        return false;
    rewind(move);
    if (move.x)
        m_text->setDateTimeFromX(at.x());
    if (move.y)
        m_text->setPrice(core->priceAtPointer(qint64(at.y())));
    return true;
}

bool kuChartObjectTextEventFilter::hasAnchor() const
{
    return m_text->hasAnchor();
}

void kuChartObjectTextEventFilter::doubleClicked()
{
    kuTextObjectDialog dialog;
    // When execEdit returns false, the filter is removed from the text item and the object is
    // marked deleted.
    if (!dialog.execEdit(m_text->textItem())) {
        m_text->textItem()->removeSceneEventFilter(this);
        m_text->setDeleted(true);
    }
}

kuChartObjectText::kuChartObjectText(kuChartCore* core, const QJsonObject& json)
    : kuChartObjectBase(core), m_textItem(new QGraphicsSimpleTextItem),
      m_eventFilter(new kuChartObjectTextEventFilter(this, m_textItem, hoverOpacity, normalOpacity))
{
    setObjectType(otText);
    setPricePane(1);
    setupItems();
    // 0.7 is the opacity of a new text while it follows the pointer.
    m_eventFilter->begin(json, 0.7);
}

kuChartObjectText::~kuChartObjectText()
{
    // The filter, a child of the text item, is deleted first; then the item is dropped from the
    // scene.
    delete m_eventFilter;
    dropSceneItem(m_textItem);
}

void kuChartObjectText::setupItems()
{
    // The item is added only when it is not already in this scene, so calling setupItems again
    // does not add it twice.
    if (kuGraphicsScene* s = scene(); s && m_textItem->scene() != s)
        s->addItem(m_textItem);
    // What runs past the plot (a long text, one taller than a low pane) is cut at its edge.
    if (kuChartCore* core = chartCore())
        core->clipToPlot(m_textItem);
    // The text takes the caption's font and pen; the caption itself is moved to the origin and
    // hidden.
    if (QGraphicsSimpleTextItem* c = caption()) {
        m_textItem->setFont(c->font());
        m_textItem->setPen(c->pen());
        c->setPos(0, 0);
        c->hide();
    }
    m_textItem->setAcceptHoverEvents(true);
    m_textItem->setCursor(kuChartGrab::dragCursor);
    m_textItem->setZValue(kuChartGrab::z);
    m_textItem->installSceneEventFilter(m_eventFilter);
}

void kuChartObjectText::applyLabel(QLabel* label)
{
    if (!label)
        return;
    label->ensurePolished();
    m_textItem->setFont(label->font());
    // The label's text is cut to maxTextLength, like any text set through setText.
    m_textItem->setText(kuTextLabelEdit::bounded(label->text(), maxTextLength));
    m_textItem->setPen(QPen(label->palette().color(QPalette::WindowText)));
}

bool kuChartObjectText::setDateTimeFromX(double x)
{
    return takeDateTimeAtX(x, m_anchor.dateTime);
}

void kuChartObjectText::repaint()
{
    kuChartCore* core = chartCore();
    if (!core || !isVisible())
        return;
    // The item is hidden at the start of each repaint and shown again only when its corner is in
    // the plot. A deleted text, a non-text type or an off-plot corner therefore stays hidden.
    if (m_textItem->isVisible())
        m_textItem->hide();
    if (isDeleted() || objectType() != otText)
        return;
    const double x = xForDateTime(m_anchor.dateTime);
    const double y = core->priceToY(m_anchor.price);
    // Shown while its top-left corner is in the plot, whatever its size: the plot clips what
    // passes its edges. NaN fails every test.
    if (y >= double(core->paneTop()) && y <= double(core->paneBottom()) && x >= double(core->plotLeft()) &&
        x <= double(core->plotRight())) {
        m_textItem->setPos(x, y);
        m_textItem->show();
    }
}

QGraphicsItem* kuChartObjectText::graphicsItem()
{
    return m_textItem;
}

void kuChartObjectText::setOpacity(double opacity)
{
    m_textItem->setOpacity(opacity);
    kuChartObject::setOpacity(opacity);
}

void kuChartObjectText::setVisible(bool visible)
{
    m_textItem->setVisible(visible);
    kuChartObject::setVisible(visible);
    // The caption is never shown.
    if (caption())
        caption()->hide();
    // Hiding the object gives up any cursor the filter still holds.
    if (!visible)
        m_eventFilter->cursor().release();
}

QString kuChartObjectText::label()
{
    return m_textItem->text();
}

kuChartPropertyInfo kuChartObjectText::propertyInfo(const QString& name)
{
    // Each of the object's own properties is described under its own name; any other name goes to
    // the base.
    for (const char* own : {"text", "textColor", "textFontFamily", "textFontSize", "textFontStyle", "textFontWeight",
                            "textDecoration", "price", "candleDateTime"}) {
        if (name == QLatin1String(own))
            return {name, true, QVariant(QJsonObject())};
    }
    return kuChartObject::propertyInfo(name);
}

QString kuChartObjectText::text() const
{
    return m_textItem->text();
}

void kuChartObjectText::setText(const QString& text)
{
    m_textItem->setText(kuTextLabelEdit::bounded(text, maxTextLength));
}

QColor kuChartObjectText::textColor() const
{
    return m_textItem->pen().color();
}

void kuChartObjectText::setTextColor(const QColor& color)
{
    QPen pen = m_textItem->pen();
    pen.setColor(color);
    m_textItem->setPen(pen);
}

QString kuChartObjectText::textFontFamily() const
{
    return m_textItem->font().family();
}

void kuChartObjectText::setTextFontFamily(const QString& family)
{
    QFont font = m_textItem->font();
    font.setFamily(family);
    m_textItem->setFont(font);
}

int kuChartObjectText::textFontSize() const
{
    return kuTextObjectDialog::pointSizeOf(m_textItem->font());
}

void kuChartObjectText::setTextFontSize(int size)
{
    if (size <= 0)
        return;
    QFont font = m_textItem->font();
    font.setPointSize(size);
    m_textItem->setFont(font);
}

QString kuChartObjectText::textFontStyle() const
{
    // Any style other than normal, oblique included, reads as italic.
    return m_textItem->font().style() != QFont::StyleNormal ? QStringLiteral("italic") : QStringLiteral("normal");
}

void kuChartObjectText::setTextFontStyle(const QString& style)
{
    // Only "italic" changes the font, and only to italic; any other value leaves the font
    // unchanged.
    if (style != QLatin1String("italic"))
        return;
    QFont font = m_textItem->font();
    font.setItalic(true);
    m_textItem->setFont(font);
}

QString kuChartObjectText::textFontWeight() const
{
    return m_textItem->font().weight() < 58 ? QStringLiteral("normal") : QStringLiteral("bold");
}

void kuChartObjectText::setTextFontWeight(const QString& weight)
{
    // Only "bold" changes the weight; any other value keeps the current weight.
    if (weight != QLatin1String("bold"))
        return;
    QFont font = m_textItem->font();
    font.setWeight(QFont::Bold);
    m_textItem->setFont(font);
}

QString kuChartObjectText::textDecoration() const
{
    return m_textItem->font().underline() ? QStringLiteral("underline") : QStringLiteral("none");
}

void kuChartObjectText::setTextDecoration(const QString& decoration)
{
    // Only "underline" changes the font; "none" leaves an underline in place.
    if (decoration != QLatin1String("underline"))
        return;
    QFont font = m_textItem->font();
    font.setUnderline(true);
    m_textItem->setFont(font);
}

bool kuChartObjectText::isPlaced() const
{
    // Placed requires the filter's placed flag and a placed candle anchor.
    return m_eventFilter->isPlaced();
}
