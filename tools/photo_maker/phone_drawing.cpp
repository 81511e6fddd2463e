#include "phone_drawing.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace silvar::photo {
namespace {

QColor Q(Rgb c) { return QColor(c.r, c.g, c.b); }

// t > 0 mixes towards white, t < 0 towards black; works for black bodies too.
QColor Tint(const QColor& c, double t) {
    const double k = std::abs(t);
    const int target = t > 0 ? 255 : 0;
    auto m = [&](int v) { return static_cast<int>(v + (target - v) * k + 0.5); };
    return QColor(m(c.red()), m(c.green()), m(c.blue()));
}

int Luma(const QColor& c) { return (c.red() * 3 + c.green() * 6 + c.blue()) / 10; }

// A body part: rounded, lit from the left, with a darker rim.
void Shell(QPainter& p, const QRectF& r, double radius, const QColor& c) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0.0, Tint(c, -0.18));
    g.setColorAt(0.12, Tint(c, 0.22));
    g.setColorAt(0.45, c);
    g.setColorAt(0.9, Tint(c, -0.12));
    g.setColorAt(1.0, Tint(c, -0.32));
    p.setPen(QPen(Tint(c, -0.45), 0.8));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

// The face plate around screen and keys when it differs from the body.
void Face(QPainter& p, const QRectF& r, double radius, const QColor& c) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Tint(c, 0.12));
    g.setColorAt(1, Tint(c, -0.1));
    p.setPen(QPen(Tint(c, -0.3), 0.6));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

void Earpiece(QPainter& p, QPointF centre, double w, double h) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 42, 46));
    p.drawRoundedRect(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), h / 2, h / 2);
}

void Label(QPainter& p, QPointF centre, const QString& text, double size, const QColor& face) {
    QFont f("Liberation Sans");
    f.setPixelSize(std::max(5, static_cast<int>(std::lround(size))));
    f.setBold(true);
    f.setLetterSpacing(QFont::PercentageSpacing, 108);
    f.setHintingPreference(QFont::PreferNoHinting);
    p.setFont(f);
    p.setPen(Luma(face) < 120 ? QColor(225, 228, 232) : QColor(70, 72, 78));
    QRectF box(centre.x() - 60, centre.y() - size, 120, size * 2);
    p.drawText(box, Qt::AlignCenter, text);
}

void Antenna(QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(40, 40, 44));
    g.setColorAt(0.35, QColor(110, 112, 118));
    g.setColorAt(1, QColor(30, 30, 32));
    p.setPen(QPen(QColor(25, 25, 28), 0.6));
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.45, r.width() * 0.45);
}

void StatusBar(QPainter& p, const QRectF& s, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const double u = std::max(0.8, s.height() * 0.045);
    for (int i = 0; i < 4; ++i)  // signal
        p.drawRect(QRectF(s.left() + u * (1 + i * 1.6), s.top() + u * (4.5 - i), u, u * (1 + i)));
    QRectF bat(s.right() - u * 7.5, s.top() + u * 1.5, u * 5.5, u * 2.8);
    p.setPen(QPen(ink, std::max(0.5, u * 0.5)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bat);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRect(bat.adjusted(u * 0.7, u * 0.7, -u * 2.2, -u * 0.7));
}

void ColourScreenPicture(QPainter& p, const QRectF& s) {
    QLinearGradient sky(s.topLeft(), s.bottomLeft());
    sky.setColorAt(0, QColor(38, 96, 196));
    sky.setColorAt(0.6, QColor(140, 200, 245));
    sky.setColorAt(1, QColor(200, 235, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(s);
    const double r = s.width() * 0.12;
    QRadialGradient sun(QPointF(s.right() - s.width() * 0.28, s.top() + s.height() * 0.38), r);
    sun.setColorAt(0, QColor(255, 245, 170));
    sun.setColorAt(1, QColor(255, 190, 40));
    p.setBrush(sun);
    p.drawEllipse(QPointF(s.right() - s.width() * 0.28, s.top() + s.height() * 0.38), r, r);
    QPainterPath hill;
    hill.moveTo(s.left(), s.bottom());
    hill.lineTo(s.left(), s.top() + s.height() * 0.72);
    hill.cubicTo(s.left() + s.width() * 0.3, s.top() + s.height() * 0.55,
                 s.left() + s.width() * 0.6, s.top() + s.height() * 0.85, s.right(),
                 s.top() + s.height() * 0.66);
    hill.lineTo(s.right(), s.bottom());
    QLinearGradient grass(s.topLeft(), s.bottomLeft());
    grass.setColorAt(0.6, QColor(90, 180, 70));
    grass.setColorAt(1, QColor(30, 110, 40));
    p.setBrush(grass);
    p.drawPath(hill);
    StatusBar(p, s, QColor(255, 255, 255));
}

void PdaScreenPicture(QPainter& p, const QRectF& s) {
    QLinearGradient bg(s.topLeft(), s.bottomLeft());
    bg.setColorAt(0, QColor(230, 238, 250));
    bg.setColorAt(1, QColor(170, 195, 230));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRect(s);
    p.setBrush(QColor(40, 70, 140));
    p.drawRect(QRectF(s.left(), s.top(), s.width(), s.height() * 0.09));
    StatusBar(p, QRectF(s.left(), s.top() - s.height() * 0.01, s.width(), s.height() * 0.5),
              QColor(255, 255, 255));
    static const QColor icons[] = {
        QColor(220, 70, 60),  QColor(60, 150, 220),  QColor(250, 180, 40),
        QColor(90, 180, 90),  QColor(150, 90, 200),  QColor(40, 170, 170),
        QColor(230, 120, 40), QColor(120, 120, 130), QColor(200, 60, 140)};
    const double cell = s.width() / 3;
    const double icon = std::min(cell, s.height() * 0.85 / 3) * 0.62;
    for (int i = 0; i < 9; ++i) {
        QPointF c(s.left() + cell * (i % 3 + 0.5),
                  s.top() + s.height() * 0.14 + (i / 3 + 0.5) * (s.height() * 0.8 / 3));
        p.setBrush(icons[i]);
        p.drawRoundedRect(QRectF(c.x() - icon / 2, c.y() - icon / 2, icon, icon), icon * 0.25,
                          icon * 0.25);
    }
}

void MonoScreenPicture(QPainter& p, const QRectF& s) {
    QLinearGradient lcd(s.topLeft(), s.bottomRight());
    lcd.setColorAt(0, QColor(190, 204, 160));
    lcd.setColorAt(1, QColor(160, 178, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(lcd);
    p.drawRect(s);
    const QColor ink(40, 52, 32);
    StatusBar(p, s, ink);
    p.setBrush(ink);
    const double u = s.height() * 0.09;
    p.drawRect(QRectF(s.center().x() - s.width() * 0.22, s.top() + s.height() * 0.42,
                      s.width() * 0.44, u));
    p.drawRect(QRectF(s.center().x() - s.width() * 0.14, s.top() + s.height() * 0.6,
                      s.width() * 0.28, u * 0.8));
    p.drawRect(QRectF(s.left() + s.width() * 0.06, s.bottom() - u * 1.6, s.width() * 0.2, u * 0.8));
    p.drawRect(
        QRectF(s.right() - s.width() * 0.26, s.bottom() - u * 1.6, s.width() * 0.2, u * 0.8));
}

// The screen under glass in a dark bezel; inner is the visible picture.
void Screen(QPainter& p, const QRectF& inner, bool colour, bool pda) {
    const double m = std::max(1.5, inner.width() * 0.07);
    QRectF bezel = inner.adjusted(-m, -m, m, m);
    p.setPen(QPen(QColor(10, 10, 12), 0.6));
    p.setBrush(QColor(28, 30, 34));
    p.drawRoundedRect(bezel, m * 1.2, m * 1.2);
    p.save();
    p.setClipRect(inner);
    if (pda)
        PdaScreenPicture(p, inner);
    else if (colour)
        ColourScreenPicture(p, inner);
    else
        MonoScreenPicture(p, inner);
    p.restore();
    // glass reflection
    QPainterPath glare;
    glare.moveTo(bezel.topLeft());
    glare.lineTo(bezel.left() + bezel.width() * 0.55, bezel.top());
    glare.lineTo(bezel.left() + bezel.width() * 0.25, bezel.bottom());
    glare.lineTo(bezel.left(), bezel.bottom());
    glare.closeSubpath();
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(bezel, m * 1.2, m * 1.2);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 34));
    p.drawPath(glare);
    p.restore();
}

// The outer size of the bezel for a picture of that size.
QRectF ScreenBezel(const QRectF& inner) {
    const double m = std::max(1.5, inner.width() * 0.07);
    return inner.adjusted(-m, -m, m, m);
}

// The visible screen of width w under the top edge y, centred on cx, its
// height from the display's proportions within [minH, maxH].
QRectF ScreenRect(const PhoneLook& look, double cx, double top, double w, double maxH) {
    double h = w * look.screenHeight / std::max(1, look.screenWidth);
    h = std::clamp(h, w * 0.45, maxH);
    if (h == maxH && w * look.screenHeight / std::max(1, look.screenWidth) > maxH)
        w = std::min(w, maxH * look.screenWidth / std::max(1, look.screenHeight));
    return QRectF(cx - w / 2, top, w, h);
}

void Key(QPainter& p, const QRectF& r, const QColor& c, double radius) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Tint(c, 0.35));
    g.setColorAt(0.5, c);
    g.setColorAt(1, Tint(c, -0.15));
    p.setPen(QPen(Tint(c, -0.4), 0.5));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

void KeyDigit(QPainter& p, const QRectF& r, const QString& d, const QColor& key) {
    if (r.height() < 5.5) return;
    QFont f("Liberation Sans");
    f.setPixelSize(std::max(5, static_cast<int>(r.height() * 0.7)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Luma(key) < 120 ? QColor(240, 240, 240) : QColor(45, 48, 55));
    p.drawText(r, Qt::AlignCenter, d);
}

const QString kDigits[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};

void GridKeys(QPainter& p, const QRectF& area, const QColor& c) {
    const double gapX = area.width() * 0.06, gapY = area.height() * 0.05;
    const double kw = (area.width() - 2 * gapX) / 3, kh = (area.height() - 3 * gapY) / 4;
    for (int i = 0; i < 12; ++i) {
        QRectF k(area.left() + (i % 3) * (kw + gapX), area.top() + (i / 3) * (kh + gapY), kw, kh);
        Key(p, k, c, kh * 0.42);
        KeyDigit(p, k, kDigits[i], c);
    }
}

void RoundKeys(QPainter& p, const QRectF& area, const QColor& c) {
    const QPointF centre = area.center();
    const double r = std::min(area.width(), area.height()) / 2;
    const double kw = r * 0.44, kh = r * 0.3;
    for (int i = 0; i < 12; ++i) {
        const double a = (i * 30.0 - 90.0) * M_PI / 180.0;
        QPointF at(centre.x() + std::cos(a) * (r - kw * 0.55),
                   centre.y() + std::sin(a) * (r - kh * 0.8));
        p.save();
        p.translate(at);
        p.rotate(i * 30.0);
        QRectF k(-kw / 2, -kh / 2, kw, kh);
        Key(p, k, c, kh * 0.45);
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Tint(c, -0.25));
    p.drawEllipse(centre, r * 0.22, r * 0.22);
}

// Soft keys, the navigation key and the call and end keys.
void NavCluster(QPainter& p, const QRectF& area, const QColor& face, const QColor& keys) {
    const double d = std::min(area.height() * 0.95, area.width() * 0.34);
    const QPointF c = area.center();
    QRadialGradient ring(c - QPointF(d * 0.12, d * 0.15), d * 0.6);
    ring.setColorAt(0, Tint(keys, 0.45));
    ring.setColorAt(1, Tint(keys, -0.2));
    p.setPen(QPen(Tint(keys, -0.45), 0.6));
    p.setBrush(ring);
    p.drawEllipse(c, d / 2, d / 2);
    p.setBrush(Tint(face, -0.05));
    p.drawEllipse(c, d * 0.2, d * 0.2);
    const double sw = (area.width() - d) / 2 * 0.7, sh = std::max(2.0, area.height() * 0.26);
    const double lx = area.left() + (area.width() - d) / 4 - sw / 2;
    const double rx = area.right() - (area.width() - d) / 4 - sw / 2;
    Key(p, QRectF(lx, area.top() + area.height() * 0.08, sw, sh), keys, sh * 0.45);
    Key(p, QRectF(rx, area.top() + area.height() * 0.08, sw, sh), keys, sh * 0.45);
    Key(p, QRectF(lx, area.bottom() - sh * 1.25, sw, sh), QColor(60, 165, 85), sh * 0.45);
    Key(p, QRectF(rx, area.bottom() - sh * 1.25, sw, sh), QColor(215, 65, 58), sh * 0.45);
}

void Lens(QPainter& p, QPointF c, double r) {
    p.setPen(QPen(QColor(150, 152, 158), std::max(0.6, r * 0.3)));
    p.setBrush(QColor(20, 22, 30));
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 120, 200, 200));
    p.drawEllipse(c - QPointF(r * 0.3, r * 0.3), r * 0.3, r * 0.3);
}

void Shadow(QPainter& p, const QRectF& phone) {
    const QPointF c(phone.center().x(), phone.bottom() + 1.5);
    const double rx = phone.width() * 0.62, ry = 3.5;
    QRadialGradient g(c, rx);
    g.setColorAt(0, QColor(0, 0, 0, 60));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.save();
    p.translate(c);
    p.scale(1.0, ry / rx);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, rx, rx);
    p.restore();
}

// ---- the forms; each draws inside its rectangle in pixels

struct Colours {
    QColor body, face, keys;
};

// A candybar's face: earpiece, label, screen, navigation, keys.
void CandybarFace(QPainter& p, const PhoneLook& look, const Colours& k, const QRectF& b,
                  const QString& label) {
    const double w = b.width(), h = b.height(), cx = b.center().x();
    Earpiece(p, QPointF(cx, b.top() + h * 0.04), w * 0.24, std::max(1.6, h * 0.012));
    Label(p, QPointF(cx, b.top() + h * 0.082), label, w * 0.1, k.face);
    if (look.keypad == Keypad::Split) {
        QRectF scr = ScreenRect(look, cx, b.top() + h * 0.14, w * 0.56, h * 0.5);
        Screen(p, scr, look.colourScreen, false);
        QRectF bez = ScreenBezel(scr);
        const double kw = (bez.left() - b.left()) * 0.62, kh = bez.height() / 6 * 0.78;
        for (int i = 0; i < 12; ++i) {
            const bool left = i % 2 == 0;
            const double x = left ? b.left() + (bez.left() - b.left() - kw) * 0.6
                                  : bez.right() + (b.right() - bez.right() - kw) * 0.4;
            QRectF key(x, bez.top() + (i / 2) * bez.height() / 6 + kh * 0.12, kw, kh);
            Key(p, key, k.keys, kh * 0.4);
        }
        NavCluster(p, QRectF(b.left() + w * 0.1, bez.bottom() + h * 0.05, w * 0.8, h * 0.2), k.face,
                   k.keys);
        return;
    }
    QRectF scr = ScreenRect(look, cx, b.top() + h * 0.125, w * 0.68, h * 0.36);
    Screen(p, scr, look.colourScreen, false);
    QRectF bez = ScreenBezel(scr);
    QRectF nav(b.left() + w * 0.08, bez.bottom() + h * 0.025, w * 0.84, h * 0.13);
    NavCluster(p, nav, k.face, k.keys);
    QRectF pad(b.left() + w * 0.14, nav.bottom() + h * 0.025, w * 0.72,
               b.bottom() - h * 0.05 - nav.bottom() - h * 0.025);
    if (look.keypad == Keypad::Round)
        RoundKeys(p, pad, k.keys);
    else
        GridKeys(p, pad, k.keys);
}

void DrawCandybar(QPainter& p, const PhoneLook& look, const Colours& k, const QRectF& b,
                  const QString& label) {
    const double w = b.width(), h = b.height();
    if (look.antenna)
        Antenna(p, QRectF(b.right() - w * 0.34, b.top() - h * 0.075, w * 0.17, h * 0.11));
    const double r = std::min(w * 0.24, 10.0);
    Shell(p, b, r, k.body);
    if (k.face != k.body)
        Face(p, b.adjusted(w * 0.05, h * 0.022, -w * 0.05, -h * 0.022), r * 0.8, k.face);
    CandybarFace(p, look, k, b, label);
}

void DrawPda(QPainter& p, const PhoneLook& look, const Colours& k, const QRectF& b,
             const QString& label) {
    const double w = b.width(), h = b.height(), cx = b.center().x();
    if (look.antenna)
        Antenna(p, QRectF(b.right() - w * 0.3, b.top() - h * 0.07, w * 0.14, h * 0.1));
    const double r = std::min(w * 0.14, 8.0);
    Shell(p, b, r, k.body);
    if (k.face != k.body)
        Face(p, b.adjusted(w * 0.05, h * 0.02, -w * 0.05, -h * 0.02), r * 0.8, k.face);
    Earpiece(p, QPointF(cx, b.top() + h * 0.035), w * 0.22, std::max(1.6, h * 0.012));
    Label(p, QPointF(cx, b.top() + h * 0.075), label, w * 0.085, k.face);
    QRectF scr = ScreenRect(look, cx, b.top() + h * 0.12, w * 0.8, h * 0.62);
    Screen(p, scr, true, true);
    QRectF bez = ScreenBezel(scr);
    QRectF nav(b.left() + w * 0.1, bez.bottom() + h * 0.03, w * 0.8,
               b.bottom() - bez.bottom() - h * 0.07);
    NavCluster(p, nav, k.face, k.keys);
    // the stylus in its slot at the right edge
    p.setPen(QPen(QColor(150, 152, 160), 1.0));
    p.drawLine(QPointF(b.right() - 1.2, b.top() + h * 0.1),
               QPointF(b.right() - 1.2, b.top() + h * 0.55));
}

void DrawClamshell(QPainter& p, const PhoneLook& look, const Colours& k, const QRectF& all,
                   const QString& label) {
    const double w = all.width();
    const double closedH = (all.height() - (look.antenna ? all.height() * 0.04 : 0)) / 1.93;
    const double top = all.bottom() - closedH * 1.93;
    QRectF lid(all.left() + w * 0.03, top, w * 0.94, closedH * 0.95);
    QRectF base(all.left(), lid.bottom() - closedH * 0.02, w,
                all.bottom() - lid.bottom() + closedH * 0.02);
    const double r = std::min(w * 0.22, 9.0);
    if (look.antenna)
        Antenna(
            p, QRectF(lid.right() - w * 0.3, lid.top() - closedH * 0.08, w * 0.16, closedH * 0.12));
    Shell(p, base, r, k.body);
    if (k.face != k.body)
        Face(p, base.adjusted(w * 0.05, base.height() * 0.06, -w * 0.05, -base.height() * 0.03),
             r * 0.8, k.face);
    Shell(p, lid, r, k.body);
    if (k.face != k.body)
        Face(p, lid.adjusted(w * 0.05, lid.height() * 0.03, -w * 0.05, -lid.height() * 0.06),
             r * 0.8, k.face);

    const double cx = lid.center().x();
    Earpiece(p, QPointF(cx, lid.top() + lid.height() * 0.07), w * 0.24,
             std::max(1.6, lid.height() * 0.022));
    QRectF scr =
        ScreenRect(look, cx, lid.top() + lid.height() * 0.14, w * 0.74, lid.height() * 0.62);
    Screen(p, scr, look.colourScreen, false);
    QRectF bez = ScreenBezel(scr);
    Label(p, QPointF(cx, (bez.bottom() + lid.bottom()) / 2 - lid.height() * 0.02), label, w * 0.1,
          k.face);

    QRectF nav(base.left() + w * 0.08, base.top() + base.height() * 0.1, w * 0.84,
               base.height() * 0.22);
    NavCluster(p, nav, k.face, k.keys);
    QRectF pad(base.left() + w * 0.14, nav.bottom() + base.height() * 0.04, w * 0.72,
               base.bottom() - base.height() * 0.07 - nav.bottom() - base.height() * 0.04);
    GridKeys(p, pad, k.keys);

    // the hinge between the halves
    QRectF hinge(cx - w * 0.36, lid.bottom() - closedH * 0.05, w * 0.72, closedH * 0.09);
    QLinearGradient g(hinge.topLeft(), hinge.bottomLeft());
    g.setColorAt(0, Tint(k.body, -0.3));
    g.setColorAt(0.35, Tint(k.body, 0.35));
    g.setColorAt(1, Tint(k.body, -0.4));
    p.setPen(QPen(Tint(k.body, -0.5), 0.6));
    p.setBrush(g);
    p.drawRoundedRect(hinge, hinge.height() / 2, hinge.height() / 2);
    if (look.camera) Lens(p, hinge.center(), hinge.height() * 0.36);
}

void DrawSlider(QPainter& p, const PhoneLook& look, const Colours& k, const QRectF& all,
                const QString& label) {
    const double w = all.width();
    const double closedH = all.height() / 1.36;
    QRectF upper(all.left(), all.top(), w, closedH);
    QRectF lower(all.left() + w * 0.025, all.top() + closedH * 0.4, w * 0.95,
                 all.bottom() - all.top() - closedH * 0.4);
    const double r = std::min(w * 0.2, 9.0);
    const QColor under = Tint(k.face, Luma(k.face) < 120 ? 0.12 : -0.12);
    Shell(p, lower, r, under);
    QRectF pad(lower.left() + w * 0.13, upper.bottom() + closedH * 0.035, w * 0.69,
               lower.bottom() - upper.bottom() - closedH * 0.08);
    GridKeys(p, pad, k.keys);
    // the upper part's shadow on the keypad
    QLinearGradient sh(QPointF(0, upper.bottom()), QPointF(0, upper.bottom() + 3));
    sh.setColorAt(0, QColor(0, 0, 0, 90));
    sh.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sh);
    p.drawRect(QRectF(lower.left() + 1, upper.bottom() - 1, lower.width() - 2, 4));

    if (look.antenna)
        Antenna(p, QRectF(upper.right() - w * 0.32, upper.top() - closedH * 0.07, w * 0.16,
                          closedH * 0.1));
    Shell(p, upper, r, k.body);
    if (k.face != k.body)
        Face(p, upper.adjusted(w * 0.05, closedH * 0.025, -w * 0.05, -closedH * 0.025), r * 0.8,
             k.face);
    const double cx = upper.center().x();
    Earpiece(p, QPointF(cx, upper.top() + closedH * 0.05), w * 0.24,
             std::max(1.6, closedH * 0.015));
    Label(p, QPointF(cx, upper.top() + closedH * 0.1), label, w * 0.1, k.face);
    QRectF scr = ScreenRect(look, cx, upper.top() + closedH * 0.15, w * 0.76, closedH * 0.5);
    Screen(p, scr, look.colourScreen, false);
    QRectF bez = ScreenBezel(scr);
    QRectF nav(upper.left() + w * 0.08, bez.bottom() + closedH * 0.04, w * 0.84,
               upper.bottom() - bez.bottom() - closedH * 0.1);
    NavCluster(p, nav, k.face, k.keys);
}

constexpr double kSwivelAngle = -32.0;

// The swivel's parts in millimetres: the base and the turned screen part.
struct SwivelParts {
    QRectF base, panel;
    QTransform turn;
};

SwivelParts SwivelGeometry(double w, double h) {
    SwivelParts s;
    s.base = QRectF(0, 0, w, h);
    s.panel = QRectF(0, 0, w, h * 0.56);
    const QPointF pivot(w * 0.16, w * 0.16);
    s.turn.translate(pivot.x(), pivot.y());
    s.turn.rotate(kSwivelAngle);
    s.turn.translate(-pivot.x(), -pivot.y());
    return s;
}

void DrawSwivel(QPainter& p, const PhoneLook& look, const Colours& k, const QRectF& all,
                double scale, const QString& label) {
    SwivelParts g = SwivelGeometry(look.widthMm * scale, look.heightMm * scale);
    const QRectF bounds = g.base.united(g.turn.mapRect(g.panel));
    p.save();
    p.translate(all.topLeft() - bounds.topLeft());
    const double w = g.base.width(), h = g.base.height();
    const double r = std::min(w * 0.26, 10.0);
    Shell(p, g.base, r, k.body);
    Face(p, g.base.adjusted(w * 0.05, h * 0.02, -w * 0.05, -h * 0.02), r * 0.8,
         Tint(k.face, Luma(k.face) < 120 ? 0.1 : -0.08));
    QRectF pad(w * 0.15, h * 0.16, w * 0.7, h * 0.5);
    GridKeys(p, pad, k.keys);
    NavCluster(p, QRectF(w * 0.1, h * 0.72, w * 0.8, h * 0.2), k.face, k.keys);

    p.setTransform(g.turn, true);
    const QRectF panel = g.panel;
    // shadow of the turned part
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(panel.translated(1.2, 1.6), r, r);
    Shell(p, panel, r, k.body);
    if (k.face != k.body)
        Face(p, panel.adjusted(w * 0.05, h * 0.02, -w * 0.05, -h * 0.02), r * 0.8, k.face);
    const double cx = panel.center().x();
    Earpiece(p, QPointF(cx, panel.top() + h * 0.04), w * 0.24, std::max(1.6, h * 0.012));
    QRectF scr = ScreenRect(look, cx, panel.top() + h * 0.08, w * 0.72, panel.height() * 0.62);
    Screen(p, scr, look.colourScreen, false);
    const QRectF bez = ScreenBezel(scr);
    Label(p, QPointF(cx, (bez.bottom() + panel.bottom()) / 2), label, w * 0.1, k.face);
    p.restore();
}

}  // namespace

QImage DrawPhone(const PhoneLook& look, int width, int height) {
    const double W = look.widthMm, H = look.heightMm;
    // the drawing's size in millimetres
    double natW = W, natH = H;
    switch (look.form) {
        case Form::Candybar:
        case Form::Pda:
            natH = H * (look.antenna ? 1.075 : 1.0);
            break;
        case Form::Clamshell:
            natH = H * 1.93 * (look.antenna ? 1.04 : 1.0);
            break;
        case Form::Slider:
            natH = H * 1.36 * (look.antenna ? 1.05 : 1.0);
            break;
        case Form::Swivel: {
            SwivelParts g = SwivelGeometry(W, H);
            QRectF b = g.base.united(g.turn.mapRect(g.panel));
            natW = b.width();
            natH = b.height();
            break;
        }
    }
    const double margin = 5, shadowRoom = 5;
    const double scale =
        std::min({1.4, (width - 2 * margin) / natW, (height - 2 * margin - shadowRoom) / natH});
    const QRectF all((width - natW * scale) / 2, (height - shadowRoom - natH * scale) / 2,
                     natW * scale, natH * scale);

    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    Shadow(p, all);
    const Colours k{Q(look.body), Q(look.front), Q(look.keys)};
    const QString label = QString::fromUtf8(look.label.c_str());
    switch (look.form) {
        case Form::Candybar:
        case Form::Pda: {
            QRectF b(all.left(), all.bottom() - H * scale, all.width(), H * scale);
            if (look.form == Form::Pda)
                DrawPda(p, look, k, b, label);
            else
                DrawCandybar(p, look, k, b, label);
            break;
        }
        case Form::Clamshell:
            DrawClamshell(p, look, k, all, label);
            break;
        case Form::Slider: {
            QRectF a = all;
            if (look.antenna) a.setTop(all.bottom() - H * 1.36 * scale);
            DrawSlider(p, look, k, a, label);
            break;
        }
        case Form::Swivel:
            DrawSwivel(p, look, k, all, scale, label);
            break;
    }
    p.end();
    return img;
}

}  // namespace silvar::photo
