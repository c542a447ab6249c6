#include "kutableview.h"

#include "kubaropacity.h"
#include "kuitemdelegate.h"
#include "kuobjectcolumnsetting.h"
#include "kupaperinfomimedata.h"
#include "kutableviewproxymodel.h"

#include <QAccessible>
#include <QDebug>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>

#include <algorithm>
#include <limits>
#include <typeinfo>
#include <utility>

kuTableView::kuTableView(QWidget* parent) : QTableView(parent)
{
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setSectionsMovable(true);
    // The header bounds its default by a minimum taken from the font.
    verticalHeader()->setMinimumSectionSize(qMin(verticalHeader()->minimumSectionSize(), 24));
    verticalHeader()->setDefaultSectionSize(24);
    setAcceptDrops(true);
    setItemDelegate(new kuItemDelegate(this));
    // The grid is drawn by paintGrid(), the same lines as filled spans: the pen's way costs
    // more than the rest of a busy table's repaint. A view given another grid style draws it
    // the pen's way again.
    setGridStyle(Qt::NoPen);
    watchColumns(this, horizontalHeader(), [this] { fitColumns(); });
    kuBarOpacity::watch(verticalScrollBar());
    kuBarOpacity::watch(horizontalScrollBar());
}

void kuTableView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    watchModel(model);
    for (const QMetaObject::Connection& connection : qAsConst(m_rowConnections))
        disconnect(connection);
    m_rowConnections.clear();
    m_shownBefore.reset();
    if (model) {
        // Made after the view's and its headers' own connections, so that these run last.
        m_rowConnections << connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                    &kuTableView::noteShownRows)
                         << connect(model, &QAbstractItemModel::rowsInserted, this, &kuTableView::moveShownRows)
                         << connect(model, &QAbstractItemModel::rowsRemoved, this, &kuTableView::moveShownRows);
    }
    auto* proxy = qobject_cast<kuTableViewProxyModel*>(model);
    if (!proxy) {
        if (model)
            qWarning() << "kuTableView: the model is not a kuTableViewProxyModel; no columns of the view";
        return;
    }
    proxy->setColumns(columnList());
    applyColumnState();
}

void kuTableView::readColumnState()
{
    kuObjectColumnSetting::readFromHeader(m_columns, horizontalHeader());
    fitColumns();
}

void kuTableView::applyColumnState()
{
    kuObjectColumnSetting::applyToHeader(m_columns, horizontalHeader());
    fitColumns();
}

void kuTableView::fitColumns()
{
    const int needed = neededWidth();
    kuObjectView::fitColumns(horizontalHeader());
    if (m_allColumnsInView && neededWidth() != needed)
        updateGeometry();
}

void kuTableView::setAllColumnsInView(bool inView)
{
    m_allColumnsInView = inView;
    horizontalHeader()->setTextElideMode(inView ? Qt::ElideRight : textElideMode());
    fitColumns();
    updateGeometry();
}

QSize kuTableView::minimumSizeHint() const
{
    QSize hint = QTableView::minimumSizeHint();
    if (!m_allColumnsInView)
        return hint;
    // The vertical bar's room is kept: a deeper book must not push a column out.
    int width = neededWidth() + 2 * frameWidth();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += verticalScrollBar()->sizeHint().width();
    if (verticalHeader()->isVisible())
        width += verticalHeader()->width();
    hint.setWidth(qMax(hint.width(), width));
    return hint;
}

QString kuTableView::columnState() const
{
    return saveColumnState(horizontalHeader());
}

void kuTableView::setColumnState(const QString& state)
{
    restoreColumnState(horizontalHeader(), state);
}

void kuTableView::columnSetting()
{
    kuObjectView::columnSetting();
}

QVector<QModelIndex> kuTableView::shownRows() const
{
    QVector<QModelIndex> rows;
    const QAbstractItemModel* shown = model();
    if (!shown)
        return rows;
    const int first = qMax(rowAt(0), 0);
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = qMin(shown->rowCount(rootIndex()) - 1, first + 200);
    for (int row = first; row <= last; ++row) {
        if (!isRowHidden(row))
            rows << shown->index(row, 0, rootIndex());
    }
    return rows;
}

QStyleOptionViewItem kuTableView::cellOptions() const
{
    return viewOptions();
}

int kuTableView::cellWidth(const QStyleOptionViewItem& options, const QModelIndex& index) const
{
    QAbstractItemDelegate* delegate = index.isValid() ? itemDelegate(index) : nullptr;
    if (!delegate)
        return 0;
    // The grid line takes a pixel of the cell.
    return delegate->sizeHint(options, index).width() + (showGrid() ? 1 : 0);
}

void kuTableView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    const auto rowRect = [this](const QModelIndex& index) {
        const int row = index.row();
        if (index.model() != model() || isRowHidden(row))
            return QRect();
        return QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
    };
    repaintChangedRows(this, state() == NoState, topLeft, bottomRight, rowRect,
                       [&] { QTableView::dataChanged(topLeft, bottomRight, roles); });
}

void kuTableView::doItemsLayout()
{
    if (heldOutOfSight()) {
        m_layoutOwed = true;
        return;
    }
    QTableView::doItemsLayout();
}

void kuTableView::viewComingBack()
{
    emit comingBack();
}

void kuTableView::viewCameBack()
{
    kuObjectView::viewCameBack();
    if (std::exchange(m_layoutOwed, false))
        doItemsLayout();
}

void kuTableView::updateGeometries()
{
    layOutScrollBars(this, [this] { QTableView::updateGeometries(); });
}

bool kuTableView::event(QEvent* event)
{
    // The scroll area lays its bars out again in a queued call once their ranges changed.
    if (event->type() == QEvent::MetaCall) {
        bool done = false;
        layOutScrollBars(this, [&] { done = QTableView::event(event); });
        return done;
    }
    const bool done = QTableView::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange) {
        m_styledLook.reset();
        fillViewport(this);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent, plainBackground());
    }
    return done;
}

bool kuTableView::plainBackground() const
{
    QWidget* port = viewport();
    const QBrush brush = port->palette().brush(port->backgroundRole());
    if (!port->autoFillBackground() || brush.style() != Qt::SolidPattern || !brush.isOpaque())
        return false;
    if (!port->testAttribute(Qt::WA_StyledBackground))
        return true;
    // A style sheet's style draws the view's background over the filled one as well: plain
    // where it draws nothing or the same colour over all of it, as it looks now.
    QStyleOption option;
    option.initFrom(port);
    const StyledLook look{port->style(),          port->size(),
                          brush.color().rgba(),   int(option.state),
                          int(option.direction),  hasFocus() || port->hasFocus(),
                          underMouse()};
    if (m_styledLook && m_styledLook->first == look)
        return m_styledLook->second;
    // Drawn a band at a time: a picture of the whole view would stay in the heap.
    const int bandHeight = 32;
    const QRgb colour = qPremultiply(brush.color().rgba());
    QImage band(port->width(), bandHeight, QImage::Format_ARGB32_Premultiplied);
    bool nothing = true;
    bool filled = true;
    for (int top = 0; top < port->height() && !band.isNull() && (nothing || filled); top += bandHeight) {
        band.fill(Qt::transparent);
        {
            QPainter painter(&band);
            painter.translate(0, -top);
            port->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, port);
        }
        for (int y = 0; y < qMin(bandHeight, port->height() - top); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            for (int x = 0; x < band.width(); ++x) {
                nothing = nothing && line[x] == 0;
                filled = filled && line[x] == colour;
            }
        }
    }
    const bool plain = nothing || filled;
    m_styledLook = std::make_pair(look, plain);
    return plain;
}

bool kuTableView::StyledLook::operator==(const StyledLook& other) const
{
    return style == other.style && size == other.size && colour == other.colour && state == other.state &&
           direction == other.direction && focus == other.focus && hover == other.hover;
}

kuItemDelegate* kuTableView::underlayingDelegate() const
{
    // Another delegate of a column or a row would paint its cells where the background
    // is filled after them; QTableView's own pen grid and a drop marker lie outside the cells.
    // A subclass paints its own way.
    auto* delegate = qobject_cast<kuItemDelegate*>(itemDelegate());
    if (!delegate || typeid(*delegate) != typeid(kuItemDelegate) ||
        (showGrid() && gridStyle() != Qt::NoPen) || state() == DraggingState || !model())
        return nullptr;
    for (int column = 0; column < model()->columnCount(rootIndex()); ++column) {
        if (itemDelegateForColumn(column))
            return nullptr;
    }
    // The rows shown, in the order the header shows them (its sections may have moved).
    const QHeaderView* rows = verticalHeader();
    const int first = qMax(0, rows->visualIndexAt(0));
    int last = rows->visualIndexAt(viewport()->height() - 1);
    if (last < 0)
        last = rows->count() - 1;
    for (int visual = first; visual <= last; ++visual) {
        if (itemDelegateForRow(rows->logicalIndex(visual)))
            return nullptr;
    }
    return delegate;
}

QRegion kuTableView::cellsCovered(QVector<QRect> cells)
{
    // A cell met by two parts of the region is painted twice.
    cells.erase(std::remove_if(cells.begin(), cells.end(), [](const QRect& cell) { return cell.isEmpty(); }),
                cells.end());
    std::sort(cells.begin(), cells.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    // Rows of cells side by side, one below the other, are the region's own bands: it is
    // made of them at once. Anything else (spans) is united cell by cell.
    QVector<QRect> bands;
    bands.reserve(cells.size());
    bool banded = true;
    int bandBottom = std::numeric_limits<int>::min();
    for (const QRect& cell : qAsConst(cells)) {
        QRect* last = bands.isEmpty() ? nullptr : &bands.last();
        if (last && cell.top() == last->top()) {
            if (cell.bottom() != last->bottom() || cell.left() <= last->right()) {
                banded = false;
                break;
            }
            if (cell.left() == last->right() + 1) {
                last->setRight(cell.right());
                continue;
            }
        } else if (cell.top() <= bandBottom) {
            banded = false;
            break;
        }
        bands.append(cell);
        bandBottom = cell.bottom();
    }
    QRegion covered;
    if (banded) {
        covered.setRects(bands.constData(), bands.size());
        return covered;
    }
    for (const QRect& cell : qAsConst(cells))
        covered += cell;
    return covered;
}

QRect kuTableView::visualRect(const QModelIndex& index) const
{
    const QRect rect = QTableView::visualRect(index);
    if (rect.isValid() && showGrid() && isRightToLeft())
        return rect.translated(1, 0);
    return rect;
}

QRegion kuTableView::visualRegionForSelection(const QItemSelection& selection) const
{
    // QTableView finds it from the columns' places, a pixel left of the painted cells right to
    // left, or (sections moved) from visualRect, already where they are: the union covers both.
    const QRegion region = QTableView::visualRegionForSelection(selection);
    if (showGrid() && isRightToLeft())
        return region.united(region.translated(1, 0));
    return region;
}

// The viewport is not filled before it paints (filled under an order book's levels, their
// pixels were painted twice): its cells are laid on the background by the delegate, the rest
// of the region filled here after them, and the grid drawn over.
void kuTableView::paintEvent(QPaintEvent* event)
{
    QWidget* port = viewport();
    const QRegion& region = event->region();
    if (!port->testAttribute(Qt::WA_OpaquePaintEvent)) {
        QTableView::paintEvent(event);
    } else {
        const auto fill = [port](const QRegion& area, const QBrush& brush) {
            QPainter painter(port);
            for (const QRect& rect : area)
                painter.fillRect(rect, brush);
        };
        const QBrush base = port->palette().brush(port->backgroundRole());
        kuItemDelegate* delegate = plainBackground() ? underlayingDelegate() : nullptr;
        if (delegate) {
            kuItemDelegate::Underlay under{this, base, {}};
            delegate->setUnderlay(&under);
            QTableView::paintEvent(event);
            delegate->setUnderlay(nullptr);
            fill(region.subtracted(cellsCovered(std::move(under.cells))), base);
        } else {
            // As the widget fills a background it is asked to.
            if (port->autoFillBackground())
                fill(region, base);
            if (port->testAttribute(Qt::WA_StyledBackground)) {
                QPainter painter(port);
                painter.setClipRegion(region);
                QStyleOption option;
                option.initFrom(port);
                port->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, port);
            }
            QTableView::paintEvent(event);
            // The background changed its kind since it was looked at (a fill turned off tells no
            // event): the widget fills it again, over what lies beneath, from the next paint on.
            if (!plainBackground()) {
                port->setAttribute(Qt::WA_OpaquePaintEvent, false);
                port->update();
            }
        }
    }
    if (showGrid() && gridStyle() == Qt::NoPen)
        paintGrid(region);
}

void kuTableView::paintGrid(const QRegion& region)
{
    // The lines QTableView draws, for each part of the region in turn, with the pen it would take.
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    if (!model() || rows->count() == 0 || columns->count() == 0 || !itemDelegate())
        return;
    const QStyleOptionViewItem option = viewOptions();
    const QColor colour = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const bool rightToLeft = isRightToLeft();
    const int right = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    const int bottom = rows->length() - rows->offset() - 1;
    QPainter painter(viewport());
    // A one-pixel span is the pen's line where a pixel is a pixel; scaled, the pen draws.
    const QTransform device = painter.deviceTransform();
    const bool spans = device.type() <= QTransform::TxTranslate && device.dx() == qRound(device.dx()) &&
                       device.dy() == qRound(device.dy());
    painter.setPen(QPen(colour, 0));
    const auto line = [&](int x1, int y1, int x2, int y2) {
        if (spans)
            painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), colour);
        else
            painter.drawLine(x1, y1, x2, y2);
    };
    for (QRect area : region) {
        area.setBottom(qMin(area.bottom(), bottom));
        if (rightToLeft)
            area.setLeft(qMax(area.left(), viewport()->width() - right));
        else
            area.setRight(qMin(area.right(), right));
        if (!area.isValid())
            continue;
        int first = columns->visualIndexAt(area.left());
        int last = columns->visualIndexAt(area.right());
        if (rightToLeft)
            qSwap(first, last);
        if (first == -1)
            first = 0;
        if (last == -1)
            last = columns->count() - 1;
        int lowest = rows->visualIndexAt(area.bottom());
        if (lowest == -1)
            lowest = rows->count() - 1;
        int top = 0;
        if (alternatingRowColors() && rows->sectionsHidden()) {
            // QTableView starts such a table's lines at the first row in sight.
            for (int y = 0; (y += rows->sectionSize(top)) <= rows->offset() && top < lowest; ++top) {}
        } else {
            top = rows->visualIndexAt(area.top());
        }
        if (top == -1 || top > lowest)
            continue;
        while (rows->isSectionHidden(rows->logicalIndex(lowest)))
            --lowest;
        for (int visual = top; visual <= lowest; ++visual) {
            const int row = rows->logicalIndex(visual);
            if (rows->isSectionHidden(row))
                continue;
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            line(area.left(), y, area.right(), y);
        }
        for (int visual = first; visual <= last; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            const int x = columnViewportPosition(column) + (rightToLeft ? 0 : columnWidth(column) - 1);
            line(x, area.top(), x, area.bottom());
        }
    }
}

void kuTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Noted before QTableView takes the rows, which has the view collapsing until they are gone.
    noteShownRows();
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void kuTableView::noteShownRows()
{
    m_shownBefore.reset();
    const QAbstractItemModel* shown = model();
    const QHeaderView* rows = verticalHeader();
    // Rows hidden, moved or alternately coloured do not move as one block: those repaint as
    // QTableView repaints them.
    if (!shown || !isVisible() || state() != NoState || alternatingRowColors() || rows->sectionsHidden() ||
        rows->sectionsMoved() || QAccessible::isActive() || viewport()->testAttribute(Qt::WA_UpdatesDisabled))
        return;
    // A layout still waiting is done first: the rows are noted where the screen has them.
    executeDelayedItemsLayout();
    const int first = rowAt(0);
    if (first < 0)
        return;
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = shown->rowCount(rootIndex()) - 1;
    ShownRows before;
    before.first = shown->index(first, 0, rootIndex());
    before.last = shown->index(last, 0, rootIndex());
    before.firstRow = first;
    before.lastRow = last;
    before.firstTop = rowViewportPosition(first);
    before.lastTop = rowViewportPosition(last);
    before.lastHeight = rowHeight(last);
    before.blankTop = blankTop();
    before.vertical = verticalOffset();
    before.horizontal = horizontalOffset();
    m_shownBefore = before;
}

void kuTableView::moveShownRows()
{
    if (!m_shownBefore)
        return;
    const ShownRows before = *m_shownBefore;
    m_shownBefore.reset();
    QWidget* port = viewport();
    // The rows are laid out now, without the whole repaint that comes with it.
    port->setAttribute(Qt::WA_UpdatesDisabled, true);
    executeDelayedItemsLayout();
    port->setAttribute(Qt::WA_UpdatesDisabled, false);
    const int first = before.first.row();
    const int last = before.last.row();
    const int dy = before.first.isValid() ? rowViewportPosition(first) - before.firstTop : 0;
    // The rows shown before are still there, as many between them, at one distance lower or higher.
    const bool block = before.first.isValid() && before.last.isValid() && !isRowHidden(first) && !isRowHidden(last) &&
                       last - first == before.lastRow - before.firstRow &&
                       rowViewportPosition(last) - before.lastTop == dy && rowHeight(last) == before.lastHeight &&
                       verticalOffset() == before.vertical && horizontalOffset() == before.horizontal &&
                       qAbs(dy) < port->height();
    if (!block) {
        port->update();
        return;
    }
    // What was in sight of those rows, where it is now.
    const QRect shownBefore =
            QRect(0, before.firstTop, port->width(), before.lastTop + before.lastHeight - before.firstTop) &
            port->rect();
    const QRect moved = shownBefore.translated(0, dy) & port->rect();
    if (dy != 0) {
        // The pixels move with what waits to be painted over them; the children (editors) are laid out.
        port->scroll(0, dy, port->rect());
        shownRowsMoved();
    }
    // Blank below the rows before and now, that part shows the viewport's background still.
    const int blank = qMax(before.blankTop, blankTop());
    const QRegion rest = QRegion(port->rect()) - moved - QRect(0, blank, port->width(), port->height() - blank);
    if (!rest.isEmpty())
        port->update(rest);
}

int kuTableView::blankTop() const
{
    // Rows neither hidden nor moved: the model's last row is the lowest.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int height = viewport()->height();
    if (rows == 0)
        return 0;
    return qBound(0, rowViewportPosition(rows - 1) + rowHeight(rows - 1), height);
}

void kuTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void kuTableView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragDistanceReached(event))
        startDrag(Qt::CopyAction | Qt::MoveAction);
    QTableView::mouseMoveEvent(event);
}

void kuTableView::startDrag(Qt::DropActions supportedActions)
{
    runPendingDrag(this, supportedActions);
}

void kuTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kuPaperInfoMimeData::mimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void kuTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(kuPaperInfoMimeData::mimeType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void kuTableView::dropEvent(QDropEvent* event)
{
    // The id travels in the object: data of another process carries only the format.
    const auto* data = qobject_cast<const kuPaperInfoMimeData*>(event->mimeData());
    if (!data || !data->hasFormat(kuPaperInfoMimeData::mimeType())) {
        event->ignore();
        return;
    }
    emit on_dropPaperID(data->paperID());
    event->acceptProposedAction();
}
