/*
 * Holds the docking layer of one workspace: a grid layout that normally holds one root splitter,
 * the sections inside it, the floating windows and the hidden contents. The docking classes fill
 * registries of contents, sections and floating windows through the register and unregister calls
 * as their objects are made and destroyed. Moving a content means taking its title and content
 * widgets out with takeContent and handing them on as InternalContentData to a section or to
 * dropContent. saveState and restoreState write and rebuild the splitter tree, floating windows
 * and section index. setFloatingGeometry must be set before restoreState to affect the windows it
 * makes.
 */
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWeakPointer>

#include <functional>

#include "adsglobals.h"
#include "hiddensectionitem.h"
#include "internalcontentdata.h"
#include "sectioncontent.h"

class QDataStream;
class QGridLayout;
#include <QSplitter>

namespace ads {

class DropOverlay;
class FloatingWidget;
class SectionWidget;
struct SectionIndexRecord;
struct HierarchyNode;

// Root of the docking layer of one workspace: a tree of splitters whose
// leaves are sections, plus floating windows and hidden contents.
class ContainerWidget : public QFrame
{
    Q_OBJECT

public:
    explicit ContainerWidget(QWidget* parent = nullptr);
    ~ContainerWidget() override;

    // Workspace interface.
    SectionWidget* addSectionContent(const SectionContent::RefPtr& sc, SectionWidget* sw = nullptr,
                                     DropArea area = CenterDropArea);
    bool showSectionContent(const SectionContent::RefPtr& sc);
    // A section's close button calls this for its current content, and restoreHierarchy calls it
    // for every content saved or parked as hidden once the new layout is in place.
    bool hideSectionContent(const SectionContent::RefPtr& sc);
    bool removeSectionContent(const SectionContent::RefPtr& sc);
    bool isSectionContentVisible(const SectionContent::RefPtr& sc);
    QList<SectionContent::RefPtr> contents() const;
    int visibleContentCount();
    bool hasSectionContent(const QString& uniqueName) const;
    SectionContent::RefPtr sectionContent(const QString& uniqueName) const;

    // Writes a hierarchy entry, and a section index entry when any section exists, through
    // StateWriter.
    QByteArray saveState() const;
    // Returns false on empty data, a bad header or a hierarchy that does not parse. A state with
    // no hierarchy entry is accepted and changes nothing.
    bool restoreState(const QByteArray& data);
    // How a floating window restored from a saved state takes its saved geometry; without
    // one, as QWidget::restoreGeometry gives it. The application fits it to its screen.
    using FloatingGeometry = std::function<void(QWidget* floating, const QByteArray& geometry)>;
    void setFloatingGeometry(FloatingGeometry place) { _floatingGeometry = std::move(place); }

    // Docking-layer interface.
    SectionWidget* dropContent(const InternalContentData& data, SectionWidget* targetSection, DropArea area,
                               bool autoActive = true);
    // The restore code adds a content through SectionWidget::addContent instead when this returns
    // false.
    bool takeContent(const SectionContent::RefPtr& sc, InternalContentData& data);
    SectionWidget* newSectionWidget();
    void addSection(SectionWidget* section);
    SectionWidget* sectionWidgetAt(const QPoint& pos) const;
    QPointer<DropOverlay> sectionDropOverlay() const { return _sectionDropOverlay; }
    QPointer<DropOverlay> containerDropOverlay() const { return _containerDropOverlay; }
    void deleteEmptySplitters();
    // Takes an emptied section out of the layout now, frees it later: it may
    // be the sender of the signal being handled.
    void discardSection(SectionWidget* section);

    // Registries, kept by the docking classes as their objects come and go.
    void registerContent(const SectionContent::RefPtr& sc);
    void unregisterContent(int uid, const QString& uniqueName);
    // SectionWidget's constructor and destructor call these with itself.
    void registerSection(SectionWidget* section);
    void unregisterSection(SectionWidget* section);
    void registerFloating(FloatingWidget* floating);
    void unregisterFloating(FloatingWidget* floating);

    // Returns a copy, so the caller's list does not follow later registrations.
    QList<SectionWidget*> sections() const { return _sections; }
    QList<FloatingWidget*> floatings() const { return _floatings; }
    QSplitter* rootSplitter() const { return _rootSplitter.data(); }

signals:
    void activeTabChanged(const ads::SectionContent::RefPtr& sc, bool active);
    void sectionContentVisibilityChanged(const ads::SectionContent::RefPtr& sc, bool visible);
    void sectionContentClosed(const ads::SectionContent::RefPtr& sc);

public slots:
    void onActiveTabChanged();

private:
    SectionWidget* dropContentOuter(const InternalContentData& data, Qt::Orientation orientation, bool append);
    FloatingWidget* floatingOf(int uid) const;
    SectionWidget* sectionOf(int uid) const;
    void reportHidden(const SectionContent::RefPtr& sc);
    void reportShown(const SectionContent::RefPtr& sc);

    // Writes the stream that StateHierarchy::parse reads back: the floating windows, then the main
    // item count and the tree.
    QByteArray saveHierarchy() const;
    void saveGeometryWalk(QDataStream& out, QWidget* widget) const;
    bool saveSectionIndex(QList<SectionIndexRecord>& records) const;
    bool restoreHierarchy(const QByteArray& data);
    // sections collects the sections built, toHide the contents to hide after the swap, and placed
    // every content already put somewhere in this restore.
    bool restoreGeometryWalk(const HierarchyNode& node, QSplitter* parentSplitter, QList<SectionWidget*>& sections,
                             QList<SectionContent::RefPtr>& toHide, QList<SectionContent*>& placed);
    SectionContent::RefPtr takeForRestore(const QString& name, QList<SectionContent*>& placed,
                                          InternalContentData& data, bool& taken);

    // restoreHierarchy replaces this list wholesale with the sections it builds.
    QList<SectionWidget*> _sections;
    QList<FloatingWidget*> _floatings;
    QHash<int, HiddenSectionItem> _hiddenSectionContents;
    // These are weak references, so the registries do not keep a content alive. restoreHierarchy
    // walks this hash to place every live content of this container that the state leaves out.
    QHash<int, SectionContent::WeakPtr> _contentsByUid;
    QHash<QString, SectionContent::WeakPtr> _contentsByName;
    QHash<int, SectionWidget*> _sectionsByUid;
    // restoreHierarchy puts the root splitter at cell 0,0. saveHierarchy treats more than one item
    // here as an error.
    QGridLayout* _mainLayout = nullptr;
    // This is a guarded pointer, so it reads null once the splitter is destroyed.
    // restoreGeometryWalk sets it to the top splitter it builds.
    QPointer<QSplitter> _rootSplitter;
    QPointer<DropOverlay> _containerDropOverlay;
    QPointer<DropOverlay> _sectionDropOverlay;
    // When empty, restoreHierarchy calls QWidget::restoreGeometry on each floating window.
    FloatingGeometry _floatingGeometry;
};

} // namespace ads
