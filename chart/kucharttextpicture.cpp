/*
 * Keeps an outlined text item's drawing between paints. A painter on a device that draws nothing
 * records the paths the item's own paint produces, each with its pen, brush, hints and transform.
 * The fills are then rendered into small images for the fraction of a pixel the item stands at,
 * and each paint blends those images at whole pixels before stroking the outlines live. paint runs
 * the checks, catchRuns refills the runs when the key changes, and drawPictures redraws the images
 * when the fraction changes; m_fx and m_fy set to -1 force that redraw.
 */
#include "kucharttextpicture.h"

#include <QGraphicsSimpleTextItem>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QStyle>
#include <QStyleOptionGraphicsItem>

#include <climits>
#include <cmath>

namespace {

// A device that draws nothing and notes the paths painted on it with the painter's state then.
// Anything else painted on it (glyphs drawn as glyphs, images, shapes) leaves it unable to
// stand for the drawing.
class CatchingEngine : public QPaintEngine
{
public:
    // One drawPath call, with the painter's state as it stood when the call was made.
    struct Caught
    {
        QPainterPath path;
        QPen pen;
        QBrush brush;
        QPainter::RenderHints hints;
        QTransform transform;
    };

    // With every feature claimed, QPainter passes calls on as made instead of emulating them with
    // simpler ones.
    CatchingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // State is read from the painter at each drawPath, so changes need no tracking here.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath& path) override
    {
        const QPainter* p = painter();
        // Paths arrive in the item's coordinates; the world transform of that moment goes with
        // them.
        caught.append({path, p->pen(), p->brush(), p->renderHints(), p->transform()});
    }
    // Every other primitive marks the drawing as one that cannot be kept, and nothing is recorded
    // for it.
    void drawRects(const QRect*, int) override { pathsOnly = false; }
    void drawRects(const QRectF*, int) override { pathsOnly = false; }
    void drawLines(const QLine*, int) override { pathsOnly = false; }
    void drawLines(const QLineF*, int) override { pathsOnly = false; }
    void drawEllipse(const QRectF&) override { pathsOnly = false; }
    void drawEllipse(const QRect&) override { pathsOnly = false; }
    void drawPoints(const QPointF*, int) override { pathsOnly = false; }
    void drawPoints(const QPoint*, int) override { pathsOnly = false; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { pathsOnly = false; }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { pathsOnly = false; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { pathsOnly = false; }
    void drawTextItem(const QPointF&, const QTextItem&) override { pathsOnly = false; }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { pathsOnly = false; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        pathsOnly = false;
    }

    QVector<Caught> caught;
    // Starts true and only ever turns false during one capture.
    bool pathsOnly = true;
};

class CatchingDevice : public QPaintDevice
{
public:
    QPaintEngine* paintEngine() const override { return &m_engine; }
    CatchingEngine& engine() { return m_engine; }

protected:
    // An image's resolution, which is what the text is laid out for on the screen's raster devices.
    int metric(PaintDeviceMetric metric) const override
    {
        static const QImage reference(1, 1, QImage::Format_ARGB32_Premultiplied);
        // A side of 1 << 20 pixels leaves room for any text the item lays out.
        constexpr int side = 1 << 20;
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return side;
        case PdmWidthMM:
        case PdmHeightMM:
            // Millimetres follow from the side and the dpi: at 96 dpi, 1048576 × 25.4 / 96 gives
            // 277435.
            return int(side * 25.4 / reference.logicalDpiX());
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
            return reference.logicalDpiX();
        case PdmDpiY:
            return reference.logicalDpiY();
        case PdmPhysicalDpiX:
            return reference.physicalDpiX();
        case PdmPhysicalDpiY:
            return reference.physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled ratio is the scale factor itself, which stands for a ratio of 1.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine is const and must hand out the engine the painter begins.
    mutable CatchingEngine m_engine;
};

// The painter's hints made exactly these.
void setHints(QPainter* painter, QPainter::RenderHints hints)
{
    // Clearing every hint outside the set first, then setting the set, leaves none of the
    // painter's earlier hints.
    painter->setRenderHints(~hints, false);
    painter->setRenderHints(hints, true);
}

} // namespace

bool kuChartTextPicture::paint(QPainter* painter, QGraphicsSimpleTextItem* item, const QStyleOptionGraphicsItem* option,
                               QWidget* widget)
{
    // Cleared first, so that each early return reports the last paint as not served.
    m_served = false;
    // A picture blended into the raster, one to one, gives what drawing the fill there gives;
    // other devices, scales, opacities and modes are drawn directly.
    const QPaintEngine* engine = painter->paintEngine();
    // Only the raster engine's pixels are matched by the picture; any other engine leaves the text
    // to the item.
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    // Selection and focus change what the item draws and are not part of the key, so such paints
    // go direct.
    if (option && (option->state & (QStyle::State_Selected | QStyle::State_HasFocus)))
        return false;
    // Images are blended at whole device pixels, so only opaque source-over painting, with a
    // device transform of at most a translation, can match the direct drawing.
    if (painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter->deviceTransform().type() > QTransform::TxTranslate)
        return false;
    const QPainter::RenderHints hints = painter->renderHints();
    // The key leaves out option and widget; a changed key discards the runs and captures again.
    if (!sameKey(item, hints))
        catchRuns(item, option, widget, hints);
    // When nothing was kept, the capture is not retried until the key changes.
    if (!m_kept)
        return false;
    const QTransform world = painter->worldTransform();
    // The world translation splits into whole pixels and a fraction: dx 10.25 gives ix 10 and fx
    // 0.25, dx -3.5 gives ix -4 and fx 0.5. Moving by whole pixels keeps the fraction and reuses
    // the images.
    const double ix = std::floor(world.dx());
    const double iy = std::floor(world.dy());
    const double fx = world.dx() - ix;
    const double fy = world.dy() - iy;
    // Exact comparison: any other fraction redraws every run's image.
    if (fx != m_fx || fy != m_fy)
        drawPictures(fx, fy);
    // Run by run, as the item draws them: the fill, then the outline over it.
    for (const Run& run : qAsConst(m_runs)) {
        // The world transform is set aside so that drawImage neither scales nor shifts the image
        // off the device pixels; it is put back for the outline.
        painter->setWorldTransform(QTransform());
        painter->drawImage(QPoint(int(ix) + run.pictureAt.x(), int(iy) + run.pictureAt.y()), run.picture);
        painter->setWorldTransform(world);
        // save and restore keep the outline's hints, pen, brush and transform out of the caller's
        // later drawing.
        painter->save();
        setHints(painter, run.hints);
        painter->setPen(run.outline);
        // The fill is already in the picture, so only the pen strokes.
        painter->setBrush(Qt::NoBrush);
        painter->setTransform(run.transform, true);
        painter->drawPath(run.path);
        painter->restore();
    }
    m_served = true;
    return true;
}

// False before any capture.
bool kuChartTextPicture::sameKey(const QGraphicsSimpleTextItem* item, QPainter::RenderHints hints) const
{
    return m_caught && hints == m_hints && item->text() == m_text && item->font() == m_font && item->pen() == m_pen &&
           item->brush() == m_brush;
}

void kuChartTextPicture::catchRuns(QGraphicsSimpleTextItem* item, const QStyleOptionGraphicsItem* option,
                                   QWidget* widget, QPainter::RenderHints hints)
{
    // The key is stored before capturing, so a drawing that cannot be kept is not captured again
    // for the same key.
    m_text = item->text();
    m_font = item->font();
    m_pen = item->pen();
    m_brush = item->brush();
    m_hints = hints;
    m_caught = true;
    m_runs.clear();
    // -1 lies outside every fraction in [0, 1), so the next paint redraws every picture.
    m_fx = -1;
    m_fy = -1;
    CatchingDevice device;
    {
        QPainter painter(&device);
        setHints(&painter, hints);
        // The base class's paint is called by name, so this item's own override does not run
        // again.
        item->QGraphicsSimpleTextItem::paint(&painter, option, widget);
    }
    const CatchingEngine& caught = device.engine();
    // Kept only when all drawing was paths and there was at least one.
    m_kept = caught.pathsOnly && !caught.caught.isEmpty();
    for (const CatchingEngine::Caught& c : caught.caught) {
        // A pattern or gradient fill lies on the device's grid, not the picture's.
        m_kept = m_kept && c.brush.style() == Qt::SolidPattern && c.transform.type() <= QTransform::TxTranslate;
        // The image is left empty here; drawPictures makes it for the fraction in use.
        m_runs.append({c.path, c.pen, c.brush, c.hints, c.transform, QImage(), QPoint()});
    }
    // A refused drawing keeps no runs.
    if (!m_kept)
        m_runs.clear();
}

void kuChartTextPicture::drawPictures(double fx, double fy)
{
    m_fx = fx;
    m_fy = fy;
    for (Run& run : m_runs) {
        // The fill's pixels, with one pixel more on each side for the edges' coverage.
        const QRect box =
                run.transform.map(run.path).boundingRect().translated(fx, fy).toAlignedRect().adjusted(-1, -1, 1, 1);
        // Example: mapped bounds x 2.3 to 30.1, y -9.6 to 2.2, with fx and fy 0.25, shift to
        // 2.55–30.35 and -9.35–2.45, align to (2, -10) with size 29×13 and grow to (1, -11) with
        // size 31×15.
        run.picture = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        // Transparent start, so source-over blending adds only the glyphs' coverage.
        run.picture.fill(Qt::transparent);
        run.pictureAt = box.topLeft();
        QPainter painter(&run.picture);
        setHints(&painter, run.hints);
        // The path lands at the same fraction inside the image as on the device: with box.left 1
        // and fx 0.25 it shifts by -0.75, and the image drawn at ix + 1 puts it at ix + 0.25.
        painter.translate(fx - box.left(), fy - box.top());
        painter.setTransform(run.transform, true);
        // Only the fill goes into the image; the outline is stroked at each paint.
        painter.setPen(Qt::NoPen);
        painter.setBrush(run.fill);
        painter.drawPath(run.path);
    }
}
