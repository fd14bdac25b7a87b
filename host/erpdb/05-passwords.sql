-- The users' sign-in passwords for report servers beyond one machine, as
-- salted PBKDF2-SHA256 hashes ("pbkdf2-sha256$ITERATIONS$SALT$HASH", hex).
-- The sample's password of each user is "halvex-" and the user code in lower
-- case (ADMIN: halvex-admin). Inactive users have none.
CREATE TABLE QVRPW (
  PW001 TEXT PRIMARY KEY REFERENCES QVRMA(MA001), -- user number
  PW002 TEXT NOT NULL                              -- the stored password
);

INSERT INTO QVRPW (PW001, PW002) VALUES
  ('ADMIN', 'pbkdf2-sha256$60000$bc89a5c2cb6e4769c91695711ba1d7fa$8dccb5ccac055084c3ef8ddf9d85da95a7718e6973ca3ef077d12613678dbc2f'),
  ('QC001', 'pbkdf2-sha256$60000$55104a35401e94f1a05be7b069ce857b$5e87ed87a6babcdc650d89a9d89cb45f5aaf063f4464fcb238d9f9f68c6e3f50'),
  ('QC002', 'pbkdf2-sha256$60000$b841c7d980365b42ae2dfa3466b8daf8$09c21dfd876849a4c340f70649713ebf0bfb6b972e7fe3caa903227a7fd5b852'),
  ('QC003', 'pbkdf2-sha256$60000$4377c48d1a4ffcf5565501c9f62cbc2b$c41fd2ec406f931c5ac4d663ec5711375477de58fd798ddf9906b319eda98748'),
  ('QC004', 'pbkdf2-sha256$60000$8a82172b0e2e11b95b49c260df0579c8$4b3bb9f7348e1933ef5783602775d1f161ca2ca84e8fae937bac2a4d8e676b77'),
  ('QC005', 'pbkdf2-sha256$60000$fcfdbab2880fcf0dcd14dac30724eca9$5c5b4ec256d1a0277aef5f0de87d6b524a6e328891984ff77d8bcd5962523d22'),
  ('PM001', 'pbkdf2-sha256$60000$722f45cf9923de882ada142bf0c3e93f$b218b96621181f8c6b6f7e4149079d4b2c371091a63d5fff490b302619ef3f56'),
  ('PM002', 'pbkdf2-sha256$60000$26186b7af27fcbdffb0a39eb8d1ee09b$6073b6c91ff5668f58b42b054a6c3c3a1548bbbf261a76337a49ddee993d7429'),
  ('PU001', 'pbkdf2-sha256$60000$b85c587399e2d8710d9fd082ae9afb68$d2d7c6f408b66b65ea7201d275f12edf8675e9343a92927ba5c49e0bc86d6580'),
  ('WH001', 'pbkdf2-sha256$60000$7bf68395c0ec4187450eeb31663bc071$e8595d5b441d867690dfd74b49d14b1452e54cdd26ab0e05201381ec5e40a29c'),
  ('FI001', 'pbkdf2-sha256$60000$1bc758d785a43ff8bc58bf03e5bee2ac$5ed1963ad9ac39c96e8977c2834aa7a4c3510ac242f7bc5e6134bddd567b03a6'),
  ('GM001', 'pbkdf2-sha256$60000$69bfac67592124304d78357b318834b3$21f8926ac35e988c3d2eeb907322438da0d23a168c1f99a5ded93ab001068880');
