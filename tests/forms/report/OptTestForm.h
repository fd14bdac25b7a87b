/*
 * Builds a test report form on TfrmBaseOpt with three conditions on its first option sheet: a date
 * range panel, a masked single-date edit with a label bound to it, and a discrete list panel. The
 * constructor creates these controls between BeginLoading and EndLoading. SetProgramInfo declares
 * three options and puts sp01 and edDay ahead of the inherited date fields. FillOptionTexts and
 * FillOptionValues each call the base first and return false if it fails. They then fill slots 1
 * to 3 in the same order, so the caption and control name in slot n match that control's value in
 * slot n.
 */
#pragma once

// A report form on the job-option layer with conditions of its own that the
// inspection form does not have: a date range panel and a single date edit
// (both date fields, so both can be made dynamic), and a list panel.
#include "controls/DBLabel.h"
#include "controls/SelectPanel.h"
#include "forms/report/BaseOpt.h"
#include "platform/vcl/MaskEdit.h"
#include "platform/vcl/TabSheet.h"

namespace formtest {

class TfrmOptTest : public qv::TfrmBaseOpt
{
public:
    TfrmOptTest() : TfrmBaseOpt(nullptr)
    {
        BeginLoading();
        SetName(QStringLiteral("frmInsTest"));
        ModuleFileName = QStringLiteral("/opt/halvex/lib/INSP12C.so");
        sp01 = new qv::TSelectPanel(this);
        sp01->SetName(QStringLiteral("sp01"));
        sp01->SetParent(tsOption1);
        sp01->SetCaption(QStringLiteral("检验日期"));
        sp01->SetBounds(8, 8, 340, 45);
        edDay = new qv::TMaskEdit(this);
        edDay->SetName(QStringLiteral("edDay"));
        edDay->SetParent(tsOption1);
        edDay->SetBounds(80, 64, 85, 21);
        lblDay = new qv::TDBLabel(this);
        lblDay->SetName(QStringLiteral("lblDay"));
        lblDay->SetParent(tsOption1);
        lblDay->SetCaption(QStringLiteral("结账日"));
        // Ties the label to the edit, and slot 2's text takes its caption from this label.
        lblDay->SetFocusControl(edDay);
        sp02 = new qv::TSelectPanel(this);
        sp02->SetName(QStringLiteral("sp02"));
        sp02->SetParent(tsOption1);
        sp02->SetCaption(QStringLiteral("品号"));
        sp02->SetStyle(qv::TSelectPanel::sp_Discrete);
        sp02->SetBounds(8, 96, 340, 100);
        EndLoading();
    }
    ~TfrmOptTest() override { BeforeDestruction(); }

    void SetProgramInfo() override
    {
        TfrmBaseOpt::SetProgramInfo();
        SetOptionCount(3);
        // The form's own fields come first, and the inherited list is appended unchanged after the
        // trailing comma.
        SetDateFields(QStringLiteral("sp01,edDay,") + DateFields);
    }

    bool FillOptionTexts(qv::Variant& texts, int own) override
    {
        if (!TfrmBaseOpt::FillOptionTexts(texts, own))
            return false;
        texts[1] = qv::Variant::ArrayOf({sp01->Caption().toStdString(), "sp01"});
        texts[2] = qv::Variant::ArrayOf({lblDay->Caption().toStdString(), "edDay"});
        texts[3] = qv::Variant::ArrayOf({sp02->Caption().toStdString(), "sp02"});
        return true;
    }

    bool FillOptionValues(qv::Variant& values, int own) override
    {
        if (!TfrmBaseOpt::FillOptionValues(values, own))
            return false;
        // Both ends of the range go through NormaliseDate, as the single date does, so the range
        // and edDay have the same form.
        values[1] = qv::Variant::ArrayOf({"\x04", NormaliseDate(sp01->BeginEdit()->GetText()).toStdString(),
                                          NormaliseDate(sp01->EndEdit()->GetText()).toStdString()});
        values[2] = NormaliseDate(edDay->GetText()).toStdString();
        // sp02 is discrete, so its value is written into slot 3 by SelectPanelValue rather than as
        // a begin/end pair.
        SelectPanelValue(*sp02, values, 3);
        return true;
    }

    qv::TSelectPanel* sp01;
    qv::TMaskEdit* edDay;
    qv::TDBLabel* lblDay;
    qv::TSelectPanel* sp02;
};

} // namespace formtest
