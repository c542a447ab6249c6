#include "kuquotesview.h"

#include "kulook.h"
#include "kuquotesitem.h"
#include "kuquotesmodel.h"

#include <QAccessible>
#include <QBackingStore>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QSortFilterProxyModel>

#include <utility>

namespace {
quint64 cellKey(const QRect& rect)
{
    return (quint64(quint32(rect.y())) << 32) | quint32(rect.x());
}

// Where the header draws what: its size and scroll offset, the sort indicator, and each
// section's place, size and state.
QVector<int> sectionPlaces(const QHeaderView* header)
{
    QVector<int> places{header->width(), header->height(), header->offset(),
                        header->isSortIndicatorShown() ? header->sortIndicatorSection() : -2,
                        int(header->sortIndicatorOrder())};
    const int count = header->count();
    places.reserve(places.size() + 4 * count);
    for (int logical = 0; logical < count; ++logical) {
        places << header->visualIndex(logical) << header->sectionPosition(logical) << header->sectionSize(logical)
               << int(header->isSectionHidden(logical));
    }
    return places;
}

// Whole inside one rectangle of the region: a cell cut by the region's edge was painted only in part.
bool covered(const QRegion& region, const QRect& rect)
{
    for (const QRect& part : region) {
        if (part.contains(rect))
            return true;
    }
    return false;
}
} // namespace

kuQuotesView::kuQuotesView(QWidget* parent) : kuTableView(parent)
{}

void kuQuotesView::mousePressEvent(QMouseEvent* event)
{
    // An earlier press that never became a drag must not ride on this one.
    setPendingDrag(QPoint(), 0);
    const QPoint point = event->localPos().toPoint();
    const QModelIndex index = indexAt(point);
    if (index.isValid() && event->button() == Qt::LeftButton)
        setPendingDrag(point, index.data(kuQuotesModel::PaperIDRole).toInt());
    QAbstractItemView::mousePressEvent(event);
}

void kuQuotesView::setTrackedUpdates(bool tracked)
{
    m_tracked = tracked;
    m_painted.clear();
    m_rowsAtRefresh = -1;
}

kuQuotesModel* kuQuotesView::quotesModel() const
{
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model()))
        return qobject_cast<kuQuotesModel*>(proxy->sourceModel());
    return qobject_cast<kuQuotesModel*>(model());
}

template <typename Visit>
void kuQuotesView::forEachVisibleCell(Visit visit, const QRect& area) const
{
    const QAbstractItemModel* shown = model();
    if (!shown)
        return;
    const int height = viewport()->height();
    const int firstRow = qMax(rowAt(qBound(0, area.top(), height - 1)), 0);
    int lastRow = rowAt(qBound(0, area.bottom(), height - 1));
    if (lastRow < 0)
        lastRow = shown->rowCount() - 1;
    const QHeaderView* header = horizontalHeader();
    // The first columns lie at the leading edge: the right one, right to left.
    int leading = header->visualIndexAt(0);
    int trailing = header->visualIndexAt(viewport()->width() - 1);
    if (isRightToLeft())
        qSwap(leading, trailing);
    const int firstVisual = qMax(leading, 0);
    const int lastVisual = trailing < 0 ? header->count() - 1 : trailing;
    for (int row = firstRow; row <= lastRow; ++row) {
        if (isRowHidden(row))
            continue;
        for (int visual = firstVisual; visual <= lastVisual; ++visual) {
            const int column = header->logicalIndex(visual);
            if (column < 0 || header->isSectionHidden(column))
                continue;
            // A column beside the area has none of its cells in it.
            const int left = columnViewportPosition(column);
            if (left > area.right() || left + columnWidth(column) <= area.left())
                continue;
            const QModelIndex index = shown->index(row, column);
            visit(index, visualRect(index));
        }
    }
}

kuQuotesView::Painted kuQuotesView::paintedNow(const QModelIndex& index, const QRect& rect) const
{
    Painted painted;
    if (const kuQuotesModel* quotes = quotesModel()) {
        const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(model());
        const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
        painted.item = quotes->quote(source.row());
        painted.stale = quotes->isStaleRow(source.row());
    }
    painted.size = rect.size();
    const QItemSelectionModel* selection = selectionModel();
    painted.selected = selection && selection->isSelected(index);
    painted.current = index == currentIndex();
    return painted;
}

bool kuQuotesView::lookChanged() const
{
    return kuLook::upColor() != m_upColor || kuLook::downColor() != m_downColor || kuLook::masterFont() != m_font;
}

void kuQuotesView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    // A range would repaint the whole table; refreshCells() repaints what changed.
    if (m_tracked && topLeft != bottomRight && !QAccessible::isActive())
        return;
    kuTableView::dataChanged(topLeft, bottomRight, roles);
}

bool kuQuotesView::paintingOnScreen() const
{
    const QWidget* top = window();
    QBackingStore* store = top ? top->backingStore() : nullptr;
    if (!store)
        return true;
    // The painter goes where the paint goes: the window's backing store, or a picture.
    QPainter probe(viewport());
    const QPaintEngine* engine = probe.paintEngine();
    return engine && engine->paintDevice() == store->paintDevice();
}

void kuQuotesView::paintEvent(QPaintEvent* event)
{
    kuTableView::paintEvent(event);
    // A picture of the view (a grab, a print) leaves the screen as it was: what it painted is
    // not what the screen shows.
    if (!m_tracked || !paintingOnScreen())
        return;
    if (lookChanged()) {
        m_painted.clear();
        m_upColor = kuLook::upColor();
        m_downColor = kuLook::downColor();
        m_font = kuLook::masterFont();
    }
    const QRegion& region = event->region();
    // A whole repaint forgets the cells of an earlier layout.
    if (covered(region, viewport()->rect()))
        m_painted.clear();
    // The cells each part of the region meets: whole inside one part, a cell was painted whole;
    // cut by the region's edge, only in part.
    const auto note = [this](quint64 key, const QModelIndex& index, const QRect& rect, bool whole) {
        if (whole)
            m_painted.insert(key, paintedNow(index, rect));
        else
            m_painted.remove(key);
    };
    if (region.rectCount() == 1) {
        const QRect part = region.boundingRect();
        forEachVisibleCell(
                [&note, &part](const QModelIndex& index, const QRect& rect) {
                    if (part.intersects(rect))
                        note(cellKey(rect), index, rect, part.contains(rect));
                },
                part);
        return;
    }
    // A cell two parts meet is noted once.
    struct Met
    {
        QModelIndex index;
        QRect rect;
        bool whole = false;
    };
    QHash<quint64, Met> met;
    for (const QRect& part : region) {
        forEachVisibleCell(
                [&met, &part](const QModelIndex& index, const QRect& rect) {
                    if (!part.intersects(rect))
                        return;
                    Met& cell = met[cellKey(rect)];
                    cell.index = index;
                    cell.rect = rect;
                    cell.whole = cell.whole || part.contains(rect);
                },
                part);
    }
    for (auto it = met.cbegin(); it != met.cend(); ++it)
        note(it.key(), it->index, it->rect, it->whole);
}

void kuQuotesView::scrollContentsBy(int dx, int dy)
{
    // The painted cells move with the pixels: forget them all.
    m_painted.clear();
    kuTableView::scrollContentsBy(dx, dy);
}

void kuQuotesView::shownRowsMoved()
{
    m_painted.clear();
}

void kuQuotesView::viewCameBack()
{
    // Sorted before the rows are laid out.
    if (const std::function<void()> change = std::exchange(m_owedChange, nullptr))
        change();
    kuTableView::viewCameBack();
}

void kuQuotesView::refreshAfter(const std::function<void()>& change)
{
    // A sort of the rows has the header lay its sections out again and repaint them all,
    // though they stay where they were: it repaints when they moved.
    if (!viewInSight()) {
        m_owedChange = change;
        return;
    }
    QWidget* headerPort = horizontalHeader()->viewport();
    if (!m_tracked || !isVisible() || headerPort->testAttribute(Qt::WA_UpdatesDisabled)) {
        change();
        refreshCells();
        return;
    }
    const QVector<int> before = sectionPlaces(horizontalHeader());
    headerPort->setAttribute(Qt::WA_UpdatesDisabled, true);
    change();
    refreshCells();
    const QVector<int> after = sectionPlaces(horizontalHeader()); // lays the header out now
    headerPort->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (after != before)
        headerPort->update();
}

void kuQuotesView::refreshCells()
{
    if (!m_tracked || !isVisible() || !viewInSight())
        return;
    const int rows = model() ? model()->rowCount() : 0;
    if (rows != m_rowsAtRefresh || lookChanged()) {
        // Rows came or went, or the look changed: the layout repaints the whole table.
        m_rowsAtRefresh = rows;
        viewport()->update();
        return;
    }
    // Lay the sorted rows out now, without the whole repaint that comes with it.
    const bool disabled = viewport()->testAttribute(Qt::WA_UpdatesDisabled);
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    executeDelayedItemsLayout();
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, disabled);

    // Neighbouring changed cells of a row join into one rectangle.
    QRegion dirty;
    QRect span;
    forEachVisibleCell(
            [this, &dirty, &span](const QModelIndex& index, const QRect& rect) {
                const auto it = m_painted.constFind(cellKey(rect));
                const Painted now = paintedNow(index, rect);
                if (it != m_painted.constEnd() && it->size == now.size && it->selected == now.selected &&
                    it->current == now.current && it->stale == now.stale &&
                    kuQuotesItem::sameCell(it->item.data(), now.item.data(), index.column()))
                    return;
                // Right to left the next cell lies on the left.
                if (span.isValid() && span.top() == rect.top() &&
                    (qAbs(rect.left() - span.right()) <= 2 || qAbs(span.left() - rect.right()) <= 2)) {
                    span |= rect;
                    return;
                }
                if (span.isValid())
                    dirty += span;
                span = rect;
            },
            viewport()->rect());
    if (span.isValid())
        dirty += span;
    if (!dirty.isEmpty())
        viewport()->update(dirty);
}
