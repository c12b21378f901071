-- Schema and initial rows of the purchasing database (SQLite).
--
-- How data::createDatabase reads this file:
--   * a line whose first non-blank characters are "--" is a comment and is skipped;
--   * a statement ends with the line whose last non-blank character is ";", a CREATE TRIGGER
--     statement with the line "END;";
--   * no other ";" may end a line inside a statement (and none stands inside a text literal).
--
-- Declared types are read back by the data-access layer (PRAGMA table_info), so they use only:
--   TEXT(n)        text of at most n characters, always COLLATE NOCASE (passwords excepted)
--   INTEGER        32-bit numbers and ids; "INTEGER PRIMARY KEY AUTOINCREMENT" for generated keys
--   DECIMAL(p,s)   exact number stored as a 64-bit integer scaled by 10^s (1234.50 at s=2 -> 123450)
--   CURRENCY       exact money, scale 4
--   DOUBLE         floating number
--   DATE           'yyyy-MM-dd' text;  DATETIME 'yyyy-MM-dd HH:mm:ss' (no column needs it yet)
--   BOOLEAN        0 / 1
--   BLOB           bytes
--
-- Null policy:
--   Texts that filters, joins, look-ups and report conditions touch are
--   "NOT NULL ON CONFLICT REPLACE DEFAULT ''": a Null written to them (a new row whose field was
--   never set, a cleared field) is stored as the empty text. So a blank vehicle number, order
--   number, size (fspec) or salesman never hides a line from a report filtered with "like 'x%'", and a
--   text joined with || never turns a whole description into Null.
--   Texts that no filter reads (remarks, contact data, the company record, the counter prefix)
--   keep Null: the numbering relies on a Null prefix of the company record or counter failing.
--   Yes/No columns are "NOT NULL ON CONFLICT REPLACE DEFAULT 0": a new order counts in the
--   reports (fcancelflag=0) and can be audited without anyone setting the flags.
--   The document views deliver every column as its table holds it.
--
-- The per-connection work tables tdzdtemp and bill_ysk_tmp are not here: each connection creates
-- them as TEMP tables (data::createWorkTables), so two workstations never see each other's rows.

-- ---------------------------------------------------------------------------------------------
-- Documents
-- ---------------------------------------------------------------------------------------------

CREATE TABLE tsellout (
  fID          INTEGER NOT NULL PRIMARY KEY,
  fNO          TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fHandWorkNO  TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fCustomerID  INTEGER,
  fDate        DATE,
  fMaker       TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fSubmitFlag  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fSubmitDate  DATE,
  fSubmitUser  TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fCancelFlag  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fCancelDate  DATE,
  fCancelUser  TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fCancelNO    TEXT(20) COLLATE NOCASE,
  fBeCancel    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fOutType     TEXT(1) COLLATE NOCASE,
  fOutDepot    INTEGER,
  fPaySum      DECIMAL(12,2),
  fRemain      DECIMAL(12,2),
  fseller      TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fsellercode  TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fShch        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fwlgs        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fwldh        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fwlfy        DOUBLE,
  fRemarks     TEXT(100) COLLATE NOCASE,
  fkhbh        TEXT(50) COLLATE NOCASE,
  fShipper     TEXT(20) COLLATE NOCASE,
  fSOID        INTEGER,
  fSellDep     INTEGER
);
CREATE INDEX ix_tsellout_date ON tsellout (fDate);
CREATE INDEX ix_tsellout_customer_date ON tsellout (fCustomerID, fDate);
CREATE INDEX ix_tsellout_no ON tsellout (fNO);
CREATE INDEX ix_tsellout_handworkno ON tsellout (fHandWorkNO);
-- Document numbers and manual numbers are unique (blank ones aside): two workstations that
-- picked the same number cannot both store it; the save takes the next free one.
CREATE UNIQUE INDEX ux_tsellout_fno ON tsellout (fNO) WHERE fNO <> '';
CREATE UNIQUE INDEX ux_tsellout_fhandworkno ON tsellout (fHandWorkNO) WHERE fHandWorkNO <> '';
-- The vehicle and carrier pickers (VIEW_SHCH, VIEW_wlgs) read these instead of every order.
CREATE INDEX ix_tsellout_shch ON tsellout (fShch);
CREATE INDEX ix_tsellout_wlgs ON tsellout (fwlgs);

CREATE TABLE tSellOutSub (
  id           INTEGER PRIMARY KEY AUTOINCREMENT,
  fID          INTEGER,
  FNAME        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  FSPEC        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  FCOLOR       TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  FUNITS       TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fQty         DECIMAL(10,2),
  fUnitPrice   DECIMAL(10,5),
  fMoney       DECIMAL(18,5),
  fddh         TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fnotes       TEXT(200) COLLATE NOCASE,
  fcode        TEXT(50) COLLATE NOCASE,
  fResID       INTEGER,
  fPrePrice    DECIMAL(10,4),
  fSOQty       DECIMAL(10,2),
  fProductCode TEXT(50) COLLATE NOCASE
);
CREATE INDEX ix_tselloutsub_order ON tSellOutSub (fID, id);
CREATE INDEX ix_tselloutsub_name ON tSellOutSub (FNAME, FSPEC, FCOLOR);

CREATE TABLE tPayCustomer (
  fID           INTEGER NOT NULL PRIMARY KEY,
  fNO           TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fPayType      TEXT(1) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fDate         DATE,
  fCustomerID   INTEGER,
  fSum          DECIMAL(12,2),
  fPayMode      TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fPaySource    TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fPaySum       DECIMAL(12,2),
  fUseRemain    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fMustPaySum   DECIMAL(12,2),
  fCanUseRemain DECIMAL(12,2),
  fRemain       DECIMAL(12,2),
  fCashier      TEXT(50) COLLATE NOCASE,
  Fseller       TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  Fsellercode   TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fMaker        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fSubmitFlag   BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fSubmitDate   DATE,
  fSubmitUser   TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fRemarks      TEXT(200) COLLATE NOCASE
);
CREATE INDEX ix_tpaycustomer_date ON tPayCustomer (fDate);
CREATE INDEX ix_tpaycustomer_customer_date ON tPayCustomer (fCustomerID, fDate);
CREATE INDEX ix_tpaycustomer_no ON tPayCustomer (fNO);
CREATE UNIQUE INDEX ux_tpaycustomer_fno ON tPayCustomer (fNO) WHERE fNO <> '';

-- ---------------------------------------------------------------------------------------------
-- Counters, company record, accounts
-- ---------------------------------------------------------------------------------------------

CREATE TABLE tbilltype (
  fID          INTEGER NOT NULL PRIMARY KEY,
  finnumber    INTEGER,
  foutnumber   INTEGER,
  fdate        DATE,
  fcode        TEXT(20) COLLATE NOCASE
);

-- id is generated so that a company row created by the company window gets a key that later
-- edits can find.
CREATE TABLE tCompanyInfo (
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  fCompanyName  TEXT(50) COLLATE NOCASE,
  fEnglishName  TEXT(100) COLLATE NOCASE,
  fAddress      TEXT(50) COLLATE NOCASE,
  fTel          TEXT(50) COLLATE NOCASE,
  ffax          TEXT(50) COLLATE NOCASE,
  fPostCode     TEXT(50) COLLATE NOCASE,
  fLawMan       TEXT(50) COLLATE NOCASE,
  fTaxAccout    TEXT(50) COLLATE NOCASE,
  fBank         TEXT(50) COLLATE NOCASE,
  fBankAccount  TEXT(50) COLLATE NOCASE,
  fHomePage     TEXT(200) COLLATE NOCASE,
  fNatureMoney  TEXT(50) COLLATE NOCASE,
  fDefaultPrice INTEGER,
  fTaxRate      DECIMAL(10,2),
  frows         INTEGER,
  fXstag        TEXT(50) COLLATE NOCASE,
  fIsAutoAlarm  BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fIsAudit      BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fIsMultiMoney BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fsldot        INTEGER,
  fdjdot        INTEGER,
  fjedot        INTEGER,
  fAccountID    INTEGER,
  fStatus       INTEGER,
  fBeginDate    DATE,
  fCurrentDate  DATE,
  fEndDate      DATE,
  fversion      TEXT(50) COLLATE NOCASE,
  fWhich        TEXT(50) COLLATE NOCASE,
  fCompanyType  TEXT(50) COLLATE NOCASE,
  fTaxAddRate   DECIMAL(10,2)
);

-- No key column: the data layer keys its rows by all original values, so a value written is
-- stored unchanged (a Null stays Null, or the next change of the row would not find it).
-- The password compares exactly (case counts), hence BINARY.
CREATE TABLE tuser (
  fcode        TEXT(50) COLLATE NOCASE DEFAULT '',
  fname        TEXT(50) COLLATE NOCASE DEFAULT '',
  fpwd         TEXT(50) COLLATE BINARY DEFAULT ''
);
CREATE INDEX ix_tuser_code ON tuser (fcode);

CREATE TABLE tAccountC (
  fCustomerID  INTEGER,
  fPaySum      DECIMAL(12,2),
  fRemain      DECIMAL(12,2)
);
CREATE INDEX ix_taccountc_customer ON tAccountC (fCustomerID);

-- ---------------------------------------------------------------------------------------------
-- Master data
-- ---------------------------------------------------------------------------------------------

CREATE TABLE tCustomer (
  fID          INTEGER PRIMARY KEY AUTOINCREMENT,
  fCode        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fName        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fFullName    TEXT(200) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fAreaID      INTEGER,
  fAreaCode    TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fTypeID      INTEGER,
  fAddress     TEXT(50) COLLATE NOCASE,
  fPostCode    TEXT(50) COLLATE NOCASE,
  fTel         TEXT(50) COLLATE NOCASE,
  fFax         TEXT(50) COLLATE NOCASE,
  fRelation    TEXT(50) COLLATE NOCASE,
  fMobilePhone TEXT(50) COLLATE NOCASE,
  fPosition    TEXT(50) COLLATE NOCASE,
  fEmail       TEXT(50) COLLATE NOCASE,
  fTaxAccount  TEXT(50) COLLATE NOCASE,
  fBank        TEXT(50) COLLATE NOCASE,
  fBankAccount TEXT(50) COLLATE NOCASE,
  fHomePage    TEXT(200) COLLATE NOCASE,
  fEnglishName TEXT(188) COLLATE NOCASE,
  fNotes       TEXT(200) COLLATE NOCASE,
  fStatus      BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fBeginDate   DATE,
  fCreditMoney CURRENCY,
  fCreditDate  DATE,
  fOriginSum   CURRENCY,
  fRemain      CURRENCY,
  fMaxPaySum   DECIMAL(10,2),
  fMaxRemain   DECIMAL(12,2),
  fRate        DECIMAL(5,2)
);
CREATE INDEX ix_tcustomer_code ON tCustomer (fCode);
-- Codes the windows hold unique are unique here too, compared as the program compares them:
-- blanks at either end and the case of letters do not count; an empty code is no code.
CREATE UNIQUE INDEX ux_tcustomer_fcode ON tCustomer (upper(trim(fCode))) WHERE trim(fCode) <> '';
CREATE INDEX ix_tcustomer_name ON tCustomer (fName);
CREATE INDEX ix_tcustomer_area ON tCustomer (fAreaCode);

CREATE TABLE tArea (
  fID          INTEGER PRIMARY KEY AUTOINCREMENT,
  fParentID    INTEGER,
  fCode        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fName        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fNotes       TEXT(200) COLLATE NOCASE,
  fParentCode  TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT ''
);
CREATE INDEX ix_tarea_code ON tArea (fCode);
CREATE UNIQUE INDEX ux_tarea_fcode ON tArea (upper(trim(fCode))) WHERE trim(fCode) <> '';
CREATE INDEX ix_tarea_parent ON tArea (fParentID);

CREATE TABLE tProductType (
  fID          INTEGER PRIMARY KEY AUTOINCREMENT,
  fParentID    INTEGER,
  fCode        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fName        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fNotes       TEXT(200) COLLATE NOCASE,
  fParentCode  TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT ''
);
CREATE INDEX ix_tproducttype_code ON tProductType (fCode);
CREATE UNIQUE INDEX ux_tproducttype_fcode ON tProductType (upper(trim(fCode))) WHERE trim(fCode) <> '';
CREATE INDEX ix_tproducttype_parent ON tProductType (fParentID);

CREATE TABLE tProduct (
  fID           INTEGER PRIMARY KEY AUTOINCREMENT,
  fTypeID       INTEGER,
  fTypeCode     TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fCode         TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fName         TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fSpec         TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fColor        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fUnitsName    TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fEnglishName  TEXT(200) COLLATE NOCASE,
  fLevel        TEXT(50) COLLATE NOCASE,
  fNotes        TEXT(200) COLLATE NOCASE,
  fWholePrice   DECIMAL(10,2),
  fRetailPrice  DECIMAL(10,2),
  fPrePrice     DECIMAL(10,2),
  fRefPrice     DECIMAL(10,2),
  fMethodOFPrice INTEGER,
  fMaxNum       DECIMAL(10,2),
  fMinNum       DECIMAL(10,2),
  fMaxSum       DECIMAL(10,2),
  fMinSum       DECIMAL(10,2),
  fCurNum       DECIMAL(10,2),
  fCurSum       DECIMAL(10,2),
  fInWayNum     DECIMAL(10,2),
  fUsedNum      DECIMAL(10,2),
  fStatus       BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fIsPackage    BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0,
  fbarcode      TEXT(20) COLLATE NOCASE,
  fmodel        TEXT(30) COLLATE NOCASE,
  fxs           DECIMAL(18,2),
  Fstock        DECIMAL(18,2),
  fmoney        DECIMAL(18,2),
  fdcf          INTEGER,
  funitsname2   TEXT(10) COLLATE NOCASE,
  fkeycode      TEXT(100) COLLATE NOCASE,
  fbasecode     TEXT(50) COLLATE NOCASE,
  fcolorcode    TEXT(50) COLLATE NOCASE,
  fcurnum2      DECIMAL(18,2)
);
CREATE INDEX ix_tproduct_texts ON tProduct (fName, fSpec, fColor);
CREATE INDEX ix_tproduct_code ON tProduct (fCode);
CREATE UNIQUE INDEX ux_tproduct_fcode ON tProduct (upper(trim(fCode))) WHERE trim(fCode) <> '';
CREATE INDEX ix_tproduct_type ON tProduct (fTypeCode, fdcf);

CREATE TABLE tBOM (
  fParentID    INTEGER,
  fPartID      INTEGER,
  fQty         DECIMAL(10,2)
);
-- A part stands once in one bill of materials.
CREATE UNIQUE INDEX ux_tbom_fpartid ON tBOM (fParentID, fPartID);
CREATE INDEX ix_tbom_part ON tBOM (fPartID, fParentID);

CREATE TABLE tProductTechnics (
  fProductID   INTEGER,
  fFilePath    TEXT(200) COLLATE NOCASE
);
CREATE INDEX ix_tproducttechnics_product ON tProductTechnics (fProductID);

CREATE TABLE tProductImage (
  fProductID   INTEGER,
  fImage       BLOB
);
CREATE INDEX ix_tproductimage_product ON tProductImage (fProductID);

CREATE TABLE tUnits (
  fID          INTEGER PRIMARY KEY AUTOINCREMENT,
  fName        TEXT(10) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fNotes       TEXT(200) COLLATE NOCASE
);

CREATE TABLE tseller (
  fID          INTEGER PRIMARY KEY AUTOINCREMENT,
  fcode        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fname        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fnotes       TEXT(200) COLLATE NOCASE
);
CREATE INDEX ix_tseller_name ON tseller (fname);

CREATE TABLE tkhbj (
  id           INTEGER PRIMARY KEY AUTOINCREMENT,
  fkhcode      TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fkhname      TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fname        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fspec        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fcolor       TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  funits       TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  funitprice   DOUBLE
);
CREATE INDEX ix_tkhbj_key ON tkhbj (fkhcode, fname, fspec, fcolor, funits);

CREATE TABLE tStorage (
  fId          INTEGER NOT NULL PRIMARY KEY,
  fCode        TEXT(50) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT '',
  fName        TEXT(30) COLLATE NOCASE NOT NULL ON CONFLICT REPLACE DEFAULT ''
);

-- ---------------------------------------------------------------------------------------------
-- The lines' product
-- ---------------------------------------------------------------------------------------------

-- tSellOutSub.fProductCode is the fCode of the product whose name, size (fSpec), colour and unit
-- equal the line's (compared as the product's columns compare: without regard to case), the four
-- by which an order's save registers its products; of the lowest fID when several do, Null when
-- none does. Only these triggers write it: when a line is written or its texts change, and for
-- the lines with a product's texts when that product is added, deleted, or its key, code or texts
-- change. Lines are found through the line texts index. A database whose triggers differ from
-- these gets these and its lines' codes computed again when it is opened
-- (data::updateLineProducts).

CREATE TRIGGER tr_tselloutsub_product_insert AFTER INSERT ON tSellOutSub
BEGIN
  UPDATE tSellOutSub SET fProductCode = (SELECT p.fCode FROM tProduct p
      WHERE p.fName = NEW.FNAME AND p.fSpec = NEW.FSPEC AND p.fColor = NEW.FCOLOR AND p.fUnitsName = NEW.FUNITS
      ORDER BY p.fID LIMIT 1)
    WHERE id = NEW.id;
END;

CREATE TRIGGER tr_tselloutsub_product_update AFTER UPDATE OF FNAME, FSPEC, FCOLOR, FUNITS ON tSellOutSub
BEGIN
  UPDATE tSellOutSub SET fProductCode = (SELECT p.fCode FROM tProduct p
      WHERE p.fName = NEW.FNAME AND p.fSpec = NEW.FSPEC AND p.fColor = NEW.FCOLOR AND p.fUnitsName = NEW.FUNITS
      ORDER BY p.fID LIMIT 1)
    WHERE id = NEW.id;
END;

CREATE TRIGGER tr_tproduct_lines_insert AFTER INSERT ON tProduct
BEGIN
  UPDATE tSellOutSub SET fProductCode = (SELECT p.fCode FROM tProduct p
      WHERE p.fName = NEW.fName AND p.fSpec = NEW.fSpec AND p.fColor = NEW.fColor AND p.fUnitsName = NEW.fUnitsName
      ORDER BY p.fID LIMIT 1)
    WHERE FNAME = NEW.fName AND FSPEC = NEW.fSpec AND FCOLOR = NEW.fColor AND FUNITS = NEW.fUnitsName;
END;

CREATE TRIGGER tr_tproduct_lines_delete AFTER DELETE ON tProduct
BEGIN
  UPDATE tSellOutSub SET fProductCode = (SELECT p.fCode FROM tProduct p
      WHERE p.fName = OLD.fName AND p.fSpec = OLD.fSpec AND p.fColor = OLD.fColor AND p.fUnitsName = OLD.fUnitsName
      ORDER BY p.fID LIMIT 1)
    WHERE FNAME = OLD.fName AND FSPEC = OLD.fSpec AND FCOLOR = OLD.fColor AND FUNITS = OLD.fUnitsName;
END;

CREATE TRIGGER tr_tproduct_lines_update AFTER UPDATE OF fID, fCode, fName, fSpec, fColor, fUnitsName ON tProduct
BEGIN
  UPDATE tSellOutSub SET fProductCode = (SELECT p.fCode FROM tProduct p
      WHERE p.fName = OLD.fName AND p.fSpec = OLD.fSpec AND p.fColor = OLD.fColor AND p.fUnitsName = OLD.fUnitsName
      ORDER BY p.fID LIMIT 1)
    WHERE FNAME = OLD.fName AND FSPEC = OLD.fSpec AND FCOLOR = OLD.fColor AND FUNITS = OLD.fUnitsName;
  UPDATE tSellOutSub SET fProductCode = (SELECT p.fCode FROM tProduct p
      WHERE p.fName = NEW.fName AND p.fSpec = NEW.fSpec AND p.fColor = NEW.fColor AND p.fUnitsName = NEW.fUnitsName
      ORDER BY p.fID LIMIT 1)
    WHERE FNAME = NEW.fName AND FSPEC = NEW.fSpec AND FCOLOR = NEW.fColor AND FUNITS = NEW.fUnitsName;
END;

-- ---------------------------------------------------------------------------------------------
-- Views
-- ---------------------------------------------------------------------------------------------

-- view_cpfh_mx: one row per purchase order line with its header, supplier and product.
-- Columns that a join would duplicate carry plain aliases:
--   tSellOut.fID      -> order_fid      (also plain fID: the order's id, equal to the line's fID)
--   tSellOutSub.id    -> line_id
--   tSellOutSub.fName -> line_fname
--   tCustomer.fCode   -> customer_fcode
--   tCustomer.fName   -> customer_fname
--   tProduct.fCode    -> product_fcode  (kept on the line as fProductCode)
-- fspec, fcolor, FUNITS are the line's own texts. fCustomerID is the order's supplier id.
-- No plain fName or fCode: both would be ambiguous.
-- A line carries its product as texts: product_fcode is the code of the product with the same
-- name, size (fSpec), colour and unit (the lowest fID when several match), Null when none does. The
-- triggers of the lines' product keep it on the line (fProductCode), so the view reads it there
-- instead of searching the products for every line; a line is never duplicated.
-- Orders without a supplier row still show their lines (customer columns Null).
CREATE VIEW view_cpfh_mx AS
SELECT
  h.fID          AS order_fid,
  h.fID          AS fID,
  h.fHandWorkNO  AS fHandWorkNO,
  h.fDate        AS fDate,
  h.fShch        AS fShch,
  h.fseller      AS fseller,
  h.fRemarks     AS fRemarks,
  h.fMaker       AS fMaker,
  h.fCancelFlag  AS fCancelFlag,
  h.fSubmitFlag  AS fSubmitFlag,
  h.fSubmitDate  AS fSubmitDate,
  h.fSubmitUser  AS fSubmitUser,
  h.fCustomerID  AS fCustomerID,
  l.id           AS line_id,
  l.FNAME        AS line_fname,
  l.FSPEC        AS fspec,
  l.FCOLOR       AS fcolor,
  l.FUNITS       AS FUNITS,
  l.fQty         AS fqty,
  l.fUnitPrice   AS funitprice,
  l.fMoney       AS fMoney,
  l.fddh         AS fddh,
  c.fCode        AS customer_fcode,
  c.fName        AS customer_fname,
  l.fProductCode AS product_fcode
FROM tSellOutSub l
JOIN tsellout h ON h.fID = l.fID
LEFT JOIN tCustomer c ON c.fID = h.fCustomerID;

-- view_skd: every voucher (payments "0" and discounts "1") with its supplier's code and name.
CREATE VIEW view_skd AS
SELECT
  v.fID          AS fID,
  v.fNO          AS fNO,
  v.fDate        AS fDate,
  v.fPayType     AS fPayType,
  v.fSum         AS fSum,
  v.fPayMode     AS fPayMode,
  v.fPaySource   AS fPaySource,
  v.fRemarks     AS fRemarks,
  v.fMaker       AS fMaker,
  v.fCustomerID  AS fCustomerID,
  c.fCode        AS fCode,
  c.fName        AS fName
FROM tPayCustomer v
LEFT JOIN tCustomer c ON c.fID = v.fCustomerID;

-- Every supplier and every product is offered, whatever its status.
CREATE VIEW vCustomer AS
SELECT fID, fCode, fAreaCode, fName FROM tCustomer;

CREATE VIEW vProduct AS
SELECT fID, fCode, fTypeCode, fName, fSpec, fColor, fUnitsName FROM tProduct;

-- Picker lists: the distinct non-empty values. Vehicles and carriers come from the orders;
-- product names, sizes and colours from the products (the order save registers every product
-- first met on an order).
CREATE VIEW VIEW_SHCH AS
SELECT DISTINCT fShch FROM tsellout WHERE fShch <> '' ORDER BY fShch;

CREATE VIEW VIEW_wlgs AS
SELECT DISTINCT fwlgs FROM tsellout WHERE fwlgs <> '' ORDER BY fwlgs;

CREATE VIEW view_cpname AS
SELECT DISTINCT fName AS fname FROM tProduct WHERE fName <> '' ORDER BY fName;

CREATE VIEW view_cpgg AS
SELECT DISTINCT fSpec AS fspec FROM tProduct WHERE fSpec <> '' ORDER BY fSpec;

CREATE VIEW view_cpys AS
SELECT DISTINCT fColor AS fcolor FROM tProduct WHERE fColor <> '' ORDER BY fColor;

-- view_cpinfo: only its fname is read; served from the product texts index.
CREATE VIEW view_cpinfo AS
SELECT fName AS fname FROM tProduct ORDER BY fName;

-- No sales orders, warehouse keepers or cashiers are kept: these views are empty, with the
-- columns their readers bind.
CREATE VIEW vSOWorking AS
SELECT fID, fNO, fCustomerID FROM tsellout WHERE 0 = 1;

CREATE VIEW vStorageManager AS
SELECT fID, fcode AS fCode, fname AS fName FROM tseller WHERE 0 = 1;

CREATE VIEW vCashier AS
SELECT fID, fcode AS fCode, fname AS fName FROM tseller WHERE 0 = 1 ORDER BY fcode;

-- ---------------------------------------------------------------------------------------------
-- Initial rows
-- ---------------------------------------------------------------------------------------------

INSERT INTO tbilltype (fID, finnumber, foutnumber, fdate, fcode) VALUES (2, 0, 0, '2000-01-01', 'CG');
INSERT INTO tbilltype (fID, finnumber, foutnumber, fdate, fcode) VALUES (16, 0, 0, '2000-01-01', 'FK');

INSERT INTO tCompanyInfo (id, fCompanyName, fNatureMoney, fDefaultPrice, fTaxRate, frows, fXstag,
  fsldot, fdjdot, fjedot)
VALUES (1, '本公司', '人民币', 0, 0, 10, 'CG', 2, 4, 2);

INSERT INTO tuser (fcode, fname, fpwd) VALUES ('001', '系统管理员', '123');

INSERT INTO tProductType (fID, fParentID, fCode, fName, fNotes, fParentCode) VALUES (1, 0, '001', '成品', NULL, '');

INSERT INTO tStorage (fId, fCode, fName) VALUES (31, '31', '总仓');
