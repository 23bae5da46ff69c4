/*
 * Builds a demo installation in a folder and returns the path of its database. The entry function
 * derives the paths, writes the INI file, makes sure a settings file exists and loads it, then
 * hands over to the step that creates the database from SQL scripts. The settings must be loaded
 * before that step, because it takes the database user from them. Failures leave as exceptions.
 */
#include "app/Demo.h"

#include "app/Login.h"

#include "data/CadCli.h"
#include "data/Configuracao.h"
#include "data/Connection.h"
#include "data/IniFile.h"
#include "db/fbx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Works in two sessions: a bare attachment creates the file and runs the schema scripts, then
// detaches before the program's own Connection opens the same database for the data.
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
        // The unnamed object is gone at the end of this statement, so only the effect of its
        // constructor counts. It has to run before demo.sql.
        TCadCli(&c, -1);
        fbx::runScriptFile(c.attachment(), script(o, "demo.sql").toStdString());
        insereOperadorSuite(c, {QStringLiteral("0001"), QStringLiteral("demo"), QStringLiteral("Operador Demo"),
                                QStringLiteral("demo2025"), false, 1, {1, 2}});
        c.disconnect();
    }
}

} // namespace

QString criaInstalacaoDemo(const OpcoesDemo& o)
{
    // With pasta "/tmp/demo" and ano 2025, banco becomes "/tmp/demo/dados/ARQ2025/ORVO2025.FDB".
    // pastaDados keeps a trailing separator because "ARQ" is appended to it directly.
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
    // An existing settings file is left as it is, so a repeated run keeps values changed by hand.
    if (!QFileInfo::exists(conf)) {
        // A scrambler key of the demo's own: real installations set the suite's.
        Configuracao demo;
        demo.chaveCriptografia = QStringLiteral("Vs25");
        Configuracao::gravar(conf, demo);
    }
    qputenv("QUORVANE_SETTINGS", conf.toLocal8Bit());
    recarregarConfiguracao();

    // Without substituir an existing database is returned untouched, though the INI file has been
    // rewritten by then.
    if (QFileInfo::exists(banco)) {
        if (!o.substituir)
            return banco;
        QFile::remove(banco);
    }
    criaBanco(opcoes, banco);
    return banco;
}

} // namespace orvo
