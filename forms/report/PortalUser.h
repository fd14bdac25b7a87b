#pragma once

#include "forms/report/QVDialogCF.h"
#include "platform/core/Variant.h"

namespace qv {

class TBitBtn;
class TStringAlignGrid;

// The users of the company's portal, one a row (number and name), for the
// user to pick one from.
class TfrmPortalUser : public TfrmQVDialog
{
    Q_OBJECT

public:
    explicit TfrmPortalUser(TComponent* owner);
    ~TfrmPortalUser() override;

    TStringAlignGrid* grUser;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;

    // [user number, user name] of the row chosen, set when the dialog
    // closes; empty when no user row was current.
    Variant SelectedUser;

    // One row per element of the list [[number, name], ...] below the
    // header row.
    void SetUsers(const Variant& users);
    void FormCloseQuery(TObject* sender, bool& canClose);

protected:
    void DoCreate() override;
};

} // namespace qv
