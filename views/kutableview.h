#pragma once

#include "kuobjectview.h"

#include <QPersistentModelIndex>
#include <QTableView>
#include <QColor>

#include <optional>

class kuItemDelegate;

// Table of every flat list window over a kuTableViewProxyModel. Starts
// instrument drags from rows its subclass recorded and accepts instrument drops.
// Its grid is QTableView's, drawn as filled one-pixel spans rather than through
// the pen; rows inserted or removed above or below the shown ones (a tape's new
// trades on top, its oldest ones dropped at the bottom) move the shown rows'
// pixels, and only what comes into sight is painted.
class kuTableView : public QTableView, public kuObjectView
{
    Q_OBJECT
public:
    explicit kuTableView(QWidget* parent = nullptr);

    // Takes a kuTableViewProxyModel and hands it the column map; another model gets no columns.
    void setModel(QAbstractItemModel* model) override;
    void readColumnState() override;
    void applyColumnState() override;
    void fitColumns();

    // The header layout of a window's "columnState" property.
    QString columnState() const;
    void setColumnState(const QString& state);

    // A view of a few columns that are read together (an order book) asks for the width
    // that shows all their values, and a narrower one cuts their titles before it scrolls.
    void setAllColumnsInView(bool inView);
    QSize minimumSizeHint() const override;
    void doItemsLayout() override;
    // Where the cell is painted. Right to left QTableView paints a cell a pixel to the right of
    // the rect it gives (the grid lies at the cell's left), and an update of that rect left the
    // cell's last column of pixels as it was.
    QRect visualRect(const QModelIndex& index) const override;

public slots:
    void columnSetting() override;

signals:
    void on_dropPaperID(int paperID);
    // Back in sight, before the view sorts, lays out, measures and paints what changed while
    // nobody saw it: what a window kept back for it goes into the model now.
    void comingBack();

protected:
    bool event(QEvent* event) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    // The shown rows' pixels moved (by the height of rows inserted or removed above them):
    // a view that remembers what it painted where forgets it.
    virtual void shownRowsMoved() {}
    QVector<QModelIndex> shownRows() const override;
    QStyleOptionViewItem cellOptions() const override;
    int cellWidth(const QStyleOptionViewItem& options, const QModelIndex& index) const override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    void updateGeometries() override;
    void viewCameBack() override;
    void viewComingBack() override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The viewport's background is one opaque colour of its palette, filled by no style: the
    // view lays it itself, under and around its cells.
    bool plainBackground() const;
    // What a style sheet's drawing of the background was found plain for.
    struct StyledLook
    {
        const QStyle* style = nullptr;
        QSize size;
        QRgb colour = 0;
        int state = 0;
        int direction = 0;
        bool focus = false;
        bool hover = false;
        bool operator==(const StyledLook& other) const;
    };
    mutable std::optional<std::pair<StyledLook, bool>> m_styledLook;
    // The delegate that lays the background under every cell the view paints, if it has one.
    kuItemDelegate* underlayingDelegate() const;
    // The union of painted cells, made at once when they lie in rows.
    static QRegion cellsCovered(QVector<QRect> cells);

    // The rows shown before a change of the rows and where they were.
    struct ShownRows
    {
        QPersistentModelIndex first;
        QPersistentModelIndex last;
        int firstRow = 0;
        int lastRow = 0;
        int firstTop = 0;
        int lastTop = 0;
        int lastHeight = 0;
        // Where the blank part below the last row starts (the viewport's height for none).
        int blankTop = 0;
        int vertical = 0;
        int horizontal = 0;
    };
    void paintGrid(const QRegion& region);
    void noteShownRows();
    void moveShownRows();
    int blankTop() const;

    std::optional<ShownRows> m_shownBefore;
    // Rows came, went or moved while the view was out of sight.
    bool m_layoutOwed = false;
    QList<QMetaObject::Connection> m_rowConnections;
};
