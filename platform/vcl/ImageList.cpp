/*
 * Keeps images at the list's size: a bitmap is cut into strips of the list's width with its
 * transparent colour masked, and each piece is scaled to fit.
 */
#include "platform/vcl/ImageList.h"

#include "platform/vcl/Graphics.h"

namespace qv {

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

int TImageList::Add(const TBitmap& bitmap)
{
    const int first = Count();
    // An empty bitmap adds nothing.
    if (bitmap.Empty())
        return -1;
    // A 48-pixel bitmap with width 16 gives 3 pieces; a 40-pixel one gives 2, dropping the last 8
    // columns; a bitmap narrower than the width gives one piece of its own width.
    const int pieces = qMax(1, bitmap.Width() / qMax(1, m_width));
    for (int i = 0; i < pieces; ++i)
        m_images.push_back(
            bitmap.TransparentPixmap(QRect(i * m_width, 0, qMin(m_width, bitmap.Width()), bitmap.Height()))
                .scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return first;
}

int TImageList::AddPixmap(const QPixmap& pixmap)
{
    m_images.push_back(pixmap.scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

QPixmap TImageList::Pixmap(int index) const
{
    // An index out of range gives a null pixmap.
    return index >= 0 && index < Count() ? m_images.at(std::size_t(index)) : QPixmap();
}

} // namespace qv
