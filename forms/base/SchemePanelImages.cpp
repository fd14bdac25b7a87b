/*
 * Draws the five scheme panel pictures with QPainter as vector shapes, so they stay sharp at any
 * square size. Every position and length is a fraction of the size, mostly inside a box inset by a
 * tenth on each side. SchemePanelImage draws a picture on its first request and keeps the pixmap
 * in a static hash under its index and size. Later requests get the kept pixmap back, which Qt
 * shares rather than redraws.
 */
#include "forms/base/SchemePanelImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace qv {

namespace {

const QColor kOutline(64, 64, 64);
const QColor kPaper(255, 255, 255);
const QColor kLines(150, 150, 150);
const QColor kDisk(40, 90, 170);
const QColor kFolder(235, 190, 60);
const QColor kCross(200, 30, 30);

// A sheet with a folded corner and a few lines of text.
void Sheet(QPainter& p, const QRectF& r)
{
    // The fold is a third of the sheet's width; the corner is cut by a diagonal of that length,
    // and the text lines start below it.
    const qreal fold = r.width() / 3;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.setPen(QPen(kLines, 1));
    // Lines start 2 below the fold and step by a sixth of the height while above bottom - 1. At
    // size 32 the sheet of picture 0 is 19.2 by 26.88 from y 2.56, so the fold is 6.4. Lines fall
    // at 10.96, 15.44, 19.92 and 24.40, and 28.88 is past 28.44, giving four lines.
    for (qreal y = r.top() + fold + 2; y < r.bottom() - 1; y += r.height() / 6)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

QPixmap DrawSchemePanelImage(int index, int size)
{
    QPixmap pixmap(size, size);
    // The pixmap starts fully transparent, so only the drawn shapes show on the button or list
    // behind it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // At size 32 the box is 3.2, 3.2, 25.6 by 25.6; pictures 1 to 4 are laid out inside it.
    const QRectF box(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
    switch (index) {
    case 0:
        Sheet(p, QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.84));
        break;
    case 1: // a disk with its label and shutter
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kDisk);
        p.drawRoundedRect(box, s * 0.08, s * 0.08);
        p.setBrush(kPaper);
        // The white label covers the upper 40% of the disk, inset 0.15 of the size from either
        // side.
        p.drawRect(QRectF(box.left() + s * 0.15, box.top(), box.width() - s * 0.3, box.height() * 0.4));
        p.setBrush(kLines);
        // The grey shutter is half the box wide, starts a quarter of the size in from the left and
        // fills the lowest 30%.
        p.drawRect(QRectF(box.left() + s * 0.25, box.bottom() - box.height() * 0.3, box.width() * 0.5,
                          box.height() * 0.3));
        break;
    case 2: { // an open folder
        p.setPen(QPen(kOutline, 1));
        // The darker tab and back of the folder are drawn first so that the lighter front panel
        // painted next covers their lower part.
        p.setBrush(kFolder.darker(115));
        p.drawRect(QRectF(box.left(), box.top() + s * 0.15, box.width() * 0.4, s * 0.12));
        p.drawRect(QRectF(box.left(), box.top() + s * 0.25, box.width(), box.height() * 0.6));
        QPainterPath front;
        // The front's top edge runs 0.05 of the size past the box's right side and its bottom edge
        // ends 0.05 inside it, which slants the flap open.
        front.moveTo(box.left() + s * 0.12, box.top() + s * 0.42);
        front.lineTo(box.right() + s * 0.05, box.top() + s * 0.42);
        front.lineTo(box.right() - s * 0.05, box.bottom() - s * 0.05);
        front.lineTo(box.left(), box.bottom() - s * 0.05);
        front.closeSubpath();
        p.setBrush(kFolder);
        p.drawPath(front);
        break;
    }
    case 3: // a red cross
        // The pen is 0.16 of the size wide with round caps; the ends are inset 0.08, half the pen,
        // so each cap just reaches the box.
        p.setPen(QPen(kCross, s * 0.16, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft() + QPointF(s * 0.08, s * 0.08), box.bottomRight() - QPointF(s * 0.08, s * 0.08));
        p.drawLine(box.topRight() + QPointF(-s * 0.08, s * 0.08), box.bottomLeft() + QPointF(s * 0.08, -s * 0.08));
        break;
    case 4: { // four small sheets: the list's views
        // Each of the four sheets gets half the box and is shrunk by one pixel on every side; at
        // size 32 a cell is 12.8 and a sheet 10.8.
        const qreal cell = box.width() / 2;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                Sheet(p, QRectF(box.left() + column * cell + 1, box.top() + row * cell + 1, cell - 2, cell - 2));
        break;
    }
    // Any other index leaves the pixmap blank and transparent, and that blank pixmap is kept in
    // the cache like the others.
    default:
        break;
    }
    return pixmap;
}

} // namespace

QPixmap SchemePanelImage(int index, int size)
{
    // Drawn once per picture and size: each form's image lists share them, so
    // the pixmaps Qt caches for their icons do not multiply with the forms.
    static QHash<QPair<int, int>, QPixmap> drawn;
    // The key is the pair of index and size, so one picture at two sizes is drawn and kept twice.
    // Nothing is ever removed from the hash.
    const QPair<int, int> key(index, size);
    if (const auto it = drawn.constFind(key); it != drawn.constEnd())
        return *it;
    const QPixmap pixmap = DrawSchemePanelImage(index, size);
    drawn.insert(key, pixmap);
    return pixmap;
}

} // namespace qv
