#pragma once

#include <QTextEdit>

// The editor of a chart label's text: plain text of a bounded length. What is pasted or
// dropped is cut to the room left before it reaches the document, so that no paste,
// however long, holds the window; typing past the bound is taken back.
class kuTextLabelEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit kuTextLabelEdit(QWidget* parent = nullptr);

    int maxLength() const { return m_maxLength; }
    void setMaxLength(int maxLength);

    // The text shortened to the length, never between the halves of a character.
    static QString bounded(const QString& text, int length);

signals:
    // A paste or a drop did not go in whole.
    void textCut();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void takeBackExcess(int position, int added);
    int length() const;

    int m_maxLength;
};
