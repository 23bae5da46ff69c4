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
    if (!QFileInfo::exists(path))
        throw std::runtime_error(("Script não encontrado: " + path).toStdString());
    return path;
}

void escreveOrvoIni(const OpcoesDemo& o, const QString& pastaDados)
{
    IniFile ini(QDir(o.pasta).filePath(QStringLiteral("ORVO.INI")));
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("Ano"), QString::number(o.ano));
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("Servidor"), QString());
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("Caminho_Base_Dados"), pastaDados);
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("Diretorio_Servidor"), pastaDados);
    ini.writeString(QStringLiteral("ORVO"), QStringLiteral("TERMINAL_SERVICES"), QStringLiteral("N"));
    ini.writeString(QStringLiteral("PARAMINDIVIDUAL"), QStringLiteral("ZOOM"), QStringLiteral("120"));
}

// A one-page extract of the demo's first contract. Without a GUI
// application there are no fonts: the page then holds only its frame.
QByteArray pdfDoContratoDemo()
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Extrato do contrato 0001/25"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter p(&writer);
        p.drawRect(QRect(36, 36, 523, 770));
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            p.drawText(QPoint(60, 90), QStringLiteral("Prefeitura Municipal de Vila Serena"));
            p.drawText(QPoint(60, 120), QStringLiteral("Extrato do contrato 0001/25"));
            p.drawText(QPoint(60, 150), QStringLiteral("Contratada: Nutri Bem Alimentos Ltda"));
            p.drawText(QPoint(60, 180), QStringLiteral("Valor: R$ 184.500,00"));
        }
    }
    return pdf;
}

// The first contract's signed extract, stored in the database.
void insereDocumentoDemo(Connection& c)
{
    c.execSql(QStringLiteral(
                  "INSERT INTO TRANSP_CONTRATOS (ID_CONTRATO, CODIGO, EMPRESA, PROCLIC, NUMLIC, ARQUIVO, ARQUIVO_TIPO, "
                  "ARQUIVO_DESCRICAO, LOGIN, LOGDTAINCLUI, SOBRE_COVID, PK_TRANSP_CONTRATOS, DB) "
                  "VALUES (NEXT VALUE FOR GEN_TRANSP_CONTRATOS, '0001/25', 1, '000012/25', 12, ?, 'PDF', "
                  "'Extrato do contrato', 'Operador Demo', '2025-02-05', 'N', -1, 1)"),
              std::vector<fbx::Value>{fbx::Value(fbx::Bytes{pdfDoContratoDemo().toStdString()})});
}

void criaBanco(const OpcoesDemo& o, const QString& banco)
{
    fbx::ConnectParams p;
    p.database = banco.toStdString();
    p.user = configuracao().usuarioBanco.toStdString();
    {
        fbx::Attachment att = fbx::Attachment::create(p);
        fbx::runScriptFile(att, script(o, "suite.sql").toStdString());
        fbx::runScriptFile(att, script(o, "portal.sql").toStdString());
        att.detach();
    }
    {
        // The register adds the columns that older databases lack; the demo
        // data fills them.
        Connection c;
        c.setParam(QStringLiteral("Database"), banco);
        c.setParam(QStringLiteral("User_Name"), configuracao().usuarioBanco);
        c.connect();
        TCadCli(&c, -1);
        fbx::runScriptFile(c.attachment(), script(o, "demo.sql").toStdString());
        insereOperadorSuite(c, {QStringLiteral("0001"), QStringLiteral("demo"), QStringLiteral("Operador Demo"),
                                QStringLiteral("demo2025"), false, 1, {1, 2}});
        // The audit entries carry the operator's CPF.
        c.execSql(QStringLiteral("UPDATE SENHA SET CPF = '123.456.789-09' WHERE LOGIN = 'demo'"));
        insereDocumentoDemo(c);
        c.disconnect();
    }
}

} // namespace

QString criaInstalacaoDemo(const OpcoesDemo& o)
{
    const QString pasta = QDir(o.pasta).absolutePath();
    const QString pastaDados = QDir(pasta).filePath(QStringLiteral("dados")) + QDir::separator();
    const QString pastaAno = pastaDados + QStringLiteral("ARQ") + QString::number(o.ano);
    const QString banco = pastaAno + QDir::separator() + QStringLiteral("ORVO") + QString::number(o.ano)
        + QStringLiteral(".FDB");
    if (!QDir().mkpath(pastaAno))
        throw std::runtime_error(("Não é possível criar o diretório: " + pastaAno).toStdString());

    OpcoesDemo opcoes = o;
    opcoes.pasta = pasta;
    escreveOrvoIni(opcoes, pastaDados);
    const QString conf = QDir(pasta).filePath(QStringLiteral("quorvane.conf"));
    if (!QFileInfo::exists(conf)) {
        // A scrambler key of the demo's own: real installations set the suite's.
        Configuracao demo;
        demo.chaveCriptografia = QStringLiteral("Vs25");
        Configuracao::gravar(conf, demo);
    }
    qputenv("QUORVANE_SETTINGS", conf.toLocal8Bit());
    recarregarConfiguracao();

    if (QFileInfo::exists(banco)) {
        if (!o.substituir)
            return banco;
        QFile::remove(banco);
    }
    criaBanco(opcoes, banco);
    return banco;
}

} // namespace orvo
