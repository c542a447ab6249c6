/*
 * Gives every chart object its identity, its caption, its JSON form and its default behaviour.
 * Each object gets a fresh QUuid name and a caption text item that is styled with the core's fore
 * colour and added to the core's scene when there is one. toJson() writes the type, name, label
 * and params(). params() lists only the settings that propertyInfo() labels, and fromJson()
 * applies saved parameters through kuChartPropertyValue. The base propertyInfo() labels nothing,
 * so a subclass must override it for any parameter to be saved or restored.
 */
#include "kuchartobject.h"

#include "kuchartcore.h"
#include "kuchartlabels.h"
#include "kuchartpropertyvalue.h"
#include "kugraphicsscene.h"

#include <QGraphicsSimpleTextItem>
#include <QMetaProperty>
#include <QPen>
#include <QSet>
#include <QUuid>

namespace {
const QString unknownLabel = QStringLiteral("unknown");
}

// The caption exists before the body runs, so createCaption() can style it. With a null core it is
// neither coloured nor put in a scene.
kuChartObject::kuChartObject(kuChartCore* core) : QObject(nullptr), m_core(core), m_caption(new kuChartLabelItem)
{
    createCaption();
}

kuChartObject::~kuChartObject()
{
    // The object owns its caption: the caption is taken out of its scene first and then deleted
    // here.
    if (m_caption && m_caption->scene())
        m_caption->scene()->removeItem(m_caption);
    delete m_caption;
}

void kuChartObject::createCaption()
{
    // Each call makes a new name, so calling createCaption() again renames the object.
    setObjectName(QUuid::createUuid().toString());
    if (!m_caption)
        return;
    QFont font = m_caption->font();
    font.setPixelSize(11);
    font.setFamily(QStringLiteral("Tahoma"));
    m_caption->setFont(font);
    if (m_core)
        m_caption->setPen(QPen(m_core->foreColor()));
    // The caption is added only when the core has a scene and the caption is not already in it, so
    // a repeated call does not add it twice.
    if (kuGraphicsScene* s = scene(); s && m_caption->scene() != s)
        s->addItem(m_caption);
}

void kuChartObject::showValueAt(int candleIndex)
{
    const QString text = valueText(candleIndex);
    // An empty text leaves the previous caption as it is. An unchanged text is not set again.
    if (!text.isEmpty() && m_caption && m_caption->text() != text)
        m_caption->setText(text);
}

QGraphicsItem* kuChartObject::graphicsItem()
{
    return nullptr;
}

void kuChartObject::setOpacity(double opacity)
{
    if (m_caption)
        m_caption->setOpacity(opacity);
}

QJsonObject kuChartObject::toJson()
{
    return QJsonObject{{QStringLiteral("type"), m_objectType},
                       {QStringLiteral("name"), objectName()},
                       {QStringLiteral("label"), label()},
                       {QStringLiteral("params"), params()}};
}

void kuChartObject::fromJson(const QJsonObject& json)
{
    const QJsonValue params = json.value(QStringLiteral("params"));
    if (!params.isArray())
        return;
    // These are the names params() offers now. apply() gets true only for one of them, and never
    // for "objectName", even when a saved entry carries that name.
    QSet<QString> listed;
    for (const QJsonValue& p : this->params())
        listed.insert(p.toObject().value(QStringLiteral("name")).toString());
    for (const QJsonValue& element : params.toArray()) {
        const QJsonObject param = element.toObject();
        const QString name = param.value(QStringLiteral("name")).toString();
        kuChartPropertyValue::apply(this, name, param.value(QStringLiteral("value")),
                                    listed.contains(name) && name != QLatin1String("objectName"));
    }
}

void kuChartObject::setObjectType(int type)
{
    m_objectType = type;
}

void kuChartObject::setPricePane(int pricePane)
{
    m_pricePane = pricePane;
}

void kuChartObject::setVisible(bool visible)
{
    m_visible = visible;
    if (m_caption)
        m_caption->setVisible(visible);
}

QString kuChartObject::valueText(int)
{
    return QString();
}

QJsonArray kuChartObject::params()
{
    QJsonArray list;
    kuChartPropertyValue::forEachSetting(this, [&](const QString& name, const QVariant& value) {
        const kuChartPropertyInfo info = propertyInfo(name);
        // The base propertyInfo() returns this label for every name, so a bare kuChartObject lists
        // no parameters.
        if (info.label == unknownLabel)
            return;
        list.append(QJsonObject{{QStringLiteral("name"), name},
                                {QStringLiteral("label"), info.label},
                                {QStringLiteral("value"), QJsonValue::fromVariant(value)},
                                {QStringLiteral("hidden"), info.hidden},
                                {QStringLiteral("availableValue"), info.availableValue.toJsonObject()}});
    });
    return list;
}

void kuChartObject::markWholeNumbers(QJsonObject& json) const
{
    if (!json.value(QStringLiteral("params")).isArray())
        return;
    // QJsonObject::value returns a copy, so the array is marked and then inserted back under
    // "params".
    QJsonArray list = json.value(QStringLiteral("params")).toArray();
    kuChartPropertyValue::markWholeNumbers(this, list);
    json.insert(QStringLiteral("params"), list);
}

QString kuChartObject::label()
{
    return QStringLiteral("chartObject");
}

kuChartPropertyInfo kuChartObject::propertyInfo(const QString&)
{
    // A property that is no parameter is hidden and offers no list of values.
    return kuChartPropertyInfo{unknownLabel, true, QVariant(QJsonObject())};
}

bool kuChartObject::isIndicator() const
{
    return false;
}

void kuChartObject::recalculate()
{}

kuGraphicsScene* kuChartObject::scene() const
{
    // With no core there is no scene, and createCaption() then leaves the caption out of any
    // scene.
    return m_core ? m_core->scene() : nullptr;
}

bool kuChartObject::isPlaced() const
{
    return true;
}

void kuChartObject::appendLabels(QVector<kuChartLabelItem*>&)
{}
