-- The five tables of a Brivane question database, PostgreSQL dialect.
-- Names are unquoted (folded to lower case), as the viewer's statements name them unquoted.
-- Every statement ends with a semicolon; brivane-db runs them in order, in one transaction.
-- dbo.txtf must not have columns named QRID or QSID, and dbo.txt none named QSSN: the viewer
-- names these columns without a table prefix.

CREATE SCHEMA IF NOT EXISTS dbo;

-- Texts of questions and comments (HTML and plain text).
CREATE TABLE dbo.txtf (
    txtfID integer NOT NULL PRIMARY KEY,
    txtfHTML text,
    txtfText text,
    txtfLocale text
);

-- Questions; QtID is the question type (1: single choice).
CREATE TABLE dbo.Q (
    QID integer NOT NULL PRIMARY KEY,
    txtfID integer,
    QtID integer,
    catID integer
);

-- Comments: on the question itself when QSID is null, otherwise on the answer QSID.
-- QRID is the reader role (1 none, 2 patient, 3 witness, 4 medical, 5 diagnostic, ...).
CREATE TABLE dbo.QC (
    QCID integer NOT NULL PRIMARY KEY,
    QID integer NOT NULL,
    QRID integer NOT NULL,
    QSID integer,
    txtfID integer
);
CREATE INDEX QC_QID ON dbo.QC (QID);

-- Answer labels.
CREATE TABLE dbo.txt (
    txtID integer NOT NULL PRIMARY KEY,
    txtFullText text,
    txtShort text,
    txtLocale text
);

-- Answers of single-choice questions, listed by ascending QSSN.
CREATE TABLE dbo.QS (
    QSID integer NOT NULL PRIMARY KEY,
    QID integer NOT NULL,
    QSSN integer NOT NULL,
    txtID integer,
    QSdefault integer,
    catID integer,
    IPCC text
);
CREATE INDEX QS_QID ON dbo.QS (QID);

-- The form tables: what a questionnaire says beyond the five tables. The viewer's question
-- statements never name them, and a database without them shows every question plainly.

-- The questionnaire's own title, and its canonical URL and version (at most one row).
CREATE TABLE dbo.Qnaire (
    title text,
    url text,
    version text
);

-- Questions that are a heading of the questions after them: shown as their text alone.
CREATE TABLE dbo.Qheading (
    QID integer NOT NULL PRIMARY KEY
);

-- Conditions of question QID, which shows while any of them holds (all, when enableAll is 1).
-- Each looks at the answer chosen in the single-choice question whenQID: comparison '=' or '!='
-- with the answer whenQSID, or 'exists' (answered 1: some answer is chosen, 0: none is).
CREATE TABLE dbo.Qenable (
    QEID integer NOT NULL PRIMARY KEY,
    QID integer NOT NULL,
    enableAll integer NOT NULL,
    whenQID integer NOT NULL,
    comparison text NOT NULL,
    whenQSID integer,
    answered integer
);
CREATE INDEX Qenable_QID ON dbo.Qenable (QID);
