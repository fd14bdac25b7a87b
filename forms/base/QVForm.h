#pragma once

#include "lang/CodeConverter.h"
#include "lang/LanguageController.h"
#include "platform/vcl/Form.h"

namespace qv {

// The base of every form of the plug-in: its code converter, the fonts and
// disabled-state glyphs it sets up once its components exist, and the
// conversion of all its texts to the user's code page, done once.
//
// Language files: at every show, the file of each class of the form's chain
// (base class first) is applied to the form and its components, so a later
// class overrides what an earlier one set; LocalText reads single messages.
class TQVForm : public TForm
{
    Q_OBJECT
    Q_PROPERTY(qv::TCodeConverter* QvConverter READ QvConverter)
    Q_PROPERTY(qv::TQvLangController* LangController READ LangController)

public:
    // Raises ETranslatorError when the converter cannot bind its library.
    explicit TQVForm(TComponent* owner);

    TCodeConverter* QvConverter() const { return m_converter; }
    TQvLangController* LangController() const { return m_langController; }
    bool Translated() const { return m_translated; }
    bool AutoLanguage() const { return m_autoLanguage; }
    void SetAutoLanguage(bool on) { m_autoLanguage = on; }

    // Converts all texts to the user's code page the first time only.
    void TranslateOnce();
    int ConverterMessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);
    // The message key of the language file named section (a class name); the
    // default, in the user's code page, when the file or the key is missing.
    virtual QString LocalText(const QString& section, const QString& key, const QString& defaultText);
    QString SystemCodePage() const { return m_converter->SystemCodePage(); }
    QString UICodePage() const { return m_converter->UICodePage(); }

    // The class names from the first below the form class down to the
    // form's own, in which order language packages apply.
    QStringList ClassChain() const;

protected:
    // Walks the components: input-method names emptied, the 437 font rule,
    // disabled glyphs for buttons that carry a single glyph.
    void DoCreate() override;
    void DoShow() override;
    // Applies the language file of one class when it exists. A file that is
    // not well-formed raises ELanguageControllerError.
    virtual void ApplyLanguagePackage(const QString& className);

private:
    void PrepareButtonGlyphs(TComponent& component);

    TCodeConverter* m_converter;
    TQvLangController* m_langController;
    bool m_translated = false;
    bool m_autoLanguage = true;
};

} // namespace qv
