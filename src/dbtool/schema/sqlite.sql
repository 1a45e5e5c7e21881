-- The five tables of a Brivane question database, SQLite dialect.
-- brivane-db runs this with the database file attached under the schema name dbo, so that the
-- viewer's statements ("dbo.Q", ...) run unchanged; by hand:
--   sqlite3 :memory: "ATTACH 'questions.db' AS dbo" ".read sqlite.sql"
-- Every statement ends with a semicolon; brivane-db runs them in order, in one transaction.
-- dbo.txtf must not have columns named QRID or QSID, and dbo.txt none named QSSN: the viewer
-- names these columns without a table prefix.

-- Texts of questions and comments (HTML and plain text).
CREATE TABLE dbo.txtf (
    txtfID INTEGER NOT NULL PRIMARY KEY,
    txtfHTML TEXT,
    txtfText TEXT,
    txtfLocale TEXT
);

-- Questions; QtID is the question type (1: single choice).
CREATE TABLE dbo.Q (
    QID INTEGER NOT NULL PRIMARY KEY,
    txtfID INTEGER,
    QtID INTEGER,
    catID INTEGER
);

-- Comments: on the question itself when QSID is null, otherwise on the answer QSID.
-- QRID is the reader role (1 none, 2 patient, 3 witness, 4 medical, 5 diagnostic, ...).
CREATE TABLE dbo.QC (
    QCID INTEGER NOT NULL PRIMARY KEY,
    QID INTEGER NOT NULL,
    QRID INTEGER NOT NULL,
    QSID INTEGER,
    txtfID INTEGER
);
CREATE INDEX dbo.QC_QID ON QC (QID);

-- Answer labels.
CREATE TABLE dbo.txt (
    txtID INTEGER NOT NULL PRIMARY KEY,
    txtFullText TEXT,
    txtShort TEXT,
    txtLocale TEXT
);

-- Answers of single-choice questions, listed by ascending QSSN.
CREATE TABLE dbo.QS (
    QSID INTEGER NOT NULL PRIMARY KEY,
    QID INTEGER NOT NULL,
    QSSN INTEGER NOT NULL,
    txtID INTEGER,
    QSdefault INTEGER,
    catID INTEGER,
    IPCC TEXT
);
CREATE INDEX dbo.QS_QID ON QS (QID);

-- The form tables: what a questionnaire says beyond the five tables. The viewer's question
-- statements never name them, and a database without them shows every question plainly.

-- The questionnaire's own title, and its canonical URL and version (at most one row).
CREATE TABLE dbo.Qnaire (
    title TEXT,
    url TEXT,
    version TEXT
);

-- Questions that are a heading of the questions after them: shown as their text alone.
CREATE TABLE dbo.Qheading (
    QID INTEGER NOT NULL PRIMARY KEY
);

-- Conditions of question QID, which shows while any of them holds (all, when enableAll is 1).
-- Each looks at the answer chosen in the single-choice question whenQID: comparison '=' or '!='
-- with the answer whenQSID, or 'exists' (answered 1: some answer is chosen, 0: none is).
CREATE TABLE dbo.Qenable (
    QEID INTEGER NOT NULL PRIMARY KEY,
    QID INTEGER NOT NULL,
    enableAll INTEGER NOT NULL,
    whenQID INTEGER NOT NULL,
    comparison TEXT NOT NULL,
    whenQSID INTEGER,
    answered INTEGER
);
CREATE INDEX dbo.Qenable_QID ON Qenable (QID);
