#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace ads {

// The row of tab titles: scrolls sideways with the wheel, never shows bars, and keeps
// the current title in view whenever the titles or the row change size.
class SectionWidgetTabsScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit SectionWidgetTabsScrollArea(QWidget* parent = nullptr);

    // From now on title (a child of the scrolled widget) is the one kept in view.
    void keepInView(QWidget* title);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // All of the title with some of its neighbours when there is room; else its start.
    void scrollToTitle();

    QPointer<QWidget> _title;
    // Titles are placed by their layout after they change: the row scrolls once they are.
    QTimer _scroll;
};

} // namespace ads
