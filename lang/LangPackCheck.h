#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class TForm;

// One text of a form that a language file should give: the component
// (empty for the form itself), the attribute that sets it ("Caption",
// "Items_2", "Columns_0.Caption") and the design text.
struct TextSlot
{
    QString Component;
    QString Attribute;
    QString Text;

    bool operator==(const TextSlot&) const = default;
};

// Whether a text is written in Chinese characters or punctuation, and so
// needs translating.
bool IsChineseText(const QString& text);

// The Chinese texts a form shows as designed: captions, hints and hint words,
// the lines of its string lists, and the column captions of its list views.
std::vector<TextSlot> FormTexts(const TForm& form);

// A form class of the product, as the checker sees it: its name, its base
// class among the product's classes (empty for none), a way to create it,
// and the message keys its code asks for through LocalText.
struct LangPackClass
{
    QString ClassName;
    QString BaseClass;
    std::function<std::unique_ptr<TForm>()> Create;
    QStringList Messages;
};

struct LangPackFinding
{
    enum Kind { Error, Warning, Untranslated };
    Kind What;
    QString File;
    QString Text;
};

struct LangPackCoverage
{
    QString ClassName;
    int Covered = 0;
    int Total = 0;
    double Percent() const { return Total == 0 ? 100.0 : 100.0 * Covered / Total; }
};

struct LangPackReport
{
    std::vector<LangPackFinding> Findings;
    std::vector<LangPackCoverage> Coverage;
    bool HasErrors() const;
    bool FullCoverage() const;
};

// Reads every ".Lng" file of the folder against the classes: files that are
// not well-formed or name no class, elements that name no component,
// attributes that name no property or cannot be applied (errors); messages
// the code never asks for (warnings); texts and messages of each class that
// its file leaves out, or, in an English pack (a folder named ENG), gives in
// Chinese (untranslated), with each class's coverage.
LangPackReport CheckLangPack(const QString& folder, const std::vector<LangPackClass>& classes);

} // namespace qv
