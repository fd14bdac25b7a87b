#pragma once

#include "host/Language.h"

#include "platform/core/Variant.h"

#include <QDialog>
#include <QMainWindow>

class QComboBox;
class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace halvex::host {

class ErpDatabase;
class InboxPanel;
class ProgramHost;
struct HostContext;
struct SessionJob;

// The shell's main window: the modules and programs of the program table in
// the user's language, the jobs this session's forms submitted, the user's
// inbox of completion notices (with a badge in the status bar), a log of
// what became of each opened program, and a status bar that follows the
// controllers' events. Opening a program (double click, Enter, or the menu)
// loads its plug-in; a failure is told in a message box.
class ShellWindow : public QMainWindow
{
    Q_OBJECT

public:
    ShellWindow(const HostContext& context, ProgramHost& programs, QWidget* parent = nullptr);

    // Opens the program; false (after telling the user why) when it cannot.
    bool OpenProgram(const std::string& code);
    // The line the status bar and the log show for a controller event.
    QString EventText(const std::string& program, int code, int resultCode,
                      const qv::Variant& resultValue) const;

    QTreeWidget* Programs() const { return m_programs; }
    QTreeWidget* Jobs() const { return m_jobs; }
    QListWidget* Log() const { return m_log; }
    QLabel* Status() const { return m_status; }
    InboxPanel* Inbox() const { return m_inbox; }

protected:
    // Closing the shell ends the session: the open programs' forms go first.
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadPrograms();
    void OpenCurrent();
    void HelpForCurrent();
    void OnControllerEvent(int id, int code, int resultCode, const qv::Variant& resultValue);
    void OnJob(const SessionJob& job);
    void AddJobRow(const SessionJob& job);
    QString ProgramName(const std::string& code) const;

    const HostContext& m_context;
    ProgramHost& m_host;
    Language m_language;
    QTreeWidget* m_programs;
    QTreeWidget* m_jobs;
    QListWidget* m_log;
    QLabel* m_status;
    InboxPanel* m_inbox;
    std::map<int, std::string> m_openCodes;
};

// The sign-in: a user and a company of the ERP database, and the interface
// language of the session.
class SignInDialog : public QDialog
{
    Q_OBJECT

public:
    SignInDialog(ErpDatabase& erp, const std::string& user, const std::string& company,
                 const std::string& codePage, QWidget* parent = nullptr);
    std::string User() const;
    std::string Company() const;
    std::string CodePage() const;

private:
    QComboBox* m_user;
    QComboBox* m_company;
    QComboBox* m_language;
};

// The user and company checked against the ERP database: the company's
// database code and the user's and company's names. Raises EProgramError
// in the words of the language when either is unknown or the user inactive.
struct SignIn
{
    std::string CompanyDb;
    QString UserName;
    QString CompanyName;
};
SignIn CheckSignIn(ErpDatabase& erp, const std::string& user, const std::string& company,
                   Language language);

} // namespace halvex::host
