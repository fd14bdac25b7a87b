#pragma once

#include "platform/vcl/Component.h"

#include <QPixmap>

namespace qv {

class TBitmap;

// Images of one size, reached by index (tool buttons, list views).
class QV_VCL_EXPORT TImageList : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Count READ Count)

public:
    explicit TImageList(TComponent* owner);

    int Width() const { return m_width; }
    void SetWidth(int width) { m_width = width; }
    int Height() const { return m_height; }
    void SetHeight(int height) { m_height = height; }
    int Count() const { return int(m_images.size()); }
    // Adds the bitmap's transparent picture, split into images of the list's
    // width; returns the index of the first.
    int Add(const TBitmap& bitmap);
    int AddPixmap(const QPixmap& pixmap);
    QPixmap Pixmap(int index) const;
    void Clear() { m_images.clear(); }

private:
    int m_width = 16;
    int m_height = 16;
    std::vector<QPixmap> m_images;
};

} // namespace qv
