#include "kulabeltext.h"

#include <QString>
#include <QTextCursor>
#include <QTextDocument>

void kuLabelText::replace(QTextDocument* document, const QString& text)
{
    if (document->toPlainText() == text)
        return;
    // A label is never undone: every edit kept for it would stay in memory.
    if (document->isUndoRedoEnabled())
        document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    // In one edit the cursor never places itself on the old line, which would shape it again.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.endEditBlock();
}
