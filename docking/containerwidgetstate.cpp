// State of the container: the splitter tree, floating windows and hidden contents
// written to bytes, and rebuilt from them.

#include "containerwidget.h"

#include <QDataStream>
#include <QDebug>
#include <QGridLayout>
#include <QSplitter>

#include "floatingwidget.h"
#include "sectioncontentwidget.h"
#include "sectiontitlewidget.h"
#include "sectionwidget.h"
#include "statehierarchy.h"
#include "statereader.h"
#include "statewriter.h"

namespace ads {

// saveHierarchy always returns bytes, since it writes at least the magic and version. So the
// hierarchy entry is always written, and the section index follows it only when a section exists.
QByteArray ContainerWidget::saveState() const
{
    StateWriter writer;
    int entries = 0;
    const QByteArray hierarchy = saveHierarchy();
    if (!hierarchy.isEmpty()) {
        writer.writeEntry(StateIndexEntry::HierarchyEntry, hierarchy);
        ++entries;
    }
    QList<SectionIndexRecord> records;
    if (saveSectionIndex(records)) {
        writer.writeSectionIndex(records);
        ++entries;
    }
    return entries > 0 ? writer.toByteArray() : QByteArray();
}

QByteArray ContainerWidget::saveHierarchy() const
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Fixing the stream version keeps the encoding the same whichever Qt version writes it.
    out.setVersion(QDataStream::Qt_4_5);
    out << StateHierarchy::Magic << StateHierarchy::Version;

    out << qint32(_floatings.size());
    for (FloatingWidget* fw : _floatings)
        out << fw->content()->uniqueName() << fw->saveGeometry() << fw->isVisible();

    const int items = _mainLayout->count();
    // top is looked at only when the layout holds exactly one item.
    QWidget* top = items == 1 ? _mainLayout->itemAt(0)->widget() : nullptr;
    // With no sections, the tree is written as empty even if a root splitter is still in the
    // layout.
    if (items == 0 || _sections.isEmpty()) {
        out << qint32(0) << qint32(0);
    } else if (items == 1 && !top) {
        qWarning("Not a widget in _mainLayout, this shouldn't happen.");
        out << qint32(0) << qint32(0);
    } else if (items == 1) {
        out << qint32(1);
        saveGeometryWalk(out, top);
        // Trailing zero count after the tree.
        out << qint32(0);
    } else {
        // A count of -1 ends the hierarchy here, with no tree and no trailing count.
        out << qint32(-1);
        qWarning("Oh noooz.. Something went wrong. There are too many items in _mainLayout.");
    }
    return data;
}

// Writes nodes depth first, each kind tag before its data. A splitter writes its orientation,
// child count and sizes before its children, so the reader knows how many nodes to take. For
// example, a splitter holding sections with tabs a, b and c gives Splitter, orientation, 2, sizes;
// Section, current, 2, a, true, 0, b, true, 1; Section, current, 1, c, true, 0.
void ContainerWidget::saveGeometryWalk(QDataStream& out, QWidget* widget) const
{
    if (auto* splitter = qobject_cast<QSplitter*>(widget)) {
        out << qint32(HierarchyNode::Splitter) << qint32(splitter->orientation()) << qint32(splitter->count())
            << splitter->sizes();
        for (int i = 0; i < splitter->count(); ++i)
            saveGeometryWalk(out, splitter->widget(i));
    } else if (auto* section = qobject_cast<SectionWidget*>(widget)) {
        out << qint32(HierarchyNode::Section) << qint32(section->currentIndex()) << qint32(section->contentCount());
        const QList<SectionContent::RefPtr> list = section->contents();
        for (int i = 0; i < list.size(); ++i)
            out << list.at(i)->uniqueName() << true << qint32(i);
    } else {
        // A splitter counts every child; an empty node keeps the reader in step.
        out << qint32(HierarchyNode::Empty);
    }
}

// Returns false and adds nothing when there are no sections.
bool ContainerWidget::saveSectionIndex(QList<SectionIndexRecord>& records) const
{
    if (_sections.isEmpty())
        return false;
    for (SectionWidget* sw : _sections) {
        SectionIndexRecord r;
        // The section's position is mapped through global coordinates into this container's
        // coordinates, so a section nested in splitters gets its offset from the container, not
        // from its splitter. A section without a parent maps its own origin.
        const QPoint global =
                sw->parentWidget() ? sw->parentWidget()->mapToGlobal(sw->pos()) : sw->mapToGlobal(QPoint());
        const QPoint pos = mapFromGlobal(global);
        r.x = pos.x();
        r.y = pos.y();
        r.width = sw->width();
        r.height = sw->height();
        r.currentIndex = sw->currentIndex();
        const QList<SectionContent::RefPtr> list = sw->contents();
        for (int i = 0; i < list.size(); ++i)
            r.items.append(SectionIndexItem{list.at(i)->uniqueName(), true, qint32(i)});
        records.append(r);
    }
    return true;
}

bool ContainerWidget::restoreState(const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    StateReader reader(data);
    if (!reader.readHeader())
        return false;
    QByteArray hierarchy;
    if (!reader.readEntry(StateIndexEntry::HierarchyEntry, hierarchy))
        return true;
    return restoreHierarchy(hierarchy);
}

// Returns null for an unknown name or for a name already placed in this restore. Otherwise it
// records the content in placed before trying takeContent, so even a failed take counts as placed
// and later passes skip it. taken reports whether the widgets came out.
SectionContent::RefPtr ContainerWidget::takeForRestore(const QString& name, QList<SectionContent*>& placed,
                                                       InternalContentData& data, bool& taken)
{
    taken = false;
    SectionContent::RefPtr sc = sectionContent(name);
    if (!sc) {
        qWarning().noquote() << "Can not find SectionContent:" << name;
        return sc;
    }
    // A name saved twice would put one content into two places.
    if (placed.contains(sc.data())) {
        qWarning().noquote() << "SectionContent named twice in the state:" << name;
        return SectionContent::RefPtr();
    }
    placed.append(sc.data());
    taken = takeContent(sc, data);
    return sc;
}

bool ContainerWidget::restoreGeometryWalk(const HierarchyNode& node, QSplitter* parentSplitter,
                                          QList<SectionWidget*>& sections, QList<SectionContent::RefPtr>& toHide,
                                          QList<SectionContent*>& placed)
{
    switch (node.kind) {
    case HierarchyNode::Missing:
        // A missing node counts as success and adds nothing.
        return true;
    case HierarchyNode::Splitter: {
        QSplitter* splitter = newSplitter(Qt::Orientation(node.orientation));
        // Nodes below a splitter always have one, so they cannot fail.
        for (const HierarchyNode& child : node.children)
            restoreGeometryWalk(child, splitter, sections, toHide, placed);
        // A splitter whose children all came out empty is deleted, so no empty splitter enters the
        // tree.
        if (splitter->count() == 0) {
            delete splitter;
        } else {
            // Sizes are set only after the children are added, so they line up with the child
            // count.
            splitter->setSizes(node.sizes);
            // A splitter with no parent becomes the root. It is not added to any layout here;
            // restoreHierarchy puts it into _mainLayout after the walk.
            if (!parentSplitter)
                _rootSplitter = splitter;
            else
                parentSplitter->addWidget(splitter);
        }
        return true;
    }
    case HierarchyNode::Section: {
        // A section at the top of the tree has nowhere to sit. The false result only makes
        // restoreHierarchy warn.
        if (!parentSplitter) {
            qWarning("Missing splitter object for section");
            return false;
        }
        // The constructor registers the section with this container.
        auto* sw = new SectionWidget(this);
        for (const SectionIndexItem& item : node.items) {
            InternalContentData data;
            bool taken = false;
            SectionContent::RefPtr sc = takeForRestore(item.uniqueName, placed, data, taken);
            if (!sc)
                continue;
            if (taken) {
                // autoActivate is false, so the saved current index set below decides the active
                // tab.
                sw->addInternalContent(data, false);
            } else {
                qCritical().noquote() << "Can not find InternalContentData of SC, this should never happen!"
                                      << sc->uid() << sc->uniqueName();
                sw->addContent(sc);
            }
            // Hiding waits until the new layout replaces the old one.
            if (!item.visible)
                toHide.append(sc);
        }
        // A section whose names all failed is deleted rather than kept empty, and its destructor
        // unregisters it.
        if (sw->contentCount() > 0) {
            sw->setCurrentIndex(node.currentIndex);
            parentSplitter->addWidget(sw);
            sections.append(sw);
        } else {
            delete sw;
        }
        return true;
    }
    default:
        qWarning("Unknown object type during restore");
        return true;
    }
}

// Order matters. It builds floating windows first, then the tree, then parks hidden names, then
// puts every remaining content of this container into the first section. Only then does it swap
// the lists and the layout and delete the old widgets. The old sections and windows lose their
// contents to takeContent before they are freed, so the moved widgets survive.
bool ContainerWidget::restoreHierarchy(const QByteArray& data)
{
    StateHierarchy hierarchy;
    if (!hierarchy.parse(data))
        return false;
    // Data that parses but is not a hierarchy is accepted without change.
    if (!hierarchy.isHierarchy())
        return true;

    // Copies are taken before any new section registers itself into _sections.
    const QList<SectionWidget*> oldSections = _sections;
    const QList<FloatingWidget*> oldFloatings = _floatings;
    QList<FloatingWidget*> floatings;
    QList<SectionWidget*> sections;
    QList<SectionContent::RefPtr> toHide;
    QList<SectionContent*> placed;

    // Every section of the new list lies in a splitter, so nothing placed
    // in it is lost from sight.
    auto firstSection = [&]() {
        if (sections.isEmpty()) {
            auto* sw = new SectionWidget(this);
            sections.append(sw);
            addSection(sw);
        }
        return sections.first();
    };

    // Floating windows are rebuilt before the tree, so their contents are placed first and a later
    // duplicate name is rejected.
    for (const FloatingRecord& rec : qAsConst(hierarchy.floatings)) {
        InternalContentData d;
        bool taken = false;
        SectionContent::RefPtr sc = takeForRestore(rec.uniqueName, placed, d, taken);
        // A content that cannot be taken out of its current place gets no window.
        if (!sc || !taken)
            continue;
        auto* fw = new FloatingWidget(this, sc, d.titleWidget, d.contentWidget, this);
        if (_floatingGeometry)
            _floatingGeometry(fw, rec.geometry);
        else
            fw->restoreGeometry(rec.geometry);
        fw->setVisible(rec.visible);
        // The taken widgets are shown only for a visible window.
        if (rec.visible) {
            d.titleWidget->show();
            d.contentWidget->show();
        }
        floatings.append(fw);
        d.titleWidget->_floatingWidget = fw;
    }

    // Only a count of 1 carries a tree. Hidden names are used only for counts of 0 and 1, and a
    // count of -1 restores floating windows alone.
    if (hierarchy.mainItemCount == 1) {
        if (!restoreGeometryWalk(hierarchy.root, nullptr, sections, toHide, placed))
            qWarning("Could not restore sections completely");
    }
    if (hierarchy.mainItemCount == 0 || hierarchy.mainItemCount == 1) {
        for (const QString& name : qAsConst(hierarchy.hiddenNames)) {
            InternalContentData d;
            bool taken = false;
            SectionContent::RefPtr sc = takeForRestore(name, placed, d, taken);
            if (!sc)
                continue;
            if (!taken) {
                qWarning("This should never happen! Looks like a bug during serialization, "
                         "since the content is already being used in SWs.");
                continue;
            }
            // A hidden content still needs a section, so it is parked in the first one and hidden
            // after the swap.
            firstSection()->addInternalContent(d, false);
            toHide.append(sc);
        }
    }

    // Catches contents of this container that the state never names, so none is left without a
    // section. Contents already placed are skipped.
    for (const SectionContent::WeakPtr& weak : qAsConst(_contentsByUid)) {
        SectionContent::RefPtr sc = weak.toStrongRef();
        if (!sc || sc->containerWidget() != this || placed.contains(sc.data()))
            continue;
        placed.append(sc.data());
        SectionWidget* sw = firstSection();
        InternalContentData d;
        if (takeContent(sc, d))
            sw->addInternalContent(d, false);
        else
            sw->addContent(sc);
    }

    _floatings = floatings;
    _sections = sections;

    // takeAt hands back the layout item. Deleting that item frees the item, not the widget it
    // held.
    while (_mainLayout->count() > 0)
        delete _mainLayout->takeAt(0);
    if (_rootSplitter)
        _mainLayout->addWidget(_rootSplitter, 0, 0);

    // The old windows and sections are freed only now, after the layout stopped holding them. Each
    // old section's destructor calls unregisterSection and may queue its splitter for deletion.
    qDeleteAll(oldFloatings);
    qDeleteAll(oldSections);

    // Hidden only after the swap, so hiding acts on contents already sitting in the live sections.
    for (const SectionContent::RefPtr& sc : qAsConst(toHide))
        hideSectionContent(sc);
    deleteEmptySplitters();
    return true;
}

} // namespace ads
