#pragma once

#include "forms/base/BaseGene.h"

namespace qv {
class TBitBtn;
class TComboBox;
class TEdit;
class TSpeedButton;
class TSpinEdit;
} // namespace qv

namespace hosttest {

// A condition form for the host's scripted sessions, until the inspection
// report's own form exists. It has that form's names and lookups: the three
// selection panels sp01 (categories, QMSMD), sp02 (items, INVMB, the typed
// text as filter) and sp03 (inspections, QMSME, the typed text as
// parameter), the note and sign-in boxes with the program's defaults and
// their F2 lookups (F2 in edNote1 picks a common phrase), btnPeriod with a run time and start date
// for a periodic job, btnOk that submits the job request to the report server, btnCancel that ends
// with 2, and btnInsert that names a scheme in a modal dialog, asks before replacing one the server
// already keeps, and stores it.
class TfrmInsp12 : public qv::TfrmBaseGene
{
    Q_OBJECT

public:
    static constexpr const char* kVersionStamp = "880827-0.00.01";

    explicit TfrmInsp12(qv::TComponent* owner);
    ~TfrmInsp12() override;

    qv::TSelectPanel* sp01;
    qv::TSelectPanel* sp02;
    qv::TSelectPanel* sp03;
    qv::TEdit* edNoteID;
    qv::TEdit* edNote1;
    qv::TEdit* edSignInID;
    qv::TEdit* edSignIn1;
    qv::TSpeedButton* btnPeriod;
    qv::TSpinEdit* sePeriodHour;
    qv::TSpinEdit* sePeriodMin;
    qv::TEdit* meStartDate;
    // The print date type; its Tag counts the user's changes.
    qv::TComboBox* cboDateType;

    void SetProgramInfo() override;
    bool InitParams(const qv::Variant& params) override;
    void ConfigureConnection(qv::TSocketConnection& connection) override;
    bool FillOptionTexts(qv::Variant& texts, int ownCount) override;
    bool FillOptionValues(qv::Variant& values, int ownCount) override;
    bool FillEnvSettings(qv::Variant& env, int count) override;
    bool BuildConditions() override;
    void HandleF2(qv::Word key, qv::TWinControl* control) override;

private:
    void Submit();
    void SaveSchemeNamed();
};

// The dialog that names a scheme: edConName, btnOK, btnCancel.
class TfrmSchemeName : public qv::TForm
{
    Q_OBJECT

public:
    explicit TfrmSchemeName(qv::TComponent* owner);
    qv::TEdit* edConName;
    qv::TBitBtn* btnOK;
    qv::TBitBtn* btnCancel;
};

} // namespace hosttest
