// quorvane-demo FOLDER [--substituir] (the option before or after the folder):
// builds the demonstration installation.
#include "app/shell/Demo.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // A GUI application for the fonts of the demo document; no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::optional<orvo::OpcoesDemo> opcoes = orvo::opcoesDaLinhaDeComando(app.arguments().mid(1));
    if (!opcoes) {
        std::fprintf(stderr, "uso: quorvane-demo PASTA [--substituir]\n");
        return 2;
    }
    orvo::OpcoesDemo& o = *opcoes;
    o.pastaSql = qEnvironmentVariable("QUORVANE_SQL_DIR", QStringLiteral(QUORVANE_SQL_DIR));
    try {
        const QString banco = orvo::criaInstalacaoDemo(o);
        std::printf("Base de demonstração: %s\n", qPrintable(banco));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
