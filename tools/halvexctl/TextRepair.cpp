#include "tools/halvexctl/TextRepair.h"

#include "platform/core/CodePage.h"
#include "platform/core/Variant.h"

#include <algorithm>

namespace halvexctl {

namespace {

constexpr int kGbk = 936;

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What one record's texts gave: the changes, the first text that may have
// lost a character, whether one shows the tunnel's mark beyond doubt, and
// whether one cannot have come through the tunnel at all.
class Findings
{
public:
    explicit Findings(int ansiCodePage) : m_codePage(ansiCodePage) {}

    // The repaired text (the text itself when nothing changes).
    std::string Text(const std::string& field, const std::string& text)
    {
        const TextRepair repair = RepairTunnelledText(text, m_codePage);
        m_evident = m_evident || repair.Evident;
        switch (repair.Finding) {
        case TextFinding::Unchanged:
            return text;
        case TextFinding::Repairable:
            m_changes.push_back({field, text, repair.Repaired});
            return repair.Repaired;
        case TextFinding::Lossy:
            if (m_lossy.empty())
                m_lossy = field + ": " + qv::Variant(text).ToJson();
            return text;
        case TextFinding::Foreign:
            m_foreign = true;
            return text;
        }
        return text;
    }

    // The JSON of a variant tree with its wide strings repaired; the tunnel
    // followed nested one-dimensional arrays and the elements of
    // two-dimensional ones, and so does the repair.
    std::string Json(const std::string& field, const std::string& json)
    {
        if (json.empty())
            return json;
        qv::Variant tree;
        try {
            tree = qv::Variant::FromJson(json);
        } catch (const std::exception& e) {
            if (m_unreadable.empty())
                m_unreadable = field + " is not readable (" + e.what() + ")";
            return json;
        }
        const std::size_t before = m_changes.size();
        Walk(tree, field);
        return m_changes.size() == before ? json : tree.ToJson();
    }

    RecordRepair Verdict() const
    {
        RecordRepair r;
        // A text the tunnel cannot have given shows that the record came
        // from elsewhere (another client's code page, or a client that sends
        // texts as they are): it is none of this repair's business.
        r.Touched = m_evident && !m_foreign;
        if (!r.Touched)
            return r;
        if (!m_unreadable.empty())
            r.Reason = m_unreadable;
        else if (!m_lossy.empty())
            r.Reason = "a '?' may stand for a character lost on the way, " + m_lossy;
        else
            r.Changes = m_changes;
        return r;
    }

private:
    void Walk(qv::Variant& v, const std::string& path)
    {
        if (!v.IsArray()) {
            if (v.Type() == qv::VarType::WideString)
                v = qv::Variant(Text(path, v.WideText()));
            return;
        }
        const bool nested = v.DimCount() == 1;
        int index = nested ? v.LowBound() : 0;
        for (qv::Variant& item : v.MutableElements()) {
            const std::string where =
                path + (nested ? "[" : "{") + std::to_string(index++) + (nested ? "]" : "}");
            if (nested && item.IsArray())
                Walk(item, where);
            else if (item.Type() == qv::VarType::WideString)
                item = qv::Variant(Text(where, item.WideText()));
        }
    }

    int m_codePage;
    std::vector<FieldChange> m_changes;
    std::string m_lossy, m_unreadable;
    bool m_foreign = false;
    bool m_evident = false;
};

} // namespace

TextRepair RepairTunnelledText(const std::string& text, int ansiCodePage)
{
    // An ASCII text is its own tunnel; a '?' in it may still stand for what
    // the tunnel lost (a last byte without its pair), which counts when the
    // rest of its record came through the tunnel.
    if (IsAscii(text))
        return {text.find('?') == std::string::npos ? TextFinding::Unchanged : TextFinding::Lossy,
                {}};
    if (!qv::IsValidUtf8(text))
        return {};
    // The conversions put '?' for what they cannot convert, so any loss on the
    // way back or forth shows in the round trip.
    const std::string sent = qv::CodePageToWide(qv::WideToCodePage(text, kGbk), ansiCodePage);
    const std::string tunnelled = qv::CodePageToWide(qv::WideToCodePage(sent, ansiCodePage), kGbk);
    if (tunnelled != text)
        return {TextFinding::Foreign, {}};
    if (sent == text)
        return {};
    const bool clientCouldSendIt =
        qv::CodePageToWide(qv::WideToCodePage(text, ansiCodePage), ansiCodePage) == text;
    if (text.find('?') != std::string::npos)
        return {TextFinding::Lossy, {}, !clientCouldSendIt};
    return {TextFinding::Repairable, sent, !clientCouldSendIt};
}

RecordRepair RepairJob(const halvex::server::JobRecord& job, int ansiCodePage,
                       halvex::server::JobRecord& repaired)
{
    Findings f(ansiCodePage);
    repaired = job;
    repaired.ProgramCode = f.Text("program_code", job.ProgramCode);
    repaired.CompanyCode = f.Text("company_code", job.CompanyCode);
    repaired.UserCode = f.Text("user_code", job.UserCode);
    repaired.CompanyDb = f.Text("company_db", job.CompanyDb);
    repaired.ServerProgId = f.Text("server_progid", job.ServerProgId);
    repaired.ProgramKind = f.Text("program_kind", job.ProgramKind);
    repaired.Receivers = f.Text("receivers", job.Receivers);
    repaired.DailyTime = f.Text("daily_time", job.DailyTime);
    repaired.CycleJson = f.Json("cycle", job.CycleJson);
    repaired.RangeJson = f.Json("range", job.RangeJson);
    repaired.DynamicJson = f.Json("dynamic", job.DynamicJson);
    repaired.RequestJson = f.Json("request", job.RequestJson);
    return f.Verdict();
}

RecordRepair RepairScheme(const halvex::server::SchemeRecord& scheme, int ansiCodePage,
                          halvex::server::SchemeRecord& repaired)
{
    Findings f(ansiCodePage);
    repaired = scheme;
    repaired.Name = f.Text("ncondition", scheme.Name);
    repaired.Creator = f.Text("creator", scheme.Creator);
    repaired.Programme = f.Text("programme", scheme.Programme);
    repaired.Properties = f.Text("scondition", scheme.Properties);
    repaired.Values = f.Text("vcondition", scheme.Values);
    return f.Verdict();
}

} // namespace halvexctl
