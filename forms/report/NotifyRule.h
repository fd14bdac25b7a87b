#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// When a job's completion notice goes out, by the codes the report server
// knows: "always" (the default), "records" (only when the report has
// records), "changed" (only when it differs from the previous run of the
// periodic job) and "nonconforming" (only when it holds a nonconforming
// record). The codes in the order the notice dialog offers them.
const QStringList& NotifyRuleCodes();

// The rule travels in the receiver XML as the attribute Rule of its root:
// the server reads the receivers from the root's children, so a server that
// knows no rules reads the list as before. An empty, unknown or missing rule
// is "always".
QString NotifyRuleOfReceivers(const QString& receiverXml);

// The receiver XML with the rule set on its root; "always" leaves no
// attribute, so a list without a rule is sent exactly as before. A text that
// is no receiver XML ("", "N") comes back unchanged.
QString ReceiversWithNotifyRule(const QString& receiverXml, const QString& rule);

} // namespace qv
