#include "kuordertotal.h"

#include "kudoublespinbox.h"
#include "kupaperinfo.h"

kuOrderTotal::kuOrderTotal(kuDoubleSpinBox* box) : m_box(box)
{
    box->ensurePolished();
    // Qt's size hint measures only the first 18 characters of the largest value.
    const QString largest = box->textFromValue(box->maximum());
    box->setMinimumWidth(box->sizeHint().width() + box->fontMetrics().horizontalAdvance(largest) -
                         box->fontMetrics().horizontalAdvance(largest.left(18)));
}

void kuOrderTotal::show(const kuPaperInfo* paper, double price, double quantity)
{
    // In long double, so that the cents of a large total are right.
    long double total = static_cast<long double>(price) * quantity;
    if (paper && paper->type() == 2)
        total = static_cast<long double>(paper->nominal()) * price * quantity / 100;
    // Futures and options are priced in points, each price step worth the nominal in money: the sum the
    // server gives the order.
    else if (paper && (paper->type() == 4 || paper->type() == 5) && paper->nominal() > 0)
        total = total * paper->nominal() / paper->priceStep();
    if (total <= m_box->maximum()) {
        m_box->setSpecialValueText(QString());
        m_box->setValue(double(total));
        return;
    }
    // Shown at the minimum only; short, so that it fits the box.
    m_box->setSpecialValueText(tr("больше %1 трлн").arg(m_box->maximum() / 1e12));
    m_box->setValue(m_box->minimum());
}

bool kuOrderTotal::shown() const
{
    return m_box->specialValueText().isEmpty();
}

QString kuOrderTotal::largest() const
{
    return m_box->textFromValue(m_box->maximum());
}
