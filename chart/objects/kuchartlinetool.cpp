/*
 * Keeps a tool's single line item, created in the constructor and put into the scene by setUpLine
 * with the tool's pen, cursor, Z value and scene event filter. setUpCaption gives the caption the
 * same mouse handling once the caption is in a scene. Opacity and visibility go to the line and to
 * the base object alike. The destructor takes the filter off the caption, deletes it and then
 * drops the line.
 */
#include "kuchartlinetool.h"

#include "kuchartgrabitems.h"
#include "kugraphicsscene.h"

#include <QGraphicsSimpleTextItem>

kuChartLineTool::kuChartLineTool(kuChartCore* core, const QString& labelTemplate)
    : kuChartObjectBase(core), m_lineItem(new kuChartGrabLineItem), m_labelTemplate(labelTemplate)
{}

kuChartLineTool::~kuChartLineTool()
{
    // The caption may carry the filter too.
    if (QGraphicsSimpleTextItem* c = caption())
        c->removeSceneEventFilter(m_filter);
    // m_filter is null if setUpLine never ran, and deleting null does nothing.
    delete m_filter;
    dropSceneItem(m_lineItem);
}

void kuChartLineTool::setUpLine(Qt::CursorShape cursor, QGraphicsItem* filter)
{
    m_filter = filter;
    resetPen(chartCore());
    // The line is added only when it is not already in this scene, so a second setUpLine does not
    // add it twice.
    if (kuGraphicsScene* s = scene(); s && m_lineItem->scene() != s)
        s->addItem(m_lineItem);
    m_lineItem->show();
    // The line is collapsed to a point until the tool lays it out.
    m_lineItem->setLine(0, 0, 0, 0);
    m_lineItem->setAcceptHoverEvents(true);
    m_lineItem->setCursor(cursor);
    m_lineItem->setZValue(kuChartGrab::z);
    m_lineItem->setPen(linePen);
    m_lineItem->installSceneEventFilter(filter);
}

void kuChartLineTool::setUpCaption(Qt::CursorShape cursor, QGraphicsItem* filter)
{
    QGraphicsSimpleTextItem* c = caption();
    if (!c || !c->scene())
        return;
    c->setAcceptHoverEvents(true);
    c->setCursor(cursor);
    c->setZValue(kuChartGrab::z);
    c->installSceneEventFilter(filter);
}

void kuChartLineTool::appendLabels(QVector<kuChartLabelItem*>& labels)
{
    labels.append(caption());
}

QGraphicsItem* kuChartLineTool::graphicsItem()
{
    return m_lineItem;
}

void kuChartLineTool::setOpacity(double opacity)
{
    m_lineItem->setOpacity(opacity);
    kuChartObject::setOpacity(opacity);
}

void kuChartLineTool::setVisible(bool visible)
{
    kuChartObject::setVisible(visible);
    m_lineItem->setVisible(visible);
    // Only hiding releases the cursor; showing leaves it as it is.
    if (!visible)
        heldCursor().release();
}
