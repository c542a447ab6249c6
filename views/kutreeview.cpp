/*
 * Drives a two-level tree of account rows and their item rows. Each account row is painted as one
 * line across the shown columns, with its own arrow when the root is not decorated. A click on
 * that arrow, or a double click anywhere on the row, opens or closes it. Open and closed states
 * are kept by account code in m_accountOpen, filled from the expanded and collapsed signals and
 * from saved states, and applyAccountStates puts them back on the model's rows. keptRows and
 * restoreRows carry the current row, the selection and the scroll across a model change by account
 * and row key, and data changes measure heights through the delegate's heights-only mode or wait
 * while the view is out of sight.
 */
#include "kutreeview.h"

#include "kuobjectcolumnsetting.h"
#include "kutreeviewdelegate.h"
#include "kutreeviewmodel.h"
#include "kutreeviewproxymodel.h"

#include <QDebug>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOption>

#include <algorithm>
#include <utility>

namespace {
// Room for the open/close arrow at the left of an account line.
constexpr int accountArrowWidth = 16;
} // namespace

// Every section stretches and none is left to take the rest, so the width is shared out by
// fitColumns, which is also the callback handed to watchColumns; drops stay off, while drags start
// in mouseMoveEvent.
kuTreeView::kuTreeView(QWidget* parent) : QTreeView(parent), m_delegate(new kuTreeViewDelegate(this))
{
    setItemDelegate(m_delegate);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    header()->setSectionsMovable(true);
    setAcceptDrops(false);
    watchColumns(this, header(), [this] { fitColumns(); });
    // Double clicks on any column reach toggleTopRow, which acts on top rows only.
    connect(this, &QAbstractItemView::doubleClicked, this, &kuTreeView::toggleTopRow);
    // Every open and close is recorded, whether the user or a setExpanded call in
    // applyAccountStates made it.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { noteAccount(index, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { noteAccount(index, false); });
}

void kuTreeView::noteAccount(const QModelIndex& index, bool open)
{
    // Only top rows name an account, and a row with an empty code is never recorded, so no key in
    // m_accountOpen is empty.
    if (!index.isValid() || index.parent().isValid())
        return;
    const QString account = index.data(kuTreeViewModel::AccountRole).toString();
    if (!account.isEmpty())
        m_accountOpen.insert(account, open);
}

void kuTreeView::openAccountByDefault(const QString& account)
{
    // Only fills a gap, so a state the user or saved settings gave is kept. It expands nothing by
    // itself; the next applyAccountStates does.
    if (!account.isEmpty() && !m_accountOpen.contains(account))
        m_accountOpen.insert(account, true);
}

void kuTreeView::setAccountStates(const QVariantMap& accounts)
{
    // Known states are replaced, not merged: an account missing from the map becomes unknown, and
    // its row is left as it is.
    m_accountOpen.clear();
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it) {
        if (!it.key().isEmpty())
            m_accountOpen.insert(it.key(), it.value().toBool());
    }
    applyAccountStates();
}

QStringList kuTreeView::openAccountList() const
{
    QStringList open;
    // m_accountOpen is a QMap, so the list comes out sorted by QString's case-sensitive ordering
    // of the codes.
    for (auto it = m_accountOpen.cbegin(); it != m_accountOpen.cend(); ++it) {
        if (it.value())
            open << it.key();
    }
    return open;
}

void kuTreeView::applyAccountStates()
{
    const QAbstractItemModel* source = model();
    if (!source)
        return;
    // Only top rows are visited. A row whose code matches no known key, exactly or ignoring case,
    // keeps its current state; this includes rows with an empty code.
    for (int row = 0; row < source->rowCount(); ++row) {
        const QModelIndex index = source->index(row, 0);
        const QString account = index.data(kuTreeViewModel::AccountRole).toString();
        auto known = m_accountOpen.constFind(account);
        if (known == m_accountOpen.cend()) {
            // Names saved by hand or by another server may differ in case only.
            for (known = m_accountOpen.cbegin(); known != m_accountOpen.cend(); ++known) {
                // The first case-insensitive match in key order wins: with saved keys "ABC" and
                // "abc" and a row coded "Abc", "ABC" is taken, since uppercase sorts first.
                if (known.key().compare(account, Qt::CaseInsensitive) == 0)
                    break;
            }
        }
        // Rows already in the known state are not touched.
        if (known != m_accountOpen.cend() && isExpanded(index) != known.value())
            setExpanded(index, known.value());
    }
}

// An account row keeps only its code (item false, key 0). An item row takes its account from its
// parent and its key from column 0, or -1 when there is no RowKeyRole value, so any selected cell
// of a row gives the same Row.
kuTreeView::KeptRows::Row kuTreeView::rowOf(const QModelIndex& index)
{
    KeptRows::Row row;
    const QModelIndex account = index.parent().isValid() ? index.parent() : index;
    row.account = account.data(kuTreeViewModel::AccountRole).toString();
    if (index.parent().isValid()) {
        const QVariant key = index.sibling(index.row(), 0).data(kuTreeViewModel::RowKeyRole);
        row.item = true;
        row.key = key.isValid() ? key.toLongLong() : -1;
    }
    return row;
}

kuTreeView::KeptRows kuTreeView::keptRows() const
{
    KeptRows kept;
    kept.valid = true;
    kept.vertical = verticalScrollBar()->value();
    kept.horizontal = horizontalScrollBar()->value();
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // currentColumn stays -1 when there is no current index, and restoreRows reads that as no
        // current row to put back.
        kept.current = rowOf(current);
        kept.currentColumn = current.column();
    }
    if (const QItemSelectionModel* selection = selectionModel()) {
        for (const QModelIndex& index : selection->selectedIndexes()) {
            // One entry per row, whichever of its cells are selected.
            const KeptRows::Row row = rowOf(index);
            // A linear check against the rows kept so far: a row selected across five columns
            // gives five indexes but only one entry.
            const bool known = std::any_of(kept.selected.cbegin(), kept.selected.cend(), [&row](const auto& other) {
                return other.account == row.account && other.item == row.item && other.key == row.key;
            });
            if (!known)
                kept.selected << row;
        }
    }
    return kept;
}

void kuTreeView::restoreRows(const KeptRows& kept)
{
    const QAbstractItemModel* rows = model();
    QItemSelectionModel* selection = selectionModel();
    // Nothing is restored from a KeptRows that keptRows did not fill (valid false), or when the
    // model or selection model is missing.
    if (!kept.valid || !rows || !selection)
        return;
    // Every row of the model once: a selection of many rows is found in one walk.
    QHash<QPair<QString, qint64>, QModelIndex> items;
    QHash<QString, QModelIndex> accounts;
    // Only two levels are walked. For a duplicate account code or row key, the last row found
    // wins, and item rows without a key can never be matched.
    for (int top = 0; top < rows->rowCount(); ++top) {
        const QModelIndex account = rows->index(top, 0);
        const QString name = account.data(kuTreeViewModel::AccountRole).toString();
        accounts.insert(name, account);
        for (int row = 0; row < rows->rowCount(account); ++row) {
            const QModelIndex item = rows->index(row, 0, account);
            const QVariant key = item.data(kuTreeViewModel::RowKeyRole);
            if (key.isValid())
                items.insert(qMakePair(name, key.toLongLong()), item);
        }
    }
    const auto find = [&](const KeptRows::Row& row) {
        // An item row is looked up by account and key together, so the same key under another
        // account does not match.
        return row.item ? items.value(qMakePair(row.account, row.key)) : accounts.value(row.account);
    };
    const int lastColumn = rows->columnCount() - 1;
    QItemSelection selected;
    for (const KeptRows::Row& row : kept.selected) {
        const QModelIndex index = find(row);
        if (index.isValid())
            selected.select(index, index.sibling(index.row(), lastColumn));
    }
    const QModelIndex current = kept.currentColumn >= 0 ? find(kept.current) : QModelIndex();
    // The current index moves with NoUpdate, which leaves the selection alone; the ClearAndSelect
    // below then replaces whatever was selected with the kept rows only.
    if (current.isValid())
        selection->setCurrentIndex(current.sibling(current.row(), qMax(0, kept.currentColumn)),
                                   QItemSelectionModel::NoUpdate);
    selection->select(selected, QItemSelectionModel::ClearAndSelect);
    // The bars take the rows' extent first: a value beyond the old one would be cut.
    executeDelayedItemsLayout();
    updateGeometries();
    verticalScrollBar()->setValue(kept.vertical);
    horizontalScrollBar()->setValue(kept.horizontal);
}

// Walks the header in visual order, since sections can be moved, and returns a logical index.
// Gives -1 when every section is hidden or there are no sections.
int kuTreeView::firstShownColumn() const
{
    const QHeaderView* head = header();
    for (int visual = 0; visual < head->count(); ++visual) {
        const int logical = head->logicalIndex(visual);
        if (!head->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

// The same walk, started from the visual end.
int kuTreeView::lastShownColumn() const
{
    const QHeaderView* head = header();
    for (int visual = head->count() - 1; visual >= 0; --visual) {
        const int logical = head->logicalIndex(visual);
        if (!head->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

// Hidden sections in between take no width, so the union of the first and last shown cells covers
// every shown column. Example: first shown at x 0, width 80, and last at x 300, width 60, give a
// line from 0 to 359, 360 wide.
QRect kuTreeView::accountLine(int top, int height) const
{
    const int first = firstShownColumn();
    const int last = lastShownColumn();
    if (first < 0 || last < 0)
        return QRect();
    // Right to left the first column is the rightmost one.
    return QRect(columnViewportPosition(first), top, columnWidth(first), height) |
           QRect(columnViewportPosition(last), top, columnWidth(last), height);
}

QRect kuTreeView::accountArrowRect(const QModelIndex& account) const
{
    const int first = firstShownColumn();
    // Gives no arrow when the root decoration draws the branch arrow, for item rows, or for an
    // account without rows. Children are looked for on column 0, where they hang.
    if (rootIsDecorated() || first < 0 || !account.isValid() || account.parent().isValid() ||
        !account.model()->hasChildren(account.sibling(account.row(), 0)))
        return QRect();
    const QRect cell = visualRect(account.sibling(account.row(), first));
    if (!cell.isValid())
        return QRect();
    // The cell supplies only the row's top and height; the arrow sits at the line's leading edge.
    const QRect line = accountLine(cell.top(), cell.height());
    // Must match arrowArea in drawRow, so that a click lands on what is painted. With a line from
    // 0 to 359 and indentation 20, the arrow spans 20 to 35, or 324 to 339 right to left (360 - 20
    // - 16).
    const int left =
            isRightToLeft() ? line.right() + 1 - indentation() - accountArrowWidth : line.left() + indentation();
    return QRect(left, line.top(), accountArrowWidth, line.height());
}

bool kuTreeView::event(QEvent* event)
{
    // The base handles the event first, so fillViewport runs after the polish or style change has
    // been applied.
    const bool done = QTreeView::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        fillViewport(this);
    // A style sheet's new rules keep the style object the kept heights are known by.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        m_delegate->forgetHeights();
    return done;
}

bool kuTreeView::viewportEvent(QEvent* event)
{
    // The arrow of an account line opens and closes it, as the branch arrow of a plain tree does.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = indexAt(mouse->pos());
            // A press and the press inside a double click each toggle once. The event is consumed,
            // so the row is not selected and doubleClicked, which would toggle yet again, is not
            // emitted.
            if (index.isValid() && !index.parent().isValid() && accountArrowRect(index).contains(mouse->pos())) {
                toggleTopRow(index);
                return true;
            }
        }
    }
    return QTreeView::viewportEvent(event);
}

void kuTreeView::toggleTopRow(const QModelIndex& index)
{
    // The children hang on column 0, which stays hidden: Qt's own double click never opens a top row.
    if (index.isValid() && !index.parent().isValid()) {
        const QModelIndex top = index.sibling(index.row(), 0);
        setExpanded(top, !isExpanded(top));
    }
}

void kuTreeView::setModel(QAbstractItemModel* model)
{
    // The base takes the model first, so watchModel and the proxy check see the new model; a null
    // model gets no warning.
    QTreeView::setModel(model);
    watchModel(model);
    auto* proxy = qobject_cast<kuTreeViewProxyModel*>(model);
    if (!proxy) {
        if (model)
            qWarning() << "kuTreeView: the model is not a kuTreeViewProxyModel; no columns of the view";
        return;
    }
    // The proxy receives the columns, then the kept header state is applied and the columns are
    // fitted.
    proxy->setColumns(columnList());
    applyColumnState();
}

void kuTreeView::readColumnState()
{
    kuObjectColumnSetting::readFromHeader(m_columns, header());
    fitColumns();
}

void kuTreeView::applyColumnState()
{
    kuObjectColumnSetting::applyToHeader(m_columns, header());
    fitColumns();
}

void kuTreeView::fitColumns()
{
    kuObjectView::fitColumns(header());
}

void kuTreeView::setGridColor(const QColor& color)
{
    m_delegate->setGridColor(color);
}

kuTreeViewDelegate* kuTreeView::delegate() const
{
    return m_delegate;
}

QString kuTreeView::columnState() const
{
    return saveColumnState(header());
}

void kuTreeView::setColumnState(const QString& state)
{
    restoreColumnState(header(), state);
}

void kuTreeView::columnSetting()
{
    kuObjectView::columnSetting();
}

QVector<QModelIndex> kuTreeView::shownRows() const
{
    QVector<QModelIndex> rows;
    const QAbstractItemModel* shown = model();
    if (!shown)
        return rows;
    // Starts at the row under the viewport's top-left corner, or at the first row under the root
    // when nothing is there; with no rows the list stays empty.
    QModelIndex row = indexAt(QPoint(0, 0));
    if (!row.isValid())
        row = shown->index(0, 0, rootIndex());
    // About one viewport of rows, kept between 1 and 200: a 600-pixel viewport with a 15-pixel
    // font gives 600 / 15 + 1 = 41. indexBelow goes into open accounts and skips the rows of
    // closed ones.
    const int screenful = qBound(1, viewport()->height() / qMax(1, fontMetrics().height()) + 1, 200);
    for (; row.isValid() && rows.size() < screenful; row = indexBelow(row))
        rows << row.sibling(row.row(), 0);
    return rows;
}

QStyleOptionViewItem kuTreeView::cellOptions() const
{
    return viewOptions();
}

int kuTreeView::cellWidth(const QStyleOptionViewItem& options, const QModelIndex& index) const
{
    // An invalid index, or one without a delegate, also counts as 0.
    QAbstractItemDelegate* delegate = index.isValid() ? itemDelegate(index) : nullptr;
    // An account row spans the columns: its width is not a column's.
    if (!delegate || !index.parent().isValid())
        return 0;
    return delegate->sizeHint(options, index).width();
}

void kuTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    // Out of sight, QTreeView's measuring is skipped by calling QAbstractItemView's handling
    // directly, and m_layoutOwed makes viewCameBack lay out all items once.
    if (heldOutOfSight()) {
        // The tree's own handling measures the rows' heights.
        m_layoutOwed = true;
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const auto measure = [&] {
        // The tree measures every column of a changed row for its height, and only the height.
        m_delegate->setHeightsOnly(true);
        // The guard turns heights-only off however the lambda exits, so later sizeHint calls give
        // full sizes again.
        auto measured = qScopeGuard([this] { m_delegate->setHeightsOnly(false); });
        QTreeView::dataChanged(topLeft, bottomRight, roles);
    };
    // Rows under a closed branch are out of sight: their change repaints nothing (the view
    // would repaint all of itself, not knowing where they are).
    const QModelIndex parent = topLeft.parent();
    QWidget* port = viewport();
    // Applies only when both ends share one collapsed parent of this model. The attribute test
    // leaves alone an update block set elsewhere, which the lines below would otherwise lift.
    if (parent.isValid() && parent == bottomRight.parent() && parent.model() == model() && !isExpanded(parent) &&
        !port->testAttribute(Qt::WA_UpdatesDisabled)) {
        // Updates are blocked during the measuring, which drops the repaint the base asks for, and
        // are allowed again afterwards.
        port->setAttribute(Qt::WA_UpdatesDisabled, true);
        measure();
        port->setAttribute(Qt::WA_UpdatesDisabled, false);
        return;
    }
    // A changed row's strip across the whole viewport, at its first shown cell. It is empty when
    // no column is shown or the index belongs to another model.
    const auto rowRect = [this](const QModelIndex& index) {
        const int first = firstShownColumn();
        if (first < 0 || index.model() != model())
            return QRect();
        const QRect cell = visualRect(index.sibling(index.row(), first));
        return cell.isValid() ? QRect(0, cell.top(), viewport()->width(), cell.height()) : QRect();
    };
    // repaintChangedRows receives whether the view is in NoState, the changed range, the strip for
    // a row and the measuring to run.
    repaintChangedRows(this, state() == NoState, topLeft, bottomRight, rowRect, measure);
}

void kuTreeView::updateGeometries()
{
    layOutScrollBars(this, [this] { QTreeView::updateGeometries(); });
}

void kuTreeView::viewCameBack()
{
    kuObjectView::viewCameBack();
    // std::exchange clears the flag while testing it, so one full layout covers every change held
    // back.
    if (std::exchange(m_layoutOwed, false))
        doItemsLayout();
}

void kuTreeView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // Columns are fitted after the base has resized the viewport.
    fitColumns();
}

void kuTreeView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag may start here, and the base still receives the move.
    if (dragDistanceReached(event))
        startDrag(Qt::CopyAction | Qt::MoveAction);
    QTreeView::mouseMoveEvent(event);
}

void kuTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release during an expand or collapse animation must not end it.
    const State before = state();
    QTreeView::mouseReleaseEvent(event);
    // The state was read before the base call, since that call can change it.
    if (before == AnimatingState)
        setState(AnimatingState);
}

void kuTreeView::startDrag(Qt::DropActions supportedActions)
{
    runPendingDrag(this, supportedActions);
}

void kuTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Item rows are drawn by the tree as usual, cell by cell.
    if (index.parent().isValid()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // An account row is one cell across every shown column, its arrow at the leading edge.
    const QRect line = accountLine(option.rect.top(), option.rect.height());
    // With every column hidden, the account row draws nothing.
    if (!line.isValid())
        return;
    const bool reverse = isRightToLeft();
    QRect cell = line;
    if (rootIsDecorated()) {
        // The expand arrow keeps its place in the indentation.
        const QRect branch(reverse ? line.right() + 1 - indentation() : line.left(), line.top(), indentation(),
                           line.height());
        // The branch takes the first indentation-wide strip at the leading edge, and the account's
        // cell starts just after it.
        drawBranches(painter, branch, index);
        if (reverse)
            cell.setRight(branch.left() - 1);
        else
            cell.setLeft(branch.right() + 1);
    } else {
        // Without a root decoration the line carries its own arrow, so an account with rows never looks empty.
        const QRect arrowArea(reverse ? line.right() + 1 - indentation() - accountArrowWidth
                                      : line.left() + indentation(),
                              line.top(), accountArrowWidth, line.height());
        // The arrow area lies outside the delegate's cell, so it is filled with the highlight here
        // to join the selected line.
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        if (selected)
            painter->fillRect(arrowArea, option.palette.brush(QPalette::Highlight));
        // An account without rows gets no arrow, only the empty gap.
        if (model()->hasChildren(index)) {
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = arrowArea;
            arrow.state = QStyle::State_Enabled;
            // The arrow itself: a style sheet's tree rules leave no branch indicator drawn.
            const QStyle::PrimitiveElement closed =
                    reverse ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight;
            // Points down when open; when closed it points right, or left in right-to-left
            // layouts.
            style()->drawPrimitive(isExpanded(index) ? QStyle::PE_IndicatorArrowDown : closed, &arrow, painter, this);
        }
        // With a line from 0 to 359 and indentation 20, the arrow takes 20 to 35 and the cell
        // takes 36 to 359.
        if (reverse)
            cell.setRight(arrowArea.left() - 1);
        else
            cell.setLeft(arrowArea.right() + 1);
    }
    QStyleOptionViewItem cellOption = option;
    cellOption.rect = cell;
    // The selected state comes from the selection model, so the spanning cell shows the selection
    // whatever the option carried.
    if (selectionModel() && selectionModel()->isSelected(index))
        cellOption.state |= QStyle::State_Selected;
    itemDelegate(index)->paint(painter, cellOption, index);
}
