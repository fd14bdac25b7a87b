/*
 * Checks a folder of language-pack files against the product's form classes and reports errors,
 * warnings, untranslated texts and coverage for each class. FormTexts collects the Chinese texts a
 * form shows: string properties, TStrings lines and list-view column captions of the form and of
 * every component it owns at any depth. OwnTexts creates the class's form and drops texts its base
 * class form already has. CheckLangPack parses each class's .Lng XML file and applies its
 * attributes to a fresh form through ApplyLangAttribute, recording the component/attribute keys
 * and message keys the file gives. It then counts which of the class's own texts and messages
 * those keys cover.
 */
#include "lang/LangPackCheck.h"

#include "lang/LanguageController.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/ListView.h"
#include "platform/vcl/TypInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <pugixml.hpp>

namespace qv {

namespace {

// Only these four names are read as single texts; other string properties are not collected here.
const char* const kTextProperties[] = {"Caption", "Hint", "ButtonHint", "HintWord"};

void AddComponentTexts(const QObject& object, const QString& name, std::vector<TextSlot>& texts)
{
    for (const char* property : kTextProperties) {
        const auto info = GetPropInfo(&object, QString::fromLatin1(property));
        if (!info || !info->isWritable() || PropType(*info) != TTypeKind::tkString)
            continue;
        const QString text = GetPropValue(&object, QString::fromLatin1(property));
        if (IsChineseText(text))
            texts.push_back({name, QString::fromLatin1(property), text});
    }
    // Every class-kind property is scanned, so any TStrings property counts, not only Items or
    // Lines; lines are numbered from 0 and need no writable check.
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (PropType(property) != TTypeKind::tkClass)
            continue;
        auto* strings = qobject_cast<TStrings*>(GetObjectProp(&object, QString::fromLatin1(property.name())));
        if (!strings)
            continue;
        const QStringList lines = strings->List();
        for (int line = 0; line < lines.size(); ++line)
            if (IsChineseText(lines.at(line)))
                texts.push_back({name, QStringLiteral("%1_%2").arg(QLatin1String(property.name())).arg(line),
                                 lines.at(line)});
    }
    if (auto* list = qobject_cast<const TListView*>(&object))
        for (int c = 0; c < list->Columns()->Count(); ++c)
            if (IsChineseText(list->Columns()->Items(c)->Caption()))
                texts.push_back({name, QStringLiteral("Columns_%1.Caption").arg(c), list->Columns()->Items(c)->Caption()});
}

// Recurses through the ownership tree. Unnamed components give no texts, but the components they
// own are still visited.
void AddOwnedTexts(const TComponent& owner, std::vector<TextSlot>& texts)
{
    for (const TComponent* component : owner.ComponentList()) {
        if (!component->Name().isEmpty())
            AddComponentTexts(*component, component->Name(), texts);
        AddOwnedTexts(*component, texts);
    }
}

// A depth-first, case-insensitive search by name. The first match in ownership order wins, so a
// later or deeper component with the same name is never returned.
TComponent* FindOwned(const TComponent& owner, const QString& name)
{
    for (TComponent* component : owner.ComponentList()) {
        if (component->Name().compare(name, Qt::CaseInsensitive) == 0)
            return component;
        if (TComponent* found = FindOwned(*component, name))
            return found;
    }
    return nullptr;
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The texts of a class are those its base class does not show as they are.
std::vector<TextSlot> OwnTexts(const LangPackClass& cls, const std::vector<LangPackClass>& classes)
{
    // The class's form and each matching base form are created fresh and destroyed at the end of
    // their scope. A text counts as inherited only when its TextSlot compares equal to one from a
    // base form.
    const std::unique_ptr<TForm> form = cls.Create();
    std::vector<TextSlot> texts = FormTexts(*form);
    for (const LangPackClass& base : classes)
        if (base.ClassName == cls.BaseClass) {
            const std::vector<TextSlot> inherited = FormTexts(*base.Create());
            std::erase_if(texts, [&](const TextSlot& slot) {
                return std::find(inherited.begin(), inherited.end(), slot) != inherited.end();
            });
        }
    return texts;
}

} // namespace

bool IsChineseText(const QString& text)
{
    // Scans UTF-16 code units: one in 0x2E80–0x9FFF, 0xF900–0xFAFF or 0xFF00–0xFFEF makes the text
    // Chinese. For example, "ABC，" counts because of its fullwidth comma, and an empty text is
    // never Chinese.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

std::vector<TextSlot> FormTexts(const TForm& form)
{
    std::vector<TextSlot> texts;
    // The form's own properties get an empty component name, which the report prints without a
    // dot.
    AddComponentTexts(form, QString(), texts);
    AddOwnedTexts(form, texts);
    return texts;
}

bool LangPackReport::HasErrors() const
{
    return std::any_of(Findings.begin(), Findings.end(),
                       [](const LangPackFinding& f) { return f.What == LangPackFinding::Error; });
}

bool LangPackReport::FullCoverage() const
{
    // An empty coverage list counts as full, and a class with no texts and no messages is covered
    // at 0 of 0.
    return std::all_of(Coverage.begin(), Coverage.end(),
                       [](const LangPackCoverage& c) { return c.Covered == c.Total; });
}

LangPackReport CheckLangPack(const QString& folder, const std::vector<LangPackClass>& classes)
{
    LangPackReport report;
    // Checks for texts still in Chinese run only when the folder's last name is ENG, in any letter
    // case; cleanPath drops a trailing separator, so "lang/eng/" still matches.
    const bool english = QFileInfo(QDir::cleanPath(folder)).fileName().compare(QLatin1String("ENG"),
                                                                                Qt::CaseInsensitive) == 0;
    auto find = [&](LangPackFinding::Kind kind, const QString& file, const QString& text) {
        report.Findings.push_back({kind, file, text});
    };
    const QDir dir(folder);
    // A missing folder is the only early exit, leaving one error and no coverage.
    if (!dir.exists()) {
        find(LangPackFinding::Error, folder, QStringLiteral("the folder does not exist"));
        return report;
    }
    QSet<QString> files;
    // File names are matched exactly, letter case included, both here and when a class looks up
    // its own file.
    for (const QString& file : dir.entryList({QStringLiteral("*.Lng")}, QDir::Files, QDir::Name))
        files.insert(file);
    for (const QString& file : dir.entryList({QStringLiteral("*.Lng")}, QDir::Files, QDir::Name)) {
        const QString className = QFileInfo(file).completeBaseName();
        if (std::none_of(classes.begin(), classes.end(),
                         [&](const LangPackClass& c) { return c.ClassName == className; }))
            find(LangPackFinding::Error, file, QStringLiteral("names no form class of the product"));
    }

    for (const LangPackClass& cls : classes) {
        const QString file = cls.ClassName + QStringLiteral(".Lng");
        const std::vector<TextSlot> own = OwnTexts(cls, classes);
        // Total is the class's own texts plus its message keys, and Covered grows in the two loops
        // at the end.
        LangPackCoverage coverage{cls.ClassName, 0, int(own.size() + cls.Messages.size())};
        QSet<QString> given;      // "component/attribute" of what the file sets
        QSet<QString> messages;   // message keys it holds
        if (files.contains(file)) {
            pugi::xml_document document;
            const pugi::xml_parse_result parsed = document.load_file(QFile::encodeName(dir.filePath(file)).constData());
            // A file that fails to parse gives one error, and all of its class's texts and
            // messages then count as untranslated below.
            if (!parsed) {
                find(LangPackFinding::Error, file,
                     QStringLiteral("not well-formed: %1 at offset %2").arg(Utf8(parsed.description())).arg(parsed.offset));
            } else {
                // The attributes are tried on a form of their own.
                const std::unique_ptr<TForm> form = cls.Create();
                // Each attribute is recorded as given even when applying it fails, so it still
                // counts toward coverage; only the attribute name is trimmed in the key.
                auto tryAttributes = [&](TComponent* component, const pugi::xml_node& node, const QString& key) {
                    for (const pugi::xml_attribute& attribute : node.attributes()) {
                        const QString name = Utf8(attribute.name());
                        const QString value = Utf8(attribute.value());
                        if (!ApplyLangAttribute(component, name, value))
                            find(LangPackFinding::Error, file,
                                 QStringLiteral("%1.%2 names no property or cannot be applied").arg(key, name));
                        given.insert(key + QLatin1Char('/') + name.trimmed());
                        if (english && IsChineseText(value))
                            find(LangPackFinding::Untranslated, file,
                                 QStringLiteral("%1.%2 is still Chinese: %3").arg(key, name, value));
                    }
                };
                const pugi::xml_node root = document.document_element();
                // Root attributes apply to the form itself under the empty key, matching the empty
                // component name FormTexts gives the form.
                tryAttributes(form.get(), root, QString());
                // Elements are looked up by name anywhere in the document.
                std::vector<pugi::xml_node> elements;
                for (const pugi::xpath_node& found : root.select_nodes(".//*"))
                    elements.push_back(found.node());
                for (const pugi::xml_node& node : elements) {
                    const QString tag = Utf8(node.name());
                    // A tag that names a component is never read as a message, even when it has a
                    // Msg attribute.
                    if (TComponent* component = FindOwned(*form, tag)) {
                        tryAttributes(component, node, tag);
                    } else if (node.attribute("Msg")) {
                        messages.insert(tag);
                        // A message the class never asks for is still recorded but adds nothing,
                        // since coverage loops only over cls.Messages.
                        if (!cls.Messages.contains(tag))
                            find(LangPackFinding::Warning, file,
                                 QStringLiteral("message %1 is never asked for").arg(tag));
                        else if (english && IsChineseText(Utf8(node.attribute("Msg").value())))
                            find(LangPackFinding::Untranslated, file,
                                 QStringLiteral("message %1 is still Chinese").arg(tag));
                    } else {
                        find(LangPackFinding::Error, file, QStringLiteral("element %1 names no component").arg(tag));
                    }
                }
            }
        }
        for (const TextSlot& slot : own) {
            // For example, a component OK whose Caption is Chinese is covered by an element OK
            // with a Caption attribute, which gives the key "OK/Caption".
            if (given.contains(slot.Component + QLatin1Char('/') + slot.Attribute))
                ++coverage.Covered;
            else
                find(LangPackFinding::Untranslated, file,
                     QStringLiteral("%1%2%3 \"%4\"")
                         .arg(slot.Component, slot.Component.isEmpty() ? QString() : QStringLiteral("."),
                              slot.Attribute, slot.Text));
        }
        for (const QString& key : cls.Messages) {
            if (messages.contains(key))
                ++coverage.Covered;
            else
                find(LangPackFinding::Untranslated, file, QStringLiteral("message %1").arg(key));
        }
        // One coverage entry per class, in the order of classes, whether or not its file exists.
        report.Coverage.push_back(coverage);
    }
    return report;
}

} // namespace qv
