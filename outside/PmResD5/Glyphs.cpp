// The pictures of the glyph library, drawn pixel-exact (no antialiasing, so
// that the transparent colour never blends into the edges).
#include <QImage>
#include <QPainter>

namespace {

constexpr QRgb kTransparent = qRgb(255, 0, 255);
const QColor kOutline(40, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kBlue(30, 90, 190);
const QColor kLightBlue(170, 205, 245);
const QColor kRed(200, 30, 30);
const QColor kGreen(30, 140, 60);
const QColor kYellow(245, 200, 60);
const QColor kGrey(150, 150, 150);

void Page(QPainter& p, int x, int y, int w, int h)
{
    p.setPen(kOutline);
    p.setBrush(kPaper);
    p.drawRect(x, y, w - 1, h - 1);
}

void Lines(QPainter& p, int x, int y, int w, int count, int step, const QColor& color)
{
    p.setPen(color);
    for (int i = 0; i < count; ++i)
        p.drawLine(x, y + i * step, x + w - 1, y + i * step);
}

void Magnifier(QPainter& p, int cx, int cy)
{
    p.setPen(kOutline);
    p.setBrush(kLightBlue);
    p.drawEllipse(cx - 3, cy - 3, 6, 6);
    p.setPen(QPen(kOutline, 2));
    p.drawLine(cx + 3, cy + 3, cx + 6, cy + 6);
    p.setPen(QPen(kOutline, 1));
}

void Person(QPainter& p, int x, int y, const QColor& shirt)
{
    p.setPen(kOutline);
    p.setBrush(QColor(250, 210, 170));
    p.drawEllipse(x + 2, y, 4, 4);
    p.setBrush(shirt);
    p.drawRect(x, y + 6, 8, 5);
}

void Cross(QPainter& p, int x, int y, int size)
{
    p.setPen(QPen(kRed, 2));
    p.drawLine(x, y, x + size, y + size);
    p.drawLine(x + size, y, x, y + size);
    p.setPen(QPen(kOutline, 1));
}

} // namespace

QImage DrawGlyph(int number)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(kTransparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (number) {
    case 4: // clear the list: a list with a red cross
        Page(p, 1, 1, 11, 13);
        Lines(p, 3, 4, 7, 4, 2, kBlue);
        Cross(p, 9, 8, 5);
        break;
    case 8: // look up: a field with a magnifier
        p.setPen(kOutline);
        p.setBrush(kPaper);
        p.drawRect(0, 3, 10, 6);
        Lines(p, 2, 6, 5, 1, 1, kGrey);
        Magnifier(p, 9, 9);
        break;
    case 9: { // pick a date: a calendar sheet
        Page(p, 1, 2, 14, 13);
        p.fillRect(2, 3, 12, 3, kRed);
        p.setPen(kOutline);
        p.drawLine(4, 1, 4, 3);
        p.drawLine(11, 1, 11, 3);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                p.fillRect(3 + col * 3, 7 + row * 2, 2, 1, row == 1 && col == 2 ? kRed : kBlue);
        break;
    }
    case 39: // choose users: two people
        Person(p, 0, 2, kBlue);
        Person(p, 7, 4, kGreen);
        break;
    case 47: // delete a row: rows with the middle one struck out
        Page(p, 0, 1, 13, 13);
        Lines(p, 2, 4, 9, 3, 4, kBlue);
        p.fillRect(1, 7, 11, 3, kLightBlue);
        p.setPen(QPen(kRed, 2));
        p.drawLine(9, 8, 15, 8);
        break;
    case 68: // look up in a table: a grid with a magnifier
        Page(p, 0, 0, 12, 12);
        p.setPen(kGrey);
        for (int i = 3; i < 12; i += 3) {
            p.drawLine(1, i, 10, i);
            p.drawLine(i, 1, i, 10);
        }
        Magnifier(p, 10, 10);
        break;
    case 81: // look up in a tree: a folder with a magnifier
        p.setPen(kOutline);
        p.setBrush(kYellow);
        p.drawRect(0, 3, 12, 8);
        p.drawRect(0, 1, 5, 2);
        Magnifier(p, 10, 10);
        break;
    case 1: // save: a disk
        p.setPen(kOutline);
        p.setBrush(kBlue);
        p.drawRect(1, 1, 13, 13);
        p.fillRect(4, 2, 7, 5, kPaper);
        p.fillRect(5, 10, 5, 4, kGrey);
        break;
    case 2: // open: an open folder
        p.setPen(kOutline);
        p.setBrush(kYellow);
        p.drawRect(0, 4, 13, 9);
        p.drawRect(0, 2, 5, 2);
        break;
    case 3: // delete: a red cross
        Cross(p, 3, 3, 9);
        break;
    default: // a plain document
        Page(p, 3, 1, 10, 14);
        Lines(p, 5, 4, 6, 4, 2, kGrey);
        break;
    }
    // The bottom-left pixel decides the transparent colour; keep it free.
    image.setPixel(0, 15, kTransparent);
    if (number != 4)
        return image;
    // The clear-list glyph carries its own disabled look beside it.
    QImage both(32, 16, QImage::Format_RGB32);
    both.fill(kTransparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb c = image.pixel(x, y);
            both.setPixel(x, y, c);
            if ((c & 0xFFFFFF) != (kTransparent & 0xFFFFFF)) {
                const int grey = qBound(110, qGray(c) / 2 + 110, 200);
                both.setPixel(16 + x, y, qRgb(grey, grey, grey));
            }
        }
    return both;
}
