/*
 * Holds the settings dialog's parameter tree, built from JSON entries, and the delegate that edits
 * its value cells. Each entry becomes one node under a hidden root. That node holds as rows the
 * entry's own parameters and those of every object in its "childrenObject", each row tagged with
 * the name of the object it came from. toJson() splits the rows back by that owner name. Column 0
 * shows the label and column 1 shows the value; a value found in "availableValue" shows that
 * list's key, and a colour text gets a swatch. A number typed into a number cell that it cannot
 * take is kept as a refused text on the row, shown on a red background, until a value is accepted.
 * firstRefused() lets the dialog find such a cell before saving. The proxy leaves out rows marked
 * hidden.
 */
#include "kuchartsettingmodel.h"

#include "kuchartdialogs.h"
#include "kufunctions.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QJsonValue>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QValidator>

#include <cmath>

namespace {

const QString keyValue = QStringLiteral("value");
const QString keyName = QStringLiteral("name");
const QString keyLabel = QStringLiteral("label");
const QString keyParams = QStringLiteral("params");
const QString keyChildren = QStringLiteral("childrenObject");
const QString keyAvailable = QStringLiteral("availableValue");
const QString keyHidden = QStringLiteral("hidden");
const QString keyWholeNumber = QStringLiteral("wholeNumber");
const QColor refusedBackground(255, 214, 214);

// A variant that already holds a QJsonValue is unwrapped as it is; any other type goes through
// QJsonValue::fromVariant.
QJsonValue jsonOf(const QVariant& value)
{
    if (value.userType() == QMetaType::QJsonValue)
        return value.value<QJsonValue>();
    return QJsonValue::fromVariant(value);
}

// A row is one line high: a text label of many lines is listed by its first written one.
QString firstLine(const QString& label)
{
    // The label is trimmed first so that leading blank lines do not give an empty first line; for
    // example, "  Alpha\nBeta" gives "Alpha …".
    const QString text = label.trimmed();
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return text.left(i) + QStringLiteral(" …");
    }
    return text;
}

bool isColorText(const QString& text)
{
    // A value counts as a colour only when QColor can parse its text, for example "#ff0000".
    return !text.isEmpty() && QColor::isValidColor(text);
}

// A cell holding a number without a list of values to choose from.
bool isNumberCell(const QModelIndex& index)
{
    // Only these three edit types count as numbers. A number that has a list of values is edited
    // with a combo box instead.
    const int type = index.data(Qt::EditRole).userType();
    return (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int) &&
           index.data(kuChartSettingModel::AvailableValueRole).toJsonObject().isEmpty();
}

bool readCellNumber(const QString& text, bool wholeNumber, double* number)
{
    return readTypedNumber(text, wholeNumber ? 0 : -1, number);
}

// Keeps Enter and Tab from leaving a number cell with a text that is no number for it.
class NumberTextValidator : public QValidator
{
public:
    NumberTextValidator(bool wholeNumber, QObject* parent) : QValidator(parent), m_wholeNumber(wholeNumber) {}

    State validate(QString& text, int&) const override
    {
        double number = 0;
        // Intermediate rather than Invalid lets unfinished text such as "-" still be typed.
        // QLineEdit only finishes editing with Enter when the text is Acceptable.
        return readCellNumber(text, m_wholeNumber, &number) ? Acceptable : Intermediate;
    }

private:
    bool m_wholeNumber;
};

// The editor says, while the text is typed, whether the cell will take it.
void markEditor(QLineEdit* edit, bool wholeNumber)
{
    // hasAcceptableInput() asks the NumberTextValidator set by createEditor().
    const bool refused = !edit->hasAcceptableInput();
    // A style sheet, since the theme's own would win over a palette.
    edit->setStyleSheet(refused ? QStringLiteral("QLineEdit { background: %1; }").arg(refusedBackground.name())
                                : QString());
    edit->setToolTip(refused ? kuChartSettingDelegate::refusal(wholeNumber) : QString());
}

} // namespace

kuChartSettingItem::kuChartSettingItem(const QJsonObject& object, kuChartSettingItem* parent, const QString& ownerName)
    : m_parent(parent), m_object(object), m_ownerName(ownerName)
{}

kuChartSettingItem::~kuChartSettingItem()
{
    // Each item owns its children, so deleting the root frees the whole tree.
    qDeleteAll(m_children);
}

kuChartSettingItem* kuChartSettingItem::appendChild(const QJsonObject& object, const QString& ownerName)
{
    auto* item = new kuChartSettingItem(object, this, ownerName);
    m_children.append(item);
    return item;
}

int kuChartSettingItem::row() const
{
    // The root has no parent and reports row 0. Other items look themselves up in their parent's
    // list.
    return m_parent ? m_parent->m_children.indexOf(const_cast<kuChartSettingItem*>(this)) : 0;
}

void kuChartSettingItem::removeChildren(int row, int count)
{
    // The same row is taken each time, because each removal moves the next child into it.
    for (int i = 0; i < count; ++i)
        delete m_children.takeAt(row);
}

kuChartSettingModel::kuChartSettingModel(const QJsonArray& entries, QObject* parent)
    : QAbstractItemModel(parent),
      m_root(new kuChartSettingItem(QJsonObject(), nullptr)), m_titles{tr("Параметр"), tr("Значение")}
{
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        kuChartSettingItem* node = m_root->appendChild(entry);
        // The entry's own parameters carry the entry's name, and each child's parameters carry
        // that child's name. paramsOf() relies on these names to rebuild both lists.
        const QString owner = entry.value(keyName).toString();
        for (const QJsonValue& param : entry.value(keyParams).toArray())
            node->appendChild(param.toObject(), owner);
        for (const QJsonValue& child : entry.value(keyChildren).toArray()) {
            const QJsonObject childObject = child.toObject();
            const QString childName = childObject.value(keyName).toString();
            for (const QJsonValue& param : childObject.value(keyParams).toArray())
                node->appendChild(param.toObject(), childName);
        }
    }
}

kuChartSettingModel::~kuChartSettingModel()
{
    delete m_root;
}

kuChartSettingItem* kuChartSettingModel::itemOf(const QModelIndex& index) const
{
    // An invalid index stands for the root. Every other index carries its item as its internal
    // pointer.
    return index.isValid() ? static_cast<kuChartSettingItem*>(index.internalPointer()) : m_root;
}

QJsonArray kuChartSettingModel::paramsOf(const kuChartSettingItem* entry, const QString& owner)
{
    QJsonArray params;
    // The rows keep their tree order, so each rebuilt "params" list keeps its order.
    for (int i = 0; i < entry->childCount(); ++i) {
        const kuChartSettingItem* param = entry->child(i);
        if (param->ownerName() == owner)
            params.append(param->object());
    }
    return params;
}

QJsonArray kuChartSettingModel::toJson() const
{
    QJsonArray entries;
    for (int i = 0; i < m_root->childCount(); ++i) {
        const kuChartSettingItem* node = m_root->child(i);
        QJsonObject entry = node->object();
        // Only an entry that came with a "params" key gets one back. Each listed child always gets
        // its own "params" key.
        if (entry.contains(keyParams))
            entry.insert(keyParams, paramsOf(node, entry.value(keyName).toString()));
        if (entry.contains(keyChildren)) {
            QJsonArray children = entry.value(keyChildren).toArray();
            for (int c = 0; c < children.size(); ++c) {
                QJsonObject child = children.at(c).toObject();
                child.insert(keyParams, paramsOf(node, child.value(keyName).toString()));
                children.replace(c, child);
            }
            entry.insert(keyChildren, children);
        }
        entries.append(entry);
    }
    return entries;
}

// The search runs in entry order, then in row order. The index it returns is in column 1 and
// belongs to this model, so a caller behind a proxy must map it.
QModelIndex kuChartSettingModel::firstRefused() const
{
    for (int i = 0; i < m_root->childCount(); ++i) {
        const kuChartSettingItem* entry = m_root->child(i);
        for (int j = 0; j < entry->childCount(); ++j) {
            if (entry->child(j)->isRefused())
                return index(j, 1, index(i, 0));
        }
    }
    return {};
}

QModelIndex kuChartSettingModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    kuChartSettingItem* child = itemOf(parent)->child(row);
    // A row past the end gives a null child and therefore an invalid index.
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex kuChartSettingModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    kuChartSettingItem* parent = itemOf(index)->parent();
    // Entries are children of the root, so they report an invalid parent, as top-level rows must.
    if (!parent || parent == m_root)
        return {};
    return createIndex(parent->row(), 0, parent);
}

int kuChartSettingModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, so a parent index in column 1 has no rows.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return itemOf(parent)->childCount();
}

int kuChartSettingModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant kuChartSettingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const kuChartSettingItem* item = itemOf(index);
    const QJsonObject& object = item->object();
    // A row counts as refused only in its value column.
    const bool refused = index.column() == 1 && item->isRefused();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // The display shows the first line of the label, while the edit role gives the whole
        // label.
        if (index.column() == 0)
            return role == Qt::DisplayRole ? firstLine(object.value(keyLabel).toString())
                                           : object.value(keyLabel).toString();
        // A refused cell displays the text that was typed rather than the value it kept.
        if (refused && role == Qt::DisplayRole)
            return item->refusedText();
        const QJsonValue value = QJsonValue::fromVariant(object.value(keyValue).toVariant());
        const QJsonObject available = object.value(keyAvailable).toObject();
        // A value that matches an entry in the list shows that entry's key. For example, with
        // {"Solid": 1} and a value of 1 the cell shows "Solid"; with no match it shows the raw
        // value.
        for (auto it = available.begin(); it != available.end(); ++it) {
            if (it.value() == value)
                return it.key();
        }
        return object.value(keyValue).toVariant();
    }
    case Qt::DecorationRole: {
        if (index.column() != 1)
            return {};
        const QString text = object.value(keyValue).toVariant().toString();
        if (!isColorText(text))
            return {};
        // The swatch is a 23×16 pixmap filled with the value's colour and framed in black.
        QPixmap swatch(23, 16);
        swatch.fill(QColor(text));
        QPainter painter(&swatch);
        painter.setPen(Qt::black);
        painter.drawRect(swatch.rect());
        return swatch;
    }
    case AvailableValueRole:
        return object.value(keyAvailable).toObject();
    case HiddenRole:
        return object.value(keyHidden).toBool(false);
    case NameRole:
        return object.value(keyName).toString();
    case WholeNumberRole:
        return object.value(keyWholeNumber).toBool(false);
    case RefusedTextRole:
        // An invalid variant means the row is not refused; setEditorData() and setData() both test
        // this validity.
        return item->isRefused() ? QVariant(item->refusedText()) : QVariant();
    case Qt::ToolTipRole:
        // A name too long for its column is read here in full.
        if (index.column() == 0)
            return object.value(keyLabel).toString();
        if (refused)
            return kuChartSettingDelegate::refusal(object.value(keyWholeNumber).toBool(false));
        return {};
    case Qt::BackgroundRole:
        return refused ? QVariant(QBrush(refusedBackground)) : QVariant();
    default:
        return {};
    }
}

bool kuChartSettingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the value column takes data, and only through the edit role or RefusedTextRole.
    if ((role != Qt::EditRole && role != RefusedTextRole) || !index.isValid() || index.column() != 1)
        return false;
    kuChartSettingItem* item = itemOf(index);
    QJsonObject& object = item->object();
    // A row whose object has no "value" key cannot be edited.
    if (!object.contains(keyValue))
        return false;
    if (role == RefusedTextRole) {
        // A valid variant sets the refused text, and an invalid one clears it. A call that changes
        // nothing returns false and emits no signal.
        const bool refused = value.isValid();
        const QString text = value.toString();
        if (refused == item->isRefused() && text == item->refusedText())
            return false;
        item->setRefused(refused, text);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::ToolTipRole, Qt::BackgroundRole});
        return true;
    }
    // A value taken replaces a refused text, even the value the cell had.
    const bool wasRefused = item->isRefused();
    auto settle = [&] {
        if (!wasRefused)
            return false;
        item->setRefused(false);
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::ToolTipRole, Qt::BackgroundRole});
        return true;
    };
    // An unchanged value stores nothing, but settle() still clears a refused text that was left on
    // the cell.
    if (data(index, Qt::EditRole) == value)
        return settle();
    QJsonValue stored = jsonOf(value);
    const bool wholeNumber = object.value(keyWholeNumber).toBool(false);
    // Whole numbers come to the editor as 64-bit integers, which Qt edits as text:
    // a number goes back as a number, or the cell keeps its value.
    if (object.value(keyValue).isDouble() && stored.isString()) {
        double number = 0;
        if (!readCellNumber(stored.toString(), wholeNumber, &number))
            return false;
        stored = number;
    }
    // The object would skip a fraction for a whole-number parameter when the settings are saved.
    if (wholeNumber && stored.isDouble() && stored.toDouble() != std::trunc(stored.toDouble()))
        return false;
    if (stored == object.value(keyValue))
        return settle();
    // A colour cell takes only colours: the chart would drop anything else without a word.
    if (isColorText(object.value(keyValue).toString()) && !isColorText(stored.toString()))
        return false;
    object.insert(keyValue, stored);
    // A value taken always ends the refused state.
    item->setRefused(false);
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

QVariant kuChartSettingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_titles.value(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags kuChartSettingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags base = QAbstractItemModel::flags(index);
    // Only the value column can be edited; labels stay read-only.
    return index.column() == 1 ? base | Qt::ItemIsEditable : base;
}

bool kuChartSettingModel::removeRows(int row, int count, const QModelIndex& parent)
{
    kuChartSettingItem* node = itemOf(parent);
    // A range beyond the node's children fails. A count of 0 succeeds without removing anything.
    if (row < 0 || row + count > node->childCount())
        return false;
    if (count < 1)
        return true;
    beginRemoveRows(parent, row, row + count - 1);
    node->removeChildren(row, count);
    endRemoveRows();
    return true;
}

kuChartSettingProxyModel::kuChartSettingProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{}

bool kuChartSettingProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // data() gives a bool for every valid index, so the base filter is used only when no hidden
    // value comes back.
    const QVariant hidden = sourceModel()->index(sourceRow, 0, sourceParent).data(kuChartSettingModel::HiddenRole);
    if (hidden.canConvert<bool>())
        return !hidden.toBool();
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

kuChartSettingDelegate::kuChartSettingDelegate(QObject* parent) : QStyledItemDelegate(parent)
{}

QWidget* kuChartSettingDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    const QVariant data = index.data(kuChartSettingModel::AvailableValueRole);
    // The list of values may come back as a QJsonObject or as a variant map; both are read alike.
    const QJsonObject available =
            data.userType() == QMetaType::QJsonObject ? data.toJsonObject() : QJsonObject::fromVariantMap(data.toMap());
    // A number without a list gets a plain line edit, a cell with a list gets a combo box of its
    // keys, and any other cell gets Qt's default editor.
    if (available.isEmpty() && isNumberCell(index)) {
        // Qt's own number editors read the decimal mark of the locale only, and the C locale's "," as groups.
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        const bool wholeNumber = index.data(kuChartSettingModel::WholeNumberRole).toBool();
        edit->setValidator(new NumberTextValidator(wholeNumber, edit));
        // The editor is marked again at every keystroke, so the red background follows the text.
        connect(edit, &QLineEdit::textChanged, edit, [edit, wholeNumber] { markEditor(edit, wholeNumber); });
        return edit;
    }
    if (available.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    for (auto it = available.begin(); it != available.end(); ++it)
        combo->addItem(it.key(), QVariant::fromValue(it.value()));
    return combo;
}

void kuChartSettingDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit && isNumberCell(index)) {
        // A refused text comes back to be mended.
        const QVariant refused = index.data(kuChartSettingModel::RefusedTextRole);
        // Format 'f' with FloatingPointShortest writes 0.1 as "0.1", without an exponent or
        // trailing digits.
        edit->setText(refused.isValid() ? refused.toString()
                                        : QString::number(index.data(Qt::EditRole).toDouble(), 'f',
                                                          QLocale::FloatingPointShortest));
        markEditor(edit, index.data(kuChartSettingModel::WholeNumberRole).toBool());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void kuChartSettingDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (edit && isNumberCell(index)) {
        // What is no number for the cell leaves its value as it was, and stays in it as refused.
        double number = 0;
        // An accepted number goes in through the edit role, which also clears any refusal. Other
        // text goes in as the refused text, and the stored value stays.
        if (readCellNumber(edit->text(), index.data(kuChartSettingModel::WholeNumberRole).toBool(), &number))
            model->setData(index, number, Qt::EditRole);
        else
            model->setData(index, edit->text(), kuChartSettingModel::RefusedTextRole);
        return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, QVariant::fromValue(jsonOf(combo->currentData(Qt::UserRole))), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool kuChartSettingDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                                         const QModelIndex& index)
{
    // Only a double click on a cell whose display is a colour opens the colour dialog. Returning
    // true keeps the view from also opening the text editor.
    if (event->type() != QEvent::MouseButtonDblClick || !model)
        return false;
    const QVariant display = index.data(Qt::DisplayRole);
    if (!isColorText(display.toString()))
        return false;
    const QColor initial = display.canConvert<QColor>() ? display.value<QColor>() : QColor();
    const QColor chosen = kuChartDialogs::color(initial, tr("Выбор цвета"), QColorDialog::ShowAlphaChannel);
    if (!chosen.isValid())
        return false;
    // The colour is stored as its name text, which setData() checks as a colour before taking it.
    model->setData(index, chosen.name(), Qt::EditRole);
    return true;
}

QString kuChartSettingDelegate::refusal(bool wholeNumber)
{
    return wholeNumber ? tr("Не принято: введите целое число") : tr("Не принято: введите число");
}

bool kuChartSettingDelegate::eventFilter(QObject* editor, QEvent* event)
{
    // Qt closes an editor whose text its validator does not take without handing the text on.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // Focus counts as leaving when it goes to a widget outside the editor or the window loses
    // activation. commitData() then sends the refused text on to setModelData().
    const bool leaving = edit && event->type() == QEvent::FocusOut &&
                         (!edit->isActiveWindow() || QApplication::focusWidget() != edit) &&
                         !edit->isAncestorOf(QApplication::focusWidget());
    if (leaving && edit->validator() && !edit->hasAcceptableInput())
        emit commitData(edit);
    return QStyledItemDelegate::eventFilter(editor, event);
}
