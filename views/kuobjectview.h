#pragma once

#include "kuobjectheaderitem.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStyleOptionViewItem>
#include <QVector>

#include <functional>
#include <memory>

class QAbstractItemModel;
class QAbstractItemView;
class QHeaderView;
class QMouseEvent;
class QObject;

// The column map shared by the table and tree views: model column -> descriptor.
// Key 0 is a hidden placeholder, so a window's own columns start at 1.
// Also the pending instrument drag both views start.
class kuObjectView
{
public:
    using ColumnMap = QMap<int, QSharedPointer<kuObjectHeaderItem>>;

    // How soon the widths follow rows scrolled or opened into sight, rows the model added,
    // moved or took away, and how often at most changed values. The model's rows are
    // measured in the turn of the event loop right after the one that changed them, once for
    // all of it: they came with a wake-up of the thread, and a later timer would wake it again.
    static constexpr int rowsRefitDelay = 50;
    static constexpr int modelRowsRefitDelay = 0;
    static constexpr int valuesRefitDelay = 1000;

    kuObjectView();
    virtual ~kuObjectView();

    // Appends the descriptors after the largest key present, then applies them.
    void buildColumns(const QList<QSharedPointer<kuObjectHeaderItem>>& columns);
    void addPlaceholderColumn();
    // Runs the column settings dialog: OK applies, Cancel restores what the header shows.
    virtual void columnSetting();
    // Descriptors' visible flags from the header.
    virtual void readColumnState() = 0;
    // Header sections hidden or shown from the descriptors.
    virtual void applyColumnState() = 0;

    const ColumnMap& columnMap() const;
    QList<QSharedPointer<kuObjectHeaderItem>> columnList() const;

    // Whether anybody can see the view: not while its tab page or docked section is not the
    // current one, nor while its window is minimised. A view out of sight neither paints nor
    // sorts; it is laid out, sorted and repainted whole once it is back.
    bool viewInSight() const;

protected:
    // "columnState" of the windows: Base64 of the header's saved state as Latin-1, empty for none.
    static QString saveColumnState(const QHeaderView* header);
    // A non-empty text is restored into the header when it was saved for as many
    // columns; then, in every case, the descriptors are re-read and applied.
    void restoreColumnState(QHeaderView* header, const QString& state);
    // Each shown column gets the width of its header and of the widest value
    // seen in it (a text only within reason), and the columns the user did not
    // size share what is left of the width; a width the user dragged is kept,
    // one the saved layout gave is kept or widened to show header and values.
    // A column never gets narrower than its widest number: the view scrolls instead.
    void fitColumns(QHeaderView* header);
    // What the shown columns need at the least, from the last fit: their titles and values,
    // their values alone when all of them are to be in view.
    int neededWidth() const { return m_neededWidth; }
    // Starts following the user's drags on the header and refits with refit
    // (the view's own fitColumns) when rows or values arrive in the model or
    // come into sight.
    void watchColumns(QAbstractItemView* view, QHeaderView* header, std::function<void()> refit);
    void watchModel(QAbstractItemModel* model);
    // True while the view is out of sight and its paints and sorting wait.
    bool heldOutOfSight() const;
    // The view is back in sight, before it paints: what it left undone out of sight (the
    // sorting here, the rows' layout in a view) is done now, once.
    virtual void viewCameBack();
    // Just before: the view still rests, and what is handed to its model now is taken in as
    // if it had come while nobody saw it.
    virtual void viewComingBack() {}
    // The column-0 index of each row shown now, at most a screenful.
    virtual QVector<QModelIndex> shownRows() const = 0;
    // The view's cell options, asked once for all the cells a refit measures.
    virtual QStyleOptionViewItem cellOptions() const = 0;
    // The width a cell's content takes in the view with those options, or 0 for a cell
    // drawn elsewhere.
    virtual int cellWidth(const QStyleOptionViewItem& options, const QModelIndex& index) const = 0;

    // The press a window's view recorded for a drag of an instrument.
    void setPendingDrag(const QPoint& pressPoint, int paperID);
    int pendingPaperID() const;
    // True when a left-button move got further than the start-drag distance from the press.
    bool dragDistanceReached(const QMouseEvent* event) const;
    // Runs the drag of the pending instrument (nothing when none) and clears it.
    void runPendingDrag(QObject* source, Qt::DropActions supportedActions);
    // The view's own handling of changed data (handle), with the repaint kept to the rows
    // of the range: Qt repaints the whole viewport for any range of more than one cell.
    // rowRect gives a row's place in the viewport, an invalid rectangle when it is unknown;
    // when it is unknown or moved by the change, or the view is busy (settled false: editing,
    // animating), the whole viewport repaints as before.
    static void repaintChangedRows(QAbstractItemView* view, bool settled, const QModelIndex& topLeft,
                                   const QModelIndex& bottomRight,
                                   const std::function<QRect(const QModelIndex&)>& rowRect,
                                   const std::function<void()>& handle);
    // The view's own layout of its scroll bars (layout), with a bar repainted only when it
    // looks different: a longer list whose slider stays as it was changes nothing on screen,
    // and a bar drawn again is drawn with what lies beneath it.
    static void layOutScrollBars(QAbstractItemView* view, const std::function<void()>& layout);
    // A style sheet that gives the view a background leaves the viewport transparent, the
    // view painting the background beneath it: each changed row then repaints the window,
    // its frame and the view too. A background of one colour is the viewport's own again,
    // so that the viewport alone repaints. Called once the view is polished or restyled.
    static void fillViewport(QAbstractItemView* view);

    ColumnMap m_columns;
    // A view of a few columns read together: squeezed, it cuts their titles before it scrolls.
    bool m_allColumnsInView = false;
    QPoint m_pressPoint;
    int m_pressPaperID = 0;

private:
    class Watch;
    friend class Watch;
    // Widest value and widest number seen per section.
    void measureValues(const QHeaderView* header);
    // The header's size hint for a section's title. Measuring a title lays its text out again
    // each time, and a refit asks for every title once a second: the hint is kept while what
    // it is made of stays (the header's style sheet is followed by the watch).
    // least is the header's minimum section size.
    int titleWidth(const QHeaderView* header, int section, int least);
    struct Title
    {
        QString text;
        QVariant font;
        QVariant decoration;
        QFont headerFont;
        const QStyle* style = nullptr;
        int flags = 0;
        int least = 0;
        int most = 0;
        int width = 0;
        bool sameLook(const Title& other) const;
    };

    std::unique_ptr<Watch> m_watch;
    // Sections the user sized, and sections the saved layout sized.
    QSet<int> m_keptSections;
    QSet<int> m_savedSections;
    QHash<int, int> m_valueWidths;
    QHash<int, int> m_numberWidths;
    QHash<int, Title> m_titles;
    bool m_fitting = false;
    int m_neededWidth = 0;
    // While a refit for changed values alone runs: the rows whose values changed (column 0).
    // Every other row was measured with the values it shows, and widths only grow.
    const QSet<QModelIndex>* m_changedRows = nullptr;
};
