#pragma once

#include "lang/CodePageSettings.h"
#include "lang/Translator.h"
#include "platform/core/Variant.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/DialogService.h"
#include "platform/vcl/Font.h"

#include <memory>

namespace qv {

class TForm;
class TListView;
class TStringAlignGrid;

// Every form's converter between the code pages in force: single texts and
// variant trees in either direction, all visible texts of a form at once,
// and the fonts that can show the result.
//
// Conversion kinds: 0 none, 1 BIG5 text to GB text, 2 GB text to BIG5 text,
// 4 no text conversion, GB fonts only. Settings are read once, at creation;
// the translator (the conversion library) exists only when the user
// interface needs conversion (UIKind not 0).
class TCodeConverter : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(TDesignType DesignType READ DesignType WRITE SetDesignType)
    Q_PROPERTY(QString SystemCodePage READ SystemCodePage)
    Q_PROPERTY(QString UICodePage READ UICodePage)
    Q_PROPERTY(QString DBCodePage READ DBCodePage)
    Q_PROPERTY(int UIKind READ UIKind)
    Q_PROPERTY(int DBKind READ DBKind)

public:
    enum TDesignType { dtClient, dtServer };
    Q_ENUM(TDesignType)

    // Raises ETranslatorError when a needed conversion library cannot be bound.
    explicit TCodeConverter(TComponent* owner);
    ~TCodeConverter() override;

    TDesignType DesignType() const { return m_designType; }
    // Stored only: the settings were read at creation.
    void SetDesignType(TDesignType type) { m_designType = type; }
    QString SystemCodePage() const { return QString::fromStdString(m_settings.SystemCodePage); }
    QString UICodePage() const { return QString::fromStdString(m_settings.UICodePage); }
    QString DBCodePage() const { return QString::fromStdString(m_settings.DBCodePage); }
    int UIKind() const { return m_settings.UIKind; }
    int DBKind() const { return m_settings.DBKind; }
    const TTranslator* Translator() const { return m_translator.get(); }

    Variant ConvertVariant(int kind, const Variant& v) const;
    Variant ConvertArray(int kind, const Variant& a) const;
    Variant ConvertUIVariant(const Variant& v) const { return ConvertVariant(UIKind(), v); }
    Variant ConvertDBVariant(const Variant& v) const { return ConvertVariant(DBKind(), v); }
    // The reverse direction of the kind; the input on any error.
    Variant ConvertUIVariantBack(const Variant& v) const;
    Variant ConvertDBVariantBack(const Variant& v) const;
    QString ConvertUIText(const QString& text) const;
    QString Big5ToGBText(const QString& text) const;
    QString GBToBig5Text(const QString& text) const;

    // Kinds 0, 1 and 4: SimSun, character set 134; kinds 2 and 3: SimSun,
    // character set 136; other kinds leave the font.
    static void ApplyFontRule(int kind, TFont& font);
    // Converts every visible text of the form once called (a second call
    // converts again).
    void ConvertForm(TForm& form) const;
    // The plain message box of the owning form: see the message boxes.
    int ConverterMessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) const;

private:
    QString ConvertText(int kind, const QString& text) const;
    void ConvertComponent(TComponent& component, int direction) const;
    void ConvertListView(TListView& list, int direction) const;
    // Cells, cell hints, the grid's own fonts and its editors' item lists.
    void ConvertAlignGrid(TStringAlignGrid& grid, int direction) const;

    TDesignType m_designType = dtClient;
    CodePageSettings m_settings;
    std::unique_ptr<TTranslator> m_translator;
};

} // namespace qv
