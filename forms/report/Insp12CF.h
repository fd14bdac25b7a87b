#pragma once

#include "forms/report/BaseRpt.h"

namespace qv {

class TSelectPanel;

// The condition form of the inspection-record report: the report is
// restricted by quality-control category (sp01), item number (sp02) and
// inspection number (sp03), each a range or a list of chosen values. The
// print date, output, notes, sign-in, generation time, schedule and notice
// come from the layers below.
class TfrmInsp12 : public TfrmBaseRpt
{
    Q_OBJECT

public:
    explicit TfrmInsp12(TComponent* owner);
    ~TfrmInsp12() override;

    TSelectPanel* sp01;
    TSelectPanel* sp02;
    TSelectPanel* sp03;

    void SetProgramInfo() override;
    bool InitParams(const Variant& params) override;
    bool FillOptionTexts(Variant& texts, int ownCount) override;
    bool FillOptionValues(Variant& values, int ownCount) override;
    void HandleF2(Word key, TWinControl* control) override;

protected:
    void DoCreate() override;

private:
    TSelectPanel* MakePanel(const char* name, const char* caption, const char* subject, int left,
                            int top, int tabOrder, int glyphIndex, bool userChoice);
};

} // namespace qv
