// quorvane-demo FOLDER [--substituir]: builds the demonstration installation.
#include "app/shell/Demo.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // A GUI application for the fonts of the demo document; no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "uso: quorvane-demo PASTA [--substituir]\n");
        return 2;
    }
    orvo::OpcoesDemo o;
    o.pasta = QString::fromLocal8Bit(argv[1]);
    o.pastaSql = qEnvironmentVariable("QUORVANE_SQL_DIR", QStringLiteral(QUORVANE_SQL_DIR));
    o.substituir = argc > 2 && std::strcmp(argv[2], "--substituir") == 0;
    try {
        const QString banco = orvo::criaInstalacaoDemo(o);
        std::printf("Base de demonstração: %s\n", qPrintable(banco));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
