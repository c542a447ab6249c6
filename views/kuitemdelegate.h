#pragma once

#include <QBrush>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVector>

#include <array>
#include <memory>
#include <optional>

class QStyle;
class QTextLayout;

// The cell delegate of the list windows: as the standard one, except that a
// number (price, volume, sum, percentage, date or time) is never elided — a
// cut number reads as another number. The views widen such columns instead.
// The lists repaint many times a second and shaping the texts is most of what
// a cell costs: a cell's text is drawn from a kept layout, the very one the
// style makes, where the style puts it, beside its icon where it has one; a text
// that does not fit its cell, and a cell with a check box or the focus, go the
// standard way. A cell an opaque background fills (an order book's level, a
// tape's tinted trade) is drawn once on a raster device and its pixels copied
// where it is drawn again.
class kuItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit kuItemDelegate(QObject* parent = nullptr);

    // True for a text of digits with separators and signs (no letter in it).
    static bool isNumberText(const QString& text);

    // As the standard size, kept for a cell of text only: the views measure their
    // cells for column widths and row heights after every change, and laying out
    // the same text again is most of that cost.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A table that leaves its viewport unfilled has its cells laid on the view's background
    // here: a cell its own opaque background covers whole gets none under it (filled twice,
    // an order book costs twice its pixels), every other cell gets it first. The cells are
    // noted for the view to fill what they leave of the region.
    struct Underlay
    {
        const QWidget* view = nullptr;
        QBrush base;
        QVector<QRect> cells;
    };
    // For the cells of underlay->view painted until it is set back to null.
    void setUnderlay(Underlay* underlay) { m_underlay = underlay; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The model's font for a cell resolved against the view's, kept while both stay.
    const QFont& resolvedFont(const QFont& cell, const QFont& view) const;

private:
    // What initStyleOption makes of the option for the size of a cell of text, alone or beside an
    // icon, which its colours leave alone; false for a cell with a check box or another picture.
    struct TextCell
    {
        QString text;
        QFont font;
        // The font is the cell's own (its metrics are not the option's).
        bool ownFont = false;
        Qt::Alignment alignment;
        QStyleOptionViewItem::ViewItemFeatures features;
        Qt::TextElideMode elide = Qt::ElideNone;
        QIcon icon;
        QSize decorationSize;
    };
    bool readTextCell(const QStyleOptionViewItem& option, const QModelIndex& index, TextCell* cell) const;
    // Draws a cell of text alone as the style would, its look read from the model here; false
    // for a cell that must go the style's way. The font, the colours and the text's layout
    // are those of the cell before where they are the same.
    // under: the view's background to lay first unless the cell's covers it, *laid once it is.
    bool paintKeptText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, QStyle* style,
                       const Underlay* under = nullptr, bool* laid = nullptr) const;
    // The view's background and the row's part of the cell, as the table laid them before the cell.
    void layUnder(QPainter* painter, const QStyleOptionViewItem& option, const Underlay& under, QStyle* style) const;
    // Kept sizes and looks beyond this are dropped together: the texts of a busy market keep changing.
    static constexpr int maxKeptSizes = 4096;
    // A number reads left to right in a cell laid out right to left too, aligned as the layout has
    // it: unmarked, "5 400" would read "400 5" and "1.24 %" "% 1.24". Left-to-right marks at both
    // ends hold the signs and blanks of either end to the figures.
    static QString inReadingOrder(const QString& text, Qt::LayoutDirection direction);
    // The text without the marks inReadingOrder put round it. Cells are measured without them, as
    // the standard delegate measures: a font without the mark takes it from another font, whose
    // taller line would make the row higher right to left.
    static QString unmarked(const QString& text);
    // A number for a font of the kept texts: equal fonts have one.
    int fontNumber(const QFont& font) const;
    // Has the view's changes of style and font drop what is kept for it.
    void watch(const QWidget* widget) const;

    // What a kept size, layout or look depends on: the view and its style (none for a
    // layout, which every view shares), the text and its font (none for a look), a size,
    // and the option's numbers that tell the results apart.
    struct Key
    {
        const QWidget* widget = nullptr;
        const QStyle* style = nullptr;
        QString text;
        std::optional<QFont> font;
        QSize size;
        std::array<qint64, 7> numbers{};
        bool operator==(const Key& other) const;
    };
    friend uint qHash(const Key& key, uint seed);
    // What a kept layout depends on: the text, its font (by number), the width of its
    // place, its alignment and direction, and whether it wraps.
    struct TextKey
    {
        QString text;
        int font = 0;
        int width = 0;
        int alignment = 0;
        int direction = 0;
        bool wrap = false;
        bool operator==(const TextKey& other) const;
    };
    friend uint qHash(const TextKey& key, uint seed);
    // What a cell of a kept text filled with an opaque colour looks like besides the text:
    // its size, the text's place in it, the colours, and the device's format and hints.
    struct CellKey
    {
        QSize size;
        QPoint text;
        QRgb colour = 0;
        QRgb background = 0;
        int format = 0;
        int hints = 0;
        bool operator==(const CellKey& other) const;
    };
    // The pixels of a cell other than its background: the smallest box holding them, where
    // it lies in the cell.
    struct KeptCell
    {
        CellKey key;
        QPoint at;
        QImage image;
    };
    struct KeptText
    {
        std::shared_ptr<QTextLayout> layout;
        int lines = 0;
        qreal naturalWidth = 0;
        // The rounded size the style aligns the text by.
        QSize size;
        // The cell's pixels as drawn on the device, to be copied where it is drawn again.
        QVector<KeptCell> cells;
    };
    // The raster image a painter draws on where it draws a pixel as a pixel, moved by whole
    // pixels, opaque colours covering what they fill: there a cell's pixels do not depend on
    // its place. Null elsewhere.
    static QImage* plainDevice(QPainter* painter, QPoint* offset);
    // Copies the text's cell of this key to rect; false when none is kept.
    bool drawKeptCell(QPainter* painter, const KeptText& text, const CellKey& key, const QRect& rect,
                      const QBrush& background) const;
    // Keeps the pixels of the text's cell just drawn at rect on the device, within the budgets.
    void keepCell(QPainter* painter, const QImage& device, QPoint offset, const CellKey& key, const QRect& rect,
                  const QColor& background, KeptText* text) const;

    // How the rest of a cell of text is painted: as the style paints it, which for most
    // looks is nothing or the cell's background.
    enum class Rest
    {
        Nothing,
        Fill,
        Style
    };
    // rest is the cell less its text, made only when the look is new or the style paints it.
    template <typename Rest_>
    Rest restOf(const QStyleOptionViewItem& cell, const QBrush& background, QStyle* style, const Rest_& rest) const;
    // What the style adds to a plain text's own width and how high it makes the cell, in a
    // look (a key without the text): summed when two texts of other widths got the same
    // from the style, and the look's first sums are checked against the style too.
    struct Look
    {
        int extra = 0;
        int height = 0;
        bool summed = false;
        int checked = 0;
    };
    // The size of a cell of plain text from its own width, none where the style must measure it.
    std::optional<QSize> summedSize(const QStyleOptionViewItem& option, Key look, QStyle* style) const;

    // Where the style puts the icon and the text of a cell with an icon, relative to the
    // cell, and how it draws the icon; kept false for a look the style draws otherwise.
    struct IconLook
    {
        QRect icon;
        QRect text;
        Qt::Alignment alignment;
        QIcon::Mode mode = QIcon::Normal;
        QIcon::State state = QIcon::Off;
        bool kept = false;
        int checked = 0;
        // How far the style's drawing moves each from the place the style tells, once found.
        int iconShift = 0;
        int textShift = 0;
        bool shifted = false;
    };
    // The look of a cell with this icon: its key is the option less its text, the icon and the font.
    IconLook* iconLook(const QStyleOptionViewItem& option, const QModelIndex& index, const QIcon& icon,
                       const QFont& font, QStyle* style) const;

    mutable QHash<Key, QSize> m_sizes;
    mutable QHash<Key, IconLook> m_iconLooks;
    mutable QHash<Key, Look> m_looks;
    mutable QHash<TextKey, KeptText> m_texts;
    // The bytes of the kept cells' pixels.
    mutable qint64 m_cellBytes = 0;
    Underlay* m_underlay = nullptr;
    mutable QVector<QFont> m_fonts;
    struct Resolved
    {
        QFont cell;
        QFont view;
        uint cellMask = 0;
        uint viewMask = 0;
        QFont font;
    };
    mutable std::optional<Resolved> m_resolved;
    // The last background colour of a cell and its brush: a brush made for every cell costs.
    mutable QColor m_backgroundColour;
    mutable QBrush m_background;
    mutable QHash<Key, Rest> m_rests;
    // What the style paints for the row's part of a cell of a look: nothing, one opaque colour
    // over the whole cell, or anything else. Most rows are the first two, and a style sheet's
    // style matches the view's rules anew at every call.
    struct Panel
    {
        enum Kind
        {
            Nothing,
            Solid,
            Other
        } kind = Other;
        QColor colour;
    };
    Panel panelOf(const QStyleOptionViewItem& option, QStyle* style) const;
    mutable QHash<Key, Panel> m_panels;
    // The focus frame's margin the style gives each view: a style sheet's style finds it by
    // matching the view's rules anew at every call, which cost as much as a cell's drawing.
    struct Margin
    {
        const QStyle* style = nullptr;
        int margin = 0;
    };
    int textMargin(const QWidget* widget, QStyle* style) const;
    mutable QHash<const QObject*, Margin> m_margins;
    // The widgets watched for a change of style or font, which drops the kept sizes.
    mutable QSet<const QObject*> m_watched;
};
