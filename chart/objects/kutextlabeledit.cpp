/*
 * Keeps a plain-text editor within m_maxLength UTF-16 units, not counting the document's closing
 * separator. Pasted or dropped text is trimmed to the room left before it is inserted. Any other
 * growth, such as typing, is removed afterwards by takeBackExcess, which is queued from the
 * document's contentsChange signal.
 */
#include "kutextlabeledit.h"

#include "kuchartobjecttext.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

kuTextLabelEdit::kuTextLabelEdit(QWidget* parent) : QTextEdit(parent), m_maxLength(kuChartObjectText::maxTextLength)
{
    setAcceptRichText(false);
    // Queued: the document is not changed again while it reports a change.
    connect(
            document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { takeBackExcess(position, added); }, Qt::QueuedConnection);
}

void kuTextLabelEdit::setMaxLength(int maxLength)
{
    // A negative bound becomes 0. The whole current text is then checked as if it had just been
    // added, so lowering the bound trims it at once.
    m_maxLength = std::max(0, maxLength);
    takeBackExcess(0, length());
}

QString kuTextLabelEdit::bounded(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    // The cut never splits a surrogate pair. For "ab" followed by an emoji (size 4) and length 3,
    // index 2 is a high surrogate, so the result is "ab".
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(std::max(0, length));
}

int kuTextLabelEdit::length() const
{
    // The document counts the closing paragraph separator too.
    return std::max(0, document()->characterCount() - 1);
}

bool kuTextLabelEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void kuTextLabelEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    // The room is the bound minus the text that stays once the selection is replaced. With a bound
    // of 10, a length of 8 and 3 units selected, room = 10-(8-3) = 5.
    const int room = m_maxLength - (length() - (cursor.selectionEnd() - cursor.selectionStart()));
    const QString text = source->text();
    const QString fits = bounded(text, std::max(0, room));
    cursor.insertText(fits);
    setTextCursor(cursor);
    ensureCursorVisible();
    if (fits.size() < text.size())
        emit textCut();
}

void kuTextLabelEdit::takeBackExcess(int position, int added)
{
    const int excess = length() - m_maxLength;
    // Only growth is trimmed; removals and text already within the bound return early.
    if (excess <= 0 || added <= 0)
        return;
    // What just came in past the bound goes again, from its end.
    const int end = std::min(position + added, length());
    QTextCursor cursor(document());
    // With a bound of 5 and text of 7 after 4 units were typed at position 3, end=7 and excess=2,
    // so units 5..7 are removed.
    cursor.setPosition(std::max(position, end - excess));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
