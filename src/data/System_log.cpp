/*
 * Composes audit entries and hands them to the store that dmLog() returns; with no store the calls
 * do nothing. Action entries carry the caller's text, while change entries are built line by line
 * from a DeltaRow: keys, a title, the fields, then extra lines for two user tables. Both fill the
 * parameters of the store's shared sqlLog and then call executaLog, so all parameters must be set
 * before that call. When the database logs by triggers, actions go to TLogDB instead and changes
 * are left to the triggers.
 */
#include "data/System_log.h"

#include "data/Dados_Log.h"
#include "data/LogDB.h"
#include "db/cp1252.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace orvo {
namespace {

// Null and empty values both give this text, so the log does not tell them apart.
const QString kEmBranco = QStringLiteral("Em branco");

// Module permissions of a SENHA row: position (from 1) and label, in the
// order they are listed (25 is not shown; 29 comes before 28).
struct Permissao {
    int posicao;
    const char* rotulo;
};
// The array order is the order of the lines in the log, while posicao picks the character, so
// entries can be moved without changing what they show. Each label ends in " = " because the value
// is simply appended to it.
constexpr Permissao kPermissoes[] = {
    {1, "Contas = "},
    {2, "Compras = "},
    {3, "Patrimônio = "},
    {4, "Diário/Razão (Orvo) = "},
    {5, "Balanço = "},
    {6, "Ensino = "},
    {7, "LC 101 = "},
    {8, "Home Page = "},
    {9, "Orçamento = "},
    {10, "Cadastro de Usuários = "},
    {11, "Backup / Restore = "},
    {12, "Abrir Novo Exercício = "},
    {13, "Gerenciar Gerador de Relatórios = "},
    {14, "Desbloquear Trava de Segurança (Diário Razão) = "},
    {15, "PPA = "},
    {16, "Mudar de Exercício com o Sistema em Execução = "},
    {17, "Diário/Razão (TCE) = "},
    {18, "Incorporação = "},
    {19, "Tribunal de Contas = "},
    {20, "Manutenção dos Relatórios do Portal da Transparência (WEB) = "},
    {21, "Quorvane = "},
    {22, "Assinar Documento Digitalmente = "},
    {23, "Monitor de Usuários Conectados = "},
    {24, "Terceiro Setor = "},
    {26, "Sefaz - DFe = "},
    {27, "Manifestar Documentos Fiscais Eletrônicos = "},
    {29, "Bloquear Movimentação do Decreto Já Publicado = "},
    {28, "Publicar Relatório no Controle Interno = "},
};

// Maps by name, so the two enums need not share an order or numeric values.
TAcaoLogDB acaoDoBanco(TAcao a)
{
    switch (a) {
    case TAcao::acIncluiu: return TAcaoLogDB::INCLUIU;
    case TAcao::acAlterou: return TAcaoLogDB::ALTEROU;
    case TAcao::acExcluiu: return TAcaoLogDB::EXCLUIU;
    case TAcao::acExecutou: return TAcaoLogDB::EXECUTOU;
    case TAcao::acEntrou: return TAcaoLogDB::ENTROU;
    case TAcao::acSaiu: return TAcaoLogDB::SAIU;
    case TAcao::acSQL: return TAcaoLogDB::SQL;
    case TAcao::acErro: return TAcaoLogDB::ERRO;
    case TAcao::acMsg: return TAcaoLogDB::MSG;
    case TAcao::acLayout: return TAcaoLogDB::LAYOUT;
    case TAcao::acImplanta: return TAcaoLogDB::IMPLANTA;
    case TAcao::acTermo: return TAcaoLogDB::TERMO;
    case TAcao::acAutoriza: return TAcaoLogDB::AUTORIZA;
    case TAcao::acBackup: return TAcaoLogDB::BACKUP;
    }
    // Reached only by a value outside the enumerators listed above.
    return TAcaoLogDB::MSG;
}

bool ehBytes(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray;
}

// The value as plain text, before any formatting.
QString textoSimples(const QVariant& v)
{
    // An empty result is also how the callers recognise a value with nothing to show.
    if (!v.isValid() || v.isNull())
        return {};
    // Decimal is not a built-in QVariant type, so its own toString gives the text.
    if (v.typeId() == qMetaTypeId<fbx::Decimal>())
        return QString::fromStdString(v.value<fbx::Decimal>().toString());
    // Byte arrays hold text in the 8-bit code page; QVariant::toString would read them as UTF-8
    // and spoil accented letters.
    if (ehBytes(v))
        return QString::fromStdString(cp1252::toUtf8(v.toByteArray().toStdString()));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // The shortest digits that read back as the same double: 0.1 stays "0.1", without binary
    // noise.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

// Rounded half away from zero to the given decimals, on the number as it is
// written (so a double 2.675 gives 2.68 with two, as its decimal text says).
QString casas(const QVariant& v, int decimais)
{
    // Whole numbers need no rounding and only gain zeros: 5 with two decimals gives "5.00".
    if (v.typeId() != QMetaType::Double && v.typeId() != qMetaTypeId<fbx::Decimal>())
        return QString::number(v.toLongLong()) + (decimais > 0 ? QStringLiteral(".") + QString(decimais, u'0') : QString());
    try {
        // The 'f' format keeps an exponent out of the text given to parse. Rounding the double
        // directly would turn 2.675 into 2.67, as its binary value lies just below the half.
        const fbx::Decimal d = v.typeId() == qMetaTypeId<fbx::Decimal>()
            ? v.value<fbx::Decimal>()
            : fbx::Decimal::parse(QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest).toStdString());
        // The scale is passed as a power of ten, so two decimals are -2.
        return QString::fromStdString(d.rescaled(-decimais).toString());
    } catch (const fbx::UsageError&) {
        return QString::number(v.toDouble(), 'f', decimais); // beyond 18 digits
    }
}

QString usuarioDoLog(const QString& usuario)
{
    // The second trim is needed because the cut may fall just after a space inside a longer name.
    return usuario.trimmed().left(255).trimmed();
}

// What the insert's TRIM(SUBSTRING(TRIM(:CPF) FROM 1 FOR 18)) keeps, cut
// here so that a longer text cannot overflow the parameter.
QVariant cpfDoLog(const QVariant& cpf)
{
    // A missing CPF stays a null value instead of becoming an empty text.
    if (!cpf.isValid() || cpf.isNull())
        return {};
    // Trimming comes before the cut, so leading blanks do not use up the 18 characters.
    return cpf.toString().trimmed().left(18);
}

// "Old PK: ID=1 -> New PK: ID=2"; with the unique keys' words for those.
QString linhaChave(DeltaRow& d, UpdateKind kind, const QStringList& colunas, const QString& antes,
                   const QString& depois)
{
    // Colunas must not be empty, since first() is called on it; the callers check this. A delete
    // gives only the old part, an insert only the new part, and a modify the old part plus the new
    // one if the key was assigned. With ID staying 1, a modify gives just "Old PK: ID=1".
    QString linha;
    auto valores = [&](bool novo) {
        for (const QString& c : colunas) {
            const int i = d.indexOf(c);
            linha += QLatin1Char(' ') + c + QLatin1Char('=');
            // A key column that the delta does not carry is written as -1, so the line still names
            // every key column.
            linha += i < 0 ? QStringLiteral("-1") : FormataValorLog(novo ? d.newValue(i) : d.oldValue(i), d.def(i).type);
        }
    };
    if (kind != UpdateKind::Insert) {
        linha = antes;
        valores(false);
    }
    if (kind != UpdateKind::Delete) {
        // The first key column alone decides whether the new part is written. An insert whose
        // first key has no value yet therefore returns an empty text, which the caller still adds
        // as a blank line.
        const int primeira = d.indexOf(colunas.first());
        if (primeira < 0) {
            linha += depois;
            for (const QString& c : colunas)
                linha += QLatin1Char(' ') + c + QStringLiteral("=-1");
        } else if (d.isAssigned(primeira) && !d.newValue(primeira).isNull() && d.newValue(primeira).isValid()) {
            linha += depois;
            valores(true);
        }
    }
    return linha;
}

// Appends one line per field worth showing. A modify lists assigned fields with both values, an
// insert lists assigned fields that are not empty, and a delete lists every old value that is not
// empty. Fields whose value is a byte array are left out.
void linhasDosCampos(DeltaRow& d, UpdateKind kind, QStringList& linhas)
{
    for (int i = 0; i < d.fieldCount(); ++i) {
        const FieldDef& def = d.def(i);
        if (kind == UpdateKind::Modify) {
            if (!d.isAssigned(i))
                continue; // unchanged
            const QVariant novo = d.newValue(i);
            if (ehBytes(novo))
                continue;
            const QString antes = def.name + QStringLiteral(" -> Old=") + FormataValorLog(d.oldValue(i), def.type);
            // A cleared field is logged as "Apagou" instead of "Em branco": emptying OBS from
            // "abc" gives "OBS -> Old=abc -> New=Apagou". An old value that was empty does read
            // "Em branco".
            linhas << (textoSimples(novo).isEmpty() ? antes + QStringLiteral(" -> New=Apagou")
                                                    : antes + QStringLiteral(" -> New=") + FormataValorLog(novo, def.type));
            continue;
        }
        const bool inclusao = kind == UpdateKind::Insert;
        if (inclusao && !d.isAssigned(i))
            continue;
        const QVariant v = inclusao ? d.newValue(i) : d.oldValue(i);
        // Empty values are dropped here, so "Em branco" does not appear in these insert and delete
        // lines.
        if (ehBytes(v) || textoSimples(v).isEmpty())
            continue;
        linhas << def.name + QLatin1Char('=') + FormataValorLog(v, def.type);
    }
}

QStringList blocoPermissoes(TEvCriptografa& crip, const QVariant& valor, const QString& palavra)
{
    // Each character of the decoded text is the permission of one module, found by its position.
    const QString decodificado = crip.CriptoBinToText(TEvCriptografa::formaLida(textoSimples(valor)));
    QStringList linhas{QString(),
                       QStringLiteral("----- Permissões de Módulos -> Início ") + palavra
                           + QStringLiteral(" -----------------------")};
    for (const Permissao& p : kPermissoes) {
        QString linha = QString::fromUtf8(p.rotulo);
        // A decoded text shorter than the table leaves the later labels without a value. With 24
        // characters, positions 26 to 29 show only their label.
        if (p.posicao <= decodificado.size())
            linha += decodificado.at(p.posicao - 1);
        linhas << linha;
    }
    linhas << QStringLiteral("----- Permissões de Módulos -> Fim ") + palavra + QStringLiteral(" -------------------")
           << QString();
    return linhas;
}

// The lines that the suite's own user tables add.
void linhasDasTabelasDoSistema(TdmLog& log, DeltaRow& d, UpdateKind kind, const QString& tabela, QStringList& linhas)
{
    // The comparison is case-sensitive; the caller has already put the table name in upper case.
    if (tabela == QLatin1String("PERMISSAO") && kind != UpdateKind::Delete) {
        const int i = d.indexOfOrThrow(QStringLiteral("Codigo"));
        // An insert takes the code being written. A modify asks for the current one, as Codigo
        // need not be among the changed columns.
        const QVariant codigo = kind == UpdateKind::Insert ? d.newValue(i) : d.currentValue(i);
        // A code with no login found adds no line.
        if (const auto login = log.loginDoCodigo(textoSimples(codigo)))
            linhas << QStringLiteral("Login = ") + *login;
        return;
    }
    if (tabela != QLatin1String("SENHA"))
        return;
    const int permissao = d.indexOfOrThrow(QStringLiteral("Permissao"));
    // An insert lists one block, a modify lists the login pair and then the blocks before and
    // after. A delete adds nothing to the field lines.
    if (kind == UpdateKind::Insert) {
        linhas << blocoPermissoes(log.Crip, d.newValue(permissao), QStringLiteral("New"));
    } else if (kind == UpdateKind::Modify) {
        const int login = d.indexOfOrThrow(QStringLiteral("Login"));
        linhas << QStringLiteral("Login -> Old = ") + textoSimples(d.oldValue(login))
               << QStringLiteral("Login -> New = ") + textoSimples(d.newValue(login));
        linhas << blocoPermissoes(log.Crip, d.oldValue(permissao), QStringLiteral("Old"))
               << blocoPermissoes(log.Crip, d.newValue(permissao), QStringLiteral("New"));
    }
}

// Pairs the ACAO value with the title shown above the fields. Both point to string literals, so
// copies of the struct stay valid.
struct Cabecalho {
    const char* acao;
    const char* titulo;
};

Cabecalho cabecalhoDe(UpdateKind kind)
{
    switch (kind) {
    case UpdateKind::Insert: return {"INCLUIU", "---[ Registro Incluído ]---"};
    case UpdateKind::Delete: return {"EXCLUIU", "---[ Registro Excluído ]---"};
    case UpdateKind::Modify: break;
    }
    // Serves Modify, which breaks out of the switch, and also any value outside it.
    return {"ALTEROU", "---[ Campo(s) Alterado(s) ]---"};
}

// Every line, the last included, ends in CR LF.
QString textoDasLinhas(const QStringList& linhas)
{
    // Empty strings in the list become blank lines, which is how the callers separate the
    // sections.
    QString t;
    for (const QString& l : linhas)
        t += l + QStringLiteral("\r\n");
    return t;
}

} // namespace

QString textoAcao(TAcao a)
{
    // Indexed by the enum's number, so the order must match TAcao exactly. A new action needs its
    // text at the same place, or the lookup reads the wrong entry or runs past the end.
    static const char* const textos[] = {"INCLUIU", "ALTEROU", "EXCLUIU",  "EXECUTOU", "ENTROU",
                                         "SAIU",    "SQL",     "ERRO",     "MSG",      "LAYOUT",
                                         "IMPLANTA", "TERMO",  "AUTORIZA", "BACKUP"};
    return QString::fromLatin1(textos[int(a)]);
}

QString FormataValorLog(const QVariant& valor, FieldType tipo)
{
    // Testing the plain text first means null dates and numbers never reach the formats below,
    // where a null number would read as 0.
    const QString simples = textoSimples(valor);
    if (simples.isEmpty())
        return kEmBranco;
    // The field's declared type decides, not the type the variant holds: an integer 5 in a Numeric
    // field gives "5.00".
    switch (tipo) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: return casas(valor, 0);
    case FieldType::Boolean: return valor.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric: return casas(valor, 2);
    // Case matters in Qt formats: MM is the month and mm the minutes.
    case FieldType::Date: return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time: return valor.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Timestamp: return valor.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case FieldType::String:
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::Unknown: break;
    }
    // Text, memo and blob values go out unformatted.
    return simples;
}

void GravaLogAcao(const QString& usuario, const QString& log, TAcao acao)
{
    // No CPF is given here, so getUsuarioCPF has only the user name to work from.
    GravaLogAcaoCpf(usuario, QString(), log, acao);
}

void GravaLogAcaoCpf(const QString& usuario, const QString& cpf, const QString& log, TAcao acao)
{
    TdmLog* s = dmLog();
    if (!s)
        return;
    if (s->logPorTriggers()) {
        // The session context just set carries the user.
        TLogDB::GetInstance(s->dmConexaoLogPorTriggers())->addTextoLog(log, acaoDoBanco(acao), -1);
        return;
    }
    s->logEstruturaDB();
    // The parameters belong to the store and outlive this call, so each entry sets all five and
    // nothing is left over from the previous one.
    s->sqlLog.set(QStringLiteral("USUARIO"), usuarioDoLog(usuario));
    s->sqlLog.set(QStringLiteral("CPF"), cpfDoLog(s->getUsuarioCPF(usuario, cpf)));
    s->sqlLog.set(QStringLiteral("ACAO"), textoAcao(acao));
    // An action concerns no table; the null value clears a name that an earlier change entry may
    // have left.
    s->sqlLog.set(QStringLiteral("TABELA"), QVariant());
    s->sqlLog.set(QStringLiteral("LOG"), log);
    s->executaLog();
}

void GravaLogAlteracao(const QString& usuario, const QString& tabela, DeltaRow& delta, UpdateKind kind)
{
    // The last two arguments swap places between the two functions.
    GravaLogAlteracaoCpf(usuario, QString(), tabela, kind, delta);
}

void GravaLogAlteracaoCpf(const QString& usuario, const QString& cpf, const QString& tabela, UpdateKind kind,
                          DeltaRow& delta)
{
    TdmLog* s = dmLog();
    if (!s || s->logPorTriggers())
        return; // the database's triggers record the change
    s->logEstruturaDB();
    // The upper-case name is used for the key look-ups, the TABELA parameter and the comparisons
    // with PERMISSAO and SENHA.
    const QString t = tabela.toUpper();
    s->sqlLog.set(QStringLiteral("USUARIO"), usuarioDoLog(usuario));
    s->sqlLog.set(QStringLiteral("CPF"), cpfDoLog(s->getUsuarioCPF(usuario, cpf)));
    s->sqlLog.set(QStringLiteral("TABELA"), t);

    QStringList linhas;
    const QStringList pk = s->camposChavePrimaria(t);
    // A table with no known primary key still gets its entry, with this message in place of the
    // key line. The test also keeps an empty list away from linhaChave.
    linhas << (pk.isEmpty() ? QStringLiteral("Tabela não existe... Erro no processo de LOG")
                            : linhaChave(delta, kind, pk, QStringLiteral("Old PK:"), QStringLiteral(" -> New PK:")));
    const QStringList unicas = s->camposChavesUnicas(t);
    if (!unicas.isEmpty())
        linhas << linhaChave(delta, kind, unicas, QStringLiteral("Old UNQ_IXU:"), QStringLiteral(" -> New UNQ_IXU:"));
    const Cabecalho c = cabecalhoDe(kind);
    // Changing NOME from A to B where ID is 1 and there are no unique keys gives "Old PK: ID=1", a
    // blank line, the title, a blank line and "NOME -> Old=A -> New=B".
    linhas << QString() << QString::fromUtf8(c.titulo) << QString();
    s->sqlLog.set(QStringLiteral("ACAO"), QString::fromLatin1(c.acao));
    linhasDosCampos(delta, kind, linhas);
    linhasDasTabelasDoSistema(*s, delta, kind, t, linhas);
    s->sqlLog.set(QStringLiteral("LOG"), textoDasLinhas(linhas));
    // Comes last, so an exception while the text is being built means no entry is inserted.
    s->executaLog();
}

} // namespace orvo
