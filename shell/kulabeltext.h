#pragma once

class QTextDocument;
class QString;

// The text of a label's document replaced in place: a label whose figure changes many times
// a second keeps its frame and formats, which setPlainText would build again.
namespace kuLabelText {
void replace(QTextDocument* document, const QString& text);
}
