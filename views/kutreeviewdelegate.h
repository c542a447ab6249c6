#pragma once

#include "kuitemdelegate.h"
#include "kukeptlines.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPair>

#include <optional>

// Paints account rows as one line (title left, summary right) and item rows
// with a grid of left and bottom edges.
class kuTreeViewDelegate : public kuItemDelegate
{
    Q_OBJECT
public:
    explicit kuTreeViewDelegate(QObject* parent = nullptr);

    QColor gridColor() const;
    void setGridColor(const QColor& color);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // While on, a size is the height alone (width -1): the view measures a changed row's
    // height, whose cells mostly hold texts of characters measured before in the same font.
    void setHeightsOnly(bool on) { m_heightsOnly = on; }
    void forgetHeights();

private:
    // The height sizeHint gives the cell. A line of text is as high as the fonts its
    // characters take: a text of characters met before in the same look is not laid out again.
    int cellHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // True when the font's own face has every digit.
    bool digitsInFont(const QFont& font) const;

    struct HeightKey
    {
        const QWidget* widget = nullptr;
        const QStyle* style = nullptr;
        QFont font;
        // The text's characters, each once, in order.
        QString characters;
        int features = 0;
        int state = 0;
        int position = 0;
        QSize decoration;
        bool operator==(const HeightKey& other) const;
    };
    friend uint qHash(const HeightKey& key, uint seed);

    QColor m_gridColor = QColor(QStringLiteral("#6c6c6c"));
    bool m_heightsOnly = false;
    mutable QHash<HeightKey, int> m_heights;
    mutable QHash<QFont, bool> m_digitsInFont;
    mutable std::optional<QPair<QFont, bool>> m_lastDigits;
    // The account lines' title and summary.
    kuKeptLines m_lines;
};
