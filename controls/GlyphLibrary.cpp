#include "controls/GlyphLibrary.h"

#include "platform/core/Library.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <stdexcept>

namespace qv {

namespace {

struct GlyphEntries
{
    std::shared_ptr<Library> library;
    int (*maxId)() = nullptr;
    bool (*load)(QImage*, int) = nullptr;
};

const GlyphEntries& Entries()
{
    static const GlyphEntries entries = [] {
        GlyphEntries e;
        e.library = Library::Open("PmResD5.dll");
        e.maxId = e.library->Function<int (*)()>("GetMaxBmpID");
        e.load = e.library->Function<bool (*)(QImage*, int)>("LoadBmp");
        if (!e.maxId || !e.load)
            throw std::runtime_error("PmResD5.so lacks GetMaxBmpID or LoadBmp");
        return e;
    }();
    return entries;
}

} // namespace

int GlyphLibrary::GetMaxBmpID()
{
    return Entries().maxId();
}

bool GlyphLibrary::LoadBmp(TBitmap& bitmap, int number)
{
    // The library stays loaded and its pictures do not change: each number
    // is drawn once, and the buttons of every form share that picture.
    static QHash<int, QImage> loaded;
    if (const auto it = loaded.constFind(number); it != loaded.constEnd()) {
        bitmap.SetImage(*it);
        return true;
    }
    QImage image;
    if (!Entries().load(&image, number))
        return false;
    loaded.insert(number, image);
    bitmap.SetImage(image);
    return true;
}

QImage CheckBoxImage(const QString& name)
{
    // A 12 x 12 box on a magenta background that the box treats as transparent.
    QImage image(19, 14, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const bool grayed = name == QLatin1String("GRAYED");
    p.setPen(QColor(80, 80, 80));
    p.setBrush(grayed ? QColor(225, 225, 225) : QColor(255, 255, 255));
    p.drawRect(3, 1, 12, 12);
    if (name == QLatin1String("CHECKED") || grayed) {
        p.setPen(QPen(grayed ? QColor(128, 128, 128) : QColor(20, 20, 20), 2));
        p.drawLine(6, 7, 8, 10);
        p.drawLine(8, 10, 13, 4);
    }
    return image;
}

} // namespace qv
