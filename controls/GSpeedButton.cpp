#include "controls/GSpeedButton.h"

#include "controls/GlyphLibrary.h"
#include "platform/vcl/DialogService.h"

namespace qv {

TGSpeedButton::TGSpeedButton(TComponent* owner) : TSpeedButton(owner) {}

void TGSpeedButton::SetGlyphIndex(int index)
{
    if (index == m_glyphIndex)
        return;
    m_glyphIndex = index;
    SetCaption(QString::number(index));
    try {
        if (index == 0 || index > GlyphLibrary::GetMaxBmpID()) {
            Glyph()->Clear();
            return;
        }
        // A number the library does not hold (a negative one) is no error:
        // the button shows the number, as for one above the highest.
        TBitmap bitmap;
        if (!GlyphLibrary::LoadBmp(bitmap, index)) {
            Glyph()->Clear();
            return;
        }
        SetCaption(QString());
        SetNumGlyphs(bitmap.Height() > 0 ? bitmap.Width() / bitmap.Height() : 1);
        Glyph()->Assign(bitmap);
    } catch (const std::exception&) {
        Glyph()->Clear(); // not the glyph of the number before
        MessageDlg(QStringLiteral("读取 BMP 发生错误"), mtError, Buttons({mbOK}));
    }
}

} // namespace qv
