#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include <memory>

class QPainter;
class QRect;
class QTextLayout;

// Lines of text drawn as QPainter::drawText(rect, flags, text) draws them, from layouts kept
// by text and font: shaping a text again for each paint is most of what drawing it costs.
// One line without blanks at its ends, left or right and centred in height, in a painter that
// does not lay out right to left; any other text or alignment is drawn by the painter itself.
class kuKeptLines
{
public:
    kuKeptLines();
    ~kuKeptLines();
    kuKeptLines(const kuKeptLines&) = delete;
    kuKeptLines& operator=(const kuKeptLines&) = delete;

    // In the painter's font and pen.
    void draw(QPainter* painter, const QRect& rect, int flags, const QString& text) const;

private:
    struct Key
    {
        QString text;
        QFont font;
        // The same font lays out otherwise on a device of another resolution.
        int dpiX = 0;
        int dpiY = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Key& other) const;
    };
    friend uint qHash(const Key& key, uint seed);
    struct Kept
    {
        std::shared_ptr<QTextLayout> layout;
        // As the painter measures the line: its natural width, its advance and its height.
        qreal width = 0;
        qreal advance = 0;
        qreal height = 0;
    };
    static bool keepable(const QPainter* painter, int flags, const QString& text);

    mutable QHash<Key, Kept> m_kept;
};
