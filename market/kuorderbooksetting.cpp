/*
 * Dialog for choosing the order book's bid and offer colours, each on a colour button that has its
 * own default. The restore-defaults button puts both colours back. It is enabled only while at
 * least one colour differs from its default. The setters, a user's pick and restore all
 * re-evaluate it through updateRestoreButton.
 */
#include "kuorderbooksetting.h"

#include "kucolorbutton.h"
#include "ui_kuorderbooksetting.h"

#include <QPushButton>

kuOrderBookSetting::kuOrderBookSetting(QWidget* parent) : QDialog(parent), ui(new Ui_kuOrderBookSetting)
{
    ui->setupUi(this);
    // Removes the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setupButtons();
    // The form's width leaves "По умолчанию" cut short: the style sheet lets dialog buttons
    // shrink to a minimum narrower than their texts.
    ensurePolished();
    // Grows the dialog to its size hint, which is computed after polishing applies the style
    // sheet; the dialog never shrinks below the form's size.
    resize(size().expandedTo(sizeHint()));
}

kuOrderBookSetting::~kuOrderBookSetting() = default;

void kuOrderBookSetting::setupButtons()
{
    m_bidButton = ui->bidColorBtn;
    m_offerButton = ui->offerColorBtn;
    m_restoreButton = ui->buttonBox->button(QDialogButtonBox::RestoreDefaults);
    m_bidButton->setDefaultColor(defaultBidColor);
    m_offerButton->setDefaultColor(defaultOfferColor);
    for (kuColorButton* button : {m_bidButton, m_offerButton}) {
        // The colour icon fills the whole button.
        button->setIconSize(button->geometry().size());
        // A colour the user picks with the button may leave or reach the defaults.
        connect(button, &kuColorButton::colorChanged, this, &kuOrderBookSetting::updateRestoreButton);
    }
    m_restoreButton->setEnabled(false);
    connect(m_restoreButton, &QPushButton::clicked, this, &kuOrderBookSetting::slot_restoreColors);
}

QColor kuOrderBookSetting::bidColor() const
{
    return m_bidButton->color();
}

QColor kuOrderBookSetting::offerColor() const
{
    return m_offerButton->color();
}

void kuOrderBookSetting::setBidColor(const QColor& color)
{
    m_bidButton->setColor(color);
    updateRestoreButton();
}

void kuOrderBookSetting::setOfferColor(const QColor& color)
{
    m_offerButton->setColor(color);
    updateRestoreButton();
}

void kuOrderBookSetting::slot_restoreColors()
{
    m_bidButton->setColor(defaultBidColor);
    updateRestoreButton();
    m_offerButton->setColor(defaultOfferColor);
    updateRestoreButton();
}

void kuOrderBookSetting::updateRestoreButton()
{
    // Example: bid at its default and offer changed gives true, so the button is enabled.
    m_restoreButton->setEnabled(m_bidButton->color() != defaultBidColor || m_offerButton->color() != defaultOfferColor);
}
