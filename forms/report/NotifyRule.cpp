/*
 * Reads and writes the completion-notice rule kept as the Rule attribute on the root of receiver
 * XML. Reading falls back to the first code when parsing fails or the attribute is missing or
 * unknown. Writing returns the input unchanged for unparsable XML, a root not named Root, or an
 * "always" rule with no attribute present. An unknown rule counts as "always" and removes the
 * attribute. Otherwise only the root is written again, raw, after a fixed GB2312 declaration.
 */
#include "forms/report/NotifyRule.h"

#include "env/XmlKit.h"

#include <sstream>

namespace qv {

const QStringList& NotifyRuleCodes()
{
    static const QStringList codes = {QStringLiteral("always"), QStringLiteral("records"),
                                      QStringLiteral("changed"), QStringLiteral("nonconforming")};
    return codes;
}

QString NotifyRuleOfReceivers(const QString& receiverXml)
{
    QString rule;
    try {
        const auto document = LoadXmlText(receiverXml.toStdString());
        rule = QString::fromStdString(GetAttributeText(document->document_element(), "Rule"));
    } catch (const EXmlError&) {
    }
    return NotifyRuleCodes().contains(rule) ? rule : NotifyRuleCodes().front();
}

QString ReceiversWithNotifyRule(const QString& receiverXml, const QString& rule)
{
    std::unique_ptr<XmlDocument> document;
    try {
        document = LoadXmlText(receiverXml.toStdString());
    } catch (const EXmlError&) {
        return receiverXml;
    }
    pugi::xml_node root = document->document_element();
    if (std::string_view(root.name()) != "Root")
        return receiverXml;
    const bool always = !NotifyRuleCodes().contains(rule) || rule == NotifyRuleCodes().front();
    if (always) {
        if (!root.attribute("Rule"))
            return receiverXml;
        root.remove_attribute("Rule");
    } else {
        SetAttributeText(root, "Rule", rule.toStdString());
    }
    std::ostringstream text;
    root.print(text, "", pugi::format_raw, pugi::encoding_utf8);
    return QStringLiteral(R"(<?xml version="1.0" encoding="GB2312"?>)") +
           QString::fromStdString(text.str());
}

} // namespace qv
