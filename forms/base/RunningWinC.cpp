/*
 * Builds the busy window in code between BeginLoading and EndLoading: a 16-pixel animation at the
 * left and a transparent label beside it, both on the form's aqua colour. The animation starts
 * inactive and only SetRunning switches it, while Running reads its state back.
 */
#include "forms/base/RunningWinC.h"

namespace qv {

TfrmRunningWinC::TfrmRunningWinC(TComponent* owner) : TQVForm(owner)
{
    BeginLoading();
    SetName(QStringLiteral("frmRunningWinC"));
    SetBorderStyle(bsNone);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 158, 51);
    SetColor(clAqua);
    SetCaption(QStringLiteral("报表开启中，请稍候..."));

    Animate1 = new TAnimate(this);
    Animate1->SetName(QStringLiteral("Animate1"));
    Animate1->SetParent(this);
    Animate1->SetBounds(8, 17, 16, 16);
    Animate1->SetColor(clAqua);
    Animate1->SetCommonAVI(aviFindFile);
    Animate1->SetStopFrame(8);
    Animate1->SetActive(false);

    Label1 = new TLabel(this);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetParent(this);
    Label1->Font()->SetName(QStringLiteral("宋体"));
    Label1->Font()->SetHeight(-13);
    Label1->Font()->SetColor(clRed);
    Label1->SetTransparent(true);
    Label1->SetCaption(QStringLiteral("报表开启中，请稍候..."));
    Label1->SetLeft(30);
    // The label is centred in the 51-pixel form using the height it has after its font and caption
    // are set, which is why this line comes last; a label 17 pixels high gets a top of (51 - 17) /
    // 2 = 17, the animation's own top.
    Label1->SetTop((51 - Label1->Height()) / 2);
    EndLoading();
}

void TfrmRunningWinC::SetRunning(bool running)
{
    Animate1->SetActive(running);
}

} // namespace qv
