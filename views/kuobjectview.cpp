#include "kuobjectview.h"

#include "kuitemdelegate.h"
#include "kuobjectcolumnsetting.h"
#include "kupaperinfodrag.h"
#include "kutreeviewproxymodel.h"
#include "kuvisibilitywatcher.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QBitArray>
#include <QDataStream>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace {
// What a scroll bar shows: its size, its slider, and its ends and arrows in use or not.
struct BarLook
{
    QSize size;
    QRect slider;
    bool enabled = false;
    bool empty = false;
    bool atStart = false;
    bool atEnd = false;

    bool operator==(const BarLook& other) const
    {
        return size == other.size && slider == other.slider && enabled == other.enabled && empty == other.empty &&
               atStart == other.atStart && atEnd == other.atEnd;
    }
};

BarLook lookOf(const QScrollBar* bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    BarLook look;
    look.size = bar->size();
    look.slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    look.enabled = bar->isEnabled();
    look.empty = bar->minimum() == bar->maximum();
    look.atStart = bar->value() == bar->minimum();
    look.atEnd = bar->value() == bar->maximum();
    return look;
}

// Clips the scroll bars and the corner between them to their own rectangles.
class kuClippedBarsStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        clipped(control == CC_ScrollBar, option->rect, painter,
                [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelItemViewRow && blankRowPanel(option))
            return;
        clipped(element == PE_PanelScrollAreaCorner, option->rect, painter,
                [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
    }

private:
    // Fusion paints a row's panel under every cell, and only for a selected or an alternate
    // row, as the common style does; it works out colours first, for every cell.
    bool blankRowPanel(const QStyleOption* option) const
    {
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        return item && !(item->state & State_Selected) && !(item->features & QStyleOptionViewItem::Alternate) &&
               qstrcmp(baseStyle()->metaObject()->className(), "QFusionStyle") == 0;
    }

    template <typename Draw>
    static void clipped(bool clip, const QRect& rect, QPainter* painter, Draw draw)
    {
        if (!clip) {
            draw();
            return;
        }
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
        draw();
        painter->restore();
    }
};
} // namespace

// Follows the user's hand on the header and the model's new rows and values.
class kuObjectView::Watch : public QObject
{
public:
    Watch(kuObjectView* owner, QAbstractItemView* view, QHeaderView* header, std::function<void()> refit)
        : m_owner(owner), m_view(view), m_header(header), m_refit(std::move(refit))
    {
        // The style draws a bar's arrows and the corner between two bars a pixel wider than
        // they are, over the view's frame, whenever nothing clips them: a frame drawn once
        // with that pixel and once without would differ from one drawing to the next.
        static QPointer<QStyle> clipped;
        if (!clipped) {
            clipped = new kuClippedBarsStyle;
            clipped->setParent(qApp);
        }
        for (QWidget* widget : {static_cast<QWidget*>(view), static_cast<QWidget*>(view->verticalScrollBar()),
                                static_cast<QWidget*>(view->horizontalScrollBar())})
            widget->setStyle(clipped);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Watch::refitNow);
        // Out of sight the widths wait, the rows to measure noted, and are fitted once the
        // view is back, before it paints.
        m_sight = new kuVisibilityWatcher(view);
        connect(m_sight, &kuVisibilityWatcher::wentAway, this, [this] {
            if (!m_sight->inSight())
                hold(false);
        });
        connect(m_sight, &kuVisibilityWatcher::cameBack, this, &Watch::comeBack);
        // Rows scrolled or opened into sight may hold wider values.
        const auto rows = [this] { schedule(rowsRefitDelay); };
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, rows);
        if (auto* tree = qobject_cast<QTreeView*>(view))
            connect(tree, &QTreeView::expanded, this, rows);
        // The header's mouse events arrive at its viewport.
        header->viewport()->installEventFilter(this);
        // Its style sheet's rules change without a new style object.
        header->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, &Watch::sectionResized);
    }

    void watchModel(QAbstractItemModel* model)
    {
        for (const auto& connection : m_modelConnections)
            disconnect(connection);
        m_modelConnections.clear();
        if (!model)
            return;
        const auto rows = [this] { schedule(modelRowsRefitDelay); };
        m_modelConnections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                      [this, model](const QModelIndex& parent, int first, int last) {
                                          rowsInserted(model, parent, first, last);
                                      })
                           << connect(model, &QAbstractItemModel::layoutChanged, this, rows)
                           << connect(model, &QAbstractItemModel::modelReset, this,
                                      [this] {
                                          m_owner->m_valueWidths.clear();
                                          m_owner->m_numberWidths.clear();
                                          schedule(modelRowsRefitDelay);
                                      })
                           << connect(model, &QAbstractItemModel::rowsRemoved, this, rows)
                           << connect(model, &QAbstractItemModel::rowsMoved, this, rows)
                           << connect(model, &QAbstractItemModel::dataChanged, this, &Watch::valuesChanged);
    }

    bool inSight() const { return !m_sight || m_sight->inSight(); }
    bool held() const { return m_held; }

    // Nobody sees the view: its paints wait, and so does its sort proxy's sorting and
    // filtering of changed rows. All is done once the view is back (comeBack).
    // changed: the model changed already, unsorted by the window's own keys.
    void hold(bool changed)
    {
        if (m_held)
            return;
        m_held = true;
        if (m_view->updatesEnabled()) {
            m_view->setUpdatesEnabled(false);
            m_updatesHeld = true;
        }
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_view->model());
        if (proxy && proxy->dynamicSortFilter()) {
            proxy->setDynamicSortFilter(false);
            m_heldSort = proxy;
            m_changedHeld = changed;
        }
    }

    // The proxy sorts and filters again what changed while it was held.
    void releaseSort()
    {
        const QPointer<QSortFilterProxyModel> proxy = std::exchange(m_heldSort, nullptr);
        if (!proxy)
            return;
        proxy->setDynamicSortFilter(true);
        if (!std::exchange(m_changedHeld, false))
            return;
        // Changed rows may pass a filter otherwise; an account window may sort by several keys.
        if (auto* tree = qobject_cast<kuTreeViewProxyModel*>(proxy.data()))
            tree->sortAgain();
        else
            proxy->invalidate();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_header) {
            if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
                m_owner->m_titles.clear();
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_userSizing = true;
            break;
        case QEvent::MouseButtonRelease:
            m_userSizing = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Too many rows to note one by one: the refit measures every row shown.
    static constexpr int maxNotedRows = 1000;

    // Back in sight, before the view paints: what waited is done, then the view repaints whole.
    void comeBack()
    {
        m_owner->viewComingBack();
        const bool wasHeld = std::exchange(m_held, false);
        m_owner->viewCameBack();
        if (std::exchange(m_waiting, false))
            refitNow();
        if (wasHeld && std::exchange(m_updatesHeld, false))
            m_view->setUpdatesEnabled(true);
    }

    // Out of sight a live list changes many times before it is back: it is then measured
    // whole, once, and nothing is noted row by row meanwhile.
    bool waitWhole()
    {
        if (!m_held)
            return false;
        m_allRows = true;
        m_changedRows.clear();
        m_waiting = true;
        m_timer.stop();
        return true;
    }

    void valuesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
    {
        if (m_heldSort)
            m_changedHeld = true;
        if (waitWhole())
            return;
        if (!m_allRows) {
            const int count = bottomRight.row() - topLeft.row() + 1;
            if (!topLeft.isValid() || topLeft.parent() != bottomRight.parent() || count < 1 ||
                m_changedRows.size() + count > maxNotedRows) {
                m_allRows = true;
                m_changedRows.clear();
            } else {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    m_changedRows.insert(topLeft.sibling(row, 0));
            }
        }
        schedule(valuesRefitDelay, false);
    }

    // New rows in a list shown from its top: the rows shown before were measured and only moved,
    // so the new ones alone are measured (a busy tape adds rows several times a second). Rows
    // scrolled into sight by the insertion, or noted before it, have every row shown measured.
    void rowsInserted(const QAbstractItemModel* model, const QModelIndex& parent, int first, int last)
    {
        if (m_heldSort)
            m_changedHeld = true;
        if (waitWhole())
            return;
        const int count = last - first + 1;
        if (m_allRows || !m_changedRows.isEmpty() || m_view->verticalScrollBar()->value() != 0 || count < 1 ||
            count > maxNotedRows) {
            schedule(modelRowsRefitDelay);
            return;
        }
        for (int row = first; row <= last; ++row)
            m_changedRows.insert(model->index(row, 0, parent));
        schedule(modelRowsRefitDelay, false);
    }

    void refitNow()
    {
        if (m_sight && !m_sight->inSight()) {
            m_waiting = true;
            return;
        }
        m_timer.stop();
        const QSet<QModelIndex> changed = std::move(m_changedRows);
        const bool onlyChanged = !m_allRows;
        m_changedRows.clear();
        m_allRows = false;
        const QScopedValueRollback<const QSet<QModelIndex>*> rows(m_owner->m_changedRows,
                                                                  onlyChanged ? &changed : nullptr);
        m_refit();
    }

    void schedule(int delay, bool allRows = true)
    {
        if (allRows) {
            m_allRows = true;
            m_changedRows.clear();
        }
        if (m_sight && !m_sight->inSight()) {
            m_waiting = true;
            m_timer.stop();
            // Shown out of sight from the start (a tab page never opened): no hide told of it.
            hold(true);
            return;
        }
        // A burst of values refits once; new rows do not wait behind a values refit.
        if (!m_timer.isActive() || m_timer.remainingTime() > delay)
            m_timer.start(delay);
    }

    void sectionResized(int section, int, int size)
    {
        if (m_owner->m_fitting || !m_userSizing)
            return;
        m_owner->m_keptSections.insert(section);
        m_owner->m_savedSections.remove(section);
        // The drag stops at the column's widest number: a cut number is a wrong one.
        const int number = m_owner->m_numberWidths.value(section);
        if (size < number) {
            const QScopedValueRollback<bool> fitting(m_owner->m_fitting, true);
            m_header->resizeSection(section, number);
        }
    }

    kuObjectView* m_owner;
    QAbstractItemView* m_view;
    QHeaderView* m_header;
    std::function<void()> m_refit;
    QTimer m_timer;
    QList<QMetaObject::Connection> m_modelConnections;
    bool m_userSizing = false;
    QPointer<kuVisibilityWatcher> m_sight;
    // A refit is due once the view is back in sight.
    bool m_waiting = false;
    // Out of sight: the view's paints held by it, the proxy whose sorting it holds, and
    // whether rows came or changed since.
    bool m_held = false;
    bool m_updatesHeld = false;
    QPointer<QSortFilterProxyModel> m_heldSort;
    bool m_changedHeld = false;
    // What the pending refit measures: every row shown, or the rows whose values changed.
    bool m_allRows = false;
    QSet<QModelIndex> m_changedRows;
};

kuObjectView::kuObjectView()
{
    addPlaceholderColumn();
}

kuObjectView::~kuObjectView() = default;

void kuObjectView::buildColumns(const QList<QSharedPointer<kuObjectHeaderItem>>& columns)
{
    int key = m_columns.isEmpty() ? 0 : m_columns.lastKey() + 1;
    for (const auto& column : columns)
        m_columns.insert(key++, column);
    applyColumnState();
}

void kuObjectView::addPlaceholderColumn()
{
    m_columns.insert(0, kuObjectHeaderItem::createHidden(QStringLiteral("Column #1")));
}

void kuObjectView::columnSetting()
{
    kuObjectColumnSetting dialog(&m_columns);
    if (dialog.exec() == QDialog::Accepted)
        applyColumnState();
    else
        readColumnState();
}

const kuObjectView::ColumnMap& kuObjectView::columnMap() const
{
    return m_columns;
}

QList<QSharedPointer<kuObjectHeaderItem>> kuObjectView::columnList() const
{
    return m_columns.values();
}

QString kuObjectView::saveColumnState(const QHeaderView* header)
{
    const QByteArray state = header ? header->saveState() : QByteArray();
    return state.isEmpty() ? QString() : QString::fromLatin1(state.toBase64());
}

namespace {
// The number of sections a QHeaderView::saveState() was written for, or -1 when
// the bytes are not such a state.
int savedSectionCount(const QByteArray& state)
{
    QDataStream in(state);
    int marker = 0;
    int version = -1;
    in >> marker >> version;
    if (in.status() != QDataStream::Ok || marker != 0xff || version != 0)
        return -1;
    int orientation = 0;
    int order = 0;
    int sortSection = 0;
    bool sortShown = false;
    QVector<int> visualIndices;
    QVector<int> logicalIndices;
    QBitArray hidden;
    QHash<int, int> hiddenSizes;
    int length = 0;
    int count = -1;
    in >> orientation >> order >> sortSection >> sortShown >> visualIndices >> logicalIndices >> hidden >>
            hiddenSizes >> length >> count;
    return in.status() == QDataStream::Ok ? count : -1;
}
} // namespace

void kuObjectView::restoreColumnState(QHeaderView* header, const QString& state)
{
    if (!header)
        return;
    if (!state.isEmpty()) {
        const QByteArray bytes = QByteArray::fromBase64(state.toLatin1());
        // The header would fit a state of another column list to its sections
        // (cutting or padding it); such a state belongs to other columns.
        if (savedSectionCount(bytes) == header->count() && header->restoreState(bytes)) {
            // A saved width is kept, but it may be one fitted to other values
            // (or none yet): it only grows to show its header and values.
            m_keptSections.clear();
            for (int section = 0; section < header->count(); ++section)
                m_savedSections.insert(section);
        }
    }
    readColumnState();
    applyColumnState();
}

void kuObjectView::watchColumns(QAbstractItemView* view, QHeaderView* header, std::function<void()> refit)
{
    m_watch = std::make_unique<Watch>(this, view, header, std::move(refit));
}

bool kuObjectView::viewInSight() const
{
    return !m_watch || m_watch->inSight();
}

bool kuObjectView::heldOutOfSight() const
{
    return m_watch && m_watch->held();
}

void kuObjectView::viewCameBack()
{
    if (m_watch)
        m_watch->releaseSort();
}

void kuObjectView::watchModel(QAbstractItemModel* model)
{
    m_valueWidths.clear();
    m_numberWidths.clear();
    if (m_watch)
        m_watch->watchModel(model);
}

void kuObjectView::measureValues(const QHeaderView* header)
{
    QVector<QModelIndex> rows = shownRows();
    if (m_changedRows) {
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [this](const QModelIndex& row) { return !m_changedRows->contains(row); }),
                   rows.end());
    }
    if (rows.isEmpty())
        return;
    const QStyleOptionViewItem options = cellOptions();
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        int value = m_valueWidths.value(section);
        int number = m_numberWidths.value(section);
        for (const QModelIndex& row : qAsConst(rows)) {
            const QModelIndex cell = row.sibling(row.row(), section);
            const int width = cellWidth(options, cell);
            if (width <= 0)
                continue;
            value = qMax(value, width);
            if (width > number && kuItemDelegate::isNumberText(cell.data(Qt::DisplayRole).toString()))
                number = width;
        }
        m_valueWidths.insert(section, value);
        m_numberWidths.insert(section, number);
    }
}

bool kuObjectView::Title::sameLook(const Title& other) const
{
    return text == other.text && font == other.font && decoration == other.decoration &&
           headerFont == other.headerFont && style == other.style && flags == other.flags && least == other.least &&
           most == other.most;
}

int kuObjectView::titleWidth(const QHeaderView* header, int section, int least)
{
    const QAbstractItemModel* model = header->model();
    // Without the watch a style sheet's change would go unseen.
    if (!m_watch || !model || header->isSectionHidden(section))
        return header->sectionSizeHint(section);
    const Qt::Orientation orientation = header->orientation();
    if (model->headerData(section, orientation, Qt::SizeHintRole).isValid())
        return header->sectionSizeHint(section);
    // What the header measures a title by: its text, font and picture, the header's own font,
    // style and sort indicator, and the bounds of a section.
    Title title;
    title.text = model->headerData(section, orientation, Qt::DisplayRole).toString();
    title.font = model->headerData(section, orientation, Qt::FontRole);
    title.decoration = model->headerData(section, orientation, Qt::DecorationRole);
    title.headerFont = header->font();
    title.style = header->style();
    title.flags = int(header->isSortIndicatorShown()) | int(header->isEnabled()) << 1 |
                  int(header->layoutDirection() == Qt::RightToLeft) << 2;
    title.least = least;
    title.most = header->maximumSectionSize();
    const auto kept = m_titles.constFind(section);
    if (kept != m_titles.constEnd() && kept->sameLook(title))
        return kept->width;
    title.width = header->sectionSizeHint(section);
    m_titles.insert(section, title);
    return title.width;
}

void kuObjectView::fitColumns(QHeaderView* header)
{
    if (!header)
        return;
    header->setSectionResizeMode(QHeaderView::Interactive);
    QVector<int> shown;
    for (int section = 0; section < header->count(); ++section) {
        if (!header->isSectionHidden(section))
            shown << section;
    }
    if (shown.isEmpty())
        return;
    measureValues(header);
    // Asked once: the header asks the style and its font for it every time.
    const int leastSize = header->minimumSectionSize();
    // A long text (a note, a reason) does not push the other columns out of sight.
    const int textCap = header->fontMetrics().averageCharWidth() * 40;
    QVector<int> sizes;
    // What each column takes with its title cut: a squeezed view cuts titles before values.
    QVector<int> floors;
    QVector<int> free;
    int total = 0;
    int least = 0;
    for (int at = 0; at < shown.size(); ++at) {
        const int section = shown.at(at);
        const int number = m_numberWidths.value(section);
        int size = 0;
        int floor = 0;
        if (m_keptSections.contains(section)) {
            size = qMax(header->sectionSize(section), number);
            floor = size;
        } else {
            const int title = titleWidth(header, section, leastSize);
            const int values = qMax(qMin(m_valueWidths.value(section), qMax(title, textCap)), number);
            size = qMax(qMax(leastSize, title), values);
            floor = qMax(leastSize, values);
            if (m_savedSections.contains(section))
                size = qMax(size, header->sectionSize(section));
            else
                free << at;
        }
        sizes << size;
        floors << floor;
        total += size;
        least += floor;
    }
    m_neededWidth = m_allColumnsInView ? least : total;
    if (m_allColumnsInView && total > header->width()) {
        // Each column gives up what its title adds, in proportion, down to its values.
        const int cut = total - qMax(header->width(), least);
        const int room = total - least;
        int taken = 0;
        for (int at = 0; at < sizes.size(); ++at) {
            const int part = int(qint64(sizes.at(at) - floors.at(at)) * cut / room);
            sizes[at] -= part;
            taken += part;
        }
        for (int at = 0; at < sizes.size() && taken < cut; ++at) {
            if (sizes.at(at) > floors.at(at)) {
                --sizes[at];
                ++taken;
            }
        }
        total -= taken;
    }
    // Computed from the header's geometry: while a view is being shown its
    // header's viewport still has its old size.
    const int spare = header->width() - total;
    if (spare > 0 && !free.isEmpty()) {
        const int share = spare / free.size();
        int rest = spare % free.size();
        for (int at : free)
            sizes[at] += share + (rest-- > 0 ? 1 : 0);
    }
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    for (int at = 0; at < shown.size(); ++at) {
        if (header->sectionSize(shown.at(at)) != sizes.at(at))
            header->resizeSection(shown.at(at), sizes.at(at));
    }
}

void kuObjectView::setPendingDrag(const QPoint& pressPoint, int paperID)
{
    m_pressPoint = pressPoint;
    m_pressPaperID = paperID;
}

int kuObjectView::pendingPaperID() const
{
    return m_pressPaperID;
}

bool kuObjectView::dragDistanceReached(const QMouseEvent* event) const
{
    if (m_pressPoint.isNull() || !(event->buttons() & Qt::LeftButton))
        return false;
    return (event->pos() - m_pressPoint).manhattanLength() > QApplication::startDragDistance();
}

void kuObjectView::runPendingDrag(QObject* source, Qt::DropActions supportedActions)
{
    if (m_pressPaperID == 0)
        return;
    // The drag manager deletes the drag once it ends.
    auto* drag = new kuPaperInfoDrag(source);
    drag->setPaperID(m_pressPaperID);
    drag->exec(supportedActions, Qt::CopyAction);
    m_pressPoint = QPoint();
    m_pressPaperID = 0;
}

void kuObjectView::repaintChangedRows(QAbstractItemView* view, bool settled, const QModelIndex& topLeft,
                                      const QModelIndex& bottomRight,
                                      const std::function<QRect(const QModelIndex&)>& rowRect,
                                      const std::function<void()>& handle)
{
    QWidget* viewport = view->viewport();
    // A view that waits to lay out its items (a timer of its own runs) repaints them all then,
    // and asking it where a row is now would lay them out before their time.
    const auto* dispatcher = QAbstractEventDispatcher::instance(view->thread());
    if (!settled || topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid() ||
        topLeft.parent() != bottomRight.parent() || !view->isVisible() || QAccessible::isActive() ||
        viewport->testAttribute(Qt::WA_UpdatesDisabled) || !dispatcher ||
        !dispatcher->registeredTimers(view).isEmpty()) {
        handle();
        return;
    }
    const auto rows = [&] {
        const QRect first = rowRect(topLeft);
        const QRect last = rowRect(bottomRight);
        return first.isValid() && last.isValid() ? first | last : QRect();
    };
    const QRect before = rows();
    viewport->setAttribute(Qt::WA_UpdatesDisabled, true);
    handle();
    viewport->setAttribute(Qt::WA_UpdatesDisabled, false);
    const QRect after = rows();
    if (!before.isValid() || after != before) {
        viewport->update();
        return;
    }
    viewport->update(QRect(0, after.top(), viewport->width(), after.height()));
}

void kuObjectView::layOutScrollBars(QAbstractItemView* view, const std::function<void()>& layout)
{
    // The layout may be a queued call of the view's, whose slot may take the view or a bar away.
    const QPointer<QAbstractItemView> alive(view);
    const QPointer<QScrollBar> bars[] = {view->verticalScrollBar(), view->horizontalScrollBar()};
    BarLook before[2];
    bool quieted[2] = {false, false};
    // The scroll area raises each bar's box above the other at every layout: with both in
    // sight, each such raise repaints them, though neither moved and they do not overlap.
    QPointer<QWidget> boxes[2];
    QRect placed[2];
    for (int i = 0; i < 2; ++i) {
        QScrollBar* bar = bars[i];
        // Only a bar on screen, whose updates nobody else holds.
        if (bar && bar->isVisible() && !bar->testAttribute(Qt::WA_UpdatesDisabled)) {
            before[i] = lookOf(bar);
            bar->setAttribute(Qt::WA_UpdatesDisabled, true);
            quieted[i] = true;
            QWidget* box = bar->parentWidget();
            if (box && box != view && box->parentWidget() == view && !box->testAttribute(Qt::WA_UpdatesDisabled)) {
                boxes[i] = box;
                placed[i] = box->geometry();
                box->setAttribute(Qt::WA_UpdatesDisabled, true);
            }
        }
    }
    layout();
    if (!alive)
        return;
    for (int i = 0; i < 2; ++i) {
        if (QWidget* box = boxes[i]) {
            box->setAttribute(Qt::WA_UpdatesDisabled, false);
            // A box moved, resized or hidden repaints where it was and where it is.
            if (!box->isVisible() || box->geometry() != placed[i])
                view->update(placed[i] | box->geometry());
        }
        QScrollBar* bar = bars[i];
        if (!quieted[i] || !bar)
            continue;
        bar->setAttribute(Qt::WA_UpdatesDisabled, false);
        if (!bar->isVisible() || !(lookOf(bar) == before[i]))
            bar->update();
    }
}

void kuObjectView::fillViewport(QAbstractItemView* view)
{
    QWidget* viewport = view->viewport();
    if (!viewport || viewport->autoFillBackground())
        return;
    const QBrush brush = viewport->palette().brush(viewport->backgroundRole());
    if (brush.style() == Qt::SolidPattern && brush.isOpaque())
        viewport->setAutoFillBackground(true);
}
