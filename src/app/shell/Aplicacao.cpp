/*
 * Catches exceptions that leave a Qt event handler and passes them to one replaceable handler.
 * Both notify and the header's executaManipulador end in trataExcecao, which calls g_tratador.
 * mostraErro is that variable's first value and the fallback when an empty function has been
 * installed.
 */
#include "app/shell/Aplicacao.h"

#include "data/AppException.h"
#include "data/DataSet.h"
#include "toolkit/Dialogos.h"

namespace orvo {
namespace {

void mostraErro(std::exception_ptr e)
{
    if (TfrmAppException* f = frmAppException()) {
        f->AppException(nullptr, e);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        // The operator has already been told.
    } catch (const std::exception& x) {
        dialogos().mensagemPadrao(QString::fromUtf8(x.what()), mtError, mbOK, QStringLiteral("Erro"));
    } catch (...) {
        dialogos().mensagemPadrao(QStringLiteral("Erro inesperado."), mtError, mbOK, QStringLiteral("Erro"));
    }
}

TratadorExcecao g_tratador = mostraErro;

} // namespace

TratadorExcecao definirTratadorExcecao(TratadorExcecao tratador)
{
    // After the swap the parameter holds the previous handler, so the caller can keep it and
    // install it again later.
    std::swap(g_tratador, tratador);
    return tratador;
}

void trataExcecao(std::exception_ptr e)
{
    try {
        (g_tratador ? g_tratador : mostraErro)(e);
    } catch (...) {
        // A failing handler must not take the program down.
    }
}

TAplicacao::TAplicacao(int& argc, char** argv) : QApplication(argc, argv) {}

bool TAplicacao::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        trataExcecao(std::current_exception());
        return false;
    }
}

} // namespace orvo
