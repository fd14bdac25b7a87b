#pragma once

#include "platform/vcl/SpinEdit.h"

namespace qv {

// A spin edit that drops a sign typed after the first character (the last
// character goes), and reports a change only for a text that is not blank.
class TQvSpinEdit : public TSpinEdit
{
    Q_OBJECT

public:
    explicit TQvSpinEdit(TComponent* owner) : TSpinEdit(owner) {}

protected:
    void Change() override;

private:
    bool m_trimming = false;
};

} // namespace qv
