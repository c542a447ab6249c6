#include "kuorderchangenote.h"

kuOrderChangeNote::kuOrderChangeNote(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("labelChangeNote"));
    setWordWrap(true);
    hide();
}

void kuOrderChangeNote::showFor(qint64 orderID, bool stop, bool partlyFilled)
{
    if (orderID == 0 || stop) {
        clear();
        hide();
        return;
    }
    setText(partlyFilled
                    ? tr("Поручение № %1 исполнено частично. Количество — всё поручение вместе с исполненной "
                         "частью (ее сделки — в окне «Сделки»): укажите больше исполненного, к исполнению "
                         "останется разница.")
                              .arg(orderID)
                    : tr("Количество — всё поручение № %1: изменение заменяет его количество и цену.").arg(orderID));
    show();
}
