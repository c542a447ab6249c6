#pragma once

#include <QBrush>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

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
// style makes, where the style puts it; a text that does not fit its cell, and
// a cell with an icon, a check box or the focus, go the standard way.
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

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // initStyleOption for a cell of text alone, its colour (from the model) in foreground
    // rather than in the option's palette; false for a cell with an icon or a check box.
    bool initTextOption(QStyleOptionViewItem* option, const QModelIndex& index,
                        std::optional<QBrush>* foreground) const;
    // As initTextOption for the size of a cell, which its colours leave alone.
    bool initSizeOption(QStyleOptionViewItem* option, const QModelIndex& index) const;
    // Draws a cell filled in by initTextOption as the style would; false for a cell that
    // must go the style's way.
    bool paintKeptText(QPainter* painter, const QStyleOptionViewItem& option, const std::optional<QBrush>& foreground,
                       QStyle* style) const;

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
    struct KeptText
    {
        std::shared_ptr<QTextLayout> layout;
        int lines = 0;
        qreal naturalWidth = 0;
        // The rounded size the style aligns the text by.
        QSize size;
    };

    // How the rest of a cell of text is painted: as the style paints it, which for most
    // looks is nothing or the cell's background.
    enum class Rest
    {
        Nothing,
        Fill,
        Style
    };
    Rest restOf(const QStyleOptionViewItem& rest, QStyle* style) const;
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

    mutable QHash<Key, QSize> m_sizes;
    mutable QHash<Key, Look> m_looks;
    mutable QHash<Key, KeptText> m_texts;
    mutable QHash<Key, Rest> m_rests;
    // The widgets watched for a change of style or font, which drops the kept sizes.
    mutable QSet<const QObject*> m_watched;
};
