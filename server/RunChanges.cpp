/*
 * Decides whether a finished run's completion notice goes out and writes the texts that explain
 * it. The notice rule comes from the Rule attribute of the receiver XML. A run's kept rows sit at
 * a path built from its report key. ChangesOfRun compares those rows with the rows of the latest
 * earlier run of the same job that ended done. SilentReason judges the result against the rule,
 * and ChangeSummary and SilentRunStatus phrase it by the client's code page. EncodeChanges and
 * DecodeChanges carry the counts as a plain text of four numbers.
 */
#include "server/RunChanges.h"

#include "outside/ReportSheet/ReportSheet.h"
#include "platform/core/Variant.h"

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace halvex::server {

namespace {

using reportsheet::ChangeBasis;
using reportsheet::RowChanges;

// The texts in simplified Chinese, traditional Chinese and English.
enum TextId {
    tNoRecords,
    tUnchanged,
    tNoNonconforming,
    tCompared,
    tNew,
    tGone,
    tNewNonconforming,
    tFirstRun,
    tPreviousGone,
    tCount
};

// Each row must list its texts in TextId order; tCount sets the row length.
const char* const kTexts[3][tCount] = {
    {"无记录，未通知", "与上次运行相同，未通知", "无不合格记录，未通知", "与上次运行相比",
     "新增记录", "消失记录", "新增不合格记录", "首次运行，没有可比较的上次运行",
     "上次运行保留的记录已被清除，无法比较"},
    {"無記錄，未通知", "與上次運行相同，未通知", "無不合格記錄，未通知", "與上次運行相比",
     "新增記錄", "消失記錄", "新增不合格記錄", "首次運行，沒有可比較的上次運行",
     "上次運行保留的記錄已被清除，無法比較"},
    {"No records, no notice sent", "Same as the previous run, no notice sent",
     "No nonconforming records, no notice sent", "Compared with the previous run", "new records",
     "records gone", "new nonconforming records",
     "First run: there is no previous run to compare with",
     "The rows kept by the previous run are gone: nothing to compare with"},
};

const char* Text(const std::string& codePage, TextId id)
{
    // Code page 437 picks English and 950 traditional Chinese; any other page, an empty one
    // included, gets simplified Chinese.
    const int row = codePage == "437" ? 2 : codePage == "950" ? 1 : 0;
    return kTexts[row][id];
}

std::string RunSuffix(int number)
{
    char text[16];
    // Keeps the last four digits, zero-padded: run 7 gives "0007" and run 12345 gives "2345".
    std::snprintf(text, sizeof text, "%04d", number % 10000);
    return text;
}

} // namespace

bool IsNotifyRule(const std::string& rule)
{
    return rule == NotifyRules::Always || rule == NotifyRules::Records ||
           rule == NotifyRules::Changed || rule == NotifyRules::Nonconforming;
}

std::string NotifyRuleOfReceivers(const std::string& receiverXml)
{
    pugi::xml_document document;
    // Text that is not XML falls back to "always".
    if (!document.load_buffer(receiverXml.data(), receiverXml.size(), pugi::parse_default,
                              pugi::encoding_utf8))
        return NotifyRules::Always;
    // Without a root element or a Rule attribute, the value is empty and so not a rule, which also
    // gives "always".
    const std::string rule = document.document_element().attribute("Rule").value();
    return IsNotifyRule(rule) ? rule : NotifyRules::Always;
}

std::string RunReportKey(const JobRecord& job, const std::string& jobId, int number)
{
    std::string extName;
    try {
        const qv::Variant request = qv::Variant::FromJson(job.RequestJson);
        // The extension is taken only when the request's first element is an array with an item at
        // position 14; a bad JSON text is caught and leaves the extension empty.
        if (request.IsArray() && request[0].IsArray() && request[0].HighBound() >= 14)
            extName = request[0][14].ToString();
    } catch (const std::exception&) {
    }
    // The first eight characters of the job identification are its day, so the key holds the day
    // twice, once inside the full identification.
    return job.ProgramCode + jobId + jobId.substr(0, 8) + RunSuffix(number) + extName;
}

std::string KeptRowsPath(const std::string& outputFolder, const JobRecord& job,
                         const std::string& jobId, int number)
{
    return outputFolder + "/" + jobId + "/" + RunReportKey(job, jobId, number) + ".csv";
}

PreviousRows LocatePreviousRows(ReportStore& store, const std::string& outputFolder,
                                const std::string& jobId, const JobRecord& job, int number)
{
    int previous = 0;
    // Picks the highest number among runs that ended done and are below this run, so failed or
    // later runs are never compared against.
    for (const RunRecord& run : store.RunsOf(jobId))
        if (run.State == JobStates::Done && run.Number < number && run.Number > previous)
            previous = run.Number;
    PreviousRows rows;
    if (previous == 0)
        return rows;
    rows.CsvPath = KeptRowsPath(outputFolder, job, jobId, previous);
    std::error_code error;
    // The error_code overload makes a filesystem error count as a missing file instead of
    // throwing.
    rows.Basis = std::filesystem::is_regular_file(rows.CsvPath, error) ? ChangeBasis::Compared
                                                                       : ChangeBasis::PreviousGone;
    // Only a Compared basis keeps a path, as PreviousRows promises.
    if (rows.Basis != ChangeBasis::Compared)
        rows.CsvPath.clear();
    return rows;
}

std::optional<RowChanges> ChangesOfRun(ReportStore& store, const std::string& outputFolder,
                                       const std::string& jobId, const JobRecord& job, int number)
{
    const std::string current = KeptRowsPath(outputFolder, job, jobId, number);
    std::error_code error;
    // With no output folder, or when this run kept no rows, there is nothing to judge by.
    if (outputFolder.empty() || !std::filesystem::is_regular_file(current, error))
        return std::nullopt;
    PreviousRows previous;
    // Non-periodic jobs keep the FirstRun basis with an empty path.
    if (job.Periodic)
        previous = LocatePreviousRows(store, outputFolder, jobId, job, number);
    try {
        return reportsheet::CompareKeptRows(previous.Basis, previous.CsvPath, current);
    } catch (const reportsheet::ESheetError&) {
        // A failure reading this run's own rows gives nothing; a retry is only worth making when
        // the previous file was part of the comparison.
        if (previous.Basis != ChangeBasis::Compared)
            return std::nullopt;
        // The previous rows went while they were read.
        return reportsheet::CompareKeptRows(ChangeBasis::PreviousGone, {}, current);
    }
}

std::string SilentReason(const std::string& rule, const std::optional<RowChanges>& changes,
                         const std::string& codePage)
{
    // With no changes known the notice goes out, whatever the rule.
    if (!changes)
        return {};
    if (rule == NotifyRules::Records && changes->Records == 0)
        return Text(codePage, tNoRecords);
    if (rule == NotifyRules::Changed && !changes->Differs())
        return Text(codePage, tUnchanged);
    if (rule == NotifyRules::Nonconforming && changes->Nonconforming == 0)
        return Text(codePage, tNoNonconforming);
    // "always", and any rule whose condition holds, let the notice go out.
    return {};
}

std::string SilentRunStatus(const std::string& reason, int number, const std::string& codePage)
{
    // Only English gets its own wording; both Chinese code pages share the same format, with
    // full-width punctuation.
    if (codePage == "437")
        return "Run " + std::to_string(number) + ": " + reason;
    return "第 " + std::to_string(number) + " 次：" + reason;
}

std::string ChangeSummary(const RowChanges& changes, const std::string& codePage)
{
    if (changes.Basis == ChangeBasis::FirstRun)
        return Text(codePage, tFirstRun);
    if (changes.Basis == ChangeBasis::PreviousGone)
        return Text(codePage, tPreviousGone);
    const bool english = codePage == "437";
    const std::string colon = english ? ": " : "：";
    const std::string comma = english ? ", " : "，";
    const auto count = [&](TextId id, long long n) {
        // English puts a colon before the count ("new records: 3"); Chinese puts only a space.
        return std::string(Text(codePage, id)) + (english ? ": " : " ") + std::to_string(n);
    };
    return Text(codePage, tCompared) + colon + count(tNew, changes.New) + comma +
           count(tGone, changes.Gone) + comma + count(tNewNonconforming, changes.NewNonconforming);
}

std::string EncodeChanges(const RowChanges& changes)
{
    // Only the basis and three counts are written; Records and Nonconforming are not carried, so a
    // decoded value keeps RowChanges' own starting values for them.
    return std::to_string(static_cast<int>(changes.Basis)) + " " + std::to_string(changes.New) +
           " " + std::to_string(changes.Gone) + " " + std::to_string(changes.NewNonconforming);
}

std::optional<RowChanges> DecodeChanges(const std::string& text)
{
    std::istringstream in(text);
    int basis = -1;
    RowChanges changes;
    // A text with fewer than four numbers, or a basis outside 0 up to Compared's value, gives
    // nothing; anything after the fourth number is ignored.
    if (!(in >> basis >> changes.New >> changes.Gone >> changes.NewNonconforming) || basis < 0 ||
        basis > static_cast<int>(ChangeBasis::Compared))
        return std::nullopt;
    changes.Basis = static_cast<ChangeBasis>(basis);
    return changes;
}

} // namespace halvex::server
