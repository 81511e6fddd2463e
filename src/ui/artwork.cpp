/*
 * Builds the program's button faces, logo, splash picture and icon from vector paths instead of
 * loading image files. Glyphs are composed by adding and subtracting simple shapes, mostly in a
 * 100 x 100 design square, scaled by Fit into a box on the face, then painted by GlyphFace in the
 * look asked for. Logo, splash and icon share DrawPhone, and all shadows come from SoftShadow,
 * which works on an image as large as the whole canvas. The face sets are flat lists, so the order
 * of the loops that fill them is what callers index by. Pixmaps and the font database need a
 * QGuiApplication, so one must exist before these functions are called.
 */
#include "ui/artwork.h"

#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace silvar::ui::artwork {

// The flag lets the font lookup and the substitution run on the first call only. Font calls this
// before it creates a Tahoma font, so the substitution is registered by the time that font is
// matched.
void EnsureFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    // Without Tahoma, its narrow bold look comes closest in the condensed sans.
    if (!QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        QFont::insertSubstitutions(
            QStringLiteral("Tahoma"),
            {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
             QStringLiteral("Liberation Sans")});
}

namespace {

// ---- drawing helpers

QPixmap Canvas(QSize size, qreal dpr, const QColor& fill) {
    // Rounds up so that a fractional ratio cuts nothing off: 25 logical pixels at 1.25 are 31.25
    // device pixels, so the pixmap gets 32. The ratio has to be set before a painter opens on the
    // pixmap, because it lets callers draw in logical coordinates.
    QPixmap pm(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(fill);
    return pm;
}

QFont Font(qreal pixelSize, bool bold, bool italic = false) {
    EnsureFonts();
    QFont f(QStringLiteral("Tahoma"));
    // Qt accepts only pixel sizes above zero, so a size that rounds to 0 becomes 1.
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// The product name's heavy slanted letters.
QFont TitleFont(qreal pixelSize) {
    // Names its family directly, so unlike Font it does not depend on the Tahoma substitution.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setBold(true);
    f.setItalic(true);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Turns a line into the outline of the area a pen would cover, so that it can be united with or
// cut from other shapes. Simplifying removes the overlaps a stroker leaves at bends, which would
// otherwise show as inner lines when the glyph's edge is stroked.
QPainterPath Stroke(const QPainterPath& line, qreal width, Qt::PenCapStyle cap = Qt::RoundCap,
                    Qt::PenJoinStyle join = Qt::RoundJoin) {
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(cap);
    s.setJoinStyle(join);
    return s.createStroke(line).simplified();
}

QPainterPath Polyline(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& pt : points) {
        // A path starts at (0, 0) unless moved, so the first point must be a move or a stray line
        // from the origin would appear.
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    return p;
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath p = Polyline(points);
    // Filling would close the shape by itself, but a stroke would not: without this the last edge
    // and its corner join would be missing.
    p.closeSubpath();
    return p;
}

QPainterPath Rect(qreal x, qreal y, qreal w, qreal h, qreal r = 0) {
    QPainterPath p;
    if (r > 0)
        p.addRoundedRect(QRectF(x, y, w, h), r, r);
    else
        p.addRect(QRectF(x, y, w, h));
    return p;
}

QPainterPath Disc(qreal cx, qreal cy, qreal r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// A polygon with rounded corners: the polygon shrunk by r, then grown back.
QPainterPath RoundedPolygon(std::initializer_list<QPointF> points, qreal r) {
    // The band reaches r to each side of the outline, so cutting it away leaves the polygon inset
    // by r. A round-jointed stroke of the same width then grows it back. With r = 6 an edge at x =
    // 6 moves to 12 and returns to 6, while the corners come back as arcs. Parts narrower than 2 *
    // r vanish in the first step.
    QPainterPath outline = Polygon(points);
    QPainterPathStroker s;
    s.setWidth(2 * r);
    s.setJoinStyle(Qt::RoundJoin);
    QPainterPath band = s.createStroke(outline);
    QPainterPath inner = outline.subtracted(band);
    return inner.united(Stroke(inner, 2 * r)).simplified();
}

// Maps a glyph drawn in a 100 x 100 design square into box.
QPainterPath Fit(const QPainterPath& design, const QRectF& box) {
    // The transform applied last in code acts first on the points, so they are scaled and then
    // moved. For the box (8, 8, 34, 34) the design's centre 50 becomes 50 * 0.34 + 8 = 25. The two
    // axes scale separately, so a box that is not square stretches the glyph.
    QTransform t;
    t.translate(box.x(), box.y());
    t.scale(box.width() / 100.0, box.height() / 100.0);
    return t.map(design);
}

// Letters as a path can take a gradient, an outline and a shadow just like a glyph. The point is
// the left end of the text's baseline, not its top corner.
QPainterPath TextPath(const QString& text, const QFont& font, QPointF baseline) {
    QPainterPath p;
    p.addText(baseline, font, text);
    return p;
}

// Box blur of the alpha of a premultiplied image, three passes: close to a
// Gaussian of the given radius in device pixels.
void BlurAlpha(QImage& img, int radius) {
    // Each pass averages along the rows into tmp, then along the columns back into a, where the
    // next pass starts. A running sum makes the cost per pixel independent of the radius. A radius
    // below 1 leaves the image untouched.
    if (radius < 1) return;
    const int w = img.width(), h = img.height();
    std::vector<int> a(static_cast<size_t>(w * h)), tmp(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) a[static_cast<size_t>(y * w + x)] = qAlpha(line[x]);
    }
    // The divisor stays the full window width even at the borders, so pixels outside the image
    // count as transparent and the shadow fades there. With radius 1, a lone alpha of 255 becomes
    // 85, 85, 85 along its row.
    const int span = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            int sum = 0;
            for (int x = -radius; x <= radius; ++x)
                if (x >= 0 && x < w) sum += a[static_cast<size_t>(y * w + x)];
            for (int x = 0; x < w; ++x) {
                tmp[static_cast<size_t>(y * w + x)] = sum / span;
                // The sum always covers x - radius to x + radius, clipped to the image. With
                // radius 2 at x = 3 it holds columns 1 to 5; dropping 1 and adding 6 prepares it
                // for x = 4. The update must follow the write above, which needs the old window.
                int out = x - radius, in = x + radius + 1;
                if (out >= 0) sum -= a[static_cast<size_t>(y * w + out)];
                if (in < w) sum += a[static_cast<size_t>(y * w + in)];
            }
        }
        // The column step mirrors the row step but reads tmp. Working in place would feed already
        // averaged values back into the sum.
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -radius; y <= radius; ++y)
                if (y >= 0 && y < h) sum += tmp[static_cast<size_t>(y * w + x)];
            for (int y = 0; y < h; ++y) {
                a[static_cast<size_t>(y * w + x)] = sum / span;
                int out = y - radius, in = y + radius + 1;
                if (out >= 0) sum -= tmp[static_cast<size_t>(out * w + x)];
                if (in < h) sum += tmp[static_cast<size_t>(in * w + x)];
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // Only the alpha survives. Black is valid in a premultiplied image at any alpha, and
        // SoftShadow puts the real colour in afterwards.
        for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, a[static_cast<size_t>(y * w + x)]);
    }
}

// A soft shadow of path in colour, radius in logical pixels.
void SoftShadow(QPainter& p, const QPainterPath& path, QSizeF size, qreal dpr, qreal radius,
                const QColor& color) {
    // The image covers the whole canvas rather than just the path, so path coordinates apply
    // unchanged and the blur has room to spread. It costs a full canvas of blurring per shadow.
    QImage img(qCeil(size.width() * dpr), qCeil(size.height() * dpr),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The block ends this painter before BlurAlpha writes to the pixels and before the second
        // painter opens, as an image can have only one active painter.
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(dpr, dpr);
        ip.fillPath(path, Qt::black);
    }
    // Converts the logical radius to a box radius in device pixels, halved because the three
    // passes widen it: 6 at a ratio of 2 gives 6. Small shadows can round to 0, such as 0.9 at a
    // ratio of 1, and then stay hard-edged.
    BlurAlpha(img, qRound(radius * dpr / 2.0));
    {
        QPainter ip(&img);
        // SourceIn keeps the new colour but multiplies its alpha by the alpha already there. A
        // blurred alpha of 128 under a colour of alpha 150 ends up at about 75.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ip.fillRect(img.rect(), color);
    }
    // Set only now, because the steps above count in device pixels and scale by hand; set earlier,
    // the ratio would be applied twice. The image is then drawn at the origin, so p must have no
    // transform of its own.
    img.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(0, 0), img);
}

// ---- faces of the sky-blue bars

enum class Look { Normal, Hot, Pressed };

// How plainly the normal look shows its glyph: faded into the background, or
// outlined so that a small glyph reads at a glance and its disabled ghost
// (TPictureButton) is told from it.
enum class NormalLook { Faded, Outlined };

// box: where the glyph stands; its height sets the shadow's scale.
QPixmap GlyphFace(QSize size, qreal dpr, const QPainterPath& glyph, Look look,
                  NormalLook normal = NormalLook::Faded) {
    // The background is opaque sky blue, so these faces blend in only where the window has that
    // same colour. The parameter normal matters for Look::Normal alone.
    QPixmap pm = Canvas(size, dpr, kSkyBlue);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = glyph.boundingRect();
    // Shadows and edges follow the glyph's own height, taken from its bounds: 34 pixels give 1, 17
    // give 0.5. The clamp stops tiny glyphs from losing their shadow offset and large ones from
    // getting a heavy one. The edge never falls below 0.6, so at s = 0.5 it is 0.6 and not 0.4.
    const qreal s = std::clamp(bounds.height() / 34.0, 0.4, 1.5);
    const qreal edge = std::max(0.6, 0.8 * s);
    switch (look) {
        case Look::Normal:
            if (normal == NormalLook::Outlined) {
                p.fillPath(glyph, QColor(255, 255, 255, 225));
                p.strokePath(glyph, QPen(QColor(22, 58, 120), std::max(1.0, edge)));
                break;
            }
            p.fillPath(glyph, QColor(255, 255, 255, 125));
            p.strokePath(glyph, QPen(QColor(60, 110, 185, 95), edge));
            break;
        case Look::Hot: {
            SoftShadow(p, glyph.translated(1.2 * s + 0.3, 1.6 * s + 0.3), size, dpr, 2.2 * s + 0.6,
                       QColor(12, 42, 100, 165));
            QLinearGradient g(bounds.topLeft(), bounds.bottomLeft());
            g.setColorAt(0, Qt::white);
            g.setColorAt(1, QColor(226, 239, 255));
            p.fillPath(glyph, g);
            p.strokePath(glyph, QPen(QColor(55, 105, 180, 150), edge));
            break;
        }
        case Look::Pressed: {
            // A glyph at least 27.2 pixels high moves by two pixels, a smaller one by one, which
            // already shows clearly at that size. The shadow below follows the moved glyph at a
            // smaller offset than in the hot look, so the glyph seems closer to the surface.
            const qreal shift = s >= 0.8 ? 2.0 : 1.0;
            const QPainterPath moved = glyph.translated(shift, shift);
            SoftShadow(p, moved.translated(0.3 * s + 0.2, 0.5 * s + 0.2), size, dpr, 1.0 * s + 0.5,
                       QColor(12, 42, 100, 150));
            QLinearGradient g(bounds.topLeft(), bounds.bottomLeft());
            g.setColorAt(0, QColor(236, 244, 255));
            g.setColorAt(1, QColor(206, 226, 250));
            p.fillPath(moved, g);
            p.strokePath(moved, QPen(QColor(45, 90, 165, 180), edge));
            break;
        }
    }
    return pm;
}

// Glyphs form the outer loop and looks the inner one, so a face's index is glyph * 3 + look. The
// hot face of the third glyph is 2 * 3 + 1 = 7.
TImageList ThreeLooks(QSize size, qreal dpr, const std::vector<QPainterPath>& glyphs,
                      NormalLook normal = NormalLook::Faded) {
    std::vector<QPixmap> faces;
    for (const QPainterPath& g : glyphs)
        for (Look look : {Look::Normal, Look::Hot, Look::Pressed})
            faces.push_back(GlyphFace(size, dpr, g, look, normal));
    return TImageList(size, std::move(faces));
}

// ---- glyphs, in a 100 x 100 design square

QPainterPath InfoGlyph() {
    // Dot and stem are cut out of the disc rather than painted, so the background shows through
    // them in every look.
    QPainterPath hole = Disc(50, 27, 7.5).united(Rect(42.5, 41, 15, 37, 3));
    return Disc(50, 50, 46).subtracted(hole);
}

QPainterPath GearGlyph() {
    QPainterPath body = Disc(50, 50, 33);
    for (int i = 0; i < 8; ++i) {
        // Each tooth is drawn above the origin, turned, then moved to the centre. It spans 22 to
        // 48 units from the centre while the body's radius is 33, so the two overlap and fuse. The
        // extra 22.5 degrees puts a gap, not a tooth, at the top.
        QTransform t;
        t.translate(50, 50);
        t.rotate(i * 45.0 + 22.5);
        body = body.united(t.map(Rect(-9, -48, 18, 26, 3.5)));
    }
    return body.subtracted(Disc(50, 50, 14)).simplified();
}

// Two arrows chasing each other round a database cylinder: the update.
QPainterPath UpdateGlyph() {
    QPainterPath out;
    const QRectF ring(12, 12, 76, 76);
    for (int half = 0; half < 2; ++half) {
        // Qt measures arc angles anticlockwise from three o'clock. The halves run from 25 to 145
        // and from 205 to 325 degrees, leaving gaps of 60 degrees for the arrowheads.
        const qreal start = 25 + half * 180.0, sweep = 120;
        QPainterPath arc;
        arc.arcMoveTo(ring, start);
        arc.arcTo(ring, start, sweep);
        QPainterPath piece = Stroke(arc, 10, Qt::FlatCap);
        const qreal end = qDegreesToRadians(start + sweep);
        // The y term is subtracted because y grows downwards on the screen. For the end at 145
        // degrees the tip base is about (18.9, 28.2) and dir about (-0.57, 0.82), which is left
        // and down. The head's base sits 1 unit back so that it overlaps the arc's flat end.
        const QPointF tip(50 + 38 * std::cos(end), 50 - 38 * std::sin(end));
        const QPointF dir(-std::sin(end), -std::cos(end));  // forward along the arc
        const QPointF normal(dir.y(), -dir.x());
        piece = piece.united(
            Polygon({tip + dir * 13, tip + normal * 12 - dir * 1, tip - normal * 12 - dir * 1}));
        out = out.united(piece);
    }
    QPainterPath db = Rect(36, 38, 28, 24);
    QPainterPath top, bottom;
    top.addEllipse(QRectF(36, 33, 28, 10));
    bottom.addEllipse(QRectF(36, 57, 28, 10));
    db = db.united(top).united(bottom);
    QPainterPath rim;
    // From 180 degrees a sweep of 180 follows the lower half of the ellipse, the edge nearest the
    // viewer. Cut out as grooves, the two arcs set off the lid and one band of the cylinder.
    rim.arcMoveTo(QRectF(36, 33, 28, 10), 180);
    rim.arcTo(QRectF(36, 33, 28, 10), 180, 180);
    QPainterPath band;
    band.arcMoveTo(QRectF(36, 45, 28, 10), 180);
    band.arcTo(QRectF(36, 45, 28, 10), 180, 180);
    db = db.subtracted(Stroke(rim, 3, Qt::FlatCap)).subtracted(Stroke(band, 3, Qt::FlatCap));
    return out.united(db).simplified();
}

QPainterPath PreviewGlyph() {
    QPainterPath page = Polygon({{12, 4}, {52, 4}, {70, 22}, {70, 84}, {12, 84}});
    page = page.subtracted(Rect(20, 24, 28, 6)).subtracted(Rect(20, 36, 36, 6));
    page = page.subtracted(Rect(20, 48, 22, 6)).subtracted(Rect(20, 60, 18, 6));
    // The fold line starts and ends just outside the page, so the cut runs clean through its edge.
    page = page.subtracted(
        Stroke(Polyline({{50, 2}, {50, 24}, {72, 24}}), 4, Qt::FlatCap, Qt::MiterJoin));
    // Clears a disc of radius 26 for a lens of radius 19, leaving a gap of 7 units that separates
    // lens and page in a single-colour glyph. The cut has to come before the lens is united, or it
    // would remove the lens too.
    page = page.subtracted(Disc(63, 63, 26));
    QPainterPath lens = Disc(63, 63, 19).subtracted(Disc(63, 63, 12));
    QPainterPath handle = Stroke(Polyline({{77, 77}, {92, 92}}), 13);
    return page.united(lens).united(handle).simplified();
}

QPainterPath PrinterGlyph() {
    QPainterPath body = Rect(4, 36, 92, 38, 9);
    QPainterPath paperIn = Rect(24, 6, 52, 25, 2);
    // The opening is wider than the outgoing sheet, 16 to 84 against 22 to 78, so a gap of 6 units
    // stays at each side and the sheet reads as separate from the body.
    body = body.subtracted(Rect(16, 58, 68, 40));
    QPainterPath paperOut = Rect(22, 63, 56, 33, 2);
    paperOut = paperOut.subtracted(Rect(30, 71, 40, 5)).subtracted(Rect(30, 81, 28, 5));
    body = body.subtracted(Disc(84, 47, 4));
    return body.united(paperIn).united(paperOut).simplified();
}

QPainterPath FloppyGlyph() {
    QPainterPath body = RoundedPolygon({{6, 6}, {78, 6}, {94, 22}, {94, 94}, {6, 94}}, 6);
    // Order matters in this glyph: each hole is cut first and the details inside it are added
    // afterwards. Uniting the details first would let the next cut remove them.
    body = body.subtracted(Rect(26, 6, 44, 30, 2)).united(Rect(52, 11, 10, 20, 1));
    body = body.subtracted(Rect(18, 50, 64, 44, 4));
    body = body.united(Rect(26, 60, 48, 5)).united(Rect(26, 72, 36, 5));
    return body.simplified();
}

QPainterPath SkipToStartGlyph() {
    return Rect(12, 18, 12, 64)
        .united(Polygon({{26, 50}, {56, 18}, {56, 82}}))
        .united(Polygon({{56, 50}, {86, 18}, {86, 82}}));
}

QPainterPath Mirror(const QPainterPath& p) {
    // Maps x to 100 - x, so a tip at 22 lands at 78. It mirrors about the middle of the design
    // square and therefore must be applied before Fit, not after.
    QTransform t(-1, 0, 0, 1, 100, 0);
    return t.map(p);
}

QPainterPath LeftGlyph() { return Polygon({{22, 50}, {72, 14}, {72, 86}}); }
QPainterPath PlusGlyph() { return Rect(40, 12, 20, 76, 2).united(Rect(12, 40, 76, 20, 2)); }
QPainterPath MinusGlyph() { return Rect(12, 40, 76, 20, 2); }
// A pencil, its point down to the left: edit.
QPainterPath PencilGlyph() {
    QPainterPath p = Polygon({{4, 50}, {26, 36}, {26, 64}})  // the point
                         .united(Rect(30, 36, 46, 28))       // the body
                         .united(Rect(80, 36, 16, 28, 4));   // the eraser
    // Read from the bottom up: the centre goes to the origin, the pencil turns, and the centre
    // goes back. With y pointing down, -45 degrees is anticlockwise, which takes the point from
    // the left, (4, 50), to the lower left, about (17, 83).
    QTransform t;
    t.translate(50, 50);
    t.rotate(-45);
    t.translate(-50, -50);
    return t.map(p).simplified();
}
// A round arrow closing on itself: read the record again.
QPainterPath RefreshGlyph() {
    const QRectF ring(16, 16, 68, 68);
    QPainterPath arc;
    // A negative sweep runs clockwise. From the top the arc goes round to 90 - 290 = -200 degrees,
    // which is at the left and a little above the middle, about (18, 38). The remaining 70 degrees
    // leave room for the arrowhead, which points up along the circle.
    const qreal start = 90, sweep = -290;
    arc.arcMoveTo(ring, start);
    arc.arcTo(ring, start, sweep);
    QPainterPath p = Stroke(arc, 14, Qt::FlatCap);
    const qreal end = qDegreesToRadians(start + sweep);
    const QPointF tip(50 + 34 * std::cos(end), 50 - 34 * std::sin(end));
    const QPointF dir(std::sin(end), std::cos(end));  // onwards, clockwise on the screen
    const QPointF normal(dir.y(), -dir.x());
    return p.united(Polygon({tip + dir * 20, tip + normal * 19, tip - normal * 19})).simplified();
}
// The width is in design units, so small faces need a larger one to stay legible: 17 in a 14-pixel
// box gives about 2.4 pixels, 15 in a 32-pixel box 4.8.
QPainterPath CheckGlyph(qreal width) {
    return Stroke(Polyline({{14, 52}, {40, 78}, {88, 22}}), width);
}
QPainterPath CrossGlyph(qreal width) {
    return Stroke(Polyline({{18, 18}, {82, 82}}), width)
        .united(Stroke(Polyline({{82, 18}, {18, 82}}), width));
}
QPainterPath QuestionGlyph() {
    QPainterPath mark;
    mark.moveTo(28, 34);
    mark.cubicTo(28, 10, 72, 8, 72, 32);
    mark.cubicTo(72, 48, 50, 48, 50, 64);
    QPainterPath p = Stroke(mark, 15);
    return p.united(Disc(50, 86, 9)).simplified();
}

QPainterPath OpenFolderGlyph() {
    QPainterPath back = Polygon({{6, 18}, {36, 18}, {44, 27}, {82, 27}, {82, 84}, {6, 84}});
    QPainterPath front = Polygon({{24, 42}, {98, 42}, {80, 86}, {4, 86}});
    // A stroke 8 wide removes 4 units outside the front's outline, which leaves a visible gap
    // between the two parts. What it removes inside the outline is filled again by the union.
    back = back.subtracted(Stroke(front, 8));
    return back.united(front).simplified();
}

QPainterPath DoubleChevron(bool left) {
    QPainterPath p = Stroke(Polyline({{50, 16}, {18, 50}, {50, 84}}), 14)
                         .united(Stroke(Polyline({{82, 16}, {50, 50}, {82, 84}}), 14));
    return left ? p : Mirror(p);
}

// The search toggle's arrows in its own 100 x 30 face.
QPainterPath ToggleArrow(bool down) {
    QPainterPath p = Stroke(Polyline({{36, 7}, {50, 14}, {64, 7}}), 4.5)
                         .united(Stroke(Polyline({{36, 15}, {50, 22}, {64, 15}}), 4.5));
    // Flips with y to 29 - y, which swaps 7 and 22, so both directions occupy the same rows. The
    // half unit added below centres them at 15 in the 30-pixel face. The arrows are already in
    // face coordinates and skip Fit.
    if (!down) p = QTransform(1, 0, 0, -1, 0, 29).map(p);
    return p.translated(0, 0.5);
}

// A phone of the time, keypad and all.
QPainterPath PhoneGlyph() {
    // DrawPhone repeats the positions of the display and key holes as fractions of its box, so a
    // change here has to be made there as well.
    QPainterPath body = Rect(22, 10, 56, 88, 14).united(Rect(60, 0, 9, 16, 3));
    body = body.subtracted(Rect(31, 22, 38, 28, 4));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            body = body.subtracted(Rect(32 + col * 13, 58 + row * 9, 10, 6, 2.5));
    return body.simplified();
}

}  // namespace

// ---- the sets

TImageList ToolButtonFaces(qreal dpr) {
    const QRectF box(8, 8, 34, 34);
    return ThreeLooks({50, 50}, dpr,
                      {Fit(InfoGlyph(), box), Fit(GearGlyph(), box), Fit(UpdateGlyph(), box),
                       Fit(PreviewGlyph(), box), Fit(PrinterGlyph(), box),
                       Fit(FloppyGlyph(), box.adjusted(1, 1, -1, -1))});
}

TImageList EditorBarFaces(qreal dpr) {
    const QRectF box(3, 3, 14, 14);
    // Each face shows what its button does: the first goes to the last
    // record (skip to the end), the fourth to the first (skip to the start).
    std::vector<QPainterPath> glyphs = {Mirror(SkipToStartGlyph()),
                                        LeftGlyph(),
                                        Mirror(LeftGlyph()),
                                        SkipToStartGlyph(),
                                        PlusGlyph(),
                                        MinusGlyph(),
                                        PencilGlyph(),
                                        CheckGlyph(17),
                                        CrossGlyph(17),
                                        RefreshGlyph()};
    // Fitting comes last because Mirror works in the design square.
    for (auto& g : glyphs) g = Fit(g, box);
    return ThreeLooks({20, 20}, dpr, glyphs, NormalLook::Outlined);
}

TImageList LargeBarFaces(qreal dpr) {
    const QRectF box(9, 9, 32, 32);
    return ThreeLooks({50, 50}, dpr,
                      {Fit(CheckGlyph(15), box), Fit(CrossGlyph(14), box.adjusted(2, 2, -2, -2)),
                       Fit(QuestionGlyph(), box)});
}

TImageList SearchToggleFaces(qreal dpr) {
    std::vector<QPixmap> faces;
    for (bool down : {true, false})
        for (Look look : {Look::Normal, Look::Hot, Look::Pressed})
            faces.push_back(GlyphFace({100, 30}, dpr, ToggleArrow(down), look));
    return TImageList({100, 30}, std::move(faces));
}

TImageList SearchPanelFaces(qreal dpr) {
    // These buttons have no faded look, so there are two faces per glyph: the index is glyph * 2,
    // plus 1 when pressed.
    const QRectF box(4, 4, 17, 17);
    std::vector<QPixmap> faces;
    for (const QPainterPath& g :
         {OpenFolderGlyph(), FloppyGlyph(), DoubleChevron(true), DoubleChevron(false)})
        for (Look look : {Look::Hot, Look::Pressed})
            faces.push_back(GlyphFace({25, 25}, dpr, Fit(g, box), look));
    return TImageList({25, 25}, std::move(faces));
}

TImageList UpdateButtonPictures(qreal dpr) {
    const QString captions[] = {QString::fromUtf8("Начать..."), QString::fromUtf8("Прервать"),
                                QString::fromUtf8("Отмена")};
    std::vector<QPixmap> faces;
    for (const QString& caption : captions) {
        for (bool pressed : {false, true}) {
            QPixmap pm = Canvas({120, 35}, dpr, Qt::white);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            // With a one-pixel pen, edges on half coordinates cover exactly one pixel row or
            // column at a ratio of 1, so the straight sides stay crisp.
            const QRectF r(1.5, 1.5, 117, 32);
            if (!pressed) {
                SoftShadow(p, Rect(2.5, 3.5, 116, 31, 9), {120, 35}, dpr, 1.6,
                           QColor(40, 60, 100, 70));
            }
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            // The pressed gradient runs from dark to light, the reverse of the normal one, which
            // makes the surface look hollow instead of raised. It also goes without the outer
            // shadow.
            g.setColorAt(0, pressed ? QColor(214, 223, 236) : Qt::white);
            g.setColorAt(1, pressed ? QColor(244, 247, 251) : QColor(229, 236, 246));
            p.setPen(QPen(pressed ? QColor(95, 115, 150) : QColor(128, 148, 180), 1));
            p.setBrush(g);
            p.drawRoundedRect(r, 9, 9);
            if (pressed) {
                // The top edge's inner shadow makes it look pushed in.
                p.setPen(QPen(QColor(60, 80, 120, 70), 2));
                p.setBrush(Qt::NoBrush);
                p.setClipRect(QRectF(0, 0, 120, 9));
                p.drawRoundedRect(r.adjusted(1, 1.5, -1, 0), 8, 8);
                // The clip kept the inner shadow to the top 9 pixels. It must be lifted before the
                // caption is drawn, as most of the centred text lies below that.
                p.setClipping(false);
            } else {
                p.setPen(QPen(QColor(255, 255, 255, 230), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
            }
            p.setFont(Font(13, true));
            p.setPen(QColor(28, 38, 60));
            p.drawText(r.translated(pressed ? 1 : 0, pressed ? 1 : 0), Qt::AlignCenter, caption);
            faces.push_back(pm);
        }
    }
    return TImageList({120, 35}, std::move(faces));
}

// ---- logo and splash

namespace {

// The small phone is white and leaves its holes open to the background; the large one is dark blue
// with a lit display and keys. The canvas size and ratio must be those of the pixmap under p,
// since SoftShadow builds its image from them.
void DrawPhone(QPainter& p, const QRectF& box, qreal dpr, QSizeF canvas, bool large) {
    const QPainterPath phone = Fit(PhoneGlyph(), box);
    SoftShadow(p, phone.translated(box.width() * 0.04, box.height() * 0.03), canvas, dpr,
               large ? 6 : 2.5, QColor(10, 40, 100, large ? 120 : 150));
    QLinearGradient g(box.topLeft(), box.topRight());
    if (large) {
        g.setColorAt(0, QColor(52, 88, 150));
        g.setColorAt(0.5, QColor(30, 60, 118));
        g.setColorAt(1, QColor(18, 40, 88));
    } else {
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(222, 236, 255));
    }
    p.fillPath(phone, g);
    p.strokePath(phone,
                 QPen(large ? QColor(12, 28, 66) : QColor(50, 100, 175, 170), large ? 1.2 : 0.8));
    // The fractions below match the holes in PhoneGlyph divided by 100: the display at 31, 22
    // becomes 0.31, 0.22, and the key in column 1, row 2 at 45, 76 becomes 0.45, 0.76. If the two
    // drift apart, the keys no longer fill their holes.
    if (large) {
        // The lit display and the keys, seen through the body's holes.
        const QRectF screen(box.x() + box.width() * 0.31, box.y() + box.height() * 0.22,
                            box.width() * 0.38, box.height() * 0.28);
        QLinearGradient sg(screen.topLeft(), screen.bottomRight());
        sg.setColorAt(0, QColor(214, 240, 255));
        sg.setColorAt(1, QColor(120, 186, 240));
        p.setPen(Qt::NoPen);
        p.setBrush(sg);
        p.drawRoundedRect(screen, 4, 4);
        // Signal bars and the battery on the display.
        p.setBrush(QColor(30, 70, 130));
        // Everything on the display is measured in twelfths of its width. Signal bar i starts at 4
        // - i units and is 1 + i high, so all four end on the same line, 5 units down, while
        // growing to the right.
        const qreal unit = screen.width() / 12;
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(screen.x() + unit * (1 + i * 1.2), screen.y() + unit * (4 - i),
                              unit * 0.8, unit * (1 + i)));
        p.drawRoundedRect(
            QRectF(screen.right() - unit * 3.2, screen.y() + unit * 1.4, unit * 2.2, unit * 1.2), 1,
            1);
        p.drawRect(QRectF(screen.x() + unit, screen.bottom() - unit * 2.2,
                          screen.width() - 2 * unit, unit * 0.6));
        p.drawRect(QRectF(screen.x() + unit, screen.bottom() - unit * 3.6, screen.width() * 0.5,
                          unit * 0.6));
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col) {
                QRectF key(box.x() + box.width() * (0.32 + col * 0.13),
                           box.y() + box.height() * (0.58 + row * 0.09), box.width() * 0.10,
                           box.height() * 0.06);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(198, 216, 240));
                p.drawRoundedRect(key, 2.5, 2.5);
            }
    }
}

// The one number shadow sets offset, blur and outline together, so a title keeps its proportions
// at other sizes. At 3.2 the outline is 1.12 wide; at 2.2 it would be 0.77 and is raised to 0.8.
void DrawTitle(QPainter& p, const QString& text, const QFont& font, QPointF baseline, QSizeF canvas,
               qreal dpr, qreal shadow) {
    const QPainterPath title = TextPath(text, font, baseline);
    SoftShadow(p, title.translated(shadow * 0.6, shadow * 0.8), canvas, dpr, shadow * 1.6,
               QColor(10, 40, 100, 150));
    const QRectF b = title.boundingRect();
    QLinearGradient g(b.topLeft(), b.bottomLeft());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(214, 232, 255));
    p.fillPath(title, g);
    p.strokePath(title, QPen(QColor(30, 72, 145), std::max(0.8, shadow * 0.35)));
}

}  // namespace

QPixmap Logo(qreal dpr) {
    const QSize size(300, 70);
    QPixmap pm = Canvas(size, dpr, Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawPhone(p, QRectF(6, 5, 36, 60), dpr, size, false);
    DrawTitle(p, QString::fromUtf8("Силвар"), TitleFont(38), QPointF(50, 42), size, dpr, 2.2);
    // The version, in a small badge after the title.
    const QFont badgeFont = Font(11, true);
    // Measured rather than fixed, because the title's width depends on the fonts the system has.
    // The start 50, the font size 38 and the text must equal those passed to DrawTitle above, or
    // the badge will overlap the title or drift away from it.
    const qreal titleRight =
        50 + QFontMetricsF(TitleFont(38)).horizontalAdvance(QString::fromUtf8("Силвар"));
    const QRectF badge(titleRight + 6, 14, 30, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 72, 145));
    p.drawRoundedRect(badge, 8, 8);
    p.setFont(badgeFont);
    p.setPen(Qt::white);
    // The version is plain text here and again in Splash, so both have to be changed together.
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("3.0"));
    p.setFont(Font(11, true));
    p.setPen(QColor(22, 58, 122));
    p.drawText(QPointF(52, 60), QString::fromUtf8("каталог сотовых телефонов"));
    return pm;
}

namespace {

// The icon's design, drawn once at 256 x 256 device pixels.
QImage AppIconDesign() {
    const QSize design(256, 256);
    QPixmap pm = Canvas(design, 1, Qt::transparent);
    {
    // The inner block ends the painter before the pixmap is converted to an image.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(8, 8, 240, 240);
    QLinearGradient bg(tile.topLeft(), tile.bottomLeft());
    bg.setColorAt(0, Qt::white);
    bg.setColorAt(0.5, kSkyBlue);
    bg.setColorAt(1, QColor(96, 160, 228));
    p.setPen(QPen(QColor(30, 72, 145), 4));
    p.setBrush(bg);
    p.drawRoundedRect(tile, 44, 44);
    // The radio waves of the splash picture, beside the phone's aerial.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 220 - i * 50), 9, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, hence the factor 16: each arc runs from -35 to
        // 35 degrees and opens to the right. The radii are 24, 42 and 60, and the opacity falls
        // from 220 to 120 with distance. The phone is drawn afterwards and covers whatever it
        // overlaps.
        const qreal r = 24 + i * 18;
        p.drawArc(QRectF(146 - r, 46 - r, 2 * r, 2 * r), -35 * 16, 70 * 16);
    }
    DrawPhone(p, QRectF(74, 30, 108, 208), 1, design, true);
    }
    return pm.toImage();
}

// The design brought down to a size: halved step by step, which keeps the
// small ones crisp, then scaled the rest of the way.
QPixmap IconOfSize(QImage img, int size) {
    // Stops before a halving would go below the target. For 48 the width goes 256, 128, 64 and the
    // final scaling brings it to 48; for 16 the halvings land exactly and no further scaling is
    // needed. Checking the width alone is enough because the design is square.
    while (img.width() / 2 >= size)
        img = img.scaled(img.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (img.width() != size)
        img = img.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(img);
}

}  // namespace

// Draws the whole design anew on each call; AppIconSet avoids that when several sizes are needed.
QPixmap AppIcon(int size) { return IconOfSize(AppIconDesign(), size); }

QIcon AppIconSet() {
    // The design is drawn once for all sizes: each drawing costs more than
    // all the scaling, and the start waits for the icon.
    const QImage design = AppIconDesign();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(IconOfSize(design, size));
    return icon;
}

QPixmap Splash(qreal dpr) {
    const QSize size(500, 300);
    QPixmap pm = Canvas(size, dpr, Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient bg(0, 0, 0, 300);
    bg.setColorAt(0, Qt::white);
    bg.setColorAt(0.55, kSkyBlue);
    bg.setColorAt(1, QColor(96, 160, 228));
    p.fillRect(QRectF(0, 0, 500, 300), bg);
    // Soft light behind the phone.
    QRadialGradient glow(QPointF(400, 120), 170);
    // The glow fades to fully transparent white at radius 170, and beyond that the gradient keeps
    // its last colour. Filling the whole canvas therefore changes nothing outside the circle.
    glow.setColorAt(0, QColor(255, 255, 255, 170));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, 500, 300), glow);
    // Sweeping arcs: the radio waves of the phone.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 150 - i * 40), 3, Qt::SolidLine, Qt::RoundCap));
        const qreal r = 34 + i * 16;
        // From 200 degrees over 70 more, each arc lies at the lower left of its centre (446, 38).
        // The arcs are drawn before the phone so that they pass behind it.
        p.drawArc(QRectF(446 - r, 38 - r, 2 * r, 2 * r), 200 * 16, 70 * 16);
    }
    DrawPhone(p, QRectF(352, 40, 100, 196), dpr, size, true);

    DrawTitle(p, QString::fromUtf8("Силвар"), TitleFont(64), QPointF(32, 128), size, dpr, 3.2);
    p.setFont(Font(17, true));
    p.setPen(QColor(22, 58, 122));
    p.drawText(QPointF(38, 160), QString::fromUtf8("каталог сотовых телефонов"));
    p.setFont(Font(13, false));
    p.drawText(QPointF(38, 182), QString::fromUtf8("версия 3.0"));

    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawLine(QPointF(38, 236), QPointF(300, 236));
    p.setFont(Font(12, true));
    p.setPen(QColor(16, 44, 100));
    p.drawText(QPointF(38, 256), QString::fromUtf8("Загрузка каталога..."));
    p.setFont(Font(11, false));
    p.setPen(QColor(235, 244, 255));
    // The box ends at 488, which keeps the right-aligned text 12 pixels from the edge.
    p.drawText(QRectF(0, 270, 488, 22), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromUtf8("© Velmora"));

    // The frame comes last so that nothing paints over it, and without antialiasing so that its
    // lines stay sharp. An outlined rectangle reaches one pixel beyond its width and height, so
    // 499 x 299 touches the last column and row of the 500 x 300 picture.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(30, 72, 145));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, 499, 299));
    return pm;
}

}  // namespace silvar::ui::artwork
