#pragma once

#include <QCoreApplication>
#include <QString>

class kuDoubleSpinBox;
class kuPaperInfo;

// The sum of an order in the entry form's read-only box: price times quantity; a bond's price is a
// percent of its nominal, a future's or option's is in points, each price step worth the nominal. The
// box's maximum is the largest total it shows to the cent; a larger one is not shown cut.
class kuOrderTotal
{
    Q_DECLARE_TR_FUNCTIONS(kuOrderTotal)

public:
    // Makes box wide enough for its largest total, which a narrower box would show with its first
    // digits scrolled away.
    explicit kuOrderTotal(kuDoubleSpinBox* box);

    // The total of quantity at price of paper (none: price times quantity).
    void show(const kuPaperInfo* paper, double price, double quantity);
    // False when the total is larger than the box shows.
    bool shown() const;
    // The largest total, as the box writes it.
    QString largest() const;

private:
    kuDoubleSpinBox* m_box;
};
