#pragma once

#include <QLabel>
#include <QString>

// One line of text that keeps to the width the layout gives it: a text that does not fit
// ends with "…" and shows whole in the tool tip, where it is not cut off unseen.
class kuElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit kuElidedLabel(QWidget* parent = nullptr);

    // tip, when given, is the tool tip whether the text fits or not; it should hold all the text says.
    void setFullText(const QString& text, const QString& tip = QString());
    QString fullText() const { return m_fullText; }
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
    QString m_tip;
};
