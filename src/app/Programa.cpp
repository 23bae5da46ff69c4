#include "app/Programa.h"

#include "data/Avisos.h"
#include "data/BaseDados.h"
#include "data/IniFile.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <memory>

namespace orvo {
namespace {

void mostraCaixa(const Aviso& a)
{
    QString texto = a.texto;
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox::Icon icone = QMessageBox::Information;
    switch (a.icone) {
    case IconeAviso::Erro: icone = QMessageBox::Critical; break;
    case IconeAviso::Atencao: icone = QMessageBox::Warning; break;
    case IconeAviso::Pergunta: icone = QMessageBox::Question; break;
    case IconeAviso::Informacao: break;
    }
    QMessageBox box(icone, a.titulo, texto, QMessageBox::Ok);
    box.exec();
}

// Without a display the boxes go to standard error.
bool temTela()
{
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
    if (temTela())
        definirTratadorAvisos(mostraCaixa);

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
    dados.reset();
    limpaValoresSessao();
    return 0;
}

} // namespace orvo
