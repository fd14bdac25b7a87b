#pragma once

namespace halvex::server::notices {

// The users' inbox in a company database, created where it is missing (by
// the report server that writes to it and by the shell that shows it):
//   NOTICE_KEY  the notice (job-run-receiver-channel); one row each
//   USER_ID     the receiver
//   JOB_ID, RUN, PROGRAM
//   OUTCOME     'done' or 'failed'
//   TEXT        the notice in the installation's language
//   REPORT      the main-table key the run's outputs are named after
//   CREATED     'YYYY-MM-DD HH:MM:SS'
//   READ_AT     '' until the user opened it
inline constexpr const char* kInboxSchema =
    "CREATE TABLE IF NOT EXISTS INBOX (NOTICE_KEY TEXT PRIMARY KEY, USER_ID TEXT NOT NULL, "
    "JOB_ID TEXT NOT NULL, RUN INTEGER NOT NULL, PROGRAM TEXT NOT NULL, OUTCOME TEXT NOT NULL, "
    "TEXT TEXT NOT NULL, REPORT TEXT NOT NULL, CREATED TEXT NOT NULL, READ_AT TEXT NOT NULL "
    "DEFAULT ''); CREATE INDEX IF NOT EXISTS INBOX_USER ON INBOX(USER_ID, READ_AT)";

} // namespace halvex::server::notices
