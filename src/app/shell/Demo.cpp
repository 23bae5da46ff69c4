/*
 * Creates a demonstration installation in a folder and reads the command line that asks for one.
 * criaInstalacaoDemo writes ORVO.INI and the settings file, makes the program load those settings,
 * then creates the previous year's database and the current one. Both databases go through
 * criaBancoDoAno, which leaves the connection open so that its caller can add the rows and PDF
 * files a script does not carry. Errors leave as exceptions; the settings have to be loaded before
 * a database is created, because the database user comes from them.
 */
#include "app/shell/Demo.h"

#include "app/shell/Login.h"

#include "data/CadCli.h"
#include "data/Configuracao.h"
#include "data/Connection.h"
#include "data/IniFile.h"
#include "db/fbx.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

namespace orvo {
namespace {

QString script(const OpcoesDemo& o, const char* nome)
{
    const QString path = QDir(o.pastaSql).filePath(QString::fromLatin1(nome));
    // Stops with the full path that was tried, so a wrong pastaSql shows in the message.
    if (!QFileInfo::exists(path))
        throw std::runtime_error(("Script não encontrado: " + path).toStdString());
    return path;
}

void escreveOrvoIni(const OpcoesDemo& o, const QString& pastaDados)
{
    IniFile ini(QDir(o.pasta).filePath(QStringLiteral("ORVO.INI")));
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("Ano"), QString::number(o.ano));
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("Servidor"), QString());
    // Both keys get the same folder. It ends in a separator, which bancoDoAno relies on when it
    // appends the year's folder directly.
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("Caminho_Base_Dados"), pastaDados);
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("Diretorio_Servidor"), pastaDados);
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("TERMINAL_SERVICES"), QStringLiteral("N"));
    ini.writeString(QStringLiteral("PARAMINDIVIDUAL"), QStringLiteral("ZOOM"), QStringLiteral("120"));
}

// A one-page document of the demo: a title and a few lines. Without a GUI
// application there are no fonts: the page then holds only its frame.
QByteArray pdfDemo(const QString& titulo, const QStringList& linhas)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The block ends the painter and then the writer before the bytes are returned; the
        // closing part of a PDF is written only when painting ends.
        QPdfWriter writer(&buffer);
        writer.setTitle(titulo);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one drawing unit is one point, so the frame's offset and the 30-unit
        // line step below are points.
        writer.setResolution(72);
        QPainter p(&writer);
        p.drawRect(QRect(36, 36, 523, 770));
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // y is the text's baseline. The two headings land on 90 and 120, and the lines passed
            // in start at 150.
            int y = 90;
            for (const QString& l : QStringList{QStringLiteral("Prefeitura Municipal de Vila Serena"), titulo} + linhas) {
                p.drawText(QPoint(60, y), l);
                y += 30;
            }
        }
    }
    return pdf;
}

// The extract of the demo's first contract.
QByteArray pdfDoContratoDemo()
{
    return pdfDemo(QStringLiteral("Extrato do contrato 0001/25"),
                   {QStringLiteral("Contratada: Nutri Bem Alimentos Ltda"), QStringLiteral("Valor: R$ 184.500,00")});
}

fbx::Value bytesDe(const QByteArray& b)
{
    return fbx::Value(fbx::Bytes{b.toStdString()});
}

// The per-diem table the portal offers for download, and a payroll
// database of the city hall's own that "Testar Conexão" opens in-process.
void insereParametrosDemo(Connection& c, const QString& pastaDados)
{
    c.execSql(QStringLiteral("INSERT INTO TRANSP_PARAMETROS (ID_PARAM, CHAVE, ARQUIVO, ARQUIVO_TIPO, ARQUIVO_DESCRICAO, "
                             "EMPRESA, DB) VALUES (NEXT VALUE FOR GEN_TRANSP_PARAMETROS, 'ARQDIARIAS', ?, 'PDF', "
                             "'Tabela de diárias 2025.pdf', 1, 1)"),
              std::vector<fbx::Value>{bytesDe(pdfDemo(QStringLiteral("Tabela de diárias de 2025"),
                                                      {QStringLiteral("Decreto nº 15/2025")}))});
    // pastaDados already ends in a separator, so this gives dados/KAVO/KAVO.FDB.
    const QString folha = pastaDados + QStringLiteral("KAVO") + QDir::separator() + QStringLiteral("KAVO.FDB");
    QDir().mkpath(QFileInfo(folha).absolutePath());
    // An existing file is kept, even when the main database is being rebuilt. Otherwise the
    // attachment serves just to create the file and is closed at once.
    if (!QFileInfo::exists(folha)) {
        fbx::ConnectParams p;
        p.database = folha.toStdString();
        p.user = configuracao().usuarioBanco.toStdString();
        fbx::Attachment::create(p).detach();
    }
    c.execSql(QStringLiteral("INSERT INTO TRANSP_BANCOS_KAVO (ID_BANCO_KAVO, DESCRICAO, DATASOURCEFIREBIRDKAVO, "
                             "PORTAFIREBIRDKAVO, PASTABASEKAVO, DB) VALUES (2, 'Prefeitura Municipal de Vila Serena', "
                             "NULL, NULL, ?, 1)"),
              std::vector<fbx::Value>{fbx::Value(folha.toStdString())});
}

// The first contract's signed extract, stored in the database.
void insereDocumentoDemo(Connection& c)
{
    // CODIGO '0001/25' is the number printed by pdfDoContratoDemo; change the two together.
    c.execSql(QStringLiteral(
                  "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, PROCLIC, NUMLIC, ARQUIVO, ARQUIVO_TIPO, "
                  "ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, SOBRE_COVID, PK_TRANSP_CONTRATOS, DB) "
                  "VALUES (NEXT VALUE FOR GEN_TRANSP_CONTRATOS, '0001/25', 1, '000012/25', 12, ?, 'PDF', "
                  "'Extrato do contrato', 'Operador Demo', '2025-02-05', 'N', -1, 1)"),
              std::vector<fbx::Value>{fbx::Value(fbx::Bytes{pdfDoContratoDemo().toStdString()})});
}

// A year's database from the scripts and the register's own columns, then
// that year's demo script; the connection stays open for the caller.
void criaBancoDoAno(const OpcoesDemo& o, const QString& banco, const char* demo, Connection& c)
{
    fbx::ConnectParams p;
    p.database = banco.toStdString();
    p.user = configuracao().usuarioBanco.toStdString();
    {
        // The table scripts run over a direct attachment, which is detached before the Connection
        // opens the same file.
        fbx::Attachment att = fbx::Attachment::create(p);
        fbx::runScriptFile(att, script(o, "suite.sql").toStdString());
        fbx::runScriptFile(att, script(o, "portal.sql").toStdString());
        att.detach();
    }
    // The register adds the columns that older databases lack; the demo
    // data fills them.
    c.setParam(QStringLiteral("Database"), banco);
    c.setParam(QStringLiteral("User_Name"), configuracao().usuarioBanco);
    c.connect();
    // A temporary object: just the work of its constructor matters, and it is gone before the next
    // statement. It needs the open connection, and the demo script needs its result.
    TCadCli(&c, -1);
    fbx::runScriptFile(c.attachment(), script(o, demo).toStdString());
}

void criaBanco(const OpcoesDemo& o, const QString& banco, const QString& pastaDados)
{
    Connection c;
    criaBancoDoAno(o, banco, "demo.sql", c);
    // Has to come before the UPDATE below, which finds the row by its LOGIN 'demo'.
    insereOperadorSuite(c, {QStringLiteral("0001"), QStringLiteral("demo"), QStringLiteral("Operador Demo"),
                            QStringLiteral("demo2025"), false, 1, {1, 2}});
    // The audit entries carry the operator's CPF.
    c.execSql(QStringLiteral("UPDATE SENHA SET CPF = '123.456.789-09' WHERE LOGIN = 'demo'"));
    insereDocumentoDemo(c);
    insereParametrosDemo(c, pastaDados);
    c.disconnect();
}

// The previous exercise, which "Importar Exercício Anterior" copies, with
// the files of a contract and of a tender.
void criaBancoAnterior(const OpcoesDemo& o, const QString& banco)
{
    Connection c;
    // The row 901 of each table updated below has to come from this script: an UPDATE that matches
    // no row changes nothing and raises no error.
    criaBancoDoAno(o, banco, "demo_anterior.sql", c);
    const int ano = o.ano - 1;
    // The year is cut to two digits and padded with a zero: with o.ano at 2025 the title ends in
    // 0008/24, and with 2006 it would end in 0008/05.
    c.execSql(QStringLiteral("UPDATE TRANSP_CONTRATOS SET ARQUIVO = ? WHERE ID_CONTRATO = 901"),
              std::vector<fbx::Value>{bytesDe(pdfDemo(QStringLiteral("Extrato do contrato 0008/%1").arg(ano % 100, 2, 10, QLatin1Char('0')),
                                                      {QStringLiteral("Contratada: Construtora Serra Azul Ltda")}))});
    c.execSql(QStringLiteral("UPDATE TRANSP_LICITACOES SET ARQUIVO = ? WHERE ID_LICITACAO = 901"),
              std::vector<fbx::Value>{bytesDe(pdfDemo(QStringLiteral("Edital do Pregão Eletrônico nº 4/%1").arg(ano),
                                                      {QStringLiteral("Aquisição de uniformes escolares")}))});
    c.disconnect();
}

// For 2024 this gives ARQ2024/ORVO2024.FDB under pastaDados. criaInstalacaoDemo builds the current
// year's path by the same pattern, so a change of layout has to be made in both.
QString bancoDoAno(const QString& pastaDados, int ano)
{
    return pastaDados + QStringLiteral("ARQ") + QString::number(ano) + QDir::separator() + QStringLiteral("ORVO")
        + QString::number(ano) + QStringLiteral(".FDB");
}

} // namespace

QString criaInstalacaoDemo(const OpcoesDemo& o)
{
    // Made absolute because the paths derived from it are stored in ORVO.INI and must not depend
    // on the current directory of a later run.
    const QString pasta = QDir(o.pasta).absolutePath();
    const QString pastaDados = QDir(pasta).filePath(QStringLiteral("dados")) + QDir::separator();
    const QString pastaAno = pastaDados + QStringLiteral("ARQ") + QString::number(o.ano);
    const QString banco = pastaAno + QDir::separator() + QStringLiteral("ORVO") + QString::number(o.ano)
        + QStringLiteral(".FDB");
    if (!QDir().mkpath(pastaAno))
        throw std::runtime_error(("Não é possível criar o diretório: " + pastaAno).toStdString());

    // The copy carries the absolute folder to the helpers and keeps the other options as given.
    OpcoesDemo opcoes = o;
    opcoes.pasta = pasta;
    escreveOrvoIni(opcoes, pastaDados);
    const QString conf = QDir(pasta).filePath(QStringLiteral("quorvane.conf"));
    // A settings file that already exists is left alone, so values edited in it survive a rebuild
    // with substituir.
    if (!QFileInfo::exists(conf)) {
        // A scrambler key of the demo's own: real installations set the suite's.
        Configuracao demo;
        demo.chaveCriptografia = QStringLiteral("Vs25");
        Configuracao::gravar(conf, demo);
    }
    // The variable has to be set before the reload, so that configuracao() answers from this
    // folder's file when the databases are created.
    qputenv("QUORVANE_SETTINGS", conf.toLocal8Bit());
    recarregarConfiguracao();

    const QString anterior = bancoDoAno(pastaDados, o.ano - 1);
    if (!QDir().mkpath(QFileInfo(anterior).absolutePath()))
        throw std::runtime_error(("Não é possível criar o diretório: " + QFileInfo(anterior).absolutePath()).toStdString());
    // The previous year is dealt with before the early return below, so an installation that lacks
    // that database gets it even when the current one is kept.
    if (o.substituir)
        QFile::remove(anterior);
    if (!QFileInfo::exists(anterior))
        criaBancoAnterior(opcoes, anterior);

    if (QFileInfo::exists(banco)) {
        // Without substituir the current database is returned as it stands, with no script run on
        // it.
        if (!o.substituir)
            return banco;
        QFile::remove(banco);
    }
    criaBanco(opcoes, banco, pastaDados);
    return banco;
}

std::optional<OpcoesDemo> opcoesDaLinhaDeComando(const QStringList& argumentos)
{
    // Only pasta and substituir are read from the words; pastaSql stays empty and ano stays 2025
    // until the caller sets them.
    OpcoesDemo o;
    for (const QString& a : argumentos) {
        // The comparison is exact: "--Substituir" falls to the next test and is refused for its
        // leading dash, as is a second folder. Repeating "--substituir" does no harm.
        if (a == QLatin1String("--substituir"))
            o.substituir = true;
        else if (a.startsWith(QLatin1Char('-')) || !o.pasta.isEmpty())
            return std::nullopt;
        else
            o.pasta = a;
    }
    if (o.pasta.isEmpty())
        return std::nullopt;
    return o;
}

} // namespace orvo
