-- The sample ERP database of a Halvex workspace: one company's master data
-- and the quality module's inspection records. Column names follow the ERP's
-- convention (table letters and a three-digit field number); the comments
-- say what each field holds. Texts are simplified Chinese (the company's
-- data code page 936) unless a column says otherwise.

PRAGMA user_version = 1;

-- Companies and the company database each one works in.
CREATE TABLE QVRMB (
  MB001 TEXT PRIMARY KEY,          -- company code
  MB002 TEXT NOT NULL,             -- name, simplified Chinese
  MB003 TEXT NOT NULL,             -- name, traditional Chinese
  MB004 TEXT NOT NULL,             -- name, English
  MB005 TEXT NOT NULL              -- company database code
);

-- Users.
CREATE TABLE QVRMA (
  MA001 TEXT PRIMARY KEY,          -- user number
  MA002 TEXT NOT NULL,             -- name
  MA003 TEXT NOT NULL DEFAULT '',  -- mobile
  MA004 TEXT NOT NULL DEFAULT '',  -- mail
  MA005 TEXT NOT NULL DEFAULT '',  -- department
  MA006 TEXT NOT NULL DEFAULT '',  -- company the user signs in to by default
  MA007 TEXT NOT NULL DEFAULT 'Y'  -- active (Y/N)
);

-- Modules of the program tree.
CREATE TABLE ADMMA (
  MA001 TEXT PRIMARY KEY,          -- module code
  MA002 TEXT NOT NULL,             -- name, simplified Chinese
  MA003 TEXT NOT NULL,             -- name, traditional Chinese
  MA004 TEXT NOT NULL,             -- name, English
  MA005 INTEGER NOT NULL           -- order in the tree
);

-- Programs.
CREATE TABLE ADMMB (
  MB001 TEXT PRIMARY KEY,          -- program code
  MB002 TEXT NOT NULL,             -- name, simplified Chinese
  MB003 TEXT NOT NULL REFERENCES ADMMA(MA001), -- module
  MB004 TEXT NOT NULL,             -- kind: R report, B master data, T transaction
  MB005 TEXT NOT NULL DEFAULT 'N', -- Y: keep a log of direct queries
  MB006 TEXT NOT NULL,             -- name, traditional Chinese
  MB007 TEXT NOT NULL,             -- name, English
  MB008 TEXT NOT NULL DEFAULT 'N', -- Y: the direct query is not allowed
  MB009 INTEGER NOT NULL           -- order within the module
);

-- Page-footer notes (kind 1) and sign-in lines (kind 2).
CREATE TABLE CMSMS (
  MS001 TEXT NOT NULL,             -- kind: 1 note, 2 sign-in
  MS002 TEXT NOT NULL,             -- number (at most 6 characters)
  MS003 TEXT NOT NULL DEFAULT '',  -- line 1
  MS004 TEXT NOT NULL DEFAULT '',  -- line 2
  MS005 TEXT NOT NULL DEFAULT '',  -- line 3
  PRIMARY KEY (MS001, MS002)
);

-- The note and sign-in a report program starts with.
CREATE TABLE CMSMT (
  MT001 TEXT PRIMARY KEY,          -- program code
  MT002 TEXT NOT NULL DEFAULT '',  -- note number
  MT003 TEXT NOT NULL DEFAULT 'Y', -- Y: the user may pick another note
  MT004 TEXT NOT NULL DEFAULT 'N', -- Y: the note is printed on every page
  MT005 TEXT NOT NULL DEFAULT '',  -- sign-in number
  MT006 TEXT NOT NULL DEFAULT 'Y', -- Y: the user may pick another sign-in
  MT007 TEXT NOT NULL DEFAULT 'N'  -- Y: the sign-in is printed on every page
);

-- Settings of the web report site.
CREATE TABLE CMSMA (
  MA001 TEXT PRIMARY KEY,          -- setting
  MA002 TEXT NOT NULL              -- value
);

-- Portal settings.
CREATE TABLE QVRINTMA (
  MA001 TEXT PRIMARY KEY,          -- setting
  MA002 TEXT NOT NULL DEFAULT '',  -- description
  MA003 TEXT NOT NULL DEFAULT ''   -- value
);

-- System parameters per company.
CREATE TABLE QVRSP (
  SP001 TEXT NOT NULL REFERENCES QVRMB(MB001), -- company code
  SP002 TEXT NOT NULL,             -- parameter name
  SP003 TEXT NOT NULL,             -- value
  PRIMARY KEY (SP001, SP002)
);

-- Common phrases; an empty user offers the phrase to everybody.
CREATE TABLE CMSMP (
  MP001 TEXT NOT NULL DEFAULT '',  -- user number
  MP002 INTEGER NOT NULL,          -- order
  MP003 TEXT NOT NULL,             -- phrase
  PRIMARY KEY (MP001, MP002)
);

-- Program messages, one text per language.
CREATE TABLE ADMMG (
  MG001 TEXT NOT NULL,             -- type letter
  MG002 TEXT NOT NULL,             -- number, six digits
  MG003 TEXT NOT NULL,             -- simplified Chinese
  MG004 TEXT NOT NULL,             -- traditional Chinese
  MG005 TEXT NOT NULL,             -- English
  PRIMARY KEY (MG001, MG002)
);

-- Quality-control categories.
CREATE TABLE QMSMD (
  MD001 TEXT PRIMARY KEY,          -- category code (at most 6 characters)
  MD002 TEXT NOT NULL,             -- name
  MD003 TEXT NOT NULL,             -- inspection kind: 进货检验, 制程检验, 出货检验
  MD004 TEXT NOT NULL,             -- sampling plan
  MD005 TEXT NOT NULL DEFAULT ''   -- description
);

-- Items.
CREATE TABLE INVMB (
  MB001 TEXT PRIMARY KEY COLLATE NOCASE, -- item number (at most 20 characters)
  MB002 TEXT NOT NULL,             -- name
  MB003 TEXT NOT NULL DEFAULT '',  -- specification
  MB004 TEXT NOT NULL,             -- unit
  MB005 TEXT NOT NULL REFERENCES QMSMD(MD001), -- quality-control category
  MB006 TEXT NOT NULL,             -- item kind: P purchased, M made, S subcontracted
  MB007 TEXT NOT NULL DEFAULT ''   -- product class (classification one)
);
CREATE INDEX INVMB_category ON INVMB(MB005);

-- Inspection records.
CREATE TABLE QMSME (
  ME001 TEXT PRIMARY KEY COLLATE NOCASE, -- inspection number (at most 6 characters)
  ME002 TEXT NOT NULL,             -- inspection date, YYYYMMDD
  ME003 TEXT NOT NULL REFERENCES QMSMD(MD001), -- category
  ME004 TEXT NOT NULL REFERENCES INVMB(MB001), -- item
  ME005 TEXT NOT NULL REFERENCES QVRMA(MA001), -- inspector
  ME006 REAL NOT NULL,             -- quantity inspected
  ME007 REAL NOT NULL,             -- quantity accepted
  ME008 REAL NOT NULL,             -- quantity rejected
  ME009 TEXT NOT NULL,             -- result: 1 accepted, 2 rejected, 3 accepted under concession
  ME010 TEXT NOT NULL DEFAULT '',  -- source document (receipt or work order)
  ME011 TEXT NOT NULL DEFAULT '',  -- supplier or work centre
  ME012 TEXT NOT NULL DEFAULT ''   -- remark
);
CREATE INDEX QMSME_date ON QMSME(ME002);
CREATE INDEX QMSME_item ON QMSME(ME004);

-- The check items of an inspection.
CREATE TABLE QMSMF (
  MF001 TEXT NOT NULL REFERENCES QMSME(ME001), -- inspection number
  MF002 INTEGER NOT NULL,          -- line
  MF003 TEXT NOT NULL,             -- check item
  MF004 TEXT NOT NULL,             -- standard
  MF005 REAL NOT NULL,             -- sample size
  MF006 REAL NOT NULL,             -- defects found
  MF007 TEXT NOT NULL,             -- judgement: OK or NG
  PRIMARY KEY (MF001, MF002)
);
