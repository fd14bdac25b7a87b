#pragma once

#include "forms/base/QVForm.h"
#include "platform/core/Variant.h"

namespace qv {

class TBitBtn;
class TComboBox;
class TLabel;
class TMemo;
class TStringAlignGrid;

// Who is told when a job is done: one receiver a row of grReceive (user
// number, name, mobile, mail, kind, and whether to show a message, send a
// short text and send a mail), read from and written to the receiver XML of
// the job request. System users come from the user table's lookup window,
// portal users from the portal's web service when the installation has one.
class TfrmNotify : public TQVForm
{
    Q_OBJECT

public:
    // The portal settings decide, at creation, which receiver kind the
    // dialog offers.
    TfrmNotify(TComponent* owner, const QString& portalStartup, const QString& portalService);
    ~TfrmNotify() override;

    TStringAlignGrid* grReceive;
    // The receiver kinds, "1.系统用户" and "5.Portal用户".
    TMemo* me01;
    // The hint of column 0 while a cell is edited.
    TMemo* me04;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;
    // When the notice goes out, in the order of NotifyRuleCodes; the first,
    // "always", is the default.
    TLabel* lblRule;
    TComboBox* cboRule;

    QString PortalStartup, PortalService;
    // The receiver XML made when the user confirms.
    QString ReceiverXml;

    // "StartupPortal" is "Y" and the service has an address.
    bool PortalInUse() const;
    // The kinds the grid offers: the one line of me01 that fits the portal
    // setting.
    QStringList KindList() const;

    // Fills the grid from a receiver XML; a text that does not parse gives
    // one empty row.
    void LoadReceivers(const QString& receivers);
    // The receiver XML of the rows that have a user number; "N" when none has.
    QString MakeReceiverXml();
    // The portal's answer with its users, or empty (a failure has been shown).
    QString GetPortalUsers();
    // Shows the portal users [[number, name], ...]; true and the user chosen
    // when the user confirms.
    bool ChoosePortalUser(const Variant& users, Variant& user);

    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void grReceiveKeyDown(TObject* sender, Word& key, TShiftState shift);
    void grReceiveShowHintCell(TObject* sender, int col, int row, QString& hint);
    void grReceiveEditButtonClick(TObject* sender);
    void BitBtn1Click(TObject* sender);
    // F2 in a control: in a cell editor of grReceive, the receiver lookup.
    virtual void HandleF2(Word key, TWinControl* control);

protected:
    void DoCreate() override;
    void DoShow() override;

private:
    // Puts the kind list into column 4's pick list and its cells.
    void ApplyKinds();
    QString KindLineFor(const QString& type) const;
    void FillReceiverRow(int row, const QStringList& values);
};

} // namespace qv
