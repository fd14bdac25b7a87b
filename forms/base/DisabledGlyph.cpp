#include "forms/base/DisabledGlyph.h"

#include <QHash>
#include <QPainter>

namespace qv {

QImage DisabledImage(const QImage& source, QRgb transparent, QRgb face, QRgb highlight, QRgb shadow)
{
    const QImage glyph = source.convertToFormat(QImage::Format_RGB888);
    const int w = glyph.width();
    const int h = glyph.height();
    transparent &= 0xFFFFFF;
    auto colour = [&](int x, int y) {
        x = qBound(0, x, w - 1);
        y = qBound(0, y, h - 1);
        return glyph.pixel(x, y) & 0xFFFFFF;
    };
    // The mask: the pixels that take part in the picture.
    std::vector<bool> mask(std::size_t(w) * std::size_t(h), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = colour(x, y);
            if (c == transparent)
                continue;
            const bool dark = qRed(c) + qGreen(c) + qBlue(c) < 384;
            const bool edge = colour(x, y - 1) == transparent || colour(x, y + 1) == transparent ||
                              colour(x - 1, y) == transparent || colour(x + 1, y) == transparent;
            mask[std::size_t(y) * std::size_t(w) + std::size_t(x)] = dark || edge;
        }
    QImage result(w, h, QImage::Format_RGB888);
    result.fill(QColor(face));
    // The mask is laid on twice: highlight one pixel down and right, then shadow.
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? 1 : 0;
        const QRgb paint = pass == 0 ? highlight : shadow;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (mask[std::size_t(y) * std::size_t(w) + std::size_t(x)] && x + offset < w && y + offset < h)
                    result.setPixel(x + offset, y + offset, paint | 0xFF000000);
    }
    return result;
}

void AddDisabledGlyph(TBitmap& glyph)
{
    if (glyph.Empty())
        return;
    const QImage image = glyph.Image();
    const QRgb transparent = ColorToQColor(glyph.TransparentColor()).rgb();
    // Every form gives its buttons the disabled look afresh, from the same
    // few pictures: the finished pair is kept per picture and transparent
    // colour (and shared, as images are).
    QByteArray key(reinterpret_cast<const char*>(image.constBits()), qsizetype(image.sizeInBytes()));
    key += QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()) + '/' +
           QByteArray::number(int(image.format())) + '/' + QByteArray::number(transparent);
    static QHash<QByteArray, QImage> pairs;
    if (const auto it = pairs.constFind(key); it != pairs.constEnd()) {
        glyph.SetImage(*it);
        return;
    }
    const QImage disabled = DisabledImage(image, transparent, ColorToQColor(clBtnFace).rgb(),
                                          ColorToQColor(clBtnHighlight).rgb(), ColorToQColor(clBtnShadow).rgb());
    QImage both(image.width() * 2, image.height(), QImage::Format_RGB32);
    both.fill(transparent);
    QPainter painter(&both);
    painter.drawImage(0, 0, image);
    painter.drawImage(image.width(), 0, disabled);
    painter.end();
    // Pictures set at run time could be many: the cache stays small.
    constexpr qsizetype kMostPairs = 256;
    if (pairs.size() >= kMostPairs)
        pairs.clear();
    pairs.insert(key, both);
    glyph.SetImage(both);
}

} // namespace qv
