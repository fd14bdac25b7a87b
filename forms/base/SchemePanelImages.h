#pragma once

#include <QPixmap>

namespace qv {

// The pictures of the scheme panel, drawn in code at any square size:
// 0 a scheme, 1 save, 2 open, 3 delete, 4 change the view.
QPixmap SchemePanelImage(int index, int size);
inline constexpr int kSchemePanelImageCount = 5;

} // namespace qv
