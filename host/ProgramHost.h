#pragma once

#include "platform/core/Variant.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace qv {
class TDLLBaseController;
class TForm;
} // namespace qv

namespace halvex::host {

struct HostContext;
struct ServerCall;

// A program that cannot be opened; the text says why in the user's words.
class EProgramError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A job one of the session's forms submitted (each answer of Request or
// Request1 that is a job identification).
struct SessionJob
{
    std::string JobId;
    std::string Program;
    std::string Method; // Request, or Request1 for a run on this computer
    QString At;         // hh:mm:ss
    bool Periodic = false;
};

// The report plug-ins of the session: loads <code>C.so from the client
// configuration's plug-in folders, drives its controller as a host does
// (Manager and OnEvent set, Initialize with [user, company, company
// database, the shell's window, the host value], the form shown), reports
// the controller's events and frees the controller once its form is gone.
class ProgramHost : public QObject
{
    Q_OBJECT

public:
    ProgramHost(const HostContext& context, qv::Variant manager, QWidget* shellWindow);
    ~ProgramHost() override;
    // The window whose handle the forms get as the host's window.
    void SetShellWindow(QWidget* window) { m_shellWindow = window; }

    // Loads the program and initialises its form; the program's number in
    // this session. Raises EProgramError when the library is missing or
    // broken or the controller refuses; nothing is left open then.
    struct Opened
    {
        int Id = 0;
        int InitializeResult = 0;
        QString Version;
    };
    Opened Open(const std::string& code, const qv::Variant& hostValue);
    // Shows the form of an opened program, unless it failed to initialise.
    void Show(int id);

    // The controller of an open program (null when it is closed), and its form.
    qv::TDLLBaseController* Controller(int id) const;
    qv::TForm* Form(int id) const;
    std::string Code(int id) const;
    // Frees the controller (and so the form) now.
    void Close(int id);
    void CloseAll();
    // The last program opened that is still open, 0 when none.
    int Current() const;

    const std::vector<SessionJob>& Jobs() const { return m_jobs; }
    void AddJob(SessionJob job);
    // Keeps the job a call on the report server made: an answer of Request
    // or Request1 that is a job identification, not "ERROR".
    void RecordServerCall(const ServerCall& call);

    // The plug-in's file for a program code, from the plug-in folders; empty
    // when there is none.
    static std::string PluginPath(const std::string& code);

signals:
    // Every controller event; on 304 with the outcome the controller holds.
    void ControllerEvent(int id, int code, int resultCode, const qv::Variant& resultValue);
    void JobAdded(const SessionJob& job);
    void ProgramClosed(int id);

private:
    struct Program;
    void FreeLater(int id);

    const HostContext& m_context;
    qv::Variant m_manager;
    QWidget* m_shellWindow;
    std::map<int, std::unique_ptr<Program>> m_programs;
    int m_nextId = 1;
    std::vector<SessionJob> m_jobs;
};

} // namespace halvex::host
