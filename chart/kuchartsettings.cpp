/*
 * Is the dialog that edits a chart's JSON settings on two pages. The "settings" array holds the
 * chart's descriptors and the "object" array holds its objects; each gets a setting model behind a
 * proxy, shown as a list of entries beside a table of the current entry's parameters. Edits stay
 * in the models until accept(). accept() first sends the user to any refused cell, then writes
 * each model's toJson() back into the stored JSON. settings() returns that JSON only after an
 * accept. Deleting objects removes their rows and emits their names.
 */
#include "kuchartsettings.h"

#include "kuchartsettingmodel.h"
#include "ui_kuchartsettings.h"

#include <QEvent>
#include <QHeaderView>
#include <QJsonArray>

#include <algorithm>

namespace {

const QString keySettings = QStringLiteral("settings");
const QString keyObject = QStringLiteral("object");

} // namespace

kuChartSettings::kuChartSettings(QWidget* parent) : QDialog(parent), ui(new Ui::kuChartSettings)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("kuChartSettings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // A click on a list row shows that entry's parameters in the table next to it.
    connect(ui->viewSettings, &QListView::clicked, ui->tablePropertiesSetter, &QTableView::setRootIndex);
    connect(ui->viewChartSettings, &QListView::clicked, ui->tableChartPropertiesSetter, &QTableView::setRootIndex);
    connect(ui->btnDelete, &QPushButton::clicked, this, &kuChartSettings::slot_deleteObject);
    connect(ui->btnDeleteAll, &QPushButton::clicked, this, &kuChartSettings::slot_deleteAllObject);
    // At this point no model has been set yet, so both delete buttons start disabled.
    enableDeleteButtons();
}

kuChartSettings::~kuChartSettings() = default;

QTabWidget* kuChartSettings::tabWidget() const
{
    return ui->kuTabWidgetChartSettings;
}

QListView* kuChartSettings::objectList() const
{
    return ui->viewSettings;
}

QTableView* kuChartSettings::objectTable() const
{
    return ui->tablePropertiesSetter;
}

QListView* kuChartSettings::descriptorList() const
{
    return ui->viewChartSettings;
}

QTableView* kuChartSettings::descriptorTable() const
{
    return ui->tableChartPropertiesSetter;
}

void kuChartSettings::setSettings(const QJsonObject& json)
{
    m_json = json;
    // Only the arrays present in the JSON get a page model. The models and proxies are parented to
    // the dialog.
    if (m_json.contains(keySettings)) {
        auto* model = new kuChartSettingModel(m_json.value(keySettings).toArray(), this);
        // The descriptors keep their order; what no user can set is not listed.
        auto* proxy = new kuChartSettingProxyModel(this);
        proxy->setSourceModel(model);
        // With dynamic sorting off, rows do not move while values are edited. The object page is
        // sorted once by label, while the descriptor page keeps its source order.
        proxy->setDynamicSortFilter(false);
        showPage(ui->viewChartSettings, ui->tableChartPropertiesSetter, proxy);
    }
    if (m_json.contains(keyObject)) {
        auto* model = new kuChartSettingModel(m_json.value(keyObject).toArray(), this);
        auto* proxy = new kuChartSettingProxyModel(this);
        proxy->setSourceModel(model);
        proxy->setDynamicSortFilter(false);
        proxy->sort(0, Qt::AscendingOrder);
        showPage(ui->viewSettings, ui->tablePropertiesSetter, proxy);
        ui->tablePropertiesSetter->sortByColumn(0, Qt::AscendingOrder);
    }
    // The names are read whole: their column takes the width of the longest.
    for (QTableView* table : {ui->tablePropertiesSetter, ui->tableChartPropertiesSetter}) {
        // Only tables that have a model and at least one column are resized.
        if (table->model() && table->horizontalHeader()->count() > 0)
            table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    }
    enableDeleteButtons();
}

void kuChartSettings::showPage(QListView* list, QTableView* table, QAbstractItemModel* model)
{
    list->setModel(model);
    table->setModel(model);
    // The delegate is set only on the value column; labels are drawn by the default delegate.
    table->setItemDelegateForColumn(1, new kuChartSettingDelegate(this));
    // The parameters shown are always those of the row the list shows as current, however it
    // became current (keys, a deletion, a click); the first row is both at the start.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, table, [table](const QModelIndex& current) {
        if (current.isValid())
            table->setRootIndex(current.sibling(current.row(), 0));
    });
    const QModelIndex first = model->index(0, 0);
    table->setRootIndex(first);
    if (first.isValid())
        list->setCurrentIndex(first);
}

void kuChartSettings::setCurrentTab(int numPage)
{
    ui->kuTabWidgetChartSettings->setCurrentIndex(numPage == 1 ? 1 : 0);
}

void kuChartSettings::selectObject(const QString& objectName)
{
    if (objectName.isEmpty())
        return;
    // Tab 1 is the descriptor page; any other tab searches the object list.
    QListView* list = ui->kuTabWidgetChartSettings->currentIndex() == 1 ? ui->viewChartSettings : ui->viewSettings;
    QAbstractItemModel* model = list->model();
    if (!model || model->rowCount() == 0)
        return;
    const QModelIndexList hits =
            model->match(model->index(0, 0), kuChartSettingModel::NameRole, objectName, 1, Qt::MatchFixedString);
    if (hits.isEmpty())
        return;
    list->setFocus(Qt::OtherFocusReason);
    list->setCurrentIndex(hits.first());
    // Emitting clicked runs the same connections as a mouse click on that row.
    emit list->clicked(hits.first());
}

QJsonObject kuChartSettings::settings() const
{
    // The dialog gives an empty object until it is accepted, and again after it is rejected.
    return m_accepted ? m_json : QJsonObject();
}

bool kuChartSettings::showRefused()
{
    // A cell that refused what was typed in it is shown, with its text to mend, before anything is saved.
    struct Page
    {
        int tab;
        QListView* list;
        QTableView* table;
    };
    // The descriptor page is searched before the object page, and only the first refused cell
    // found is shown.
    for (const Page& page : {Page{1, ui->viewChartSettings, ui->tableChartPropertiesSetter},
                             Page{0, ui->viewSettings, ui->tablePropertiesSetter}}) {
        QAbstractItemModel* shown = page.table->model();
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(shown);
        auto* model = qobject_cast<kuChartSettingModel*>(proxy ? proxy->sourceModel() : shown);
        if (!model)
            continue;
        QModelIndex cell = model->firstRefused();
        if (!cell.isValid())
            continue;
        // A refused cell on a hidden row maps to an invalid index and is passed over.
        if (proxy)
            cell = proxy->mapFromSource(cell);
        if (!cell.isValid())
            continue;
        ui->kuTabWidgetChartSettings->setCurrentIndex(page.tab);
        // The cell's parent is its entry in the proxy, which the list selects and the table takes
        // as its root.
        page.list->setCurrentIndex(cell.parent());
        page.table->setRootIndex(cell.parent());
        page.table->setCurrentIndex(cell);
        page.table->setFocus(Qt::OtherFocusReason);
        page.table->edit(cell);
        return true;
    }
    return false;
}

void kuChartSettings::accept()
{
    // While any cell holds a refused text, the dialog stays open and nothing is written.
    if (showRefused())
        return;
    const std::pair<const QString&, QTableView*> pages[] = {{keySettings, ui->tableChartPropertiesSetter},
                                                            {keyObject, ui->tablePropertiesSetter}};
    for (const auto& page : pages) {
        // Only pages whose table shows a setting proxy are written back; every other key keeps
        // what setSettings() stored.
        if (auto* proxy = qobject_cast<kuChartSettingProxyModel*>(page.second->model())) {
            if (auto* model = qobject_cast<kuChartSettingModel*>(proxy->sourceModel()))
                m_json.insert(page.first, model->toJson());
        }
    }
    m_accepted = true;
    QDialog::accept();
}

void kuChartSettings::reject()
{
    m_accepted = false;
    QDialog::reject();
}

void kuChartSettings::slot_deleteObject()
{
    // The object list and its table share one proxy, so a row of the table's root belongs to the
    // list as well.
    QAbstractItemModel* proxy = ui->viewSettings->model();
    // The entry whose parameters are shown is the one deleted.
    const QModelIndex shown = ui->tablePropertiesSetter->rootIndex();
    // The root index must come from this page's proxy, and an invalid root means no entry is
    // shown.
    if (!proxy || !shown.isValid() || shown.model() != proxy)
        return;
    const QString name = shown.data(kuChartSettingModel::NameRole).toString();
    const int row = shown.row();
    proxy->removeRows(row, 1);
    // The row that took the deleted one's place (the last one when the last
    // went) is shown in the list and in the table alike.
    const QModelIndex next = proxy->index(std::min(row, proxy->rowCount() - 1), 0);
    ui->viewSettings->setCurrentIndex(next);
    ui->tablePropertiesSetter->setRootIndex(next);
    // A row without a name is removed without any signal.
    if (!name.isEmpty())
        emit on_deleteObject(name);
    enableDeleteButtons();
}

void kuChartSettings::slot_deleteAllObject()
{
    QAbstractItemModel* proxy = ui->viewSettings->model();
    if (proxy) {
        proxy->removeRows(0, proxy->rowCount());
        // After every row is removed the root index is invalid, so the table shows nothing.
        ui->tablePropertiesSetter->setRootIndex(proxy->index(0, 0));
    }
    ui->btnDelete->setEnabled(false);
    ui->btnDeleteAll->setEnabled(false);
    // The signal is emitted even when the page had no model.
    emit on_deleteAllObject();
}

void kuChartSettings::enableDeleteButtons()
{
    const QAbstractItemModel* proxy = ui->viewSettings->model();
    const bool any = proxy && proxy->rowCount() > 0;
    ui->btnDelete->setEnabled(any);
    ui->btnDeleteAll->setEnabled(any);
}

void kuChartSettings::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Texts from the .ui form are set again in the new language.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
