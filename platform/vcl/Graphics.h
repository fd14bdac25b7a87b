#pragma once

#include "platform/vcl/VclExport.h"
#include "platform/vcl/VclTypes.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPixmap>

#include <functional>

namespace qv {

// A colour value (0x00BBGGRR, or a system colour) as a Qt colour of the
// application's palette.
QV_VCL_EXPORT QColor ColorToQColor(TColor color);
QV_VCL_EXPORT TColor QColorToColor(const QColor& color);

// A device-independent bitmap with the class library's transparency rule:
// unless set otherwise, the colour of the bottom-left pixel is transparent.
class QV_VCL_EXPORT TBitmap : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(int Height READ Height)

public:
    explicit TBitmap(QObject* parent = nullptr);

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    bool Empty() const { return m_image.isNull(); }
    const QImage& Image() const { return m_image; }
    // Replaces the picture (converted to 32 bits without alpha).
    void SetImage(const QImage& image);
    void Clear() { SetImage(QImage()); }
    void Assign(const TBitmap& other) { SetImage(other.m_image); }

    TColor TransparentColor() const;
    // The picture with the transparent colour cut out.
    QPixmap TransparentPixmap(const QRect& part = QRect()) const;

    std::function<void()> OnChange;

private:
    QImage m_image;
};

// Width and height of a text drawn with a font, as a canvas measures it ("&"
// counts as drawn).
QV_VCL_EXPORT int TextWidth(const QFont& font, const QString& text);
QV_VCL_EXPORT int TextHeight(const QFont& font, const QString& text);

} // namespace qv

namespace qv {
// A caption as drawn: a single "&" marks the accelerator and is not shown,
// "&&" shows one "&".
QV_VCL_EXPORT QString StripAccelerator(const QString& caption);
// The accelerator character of a caption (null when it has none).
QV_VCL_EXPORT QChar AcceleratorOf(const QString& caption);
} // namespace qv

#include <QIcon>

namespace qv {
// A button's glyph as an icon: the first image for the normal state and,
// when the bitmap holds two images side by side, the second for the
// disabled state.
QV_VCL_EXPORT QIcon GlyphIcon(const TBitmap& glyph, int numGlyphs);
} // namespace qv
