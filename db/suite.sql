/*
  Suite tables that Quorvane reads (and a few it writes, such as the council
  tables and the audit log), for test databases and the demo. In production
  the accounting suite owns these objects; the program never creates them.

  Only the columns the program uses are here. The register columns that the
  program adds by itself when they are missing (EST, MEXER, CGC, CLNT1,
  CONTROLE_RESERVA, CID, SEMXML, CICLO_PPA, PCASP, CIDADE_IBGE, CARREGA_XML and
  EMPRESA of CADCLI, TIPO of TABEMPRESA) are left out on purpose.

  DB is the number of the database inside a multi-database file. A table with
  a surrogate PK_<table> column gets a generator GPK_<table> and a trigger
  TPK_<table> that replaces a null or temporary (below 1) value on insert and
  fills a null DB from the connection’s _DB context (see SET_CONTEXTO).

  Runs after CREATE DATABASE, before portal.sql.
*/

/* ---------------------------------------------------------------------
   Session context
   --------------------------------------------------------------------- */

SET TERM ^ ;

/* Keeps a value per connection; the program sets _DB and the SESSION_*
   variables of the audit through it. RDB$SET_CONTEXT takes at most 255
   characters, so longer values are cut instead of failing the caller. */
CREATE OR ALTER PROCEDURE SET_CONTEXTO (
    NOME VARCHAR(80),
    VALOR VARCHAR(1024))
AS
BEGIN
    IF (NOME IS NULL OR TRIM(NOME) = '') THEN
        EXIT;
    RDB$SET_CONTEXT('USER_SESSION', TRIM(NOME), SUBSTRING(VALOR FROM 1 FOR 255));
END^

/* Database number of the connection, -1 when none was set or it is not a number. */
CREATE OR ALTER FUNCTION DB_CONTEXTO
RETURNS INTEGER
AS
DECLARE VARIABLE V VARCHAR(255);
BEGIN
    V = RDB$GET_CONTEXT('USER_SESSION', '_DB');
    IF (V IS NULL OR TRIM(V) = '') THEN
        RETURN -1;
    RETURN CAST(TRIM(V) AS INTEGER);
    WHEN ANY DO
        RETURN -1;
END^

/* Digits of a text, in order (empty for a text without digits, NULL for NULL). */
CREATE OR ALTER PROCEDURE PEGA_NUMERO (
    TEXTO VARCHAR(255))
RETURNS (
    NUMERO VARCHAR(255))
AS
DECLARE VARIABLE I INTEGER;
DECLARE VARIABLE C CHAR(1);
BEGIN
    IF (TEXTO IS NULL) THEN
        NUMERO = NULL;
    ELSE
    BEGIN
        NUMERO = '';
        I = 1;
        WHILE (I <= CHAR_LENGTH(TEXTO)) DO
        BEGIN
            C = SUBSTRING(TEXTO FROM I FOR 1);
            IF (C BETWEEN '0' AND '9') THEN
                NUMERO = NUMERO || C;
            I = I + 1;
        END
    END
    SUSPEND;
END^

SET TERM ; ^

/* ---------------------------------------------------------------------
   Script level and register
   --------------------------------------------------------------------- */

/* Script level of the database file (above 15343: multi-database structure). */
CREATE TABLE VERSAO (
    NROSCRIPT INTEGER
);

/* The installation register, one row per database number. */
CREATE TABLE CADCLI (
    DB          INTEGER,
    ENDERE      VARCHAR(100),
    ORDCRE      VARCHAR(1),
    CHAVE       VARCHAR(100),
    ORCAMENTO   VARCHAR(20),
    TRAVA       VARCHAR(30),
    TRAVADIARIO VARCHAR(30),
    BLOQBANCO   VARCHAR(1),
    BLOQNOME    VARCHAR(60),
    BLOQMSG     VARCHAR(255)
);

/* Public bodies (entities) of each database. */
CREATE TABLE TABEMPRESA (
    EMPRESA  INTEGER NOT NULL,
    NOME     VARCHAR(80),
    ENDERECO VARCHAR(100),
    CGC      VARCHAR(18),
    DB       INTEGER
);

/* Logo printed in the report headers. */
CREATE TABLE LOGO (
    LOGO   BLOB SUB_TYPE BINARY,
    MOSTRA VARCHAR(1),
    DB     INTEGER
);

/* ---------------------------------------------------------------------
   Suite parameters and budget laws
   --------------------------------------------------------------------- */

CREATE SEQUENCE GPK_CONFIG_ORVO;
CREATE TABLE CONFIG_ORVO (
    PK_CONFIG_ORVO BIGINT NOT NULL,
    MODULO         VARCHAR(30),
    PARAMETRO      VARCHAR(60),
    VALOR          VARCHAR(1024),
    PARAMETROPOR   VARCHAR(1),
    DB             INTEGER,
    CONSTRAINT PK_CONFIG_ORVO PRIMARY KEY (PK_CONFIG_ORVO)
);

/* Per-entity value of a parameter whose PARAMETROPOR is E. */
CREATE SEQUENCE GPK_CONFIG_ORVO_EMPRESA;
CREATE TABLE CONFIG_ORVO_EMPRESA (
    PK_CONFIG_ORVO_EMPRESA BIGINT NOT NULL,
    FK_CONFIG_ORVO         BIGINT NOT NULL,
    EMPRESA                INTEGER,
    VALOR                  VARCHAR(1024),
    DB                     INTEGER,
    CONSTRAINT PK_CONFIG_ORVO_EMPRESA PRIMARY KEY (PK_CONFIG_ORVO_EMPRESA),
    CONSTRAINT FK_CONFIG_ORVO_EMPRESA FOREIGN KEY (FK_CONFIG_ORVO)
        REFERENCES CONFIG_ORVO (PK_CONFIG_ORVO) ON DELETE CASCADE
);

/* Initial PPA, LDO and LOA laws (TIPOLEI). */
CREATE SEQUENCE GPK_AUTORCAM;
CREATE TABLE AUTORCAM (
    PK_AUTORCAM BIGINT NOT NULL,
    LEI         VARCHAR(60),
    TIPOLEI     VARCHAR(10),
    DB          INTEGER,
    CONSTRAINT PK_AUTORCAM PRIMARY KEY (PK_AUTORCAM)
);

/* Document-flow settings: one row per system (FLUXO, DB_ANEXOS) and field. */
CREATE TABLE INTEGRACAO (
    SISTEMA    VARCHAR(20) NOT NULL,
    CAMPO      VARCHAR(40) NOT NULL,
    VALOR      VARCHAR(1024),
    FK_EMPRESA INTEGER,
    DB         INTEGER
);
CREATE INDEX IDX_INTEGRACAO_CAMPO ON INTEGRACAO (SISTEMA, CAMPO);

/* ---------------------------------------------------------------------
   Users and their per-entity restrictions
   --------------------------------------------------------------------- */

/* Suppliers and people (CODTIP 02: staff). Comes first: users may point at it. */
CREATE SEQUENCE GPK_DESFOR;
CREATE TABLE DESFOR (
    PK_DESFOR     BIGINT NOT NULL,
    CODIF         INTEGER NOT NULL,
    NOME          VARCHAR(100),
    INSMF         VARCHAR(18),
    CODTIP        VARCHAR(2),
    MATRICULA     VARCHAR(20),
    ENDER         VARCHAR(100),
    CEPCI         VARCHAR(60),
    UF            VARCHAR(2),
    EMAIL         VARCHAR(100),
    EMAIL_PESSOAL VARCHAR(100),
    TELEF         VARCHAR(20),
    CELULAR       VARCHAR(20),
    DB            INTEGER,
    CONSTRAINT PK_DESFOR PRIMARY KEY (PK_DESFOR)
);
CREATE INDEX IDX_DESFOR_CODIF ON DESFOR (CODIF);

/* Users. CODIGO and PERMISSAO are kept scrambled, SENHA in the suite’s
   scrambled form; BLOQUEADO is F (active) or T (blocked). */
CREATE TABLE SENHA (
    CODIGO    VARCHAR(20) NOT NULL,
    LOGIN     VARCHAR(30),
    NOME      VARCHAR(60),
    SENHA     VARCHAR(30),
    CPF       VARCHAR(18),
    BLOQUEADO VARCHAR(1) DEFAULT 'F',
    PERMISSAO VARCHAR(100),
    CODIF     INTEGER,
    FK_DESFOR BIGINT,
    DB        INTEGER
);
CREATE INDEX IDX_SENHA_CODIGO ON SENHA (CODIGO);

/* Entities a user may administer (OPCAO holds the entity code as text). */
CREATE TABLE PERMISSAO (
    CODIGO VARCHAR(20) NOT NULL,
    OPCAO  VARCHAR(40),
    DB     INTEGER
);
CREATE INDEX IDX_PERMISSAO_CODIGO ON PERMISSAO (CODIGO);

CREATE TABLE SENHA_EMPRESA (
    CODIGO  VARCHAR(20) NOT NULL,
    EMPRESA INTEGER,
    DB      INTEGER
);

CREATE TABLE DESTINO (
    COD     INTEGER NOT NULL,
    EMPRESA INTEGER,
    DB      INTEGER
);

CREATE TABLE SENHA_DESTINO (
    CODIGO VARCHAR(20) NOT NULL,
    COD    INTEGER,
    DB     INTEGER
);

CREATE TABLE CENTROCUSTO (
    CODCCUSTO INTEGER NOT NULL,
    EMPRESA   INTEGER,
    DB        INTEGER
);

CREATE TABLE SENHA_CENTROCUSTO (
    CODIGO    VARCHAR(20) NOT NULL,
    CODCCUSTO INTEGER,
    DB        INTEGER
);

/* Budget, order and requisition records: the entity chooser only asks
   whether an entity has any. */
CREATE TABLE CADORC (
    ID_CADORC INTEGER NOT NULL,
    EMPRESA   INTEGER,
    DB        INTEGER
);

CREATE TABLE CADPED (
    ID_CADPED INTEGER NOT NULL,
    EMPRESA   INTEGER,
    DB        INTEGER
);

CREATE TABLE REQUI (
    ID_REQUI INTEGER NOT NULL,
    EMPRESA  INTEGER,
    DB       INTEGER
);

/* ---------------------------------------------------------------------
   Purchasing: contracts, amendments, apostilles, tenders
   --------------------------------------------------------------------- */

/* CODIGO: four digits, a slash and the year’s two digits. */
CREATE TABLE CONTRATOS (
    ANO              INTEGER,
    CODIGO           VARCHAR(7) NOT NULL,
    EMPRESA          INTEGER,
    DTASSI           DATE,
    MODALI           VARCHAR(4),
    PROCLIC          VARCHAR(9),
    NUMLIC           INTEGER,
    VALCON           NUMERIC(15,2),
    OBJETO           VARCHAR(1024),
    OBJETO_COMPLETO  BLOB SUB_TYPE TEXT,
    CODIF            INTEGER,
    CONTRATONUM      VARCHAR(30),
    DB               INTEGER
);
CREATE INDEX IDX_CONTRATOS_CODIGO ON CONTRATOS (CODIGO, EMPRESA);

CREATE SEQUENCE GPK_CONTRATOSADITAMENTO;
CREATE TABLE CONTRATOSADITAMENTO (
    PK_CONTRATOSADITAMENTO BIGINT NOT NULL,
    CONTRATO               VARCHAR(7),
    DTLAN                  DATE,
    VALOR                  NUMERIC(15,2),
    DESCRICAO              VARCHAR(1024),
    DB                     INTEGER,
    CONSTRAINT PK_CONTRATOSADITAMENTO PRIMARY KEY (PK_CONTRATOSADITAMENTO)
);

CREATE SEQUENCE GPK_CONTRATOSAPOSTILAMENTO;
CREATE TABLE CONTRATOSAPOSTILAMENTO (
    PK_CONTRATOSAPOSTILAMENTO BIGINT NOT NULL,
    CONTRATO                  VARCHAR(7),
    DTLAN                     DATE,
    VALOR                     NUMERIC(15,2),
    DESCRICAO                 VARCHAR(1024),
    DB                        INTEGER,
    CONSTRAINT PK_CONTRATOSAPOSTILAMENTO PRIMARY KEY (PK_CONTRATOSAPOSTILAMENTO)
);

/* Tender processes. PROCLIC: six digits, a slash and the year’s two digits;
   LICITACAO is the number within the modality MODLIC. */
CREATE TABLE CADLICITACAO (
    PROCLIC    VARCHAR(9) NOT NULL,
    NLICITACAO INTEGER,
    NUMLIC     INTEGER,
    EMPRESA    INTEGER,
    LICITACAO  INTEGER,
    MODLIC     VARCHAR(4),
    OBS        BLOB SUB_TYPE TEXT,
    DB         INTEGER
);
CREATE INDEX IDX_CADLICITACAO_NUMLIC ON CADLICITACAO (NUMLIC);

/* Administrative process of a tender. */
CREATE TABLE CADLIC (
    NUMLIC   INTEGER NOT NULL,
    PROCESSO VARCHAR(20),
    DB       INTEGER
);
CREATE INDEX IDX_CADLIC_NUMLIC ON CADLIC (NUMLIC);

/* ---------------------------------------------------------------------
   Agreements and transfers
   --------------------------------------------------------------------- */

/* TIPO 1-3, 8-12: granted; 4-7, 13: received. CODIF_CONC is the grantor,
   CODIF the beneficiary (both DESFOR). */
CREATE SEQUENCE GPK_CADCONV;
CREATE TABLE CADCONV (
    PK_CADCONV         BIGINT NOT NULL,
    ANO                INTEGER,
    CONVENIO           INTEGER,
    NUMCONV            VARCHAR(12),
    PROCESSO           VARCHAR(10),
    TIPO               INTEGER,
    NOME               VARCHAR(100),
    ESPECIF            BLOB SUB_TYPE TEXT,
    DATA               TIMESTAMP,
    DTVENC             TIMESTAMP,
    VALOR              NUMERIC(15,2),
    VALORCONTRAPARTIDA NUMERIC(15,2),
    CODIF_CONC         INTEGER,
    CODIF              INTEGER,
    EMPRESA            INTEGER,
    DB                 INTEGER,
    CONSTRAINT PK_CADCONV PRIMARY KEY (PK_CADCONV)
);

/* Amendments of an agreement: the latest DATAENCERRAMENTO is its end. */
CREATE TABLE CADCONVADITAMENTO (
    FK_CADCONV       BIGINT NOT NULL,
    DATAENCERRAMENTO DATE,
    VALOR            NUMERIC(15,2),
    DB               INTEGER
);
CREATE INDEX IDX_CADCONVADITAMENTO_CONV ON CADCONVADITAMENTO (FK_CADCONV);

/* ---------------------------------------------------------------------
   Commitments and payments (third sector: DESPES.MODALIDADE 50)
   --------------------------------------------------------------------- */

CREATE TABLE TABUNIDADE (
    CODLO INTEGER NOT NULL,
    NOME  VARCHAR(100),
    DB    INTEGER
);

/* Extra-budget accounts. */
CREATE TABLE EXTRA (
    FICHA     INTEGER NOT NULL,
    EMPRESA   INTEGER,
    DESCRICAO VARCHAR(100),
    DB        INTEGER
);

/* Budget allocations; EXTRA S points at an extra-budget account. */
CREATE TABLE DESDIS (
    FICHA       INTEGER NOT NULL,
    EMPRESA     INTEGER,
    CODLO       INTEGER,
    EXTRA       VARCHAR(1),
    FICHA_EXTRA INTEGER,
    DB          INTEGER
);

/* Commitments. */
CREATE TABLE DESPES (
    PKEMP      INTEGER NOT NULL,
    NEMPG      INTEGER,
    DATAE      DATE,
    CODIF      INTEGER,
    FICHA      INTEGER,
    CONVENIO   INTEGER,
    MODALIDADE INTEGER,
    VADEM      NUMERIC(15,2),
    ANULA      NUMERIC(15,2),
    EMPRESA    INTEGER,
    DB         INTEGER
);
CREATE INDEX IDX_DESPES_PKEMP ON DESPES (PKEMP);

/* Instalments of a commitment. */
CREATE TABLE DESSUB (
    PKEMP  INTEGER NOT NULL,
    NUMSUB INTEGER NOT NULL,
    DB     INTEGER
);

/* Paid instalments. A view over the payment tables in the suite; a plain
   table here, since the program only reads it. */
CREATE TABLE VIEWVAPAG (
    PKEMP  INTEGER NOT NULL,
    NUMSUB INTEGER NOT NULL,
    DTPAG  DATE,
    VAPAG  NUMERIC(15,2),
    DB     INTEGER
);

/* ---------------------------------------------------------------------
   Decrees and multi-year plan laws (acts picker)
   --------------------------------------------------------------------- */

CREATE SEQUENCE GPK_CADDECRETO;
CREATE TABLE CADDECRETO (
    PK_CADDECRETO BIGINT NOT NULL,
    DECRETO       INTEGER,
    HISTORICO     VARCHAR(1024),
    DB            INTEGER,
    CONSTRAINT PK_CADDECRETO PRIMARY KEY (PK_CADDECRETO)
);

CREATE SEQUENCE GPK_PPA_CADASTRO;
CREATE TABLE PPA_CADASTRO (
    PK_PPA_CADASTRO BIGINT NOT NULL,
    CODLEI          INTEGER,
    LEI             VARCHAR(100),
    DTENVIO         DATE,
    DB              INTEGER,
    CONSTRAINT PK_PPA_CADASTRO PRIMARY KEY (PK_PPA_CADASTRO)
);

/* ---------------------------------------------------------------------
   Municipal councils (written by the council screens)
   --------------------------------------------------------------------- */

/* Laws offered by the council screen’s law search. */
CREATE TABLE TCEMT_LEI (
    EMPRESA    INTEGER NOT NULL,
    LEI_NUMERO INTEGER NOT NULL,
    LEI_ANO    VARCHAR(4) NOT NULL,
    DB         INTEGER
);

/* CODIGO is the greatest code of the whole table plus one. */
CREATE TABLE TCEMT_CONSMUNIC (
    EMPRESA       INTEGER NOT NULL,
    CODIGO        INTEGER NOT NULL,
    TIPO_CONSELHO VARCHAR(30) NOT NULL,
    NOME_CONSELHO VARCHAR(50),
    NATUREZA      VARCHAR(20) NOT NULL,
    LEI_NUMERO    INTEGER,
    ANOLEI        VARCHAR(4),
    DATAINICIO    DATE NOT NULL,
    DATA_VIGENCIA DATE,
    TELEFONE      VARCHAR(30),
    CELULAR       VARCHAR(30),
    EMAIL         VARCHAR(50),
    DB            INTEGER,
    CONSTRAINT PK_TCEMT_CONSMUNIC PRIMARY KEY (CODIGO)
);

/* Members; rows are located by all their values, so there is no key. */
CREATE TABLE TCEMT_CONSMEMBRO (
    EMPRESA            INTEGER NOT NULL,
    COD_CONSELHO       INTEGER NOT NULL,
    NUMDOCUMENTO       VARCHAR(16) NOT NULL,
    SERVIDOR           VARCHAR(1),
    CPF                VARCHAR(14) NOT NULL,
    NOME               VARCHAR(50),
    TIPO_MEMBRO        VARCHAR(25),
    DATAVIGENCIA       DATE,
    REPRESENTATIVIDADE VARCHAR(120),
    TIPODOCUMENTO      VARCHAR(20),
    DATADOCUMENTO      DATE,
    DATACADASTRO       DATE,
    ENDERECO           VARCHAR(50),
    TELEFONE           VARCHAR(15),
    EMAIL              VARCHAR(50),
    DB                 INTEGER
);

/* Meetings; rows are located by all their values, so there is no key. */
CREATE TABLE TCEMT_CONSREUNIAO (
    EMPRESA             INTEGER NOT NULL,
    COD_CONSELHO        INTEGER NOT NULL,
    DATAREUNIAO         DATE NOT NULL,
    TIPOREUNIAO         VARCHAR(20),
    NUMSEQUENCIAL       INTEGER,
    HORAREUNIAO         VARCHAR(5),
    LOCALREUNIAO        VARCHAR(50),
    ARQDIGITAL          BLOB SUB_TYPE BINARY,
    TPARQDIGITAL        VARCHAR(4),
    NOME_ARQDIGITAL_TCE VARCHAR(50),
    DB                  INTEGER
);

/* ---------------------------------------------------------------------
   Audit log
   --------------------------------------------------------------------- */

/* The program writes USUARIO, CPF, ACAO, TABELA, LOG, SQL and the executable’s
   path, name and version (and PK_LOG_DB -1, DB in a multi-database file);
   the database fills ID, DATA, HORA and WEB. */
CREATE SEQUENCE GEN_LOG_DB;
CREATE SEQUENCE GPK_LOG_DB;
CREATE TABLE LOG_DB (
    ID         BIGINT NOT NULL,
    DATA       DATE DEFAULT CURRENT_DATE,
    HORA       TIME DEFAULT CURRENT_TIME,
    USUARIO    VARCHAR(255),
    CPF        VARCHAR(18),
    ACAO       VARCHAR(20),
    TABELA     VARCHAR(31),
    LOG        BLOB SUB_TYPE TEXT,
    SQL        BLOB SUB_TYPE TEXT,
    CAMINHOARQ VARCHAR(255),
    NOMEARQ    VARCHAR(100),
    VERSAOARQ  VARCHAR(30),
    WEB        VARCHAR(1),
    PK_LOG_DB  BIGINT NOT NULL,
    DB         INTEGER,
    CONSTRAINT PK_LOG_DB PRIMARY KEY (ID),
    CONSTRAINT UNQ_LOG_DB UNIQUE (PK_LOG_DB)
);

/* ---------------------------------------------------------------------
   Surrogate keys filled by the database
   --------------------------------------------------------------------- */

SET TERM ^ ;

CREATE OR ALTER TRIGGER TPK_CONFIG_ORVO FOR CONFIG_ORVO
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_CONFIG_ORVO IS NULL OR NEW.PK_CONFIG_ORVO < 1) THEN
            NEW.PK_CONFIG_ORVO = NEXT VALUE FOR GPK_CONFIG_ORVO;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_CONFIG_ORVO IS NULL OR NEW.PK_CONFIG_ORVO < 1) THEN
        NEW.PK_CONFIG_ORVO = OLD.PK_CONFIG_ORVO;
END^

CREATE OR ALTER TRIGGER TPK_CONFIG_ORVO_EMPRESA FOR CONFIG_ORVO_EMPRESA
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_CONFIG_ORVO_EMPRESA IS NULL OR NEW.PK_CONFIG_ORVO_EMPRESA < 1) THEN
            NEW.PK_CONFIG_ORVO_EMPRESA = NEXT VALUE FOR GPK_CONFIG_ORVO_EMPRESA;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_CONFIG_ORVO_EMPRESA IS NULL OR NEW.PK_CONFIG_ORVO_EMPRESA < 1) THEN
        NEW.PK_CONFIG_ORVO_EMPRESA = OLD.PK_CONFIG_ORVO_EMPRESA;
END^

CREATE OR ALTER TRIGGER TPK_AUTORCAM FOR AUTORCAM
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_AUTORCAM IS NULL OR NEW.PK_AUTORCAM < 1) THEN
            NEW.PK_AUTORCAM = NEXT VALUE FOR GPK_AUTORCAM;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_AUTORCAM IS NULL OR NEW.PK_AUTORCAM < 1) THEN
        NEW.PK_AUTORCAM = OLD.PK_AUTORCAM;
END^

CREATE OR ALTER TRIGGER TPK_DESFOR FOR DESFOR
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_DESFOR IS NULL OR NEW.PK_DESFOR < 1) THEN
            NEW.PK_DESFOR = NEXT VALUE FOR GPK_DESFOR;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_DESFOR IS NULL OR NEW.PK_DESFOR < 1) THEN
        NEW.PK_DESFOR = OLD.PK_DESFOR;
END^

CREATE OR ALTER TRIGGER TPK_CONTRATOSADITAMENTO FOR CONTRATOSADITAMENTO
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_CONTRATOSADITAMENTO IS NULL OR NEW.PK_CONTRATOSADITAMENTO < 1) THEN
            NEW.PK_CONTRATOSADITAMENTO = NEXT VALUE FOR GPK_CONTRATOSADITAMENTO;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_CONTRATOSADITAMENTO IS NULL OR NEW.PK_CONTRATOSADITAMENTO < 1) THEN
        NEW.PK_CONTRATOSADITAMENTO = OLD.PK_CONTRATOSADITAMENTO;
END^

CREATE OR ALTER TRIGGER TPK_CONTRATOSAPOSTILAMENTO FOR CONTRATOSAPOSTILAMENTO
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_CONTRATOSAPOSTILAMENTO IS NULL OR NEW.PK_CONTRATOSAPOSTILAMENTO < 1) THEN
            NEW.PK_CONTRATOSAPOSTILAMENTO = NEXT VALUE FOR GPK_CONTRATOSAPOSTILAMENTO;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_CONTRATOSAPOSTILAMENTO IS NULL OR NEW.PK_CONTRATOSAPOSTILAMENTO < 1) THEN
        NEW.PK_CONTRATOSAPOSTILAMENTO = OLD.PK_CONTRATOSAPOSTILAMENTO;
END^

CREATE OR ALTER TRIGGER TPK_CADCONV FOR CADCONV
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_CADCONV IS NULL OR NEW.PK_CADCONV < 1) THEN
            NEW.PK_CADCONV = NEXT VALUE FOR GPK_CADCONV;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_CADCONV IS NULL OR NEW.PK_CADCONV < 1) THEN
        NEW.PK_CADCONV = OLD.PK_CADCONV;
END^

CREATE OR ALTER TRIGGER TPK_CADDECRETO FOR CADDECRETO
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_CADDECRETO IS NULL OR NEW.PK_CADDECRETO < 1) THEN
            NEW.PK_CADDECRETO = NEXT VALUE FOR GPK_CADDECRETO;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_CADDECRETO IS NULL OR NEW.PK_CADDECRETO < 1) THEN
        NEW.PK_CADDECRETO = OLD.PK_CADDECRETO;
END^

CREATE OR ALTER TRIGGER TPK_PPA_CADASTRO FOR PPA_CADASTRO
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.PK_PPA_CADASTRO IS NULL OR NEW.PK_PPA_CADASTRO < 1) THEN
            NEW.PK_PPA_CADASTRO = NEXT VALUE FOR GPK_PPA_CADASTRO;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
    END
    ELSE IF (NEW.PK_PPA_CADASTRO IS NULL OR NEW.PK_PPA_CADASTRO < 1) THEN
        NEW.PK_PPA_CADASTRO = OLD.PK_PPA_CADASTRO;
END^

/* The audit insert gives PK_LOG_DB -1 and leaves ID, DATA, HORA and WEB out. */
CREATE OR ALTER TRIGGER TPK_LOG_DB FOR LOG_DB
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
    BEGIN
        IF (NEW.ID IS NULL OR NEW.ID < 1) THEN
            NEW.ID = NEXT VALUE FOR GEN_LOG_DB;
        IF (NEW.PK_LOG_DB IS NULL OR NEW.PK_LOG_DB < 1) THEN
            NEW.PK_LOG_DB = NEXT VALUE FOR GPK_LOG_DB;
        IF (NEW.DB IS NULL) THEN
            NEW.DB = DB_CONTEXTO();
        IF (NEW.DATA IS NULL) THEN
            NEW.DATA = CURRENT_DATE;
        IF (NEW.HORA IS NULL) THEN
            NEW.HORA = CURRENT_TIME;
        IF (NEW.WEB IS NULL) THEN
            NEW.WEB = COALESCE(SUBSTRING(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_WEB') FROM 1 FOR 1), 'N');
    END
    ELSE IF (NEW.PK_LOG_DB IS NULL OR NEW.PK_LOG_DB < 1) THEN
        NEW.PK_LOG_DB = OLD.PK_LOG_DB;
END^

/* Log entry of a database that logs by its own triggers: the user comes from
   the session context set through SET_CONTEXTO. */
CREATE OR ALTER PROCEDURE ADDLOG (
    TEXTOLOG BLOB SUB_TYPE TEXT,
    ACAO     VARCHAR(20),
    TABELA   VARCHAR(31),
    DB       INTEGER)
AS
BEGIN
    IF (COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_LOG'), 'S') = 'N') THEN
        EXIT;
    INSERT INTO LOG_DB (USUARIO, CPF, ACAO, TABELA, LOG, CAMINHOARQ, NOMEARQ, VERSAOARQ, PK_LOG_DB, DB)
    VALUES (
        SUBSTRING(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_USER') FROM 1 FOR 255),
        SUBSTRING(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_CPF') FROM 1 FOR 18),
        :ACAO,
        :TABELA,
        :TEXTOLOG,
        RDB$GET_CONTEXT('USER_SESSION', 'SESSION_PROCESSO_CAM'),
        SUBSTRING(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_PROCESSO_NOME') FROM 1 FOR 100),
        SUBSTRING(RDB$GET_CONTEXT('USER_SESSION', 'SESSION_PROCESSO_VRS') FROM 1 FOR 30),
        -1,
        CASE WHEN :DB IS NULL OR :DB < 0 THEN DB_CONTEXTO() ELSE :DB END);
END^

SET TERM ; ^
