#pragma once

#include "host/Language.h"

#include <QGroupBox>

#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace halvex::host {

class ErpStore;

// The signed-in user's inbox: the completion notices of report jobs the
// report server's runner put into the ERP database, newest first, unread in
// bold, and a badge with the number unread. Opening a notice (double click,
// Enter or the button) opens the run's report from the report server's
// output folder (the PDF, else the web page) and marks the notice read. The
// list follows the database every two seconds: the runner writes from
// another thread, or another process.
class InboxPanel : public QGroupBox
{
    Q_OBJECT

public:
    // Opens a report file; the desktop's viewer unless replaced (tests).
    using ReportOpener = std::function<void(const QString& file)>;

    InboxPanel(ErpStore& erp, std::string user, std::filesystem::path outputFolder,
               Language language, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    // The badge for the status bar: hidden while nothing is unread.
    QLabel* Badge() const { return m_badge; }
    int Unread() const { return m_unread; }
    void SetOpener(ReportOpener opener) { m_opener = std::move(opener); }

    // Reads the inbox again.
    void Refresh();
    // Opens the current notice's report; false (after telling the user why)
    // when it has none.
    bool OpenCurrent();

    // The report server's output folder, from the server configuration.
    static std::filesystem::path OutputFolderOfServer();

private:
    ErpStore& m_erp;
    std::string m_user;
    std::filesystem::path m_outputFolder;
    Language m_language;
    QTreeWidget* m_list;
    QPushButton* m_open;
    QLabel* m_badge;
    QTimer* m_timer;
    ReportOpener m_opener;
    int m_unread = 0;
    bool m_haveTable = false;
};

} // namespace halvex::host
