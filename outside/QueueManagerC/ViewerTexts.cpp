/*
 * Looks up the viewer's fixed texts by language: the constructor picks one row of the kTexts table
 * from the UI code page, operator() returns that row's entry at the Text id's position, decoded
 * from UTF-8, and State maps the report server's state names onto their Text entries. The table's
 * columns follow the order of the Text enum, so a text added to the enum needs its entry at the
 * same position in each of the three rows.
 */
#include "outside/QueueManagerC/ViewerTexts.h"

namespace queuemanager {

namespace {

// Each row is sized by Text::Count, the number of enum members listed before it.
constexpr int kCount = static_cast<int>(Text::Count);

// Simplified Chinese, traditional Chinese, English.
const char* const kTexts[3][kCount] = {
    {"作业队列 - %1", "刷新", "取消作业", "重新执行", "打开输出文件夹", "另存为 XLSX",
     "另存为 CSV", "作业编号", "程序", "状态", "提交时间", "开始时间", "完成时间", "输出",
     "报表", "详细信息", "选择条件", "执行记录", "状态记录", "次", "排定时间", "错误",
     "下次执行", "计算机", "状态说明", "全部", "无", "排队中", "待执行", "周期执行", "执行中",
     "已完成", "失败", "已取消", "直接执行", "没有作业 %1", "作业 %1 属于其他用户",
     "作业 %1 尚无报表文件（%2）", "作业 %1 没有报表文件", "作业 %1 失败：%2",
     "报表 %1 无法显示：%2", "无法连接报表服务器：%1", "OpenReport 的参数不正确：%1",
     "作业 %1 已取消", "作业 %1 已重新排入队列", "已保存 %1", "作业 %1 没有可供表格使用的数据行",
     "请先选择一个作业", "输出文件夹：%1", "报表 %1", "报表已交给桌面的查看程序：%1",
     "%1 个作业", "保存报表数据"},
    {"作業佇列 - %1", "重新整理", "取消作業", "重新執行", "開啟輸出資料夾", "另存為 XLSX",
     "另存為 CSV", "作業編號", "程式", "狀態", "提交時間", "開始時間", "完成時間", "輸出",
     "報表", "詳細資訊", "選擇條件", "執行記錄", "狀態記錄", "次", "排定時間", "錯誤",
     "下次執行", "電腦", "狀態說明", "全部", "無", "排隊中", "待執行", "週期執行", "執行中",
     "已完成", "失敗", "已取消", "直接執行", "沒有作業 %1", "作業 %1 屬於其他使用者",
     "作業 %1 尚無報表檔（%2）", "作業 %1 沒有報表檔", "作業 %1 失敗：%2",
     "報表 %1 無法顯示：%2", "無法連線報表伺服器：%1", "OpenReport 的參數不正確：%1",
     "作業 %1 已取消", "作業 %1 已重新排入佇列", "已儲存 %1", "作業 %1 沒有可供試算表使用的資料列",
     "請先選擇一個作業", "輸出資料夾：%1", "報表 %1", "報表已交給桌面的檢視程式：%1",
     "%1 個作業", "儲存報表資料"},
    {"Job queue - %1", "Refresh", "Cancel job", "Run again", "Open output folder",
     "Save as XLSX", "Save as CSV", "Job", "Program", "State", "Submitted", "Started",
     "Finished", "Outputs", "Report", "Details", "Conditions", "Runs", "Status history", "Run",
     "Scheduled", "Error", "Next run", "Computer", "Status", "All", "None", "Queued", "Due",
     "Periodic", "Running", "Done", "Failed", "Cancelled", "Run by the client",
     "There is no job %1", "The job %1 belongs to another user",
     "The job %1 has no report file yet (%2)", "The job %1 has no report file",
     "The job %1 failed: %2", "The report %1 cannot be shown: %2",
     "The report server cannot be reached: %1", "OpenReport was called with a wrong argument: %1",
     "The job %1 is cancelled", "The job %1 is queued to run again", "Saved %1",
     "The job %1 has no rows for a spreadsheet", "Select a job first", "Output folder: %1",
     "Report %1", "The report is open in the desktop's viewer: %1", "%1 jobs",
     "Save the report's rows"},
};

} // namespace

// Row 2 is English for "437" and row 1 traditional Chinese for "950"; any other code page, the
// empty one included, falls to row 0, simplified Chinese.
ViewerTexts::ViewerTexts(const QString& uiCodePage)
    : m_row(uiCodePage == QLatin1String("437")   ? 2
            : uiCodePage == QLatin1String("950") ? 1
                                                 : 0)
{
}

QString ViewerTexts::operator()(Text id) const
{
    // The id's enum value indexes straight into the row, so each row's order must match the
    // enum's.
    return QString::fromUtf8(kTexts[m_row][static_cast<int>(id)]);
}

QString ViewerTexts::State(const QString& state) const
{
    // The server's state names paired with their text ids; each is compared case-sensitively as a
    // Latin-1 string.
    static const std::pair<const char*, Text> kStates[] = {
        {"queued", Text::Queued},   {"due", Text::Due},       {"periodic", Text::Periodic},
        {"running", Text::Running}, {"done", Text::Done},     {"failed", Text::Failed},
        {"cancelled", Text::Cancelled}, {"direct", Text::Direct}};
    for (const auto& [name, id] : kStates)
        if (state == QLatin1String(name))
            return (*this)(id);
    // A state name not in the list comes back exactly as the server wrote it, untranslated.
    return state;
}

} // namespace queuemanager
