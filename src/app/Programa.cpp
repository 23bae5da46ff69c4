/*
 * Runs the program from start to exit code: it creates the Qt application, opens the data module,
 * prints the connected session to standard output and ends without entering an event loop. Startup
 * errors are shown as a notice and give 1.
 */
#include "app/Programa.h"

#include "data/Avisos.h"
#include "data/BaseDados.h"
#include "data/DataSet.h"
#include "toolkit/Aguarde.h"
#include "toolkit/Dialogos.h"

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <memory>

namespace orvo {
namespace {

// Without a display the boxes go to standard error.
bool temTela()
{
    // The platform name is known only once the application object exists, so this is called after
    // its construction.
    const QString plataforma = QGuiApplication::platformName();
    return plataforma != QLatin1String("offscreen") && plataforma != QLatin1String("minimal");
}

void informaSessao(Tdm& d)
{
    TCadCli& c = *d.cadcli();
    std::printf("Quorvane: conectado a %s\n", qPrintable(d.Conexao.param(QStringLiteral("Database"))));
    std::printf("Exercício %s, %s/%s, entidade %s\n", qPrintable(c.Exercicio()), qPrintable(c.CIDADE()),
                qPrintable(c.Estado()), qPrintable(c.Empresa()));
}

} // namespace

int executaPrograma(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QUORVANE"));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    definirModoDesign(ModoDesign::fromArguments(app.arguments()));
    if (temTela()) {
        instalaAvisosDaInterface();
        instalaJanelaEspera();
    }

    // Declared after app, so an early return also destroys the data module before the
    // QApplication.
    std::unique_ptr<Tdm> dados;
    try {
        dados = std::make_unique<Tdm>();
    } catch (const ProgramaFinalizado& e) {
        return e.codigo();
    } catch (const std::exception& e) {
        mostraAviso(QString::fromStdString(e.what()), QStringLiteral("Erro"), IconeAviso::Erro);
        return 1;
    }
    if (!dados->Conexao.connected())
        return 1;
    try {
        informaSessao(*dados);
    } catch (const std::exception& e) {
        mostraAviso(QString::fromStdString(e.what()), QStringLiteral("Erro"), IconeAviso::Erro);
        return 1;
    }
    // The data module goes first, while the session values are still in place; they are cleared
    // after it.
    dados.reset();
    limpaValoresSessao();
    return 0;
}

} // namespace orvo
