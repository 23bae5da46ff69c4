/*
 * Loads the register row and the configuration values of one database number and serves them to
 * the program. refreshConnection is the entry point: it connects if needed, sets the database
 * context and has the row copied into members, which is repeated only when the number changes.
 * EstruturaDB judges from the script number whether the tables are divided by a DB column, and
 * FiltraDB turns that into the clause that most statements append, so older databases run the same
 * queries unfiltered. Parameters are read on first use and kept until the next load, while several
 * getters query the table at each call.
 */
#include "data/CadCli.h"

#include "data/BaseDados.h"

#include <QRegularExpression>
#include <QSet>

namespace orvo {
namespace {

// Pairs a column with the statement that creates it, so that an older database can be brought up
// to what CarregaCadCli selects.
struct ColunaRegistro {
    const char* tabela;
    const char* coluna;
    const char* ddl;
};

// Table and column names are in capitals because they are compared exactly with the names in the
// database's catalogue.
constexpr ColunaRegistro kColunas[] = {
    {"CADCLI", "EST", "ALTER TABLE CADCLI ADD EST VARCHAR(2)"},
    {"CADCLI", "MEXER", "ALTER TABLE CADCLI ADD MEXER VARCHAR(4)"},
    {"CADCLI", "CGC", "ALTER TABLE CADCLI ADD CGC VARCHAR(18)"},
    {"CADCLI", "CLNT1", "ALTER TABLE CADCLI ADD CLNT1 VARCHAR(80)"},
    {"CADCLI", "CONTROLE_RESERVA", "ALTER TABLE CADCLI ADD CONTROLE_RESERVA VARCHAR(1)"},
    {"CADCLI", "CID", "ALTER TABLE CADCLI ADD CID VARCHAR(30)"},
    {"CADCLI", "SEMXML", "ALTER TABLE CADCLI ADD SEMXML VARCHAR(1)"},
    {"CADCLI", "CICLO_PPA", "ALTER TABLE CADCLI ADD CICLO_PPA INTEGER"},
    {"CADCLI", "PCASP", "ALTER TABLE CADCLI ADD PCASP VARCHAR(1)"},
    {"CADCLI", "CIDADE_IBGE", "ALTER TABLE CADCLI ADD CIDADE_IBGE VARCHAR(7)"},
    {"CADCLI", "CARREGA_XML", "ALTER TABLE CADCLI ADD CARREGA_XML VARCHAR(1)"},
    {"CADCLI", "EMPRESA", "ALTER TABLE CADCLI ADD EMPRESA INTEGER"},
    {"TABEMPRESA", "TIPO", "ALTER TABLE TABEMPRESA ADD TIPO INTEGER"},
};

// Only a capital S counts as yes; an empty value or any other letter is no.
bool sim(const ResultSet& rs, const char* coluna)
{
    return rs.text(0, QString::fromLatin1(coluna)).trimmed() == QLatin1String("S");
}

// Column names are the program's own; anything else is refused rather than
// put into the statement.
QString identificador(const QString& nome)
{
    // Being static, the expression is compiled on the first call and reused.
    static const QRegularExpression valido(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!valido.match(nome).hasMatch())
        throw fbx::UsageError("invalid column name: " + nome.toStdString());
    return nome.toUpper();
}

} // namespace

TCadCli::TCadCli(Connection* conexao, int db) : conexao_(conexao), db_(db)
{
    refreshConnection(db);
}

TCadCli::~TCadCli() = default;

// nroScript_ at -1 means not read yet, so VERSAO is queried once and the answer kept. A null
// counts as script 0, an old structure. An empty table leaves -1, and the next call asks again.
// The limit is exclusive: 15343 is still the old structure, 15344 the new one.
bool TCadCli::EstruturaDB()
{
    if (conexao_->connected() && nroScript_ < 0) {
        const ResultSet rs = conexao_->select(QStringLiteral("SELECT NROSCRIPT FROM VERSAO"));
        if (!rs.empty()) {
            const fbx::Value& v = rs.rows[0][0];
            nroScript_ = v.isNull() ? 0 : int(v.toInt64());
            estruturaDB_ = nroScript_ > 15343;
        }
    }
    return estruturaDB_;
}

int TCadCli::DB()
{
    return EstruturaDB() ? db_ : -1;
}

// Returns a clause ready to append, or nothing on the old structure. For alias CC, keyword WHERE
// and database 3 the text reads WHERE CC.DB = 3, with blanks around it. The caller picks the
// keyword: WHERE to begin the condition, AND to extend one.
QString TCadCli::FiltraDB(const QString& alias, const QString& tpFiltro)
{
    const int db = DB();
    if (db < 0)
        return {};
    QString s = QStringLiteral(" ");
    if (!tpFiltro.trimmed().isEmpty())
        s += QLatin1Char(' ') + tpFiltro.trimmed() + QLatin1Char(' ');
    if (!alias.trimmed().isEmpty())
        s += alias.trimmed() + QLatin1Char('.');
    return s + QStringLiteral("DB = ") + QString::number(db) + QLatin1Char(' ');
}

// The comparison comes before db_ is overwritten; otherwise a change of number would go unnoticed
// and the old row would stay. A negative number does not open the connection and forgets the
// script number, so the structure is judged anew on the next question. With the same number, a row
// already loaded is kept.
void TCadCli::refreshConnection(int db)
{
    if (db != db_)
        carregado_ = false;
    db_ = db;
    if (db < 0) {
        nroScript_ = -1;
        estruturaDB_ = false;
    } else if (!conexao_->connected()) {
        conexao_->connect();
    }
    if (conexao_->connected()) {
        setContextoDB(*conexao_);
        CarregaCadCli();
    }
}

void TCadCli::setContextoDB(Connection& conexao)
{
    if (!conexao.connected())
        return;
    try {
        conexao.defineContexto(QStringLiteral("_DB"), QString::number(db_));
    } catch (const std::exception&) {
        // Databases without the procedure work without the context.
    }
}

void TCadCli::adicionaColunasFaltantes()
{
    try {
        // The names are trimmed because the catalogue pads them with blanks, and a padded name
        // would not match the list. Existing columns are collected in the form CADCLI.EST.
        const ResultSet rs = conexao_->select(QStringLiteral(
            "SELECT TRIM(RF.RDB$RELATION_NAME) AS TBL, TRIM(RF.RDB$FIELD_NAME) AS CLMN "
            "FROM RDB$RELATION_FIELDS RF WHERE RF.RDB$RELATION_NAME IN ('CADCLI', 'TABEMPRESA')"));
        QSet<QString> existentes;
        for (size_t i = 0; i < rs.rows.size(); ++i)
            existentes.insert(rs.text(i, QStringLiteral("TBL")) + QLatin1Char('.') + rs.text(i, QStringLiteral("CLMN")));
        // One refused statement ends the whole loop, since the try block surrounds it; the columns
        // after it are then not attempted.
        for (const ColunaRegistro& c : kColunas)
            if (!existentes.contains(QString::fromLatin1(c.tabela) + QLatin1Char('.') + QString::fromLatin1(c.coluna)))
                conexao_->execSql(QString::fromLatin1(c.ddl));
    } catch (const std::exception&) {
        // A database that refuses the change keeps the columns it has; the load
        // below then reports what is missing.
    }
}

void TCadCli::CarregaCadCli()
{
    if (!conexao_->connected() || carregado_)
        return;
    // Drops the parameters of the previous number, which would otherwise still be served. The
    // missing columns are added before the select, because it names them and would fail without
    // them.
    FECHA_CDS_PARAMETRO();
    adicionaColunasFaltantes();
    const ResultSet rs = conexao_->select(
        QStringLiteral("SELECT CC.EST, CC.MEXER, CC.CGC, CC.SEMXML, CC.CLNT1, CC.CICLO_PPA, CC.CONTROLE_RESERVA, "
                       "CC.CID, CC.CGC, CC.ENDERE, CC.PCASP, CC.CIDADE_IBGE, CC.CARREGA_XML, CC.EMPRESA, CC.ORDCRE "
                       "FROM CADCLI CC")
        + FiltraDB(QStringLiteral("CC"), QStringLiteral("WHERE")));
    // Set after the select, so a failed query is tried again next time, but before the test for an
    // empty result, so a number without a row is not queried repeatedly.
    carregado_ = true;
    limpaRegistro(); // a database number without a register row has no values
    if (rs.empty())
        return;
    exercicio_ = rs.text(0, QStringLiteral("MEXER"));
    estado_ = rs.text(0, QStringLiteral("EST"));
    cnpj_ = rs.text(0, QStringLiteral("CGC"));
    semXml_ = sim(rs, "SEMXML");
    carregaXml_ = sim(rs, "CARREGA_XML");
    clnt1_ = rs.text(0, QStringLiteral("CLNT1"));
    const fbx::Value& ciclo = rs.value(0, QStringLiteral("CICLO_PPA"));
    cicloPpa_ = ciclo.isNull() ? 0 : int(ciclo.toInt64());
    controleReserva_ = sim(rs, "CONTROLE_RESERVA");
    cidade_ = rs.text(0, QStringLiteral("CID"));
    endereco_ = rs.text(0, QStringLiteral("ENDERE"));
    pcasp_ = sim(rs, "PCASP");
    cidadeIbge_ = rs.text(0, QStringLiteral("CIDADE_IBGE"));
    ordCre_ = sim(rs, "ORDCRE");
}

void TCadCli::limpaRegistro()
{
    for (QString* t : {&exercicio_, &estado_, &cnpj_, &clnt1_, &cidade_, &endereco_, &cidadeIbge_})
        t->clear();
    semXml_ = carregaXml_ = controleReserva_ = pcasp_ = ordCre_ = false;
    cicloPpa_ = 0;
}

QString TCadCli::primeiroValor(const QString& sql)
{
    const ResultSet rs = conexao_->select(sql);
    return rs.empty() ? QString() : textoDe(rs.rows[0][0]);
}

QString TCadCli::Empresa()
{
    return primeiroValor(QStringLiteral("select empresa from cadcli ")
                         + FiltraDB(QStringLiteral("CADCLI"), QStringLiteral("WHERE")));
}

// The filter is joined with AND because it continues the ON condition of the join; for an inner
// join this selects the same rows as a WHERE would.
QString TCadCli::EmpresaTipo()
{
    return primeiroValor(
        QStringLiteral("select a.tipo from tabempresa a inner join cadcli b on b.empresa = a.empresa ")
        + FiltraDB(QStringLiteral("B"), QStringLiteral("AND")));
}

QString TCadCli::CHAVE()
{
    return primeiroValor(QStringLiteral("select CHAVE FROM CADCLI ") + FiltraDB({}, QStringLiteral("WHERE")));
}

// A null orcamento counts as implanted through the coalesce. Without a register row the text is
// empty and the answer is false.
bool TCadCli::Implantado()
{
    return primeiroValor(QStringLiteral("select coalesce(orcamento, 'IMPLANTADO') as orcamento from cadcli ")
                         + FiltraDB(QStringLiteral("CADCLI"), QStringLiteral("WHERE")))
        == QLatin1String("IMPLANTADO");
}

// coluna goes into the statement as it is, so it must be a name fixed in the program; the type and
// the database number are bound instead. The number is added under the same condition that
// FiltraDB uses.
QString TCadCli::lei(const QString& coluna, const QString& tipo)
{
    const int db = DB();
    QString sql = QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM AUTORCAM WHERE TIPOLEI = ?");
    std::vector<fbx::Value> valores{fbx::Value(tipo.toStdString())};
    if (db >= 0) {
        sql += QStringLiteral(" AND DB = ?");
        valores.emplace_back(int64_t(db));
    }
    const ResultSet rs = conexao_->select(sql, valores);
    return rs.empty() ? QString() : textoDe(rs.rows[0][0]);
}

// A value that is not blank is kept after the first read. A blank one is read again at each call,
// so a value filled in later is picked up.
QString TCadCli::TRAVA()
{
    if (trava_.trimmed().isEmpty())
        trava_ = GetCampo(QStringLiteral("TRAVA"));
    return trava_;
}

QString TCadCli::TRAVADIARIO()
{
    if (travaDiario_.trimmed().isEmpty())
        travaDiario_ = GetCampo(QStringLiteral("TRAVADIARIO"));
    return travaDiario_;
}

QString TCadCli::GetCampo(const QString& campo)
{
    // Selecting all columns lets a missing one be recognised from the result itself. The operator
    // then gets a message about updating the system instead of an SQL error, even when the table
    // has no row.
    const ResultSet rs = conexao_->select(QStringLiteral("select * from cadcli ") + FiltraDB({}, QStringLiteral("WHERE")));
    const int i = rs.indexOf(campo);
    if (i < 0)
        throw std::runtime_error(("Campo: " + campo + " não encontrado na tabela cadcli.\r\n"
                                  "Por favor atualizar o sistema ou entra em contato com o nosso suporte")
                                     .toStdString());
    return rs.empty() ? QString() : textoDe(rs.rows[0][size_t(i)]);
}

// Does nothing without a connection. An empty text is stored as null. The values already loaded
// into members are not touched, so they keep what was read before.
void TCadCli::SetCampo(const QString& campo, const QString& valor)
{
    if (!conexao_->connected())
        return;
    conexao_->execSql(QStringLiteral("UPDATE CADCLI SET ") + identificador(campo) + QStringLiteral(" = ?")
                          + FiltraDB({}, QStringLiteral("WHERE")),
                      std::vector<fbx::Value>{valor.isEmpty() ? fbx::Value() : fbx::Value(valor.toStdString())});
}

// Empties both sets together, so the next RETORNA_PARAMETRO reads them again.
void TCadCli::FECHA_CDS_PARAMETRO()
{
    parametros_.reset();
    parametrosEmpresa_.reset();
}

void TCadCli::abreParametros()
{
    try {
        parametros_ = conexao_->select(
            QStringLiteral("SELECT A.PK_CONFIG_ORVO, A.MODULO, A.PARAMETRO, A.VALOR FROM CONFIG_ORVO A ")
            + FiltraDB(QStringLiteral("A"), QStringLiteral("WHERE")));
    } catch (const fbx::Error&) {
        // Second attempt for databases without PK_CONFIG_ORVO. Without that key the per-entity
        // rows cannot be matched to their parameter, so they are not read.
        parametros_ = conexao_->select(QStringLiteral("SELECT A.MODULO, A.PARAMETRO, A.VALOR FROM CONFIG_ORVO A ")
                                       + FiltraDB(QStringLiteral("A"), QStringLiteral("WHERE")));
        return; // no per-entity values for this load
    }
    try {
        parametrosEmpresa_ = conexao_->select(
            QStringLiteral("SELECT A.PK_CONFIG_ORVO_EMPRESA, A.FK_CONFIG_ORVO, A.EMPRESA, A.VALOR "
                           "FROM CONFIG_ORVO_EMPRESA A INNER JOIN CONFIG_ORVO B ON B.PK_CONFIG_ORVO = A.FK_CONFIG_ORVO "
                           "WHERE (COALESCE(B.PARAMETROPOR, '') = 'E') ")
            + FiltraDB(QStringLiteral("A"), QStringLiteral("AND")));
    } catch (const fbx::Error&) {
        // If the per-entity table cannot be read, the shared values still serve on their own.
        parametrosEmpresa_.reset();
    }
}

// Finds the shared value, then looks for one that belongs to the session's entity. With a shared N
// and an S for entity 2, the result is S when vEmpresa is 2 and N when it is 3. An unknown
// parameter gives empty text, the same as a blank value.
QString TCadCli::RETORNA_PARAMETRO(const QString& modulo, const QString& parametro)
{
    if (!conexao_->connected())
        return {};
    if (!parametros_)
        abreParametros();
    const ResultSet& p = *parametros_;
    for (size_t i = 0; i < p.rows.size(); ++i) {
        if (p.text(i, QStringLiteral("MODULO")) != modulo || p.text(i, QStringLiteral("PARAMETRO")) != parametro)
            continue;
        QString valor = p.text(i, QStringLiteral("VALOR")).trimmed();
        bool ok = false;
        const int empresa = vEmpresa.trimmed().toInt(&ok);
        // This test must come before the key is read: after the second attempt in abreParametros
        // the result has no PK_CONFIG_ORVO column.
        if (!parametrosEmpresa_ || !ok)
            return valor;
        const fbx::Value& pk = p.value(i, QStringLiteral("PK_CONFIG_ORVO"));
        const ResultSet& e = *parametrosEmpresa_;
        for (size_t j = 0; j < e.rows.size(); ++j) {
            // A row without an entity holds no entity's value: the shared one stands.
            const fbx::Value& deEmpresa = e.value(j, QStringLiteral("EMPRESA"));
            // The null test stands before toInt64 so that a null entity is not converted. A
            // matching row wins even if its value is blank.
            if (e.value(j, QStringLiteral("FK_CONFIG_ORVO")) == pk && !deEmpresa.isNull()
                && deEmpresa.toInt64() == empresa)
                return e.text(j, QStringLiteral("VALOR")).trimmed();
        }
        return valor;
    }
    return {};
}

} // namespace orvo
