/*
 * Shows a list of portal users in a two-column grid below one header row and records the row that
 * is current when the dialog closes. SetUsers fills the grid before the dialog is shown.
 * FormCloseQuery is hooked to OnCloseQuery and can also be called directly; it turns the current
 * row into SelectedUser. DoCreate runs after construction and replaces the header captions with
 * language-file texts, keeping the captions set here when none are given.
 */
#include "forms/report/PortalUser.h"

#include "forms/base/VariantText.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/StringAlignGrid.h"

namespace qv {

TfrmPortalUser::TfrmPortalUser(TComponent* owner) : TfrmQVDialog(owner)
{
    BeginLoading();
    SetName(QStringLiteral("frmPortalUser"));
    SetCaption(QStringLiteral("Portal 用户信息查询"));
    SetClientWidth(359);
    SetClientHeight(426);

    // The grid is read-only and selects whole rows, so the current row stands for the user picked;
    // row 0 holds the captions.
    grUser = new TStringAlignGrid(this);
    grUser->SetName(QStringLiteral("grUser"));
    grUser->SetParent(this);
    grUser->SetBounds(8, 8, 343, 372);
    grUser->SetColCount(2);
    grUser->SetRowCount(2);
    grUser->SetFixedCols(0);
    grUser->SetFixedRows(1);
    grUser->SetEditing(false);
    grUser->SetRowSelect(true);
    grUser->SetColWidths(0, 154);
    grUser->SetColWidths(1, 143);
    grUser->SetCells(0, 0, QStringLiteral("用户编号"));
    grUser->SetCells(1, 0, QStringLiteral("用户名称"));

    BitBtn1 = new TBitBtn(this);
    BitBtn1->SetName(QStringLiteral("BitBtn1"));
    BitBtn1->SetParent(this);
    BitBtn1->SetCaption(QStringLiteral("确定"));
    BitBtn1->SetBounds(188, 390, 75, 25);
    BitBtn1->SetDefault(true);
    BitBtn1->SetModalResult(mrOk);

    BitBtn2 = new TBitBtn(this);
    BitBtn2->SetName(QStringLiteral("BitBtn2"));
    BitBtn2->SetParent(this);
    BitBtn2->SetCaption(QStringLiteral("取消"));
    BitBtn2->SetBounds(272, 390, 75, 25);
    BitBtn2->SetCancel(true);
    BitBtn2->SetModalResult(mrCancel);
    EndLoading();

    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
}

TfrmPortalUser::~TfrmPortalUser()
{
    BeforeDestruction();
}

void TfrmPortalUser::DoCreate()
{
    TfrmQVDialog::DoCreate();
    // The header captions are messages of the language file ("Cells00",
    // "Cells10"), as the receiver dialog's are.
    for (int c = 0; c < grUser->ColCount(); ++c)
        grUser->SetCells(c, 0,
                         LocalText(QStringLiteral("TfrmPortalUser"),
                                   QStringLiteral("Cells%1").arg(c) + QLatin1Char('0'),
                                   grUser->Cells(c, 0)));
}

void TfrmPortalUser::SetUsers(const Variant& users)
{
    // A Variant that is not an array counts as no users, which leaves the grid with its header row
    // only.
    const int count = users.IsArray() ? int(users.ElementCount()) : 0;
    grUser->SetRowCount(count + 1);
    int row = 1;
    if (count > 0)
        for (const Variant& user : users.Elements()) {
            // An element that is not an array of at least two items leaves its row blank, but the
            // row still advances, so element k always lands in row k + 1.
            if (user.IsArray() && user.ElementCount() >= 2) {
                grUser->SetCells(0, row, TextOrEmpty(user.Elements()[0]));
                grUser->SetCells(1, row, TextOrEmpty(user.Elements()[1]));
            }
            ++row;
        }
    // With users present, the first data row becomes current, so confirming at once picks the
    // first user.
    if (count > 0)
        grUser->SetRow(1);
}

void TfrmPortalUser::FormCloseQuery(TObject*, bool&)
{
    // The row must be a data row inside the grid and carry a user number; otherwise SelectedUser
    // is reset to an empty Variant. canClose is never changed, so the dialog always closes.
    const int row = grUser->Row();
    if (row >= grUser->FixedRows() && row < grUser->RowCount() && !grUser->Cells(0, row).isEmpty())
        SelectedUser = Variant::ArrayOf({Text(grUser->Cells(0, row)), Text(grUser->Cells(1, row))});
    else
        SelectedUser = Variant();
}

} // namespace qv
