#include "forms/base/QVForm.h"

#include "controls/QvBtnDBEdit.h"
#include "controls/SelectPanel.h"
#include "forms/base/DisabledGlyph.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/BitBtn.h"
#include "platform/vcl/SpeedButton.h"
#include "platform/vcl/TypInfo.h"

#include <unordered_map>

namespace qv {

namespace {

template <typename Button>
void GiveDisabledGlyph(Button* button)
{
    if (!button || button->Glyph()->Empty() || button->NumGlyphs() != 1)
        return;
    AddDisabledGlyph(*button->Glyph());
    button->SetNumGlyphs(2);
}

} // namespace

TQVForm::TQVForm(TComponent* owner)
    : TForm(owner), m_converter(new TCodeConverter(this)), m_langController(new TQvLangController(this))
{
    m_langController->SetName(QStringLiteral("LangController"));
}

void TQVForm::PrepareButtonGlyphs(TComponent& component)
{
    if (auto* edit = qobject_cast<TQvBtnDBEdit*>(&component))
        GiveDisabledGlyph(edit->Button());
    else if (auto* speed = qobject_cast<TSpeedButton*>(&component))
        GiveDisabledGlyph(speed);
    else if (auto* bit = qobject_cast<TBitBtn*>(&component))
        GiveDisabledGlyph(bit);
    else if (auto* panel = qobject_cast<TSelectPanel*>(&component))
        for (TF2Button* button : {panel->BeginF2(), panel->EndF2(), panel->ListF2()})
            GiveDisabledGlyph(button);
}

void TQVForm::DoCreate()
{
    const bool westernUi = m_converter->UICodePage() == QLatin1String("437");
    // Whether a class publishes ImeName, asked once per class: the answer
    // for a missing property is a search through all of the class's.
    std::unordered_map<const QMetaObject*, bool> imeNameClasses;
    auto hasImeName = [&](const TComponent* component) {
        const auto [entry, added] = imeNameClasses.try_emplace(component->metaObject(), false);
        if (added)
            entry->second = IsPublishedProp(component, QStringLiteral("ImeName"));
        return entry->second;
    };
    const std::vector<TComponent*> components = ComponentList();
    for (TComponent* component : components) {
        try {
            if (hasImeName(component))
                SetPropValue(component, QStringLiteral("ImeName"), QString());
            if (westernUi)
                if (auto* font = qobject_cast<TFont*>(GetObjectProp(component, QStringLiteral("Font")))) {
                    // Character set and name change as one: each change of
                    // a control's font travels down to every widget below it.
                    TFont western;
                    western.Assign(*font);
                    western.SetCharset(TFont::GB2312_CHARSET);
                    western.SetName(QStringLiteral("Tahoma"));
                    font->Assign(western);
                }
        } catch (const EPropertyError&) {
        }
        PrepareButtonGlyphs(*component);
    }
    TForm::DoCreate();
}

void TQVForm::DoShow()
{
    // A language file that is not well-formed is reported as an error; the
    // files of the other classes and the rest of the show still go on.
    if (m_autoLanguage) {
        // The configuration is read once for the whole chain, afresh at each show.
        const TLangFolderHold folderHold(*m_langController);
        for (const QString& className : ClassChain()) {
            try {
                ApplyLanguagePackage(className);
            } catch (const ELanguageControllerError&) {
                Application()->HandleException(this);
            }
        }
    }
    TForm::DoShow();
}

void TQVForm::ApplyLanguagePackage(const QString& className)
{
    m_langController->SetLangPackageName(className);
    // Read afresh at every show, so that an edited file shows at once; a
    // class without a file is skipped.
    if (!m_langController->OpenAfresh())
        return;
    m_langController->GetReader()->LoadComponent(this);
}

QStringList TQVForm::ClassChain() const
{
    QStringList chain;
    for (const QMetaObject* meta = metaObject(); meta && meta != &TForm::staticMetaObject;
         meta = meta->superClass()) {
        QString name = QString::fromLatin1(meta->className());
        chain.prepend(name.mid(name.lastIndexOf(QLatin1Char(':')) + 1));
    }
    return chain;
}

void TQVForm::TranslateOnce()
{
    if (m_translated)
        return;
    m_converter->ConvertForm(*this);
    m_translated = true;
}

int TQVForm::ConverterMessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return m_converter->ConverterMessageDlg(text, type, buttons);
}

QString TQVForm::LocalText(const QString& section, const QString& key, const QString& defaultText)
{
    return LookupLangMsg(m_langController->DesignType(), section, key, m_converter->ConvertUIText(defaultText));
}

} // namespace qv
