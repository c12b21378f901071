/*
 * Paints every picture the program uses with QPainter at run time, so no image files are loaded. A
 * private drawGlyph paints one Glyph shape in a 16-unit grid scaled to the target size, and
 * glyphIcon turns that into a transparent square pixmap. The public functions build the splash
 * picture, the login background, three single icons and the indexed tool bar list from these two.
 * No state is kept between calls; each call paints new pixmaps. The splash paints a glyph straight
 * onto its own translated painter, so drawGlyph works on any open painter.
 */
#include "app/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace app::pictures {

namespace {

// The shapes drawGlyph can paint. Printer serves two tool bar entries in different colours, and
// RowPlus and RowMinus share one drawing branch.
enum class Glyph {
    Folder, Printer, Preview, Sheet, Disk, Cross, Refresh, Help,
    First, Prior, Next, Last, Check, Void, Magnifier, Pencil,
    Minus, Plus, RowPlus, RowMinus, Door, Copy, Picture, Ruler, Funnel, Person, Power
};

// Draws a glyph on a square of side s (coordinates in a 16-unit grid).
void drawGlyph(QPainter& p, Glyph g, const QColor& c, int s)
{
    // The save here and the restore at the end undo the scale, pen, brush and font changes, so a
    // caller's painter comes back as it was; splash relies on this after translating its own
    // painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is in 16 units. For s = 24 the scale is 1.5, so the point (8, 8)
    // lands at (12, 12) and the 1.2 pen becomes 1.8 pixels wide.
    p.scale(s / 16.0, s / 16.0);
    // Outlines use the fill colour darkened; darker(160) divides its brightness by 1.6.
    const QColor dark = c.darker(160);
    QPen pen(dark, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(c);
    // A filled triangle 5 units wide, spanning y 3 to 13. With left set the tip is at x and the
    // base at x + 5; otherwise the base is at x and the tip at x + 5. So arrow(true, 5) points at
    // x 5 from a base at x 10.
    auto arrow = [&](bool left, double x) {
        QPolygonF tri;
        if (left)
            tri << QPointF(x + 5, 3) << QPointF(x, 8) << QPointF(x + 5, 13);
        else
            tri << QPointF(x, 3) << QPointF(x + 5, 8) << QPointF(x, 13);
        p.drawPolygon(tri);
    };
    // Each Glyph value has its own case. A case that changes the pen or brush for one part sets it
    // back only when a later part needs it, because restore undoes the rest.
    switch (g) {
    case Glyph::Folder:
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1, 1);
        // The tab is drawn after the body, so its outline lies on top.
        p.drawRect(QRectF(1.5, 3, 5, 2));
        break;
    case Glyph::Printer:
        // The white paper goes in first, so the coloured body covers its lower part; the output
        // sheet is then drawn over the body.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1, 1);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10, 7, 4.5));
        break;
    case Glyph::Preview:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 9, 12));
        p.setBrush(c);
        // The lens is centred at (10, 10) with radius 3, and the handle runs on from its edge to
        // the corner.
        p.drawEllipse(QPointF(10, 10), 3, 3);
        p.drawLine(QPointF(12, 12), QPointF(15, 15));
        break;
    case Glyph::Sheet:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        // Grid lines at y 5.5 and 9.5 and a column at x 6. The coloured header from y 1.5 to 5.5
        // is painted over them afterwards, so the first line becomes the header's lower edge.
        for (double y : {5.5, 9.5})
            p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
        p.drawLine(QPointF(6, 1.5), QPointF(6, 14.5));
        p.setBrush(c);
        p.drawRect(QRectF(1.5, 1.5, 13, 4));
        break;
    case Glyph::Disk:
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.drawRect(QRectF(3.5, 9, 9, 5.5));
        break;
    case Glyph::Cross:
        // The strokes use the fill colour as a 3-unit pen instead of the dark outline.
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case Glyph::Refresh: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree. This one starts at 30° and sweeps 280°,
        // leaving a gap at the upper right, where the arrowhead goes in the outline pen.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 280 * 16);
        p.setPen(pen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF() << QPointF(10, 1.5) << QPointF(14.5, 4) << QPointF(10.5, 7));
        break;
    }
    case Glyph::Help: {
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QFont f(QStringLiteral("Sans"));
        // The pixel size is in grid units too, so on a 32-pixel icon the question mark is 22
        // pixels tall.
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Glyph::First:
        // The bar spans x 2.5 to 4, and the arrow's tip sits just right of it at 5.5. Last mirrors
        // this, with the arrow from 5 to 10 and the bar at 12.
        p.drawRect(QRectF(2.5, 3, 1.5, 10));
        arrow(true, 5.5);
        break;
    case Glyph::Prior: arrow(true, 5); break;
    case Glyph::Next: arrow(false, 6); break;
    case Glyph::Last:
        arrow(false, 5);
        p.drawRect(QRectF(12, 3, 1.5, 10));
        break;
    case Glyph::Check:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A polyline with no brush, so the tick stays open and unfilled.
        p.drawPolyline(QPolygonF() << QPointF(2.5, 8.5) << QPointF(6.5, 12.5) << QPointF(13.5, 3.5));
        break;
    case Glyph::Void:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 2.2));
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        break;
    case Glyph::Magnifier:
        // The glass is white with alpha 200, so part of the background shows through.
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(QPen(dark, 1.8));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    case Glyph::Pencil: {
        QPolygonF body;
        body << QPointF(3, 11) << QPointF(11, 3) << QPointF(13, 5) << QPointF(5, 13);
        p.drawPolygon(body);
        // The tip is a fixed wood colour whatever c is.
        p.setBrush(QColor(240, 210, 160));
        p.drawPolygon(QPolygonF() << QPointF(3, 11) << QPointF(5, 13) << QPointF(1.5, 14.5));
        break;
    }
    case Glyph::Minus:
        p.drawRoundedRect(QRectF(2, 6, 12, 4), 1, 1);
        break;
    case Glyph::Plus:
        p.drawRoundedRect(QRectF(2, 6, 12, 4), 1, 1);
        p.drawRoundedRect(QRectF(6, 2, 4, 12), 1, 1);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(6.6, 6.6, 2.8, 2.8));
        break;
    case Glyph::RowPlus:
    case Glyph::RowMinus:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 9, 11));
        p.drawLine(QPointF(3, 5), QPointF(9, 5));
        p.drawLine(QPointF(3, 8), QPointF(9, 8));
        p.setBrush(c);
        // Both glyphs get the horizontal bar, centred at (12, 12.5). RowPlus adds a vertical bar
        // with the same centre to make a plus.
        p.drawRect(QRectF(8.5, 11, 7, 3));
        if (g == Glyph::RowPlus)
            p.drawRect(QRectF(10.5, 9, 3, 7));
        break;
    case Glyph::Door:
        // The door leaf is a fixed brown. The arrow in c leaves it to the right, with its tip at x
        // 15.5.
        p.setBrush(QColor(200, 160, 110));
        p.drawRect(QRectF(2.5, 1.5, 8, 13));
        p.setBrush(c);
        p.drawPolygon(QPolygonF() << QPointF(9, 6) << QPointF(12, 6) << QPointF(12, 4)
                                  << QPointF(15.5, 8) << QPointF(12, 12) << QPointF(12, 10) << QPointF(9, 10));
        break;
    case Glyph::Copy:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.setBrush(c);
        // The coloured front sheet is offset by (5, 3) and covers part of the white back sheet.
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case Glyph::Picture:
        // The sky and the sun keep fixed colours; only the hills take c.
        p.setBrush(QColor(210, 235, 255));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(c);
        p.drawPolygon(QPolygonF() << QPointF(2, 13) << QPointF(7, 7) << QPointF(10, 10)
                                  << QPointF(12, 8) << QPointF(14, 13));
        p.setBrush(QColor(250, 200, 60));
        p.drawEllipse(QPointF(11.5, 5.5), 1.5, 1.5);
        break;
    case Glyph::Ruler:
        p.drawRect(QRectF(1.5, 9, 13, 5));
        // Ticks fall at x 3.5, 6, 8.5, 11 and 13.5; the next step, 16, fails x < 14.
        for (double x = 3.5; x < 14; x += 2.5)
            p.drawLine(QPointF(x, 9), QPointF(x, 11));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF() << QPointF(4, 7) << QPointF(10, 1.5) << QPointF(12, 3.5) << QPointF(6, 9));
        break;
    case Glyph::Funnel:
        p.drawPolygon(QPolygonF() << QPointF(1.5, 2) << QPointF(14.5, 2) << QPointF(9.5, 8)
                                  << QPointF(9.5, 14) << QPointF(6.5, 12.5) << QPointF(6.5, 8));
        break;
    case Glyph::Person:
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        // A chord from 0° to 180° of an ellipse spanning y 8 to 21 is its upper half. The
        // shoulders therefore reach y 14.5 and stay inside the square.
        p.drawChord(QRectF(2, 8, 12, 13), 0, 180 * 16);
        break;
    case Glyph::Power:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        // The arc starts at 120° and sweeps 300°, so the gap runs from 60° to 120°, centred at the
        // top where the vertical stroke stands.
        p.drawArc(QRectF(2.5, 3, 11, 11), 120 * 16, 300 * 16);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 8));
        break;
    }
    p.restore();
}

QIcon glyphIcon(Glyph g, const QColor& c, int size)
{
    QPixmap pm(size, size);
    // The pixmap is filled transparent first, so the parts the glyph leaves unpainted stay
    // see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawGlyph(p, g, c, size);
    return QIcon(pm);
}

}  // namespace

QPixmap splash()
{
    // RGB32 has no alpha channel, so the splash is opaque on a white ground.
    QImage img(560, 340, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs across the full 560-pixel width, and the band is 120 pixels tall.
    QLinearGradient band(0, 0, 560, 0);
    band.setColorAt(0, QColor(22, 84, 150));
    band.setColorAt(1, QColor(70, 150, 210));
    p.fillRect(QRect(0, 0, 560, 120), band);
    // A stack of order sheets.
    for (int i = 2; i >= 0; --i) {
        const QRectF sheet(40 + i * 10, 150 + i * 10, 120, 150);
        p.setPen(QPen(QColor(120, 140, 170), 1.5));
        p.setBrush(i == 0 ? QColor(255, 255, 255) : QColor(230, 238, 248));
        p.drawRoundedRect(sheet, 4, 4);
    }
    p.setPen(QPen(QColor(150, 170, 200), 2));
    // Six lines, at y 185, 203, 221, 239, 257 and 275, all inside the front sheet's x range of 40
    // to 160.
    for (int y = 185; y < 280; y += 18)
        p.drawLine(55, y, 145, y);
    p.save();
    // The 44-pixel tick has its top-left corner at (110, 255), so it covers the front sheet's
    // lower right corner. Restore then removes the translation.
    p.translate(110, 255);
    drawGlyph(p, Glyph::Check, QColor(40, 160, 80), 44);
    p.restore();

    QFont title(QStringLiteral("Noto Sans CJK SC"));
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // The title is centred in the band between y 20 and 100.
    p.drawText(QRect(0, 20, 560, 80), Qt::AlignCenter, QStringLiteral("采购单管理系统"));
    QFont sub(QStringLiteral("Noto Sans CJK SC"));
    sub.setPixelSize(18);
    p.setFont(sub);
    p.setPen(QColor(40, 60, 90));
    // Both lines of text start at x 200, right of the sheet stack.
    p.drawText(QRect(200, 170, 340, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("采购订单 · 付款单 · 报表"));
    p.setPen(QColor(110, 120, 135));
    sub.setPixelSize(14);
    p.setFont(sub);
    p.drawText(QRect(200, 215, 340, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("正在启动，请稍候……"));
    // Painting is ended before the image is converted.
    p.end();
    return QPixmap::fromImage(img);
}

QPixmap loginBackground(const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(232, 242, 252));
    g.setColorAt(1, QColor(200, 222, 245));
    // The gradient covers the whole pixmap, so no transparent fill is needed.
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    // A translucent circle centred at 85% of the width and 15% of the height, with a radius of
    // half the height. For 400 × 300 the centre is (340, 45) and the radius 150, so the circle
    // runs off the top and right edges.
    p.drawEllipse(QPointF(size.width() * 0.85, size.height() * 0.15), size.height() * 0.5, size.height() * 0.5);
    return pm;
}

// These three icons are drawn at 32 pixels only; smaller requests are scaled down from that.
QIcon windowIcon() { return glyphIcon(Glyph::Sheet, QColor(40, 110, 190), 32); }
QIcon login() { return glyphIcon(Glyph::Person, QColor(50, 120, 200), 32); }
QIcon exit() { return glyphIcon(Glyph::Power, QColor(200, 50, 50), 32); }

QList<QIcon> toolButtonImages()
{
    struct Entry { Glyph glyph; QColor color; };
    const QColor blue(50, 110, 200), green(40, 150, 70), red(200, 50, 50), grey(110, 110, 120),
        gold(220, 160, 30);
    // The array's order sets the indices callers use in ToolButtonImages. Inserting an entry
    // shifts every index after it.
    const Entry entries[] = {
        {Glyph::Folder, gold},      // 0 open
        {Glyph::Printer, grey},     // 1 print
        {Glyph::Preview, blue},     // 2 preview
        {Glyph::Sheet, green},      // 3 export
        {Glyph::Disk, blue},        // 4 save
        {Glyph::Cross, red},        // 5 cancel
        {Glyph::Refresh, green},    // 6 refresh
        {Glyph::Help, blue},        // 7 help
        {Glyph::First, blue},       // 8 first
        {Glyph::Prior, blue},       // 9 prior
        {Glyph::Next, blue},        // 10 next
        {Glyph::Last, blue},        // 11 last
        {Glyph::Check, green},      // 12 audit
        {Glyph::Void, red},         // 13 void
        {Glyph::Magnifier, blue},   // 14 find
        {Glyph::Pencil, gold},      // 15 modify
        {Glyph::Minus, red},        // 16 delete
        {Glyph::Plus, green},       // 17 new
        {Glyph::RowPlus, green},    // 18 add line
        {Glyph::RowMinus, red},     // 19 delete line
        {Glyph::Door, green},       // 20 exit
        {Glyph::Copy, blue},        // 21 copy
        {Glyph::Picture, green},    // 22 picture
        {Glyph::Ruler, gold},       // 23 design
        {Glyph::Funnel, blue},      // 24 filter
        {Glyph::Printer, blue},     // 25 print (direct)
    };
    QList<QIcon> icons;
    for (const Entry& e : entries) {
        QIcon icon;
        // Each size is painted separately, so 16 and 24 are drawn in the grid at that size rather
        // than scaled down from 32.
        for (int size : {16, 24, 32})
            icon.addPixmap(glyphIcon(e.glyph, e.color, size).pixmap(size, size));
        icons << icon;
    }
    return icons;
}

}  // namespace app::pictures
