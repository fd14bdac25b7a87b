#pragma once

#include "platform/vcl/MaskEdit.h"

namespace qv {

// The range edit of a selection panel: a mask edit whose change
// notification can be held back while its mask is replaced.
class TVeskMaskEdit : public TMaskEdit
{
    Q_OBJECT

public:
    explicit TVeskMaskEdit(TComponent* owner) : TMaskEdit(owner) {}
    void SetChangeSuppressed(bool suppressed) { m_changeSuppressed = suppressed; }
};

} // namespace qv
