-- The five tables of a Brivane question database, Microsoft SQL Server dialect, in the default
-- schema dbo. brivane-db uses it for odbc: URLs; a DBA can also run it in SQL Server Management
-- Studio or sqlcmd. Every statement ends with a semicolon.
-- dbo.txtf must not have columns named QRID or QSID, and dbo.txt none named QSSN: the viewer
-- names these columns without a table prefix.
-- A reader account needs nothing but SELECT on these five tables and the three form tables
-- below (for example membership of db_datareader, or GRANT SELECT ON dbo.Q TO reader; and so on).

-- Texts of questions and comments (HTML and plain text).
CREATE TABLE dbo.txtf (
    txtfID int NOT NULL PRIMARY KEY,
    txtfHTML nvarchar(max) NULL,
    txtfText nvarchar(max) NULL,
    txtfLocale nvarchar(20) NULL
);

-- Questions; QtID is the question type (1: single choice).
CREATE TABLE dbo.Q (
    QID int NOT NULL PRIMARY KEY,
    txtfID int NULL,
    QtID int NULL,
    catID int NULL
);

-- Comments: on the question itself when QSID is null, otherwise on the answer QSID.
-- QRID is the reader role (1 none, 2 patient, 3 witness, 4 medical, 5 diagnostic, ...).
CREATE TABLE dbo.QC (
    QCID int NOT NULL PRIMARY KEY,
    QID int NOT NULL,
    QRID int NOT NULL,
    QSID int NULL,
    txtfID int NULL
);
CREATE INDEX QC_QID ON dbo.QC (QID);

-- Answer labels.
CREATE TABLE dbo.txt (
    txtID int NOT NULL PRIMARY KEY,
    txtFullText nvarchar(max) NULL,
    txtShort nvarchar(max) NULL,
    txtLocale nvarchar(20) NULL
);

-- Answers of single-choice questions, listed by ascending QSSN.
CREATE TABLE dbo.QS (
    QSID int NOT NULL PRIMARY KEY,
    QID int NOT NULL,
    QSSN int NOT NULL,
    txtID int NULL,
    QSdefault int NULL,
    catID int NULL,
    IPCC nvarchar(max) NULL
);
CREATE INDEX QS_QID ON dbo.QS (QID);

-- The form tables: what a questionnaire says beyond the five tables. The viewer's question
-- statements never name them, and a database without them shows every question plainly.

-- The questionnaire's own title, and its canonical URL and version (at most one row).
CREATE TABLE dbo.Qnaire (
    title nvarchar(max) NULL,
    url nvarchar(max) NULL,
    version nvarchar(max) NULL
);

-- Questions that are a heading of the questions after them: shown as their text alone.
CREATE TABLE dbo.Qheading (
    QID int NOT NULL PRIMARY KEY
);

-- Conditions of question QID, which shows while any of them holds (all, when enableAll is 1).
-- Each looks at the answer chosen in the single-choice question whenQID: comparison '=' or '!='
-- with the answer whenQSID, or 'exists' (answered 1: some answer is chosen, 0: none is).
CREATE TABLE dbo.Qenable (
    QEID int NOT NULL PRIMARY KEY,
    QID int NOT NULL,
    enableAll int NOT NULL,
    whenQID int NOT NULL,
    comparison nvarchar(10) NOT NULL,
    whenQSID int NULL,
    answered int NULL
);
CREATE INDEX Qenable_QID ON dbo.Qenable (QID);
