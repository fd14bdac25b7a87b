#pragma once

// One control of every kind a condition scheme keeps, on an option page of a
// condition form, and the property list that names them all. The date edit
// and the date range are date fields of the form; the month edit is a
// year-month field.
#include "controls/BitCheckBox.h"
#include "controls/SelectPanel.h"
#include "forms/base/BaseGene.h"
#include "platform/vcl/CheckBox.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Edit.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/SpinEdit.h"
#include "platform/vcl/Strings.h"
#include "platform/vcl/TabSheet.h"

namespace formtest {

struct SchemeControls
{
    qv::TEdit* edText;
    qv::TMaskEdit* edDay;
    qv::TMaskEdit* edMonth;
    qv::TComboBox* cboKind;
    qv::TCheckBox* chkView;
    qv::TBitCheckBox* bchkNote;
    qv::TRadioButton* rdoFirst;
    qv::TRadioButton* rdoSecond;
    qv::TSpinEdit* seCount;
    qv::TSelectPanel* spRange;     // a range that is no date field
    qv::TSelectPanel* spDates;     // a date range
    qv::TSelectPanel* spList;      // a discrete list
    qv::TSelectPanel* spChoiceOn;  // user choice, range
    qv::TSelectPanel* spChoiceOff; // user choice, list

    // Every control once; the combo box by its item index under a name that
    // is no published property.
    static constexpr const char* kProperties =
        "edText.text;edDay.text;edMonth.text;cboKind.index;chkView.checked;bchkNote.checked;"
        "rdoFirst.checked;rdoSecond.checked;seCount.value;spRange.style;spDates.style;spList.style;"
        "spChoiceOn.style;spChoiceOff.style;";
    static constexpr const char* kDateFields = "edDay,spDates,";

    // Builds the controls on the page (call between BeginLoading and
    // EndLoading of the form's constructor).
    SchemeControls(qv::TfrmBaseGene& form, qv::TWinControl* page)
    {
        int top = 4;
        auto place = [&](auto* control, const char* name, int height = 21) {
            control->SetName(QString::fromLatin1(name));
            control->SetParent(page);
            control->SetBounds(8, top, 200, height);
            top += height + 4;
            return control;
        };
        edText = place(new qv::TEdit(&form), "edText");
        edDay = place(new qv::TMaskEdit(&form), "edDay");
        edMonth = place(new qv::TMaskEdit(&form), "edMonth");
        cboKind = place(new qv::TComboBox(&form), "cboKind");
        cboKind->Items()->SetText(QStringLiteral("甲\n乙\n丙"));
        chkView = place(new qv::TCheckBox(&form), "chkView");
        bchkNote = place(new qv::TBitCheckBox(&form), "bchkNote");
        rdoFirst = place(new qv::TRadioButton(&form), "rdoFirst");
        rdoSecond = place(new qv::TRadioButton(&form), "rdoSecond");
        seCount = place(new qv::TSpinEdit(&form), "seCount");
        auto panel = [&](const char* name, qv::TSelectPanel::TSelectStyle style) {
            auto* p = place(new qv::TSelectPanel(&form), name, 45);
            p->SetCaption(QString::fromLatin1(name));
            p->SetStyle(style);
            return p;
        };
        spRange = panel("spRange", qv::TSelectPanel::sp_Range);
        spDates = panel("spDates", qv::TSelectPanel::sp_Range);
        spList = panel("spList", qv::TSelectPanel::sp_Discrete);
        spChoiceOn = panel("spChoiceOn", qv::TSelectPanel::sp_UserChoice);
        spChoiceOff = panel("spChoiceOff", qv::TSelectPanel::sp_UserChoice);
    }

    // A first set of values (the form's date format is YYYY/MM/DD).
    void Fill()
    {
        edText->SetText(QStringLiteral("螺栓 M8"));
        edDay->SetText(QStringLiteral("2011/06/15"));
        edMonth->SetText(QStringLiteral("2011/06"));
        cboKind->SetItemIndex(2);
        chkView->SetChecked(true);
        bchkNote->SetChecked(true);
        rdoSecond->SetChecked(true);
        seCount->SetValue(7);
        spRange->BeginEdit()->SetText(QStringLiteral("A01"));
        spRange->EndEdit()->SetText(QStringLiteral("A99"));
        spDates->BeginEdit()->SetText(QStringLiteral("2011/06/15"));
        spDates->EndEdit()->SetText(QStringLiteral("2011/07/20"));
        spList->ClearRows();
        spList->AddRow({QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("y")});
        spList->AddRow({QStringLiteral("B"), QStringLiteral("u"), QStringLiteral("v")});
        spChoiceOn->SetUserChoice(true);
        spChoiceOn->BeginEdit()->SetText(QStringLiteral("C1"));
        spChoiceOn->EndEdit()->SetText(QStringLiteral("C9"));
        spChoiceOff->SetUserChoice(false);
        spChoiceOff->ClearRows();
        spChoiceOff->AddRow({QStringLiteral("K1"), QStringLiteral("钢")});
    }

    // Other values in every control (the panels' contents and user-choice
    // flags, not their styles).
    void Change()
    {
        edText->SetText(QStringLiteral("other"));
        edDay->SetText(QStringLiteral("2020/01/01"));
        edMonth->SetText(QStringLiteral("2020/01"));
        cboKind->SetItemIndex(0);
        chkView->SetChecked(false);
        bchkNote->SetChecked(false);
        rdoFirst->SetChecked(true);
        seCount->SetValue(1);
        spRange->BeginEdit()->SetText(QStringLiteral("Z1"));
        spRange->EndEdit()->SetText(QStringLiteral("Z2"));
        spDates->BeginEdit()->SetText(QStringLiteral("2020/01/01"));
        spDates->EndEdit()->SetText(QStringLiteral("2020/01/02"));
        spList->ClearRows();
        spList->AddRow({QStringLiteral("Q")});
        spChoiceOn->SetUserChoice(false);
        spChoiceOff->SetUserChoice(true);
        spChoiceOff->ClearRows();
    }

    // The list text of a panel's rows, as "caption|sub;caption;".
    static QString Rows(const qv::TSelectPanel& panel)
    {
        QString text;
        for (const auto& row : panel.Items()->All())
            text += (QStringList{row->Caption()} + row->SubItems()).join('|') + ';';
        return text;
    }
};

} // namespace formtest
