#include "app/shell/Programa.h"

#include "app/documentos/ServicoAnexosFluxo.h"
#include "app/shell/Aplicacao.h"
#include "app/shell/Login.h"
#include "app/shell/Principal.h"
#include "app/shell/SelecionaEntidade.h"
#include "app/shell/Sinais.h"
#include "app/relatorios/ListasDocumentos.h"
#include "data/Analytics.h"
#include "data/AppException.h"
#include "data/Avisos.h"
#include "data/BaseDados.h"
#include "data/Dados_Log.h"
#include "data/DataSet.h"
#include "data/MsgPTBR.h"
#include "data/TrataErros.h"
#include "toolkit/Aguarde.h"
#include "toolkit/Dialogos.h"
#include "toolkit/InterceptForm.h"
#include "toolkit/PreviaImpressao.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <memory>

namespace orvo {
namespace {

// Without a display the boxes go to standard error.
bool temTela()
{
    const QString plataforma = QGuiApplication::platformName();
    return plataforma != QLatin1String("offscreen") && plataforma != QLatin1String("minimal");
}

// Analytics: a page view per window shown and the main window's session
// start and end; at the end the client is released, which gives its hits in
// flight a moment to go out.
struct LigacaoAnalytics {
    LigacaoAnalytics()
    {
        const QScreen* tela = QGuiApplication::primaryScreen();
        definirTelaAnalytics(tela ? tela->size() * tela->devicePixelRatio() : QSize(), tela ? tela->depth() : 0);
        definirPaginaVista(analyticsPaginaVista);
        integracaoPrincipal().iniciaSessaoAnalytics = analyticsIniciaSessao;
        integracaoPrincipal().encerraSessaoAnalytics = analyticsEncerraSessao;
    }
    ~LigacaoAnalytics()
    {
        definirPaginaVista({});
        liberaGoogleAnalytics();
    }
};

// A signal asked for the end, however the start-up or the main loop ended
// after it (a sign-in window it closed, say): the end is the one asked for.
int encerradoPor(const EncerramentoPorSinal* encerramento, int codigo)
{
    return encerramento && encerramento->sinal() != 0 ? 0 : codigo;
}

} // namespace

int executaPrograma(int argc, char** argv)
{
    TAplicacao app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QUORVANE"));
    instalaLocalidadeBrasileira();
    instalaZoomDaPreviaNoLocal();
    instalaTextosPlataforma(); // before the first window
    instalaListasDocumentos();
    definirInstaladorTratamentoExcecoes(AtivaTratamentoExcecoes);
    definirModoDesign(ModoDesign::fromArguments(app.arguments()));
    if (temTela()) {
        instalaAvisosDaInterface();
        instalaJanelaEspera();
    }
    const LigacaoAnalytics analytics;

    std::unique_ptr<Tdm> dados;
    std::unique_ptr<EncerramentoPorSinal> encerramento;
    std::unique_ptr<TfrmTranspPrincipal> principal;
    std::unique_ptr<TdmLog> auditoria;
    int codigo = 0;
    try {
        // From the first window on, the data module's boxes included.
        encerramento = std::make_unique<EncerramentoPorSinal>();
        dados = std::make_unique<Tdm>();
        // Once the engine is up: its own handlers would end the connection.
        encerramento->reinstala();
        if (!dados->Conexao.connected())
            return encerradoPor(encerramento.get(), 1); // the data module has said why
        integracaoPrincipal().escolheEntidade = [&dados](QWidget* dono) { return selecionaEntidade(*dados, dono); };
        instalaIntegracaoAnexos();
        principal = std::make_unique<TfrmTranspPrincipal>(*dados, executaLogin(*dados));
        auditoria = std::make_unique<TdmLog>();
        principal->resize(1100, 720); // the size kept when nothing maximises it
        principal->showMaximized();
        principal->FormShow();
        // Closed while it started (its close box during the start-up's
        // waits): no window is left to end a main loop.
        if (principal->isVisible()) {
            encerramento->setLacoPrincipal(true);
            codigo = app.exec();
        }
    } catch (const ProgramaFinalizado& e) {
        codigo = e.codigo();
    } catch (const std::exception& e) {
        mostraAviso(QString::fromStdString(e.what()), QStringLiteral("Erro"), IconeAviso::Erro);
        codigo = 1;
    }
    codigo = encerradoPor(encerramento.get(), codigo);
    principal.reset();
    auditoria.reset();
    encerramento.reset();
    dados.reset();
    limpaValoresSessao();
    return codigo;
}

} // namespace orvo
