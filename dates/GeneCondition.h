#pragma once

#include "forms/base/QVForm.h"
#include "platform/core/Variant.h"

namespace qv {

class TBitCheckBox;
class TButton;
class TComboBox;
class TDBLabel;
class TEdit;
class TfrmBaseGene;
class TGroupBox;
class TLabel;
class TPanel;
class TSpinEdit;

// The dialog that names a condition scheme before it is saved, asks before
// a scheme of that name is replaced, and binds each of the report's own date
// fields to a relative date rule.
//
// The rules live in the owning form's DateConditions, one date-condition
// entry per item of cbodatecondition, in the same order: the dialog builds
// them when it opens (every rule off) and rewrites the selected one as the
// user changes its controls; the scheme save then computes the stored dates
// from them. A single date field has one row of rule controls (pnEdit), a
// date range two (pnSp: its beginning and its end).
class TfrmGeneCondition : public TQVForm
{
    Q_OBJECT

public:
    // fieldList: the form's comma list of date fields; the last skipCount
    // names are left out (the base forms' own fields, listed last).
    TfrmGeneCondition(TfrmBaseGene& form, const QString& fieldList, int skipCount);
    ~TfrmGeneCondition() override;

    // Shows the dialog modally and answers [scheme name, field list, replace
    // an existing scheme]; three empty texts when the user cancels.
    static Variant Open(const QString& fieldList, TfrmBaseGene& form, int skipCount);

    TDBLabel* lblCondition;
    TEdit* edConName;
    TGroupBox* gbDateFields;
    TLabel* lblPeriod13;
    TComboBox* cbodatecondition;
    TPanel* pnEdit;
    TBitCheckBox* edSetDate;
    TLabel* lblPeriod15;
    TSpinEdit* seSetDay1;
    TComboBox* cboSetDay1;
    TComboBox* cboSetDay2;
    TSpinEdit* seSetDay2;
    TLabel* lblPeriod16;
    TPanel* pnSp;
    TBitCheckBox* spDate_B;
    TLabel* lblPeriodB;
    TSpinEdit* seSetDay_B1;
    TComboBox* cboSetDay_B1;
    TComboBox* cboSetDay_B2;
    TSpinEdit* seSetDay_B2;
    TLabel* lblPeriodB1;
    TBitCheckBox* spDate_E;
    TLabel* lblPeriodE;
    TSpinEdit* seSetDay_E1;
    TComboBox* cboSetDay_E1;
    TComboBox* cboSetDay_E2;
    TSpinEdit* seSetDay_E2;
    TLabel* lblPeriodE1;
    TButton* btnOk;
    TButton* btnCancel;

    bool Replace() const { return m_replace; }

    // Builds one entry per date field and shows the first.
    void SetDateEnv();
    // Shows the selected entry in the rule controls.
    void cbodateconditionChange(TObject* sender);
    void btnOkClick(TObject* sender);
    void FormKeyPress(TObject* sender, QChar& key);

protected:
    void DoCreate() override;

private:
    // One row of rule controls: a single date's, or a range's beginning or end.
    struct RuleRow
    {
        TBitCheckBox* On;
        TSpinEdit* Count;
        TComboBox* Unit;
        TComboBox* Kind;
        TSpinEdit* Days;
    };
    RuleRow SingleRow() const;
    RuleRow BeginRow() const;
    RuleRow EndRow() const;

    void CreateComponents();
    // The enabling of a row by its check box and kind, for a day ("D") or a
    // year-month field.
    void EnableRow(const RuleRow& row, bool monthField, bool endRow);
    // The fields of a row's entry part: flag, count, unit, kind, days.
    static QString RowText(const RuleRow& row);
    void ShowRow(const RuleRow& row, const QStringList& fields, int first);
    // Rewrites the selected entry from the controls.
    void StoreEntry();
    // The selected entry's kind and D/M field.
    bool SelectedIsRange() const;
    bool SelectedIsMonth() const;
    void RuleChanged();
    void KindChanged(const RuleRow& row);
    void CheckChanged(const RuleRow& row, bool endRow);
    // Leaving a count or days box: anything but a non-zero integer becomes 0.
    void CountExit(TSpinEdit* box);

    TfrmBaseGene& m_form;
    QString m_fieldList;
    int m_skipCount;
    bool m_replace = false;
    // Set when the user enters a rule control; cleared when an entry is shown.
    bool m_editing = false;
    // Set while an entry is put into the controls.
    bool m_showing = false;
};

} // namespace qv
