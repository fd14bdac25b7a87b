-- The users' inbox: completion notices of report jobs, written by the report
-- server's runner and shown by the shell. Workspaces made before it get the
-- table when the shell or the runner first needs it.
CREATE TABLE IF NOT EXISTS INBOX (
  NOTICE_KEY TEXT PRIMARY KEY,     -- job-run-receiver-channel
  USER_ID TEXT NOT NULL,           -- the receiver
  JOB_ID TEXT NOT NULL,
  RUN INTEGER NOT NULL,
  PROGRAM TEXT NOT NULL,
  OUTCOME TEXT NOT NULL,           -- done or failed
  TEXT TEXT NOT NULL,              -- the notice
  REPORT TEXT NOT NULL,            -- the main-table key of the run's outputs
  CREATED TEXT NOT NULL,           -- YYYY-MM-DD HH:MM:SS
  READ_AT TEXT NOT NULL DEFAULT '' -- empty until opened
);
CREATE INDEX IF NOT EXISTS INBOX_USER ON INBOX(USER_ID, READ_AT);
