#pragma once

#include "controls/SelectPanel.h"
#include "forms/base/QVForm.h"

namespace qv {

// Every input control and three selection panels on one form.
class TfrmGallery : public TQVForm
{
    Q_OBJECT

public:
    explicit TfrmGallery(TComponent* owner);

    TSelectPanel* spRange;
    TSelectPanel* spList;
    TSelectPanel* spChoice;

private:
    template <typename T>
    T* Add(TWinControl* parent, const char* name, int left, int top, int width = -1, int height = -1);
};

} // namespace qv
