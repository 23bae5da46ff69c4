#pragma once
// The application-wide handler of exceptions that escape an event handler:
// Portuguese messages for the database, dataset and conversion errors, the
// structure messages, and the reconnection of the data module's connection
// when the link to the server was lost. Nothing is logged, and the handler
// never raises.
//
// The decision is a pure function of the exception (respostaExcecao); the
// window object shows its boxes through the data layer's message seam and
// reconnects.
//
// An access violation is a signal on Linux, not an exception: the program
// installs no handler that would resume after one.
#include "data/Avisos.h"
#include "db/fbx.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

namespace orvo {

// What an escaped exception is, by its class.
enum class ClasseExcecao {
    Silenciosa,  // EAbort: the operator has already been told
    Finalizacao, // ProgramaFinalizado: its message was shown, the program ends
    Conexao,     // the database access layer (fbx)
    BaseDados,   // the dataset layer (DataSetError)
    Conversao,   // a text that is not a valid number or date
    Outra,
};

struct Excecao {
    ClasseExcecao classe = ClasseExcecao::Outra;
    QString mensagem;            // M
    bool conexaoPerdida = false; // fbx's status codes say the link to the server is gone
    int codigoSaida = 0;         // Finalizacao
    std::vector<intptr_t> codigos; // the server's error codes (fbx::Error), in order
};

Excecao classificaExcecao(std::exception_ptr e);

enum class Reconexao {
    Nenhuma,
    SemParametros,          // close and reopen
    ComParametros,          // show the (masked) parameters, close and reopen
    ComParametrosEMarca33,  // the same, the connection's tag 33 while it reopens
};

struct RespostaExcecao {
    std::vector<Aviso> caixas; // in order; a reconnection's failure box included
    Reconexao reconexao = Reconexao::Nenhuma;
};

RespostaExcecao respostaExcecao(const Excecao& e);

// The server error table: the text of the first of the codes that it holds,
// with m (the error's message) where the text takes it; empty when it holds
// none. The support contact of a damaged database is a setting.
QString MensagemErroIB(const std::vector<intptr_t>& codigos, const QString& m);
QString MensagemErroIB(const fbx::Error& e);

// The connection's parameters as text, one per line, with the database user
// name and the password replaced by asterisks.
QString parametrosMascarados(const QStringList& parametros);

class TfrmAppException : public QObject {
public:
    explicit TfrmAppException(QObject* parent = nullptr);

    // The application's exception event; never raises.
    void AppException(QObject* Sender, std::exception_ptr e) noexcept;
    // True while the handler closes and reopens the connection.
    bool reconectando() const { return reconectando_; }

private:
    void trata(const Excecao& e);
    void reconecta(Reconexao modo);

    // The reopening's own failure gets its box but no new attempt: the
    // operator's next action tries again.
    bool reconectando_ = false;
};

// The program's handler; null until AtivaTratamentoExcecoes.
TfrmAppException* frmAppException();
// Creates the handler when there is none, owned by the application object,
// which then hands it every exception that escapes an event handler.
void AtivaTratamentoExcecoes();

// The data module's connection found its link lost (e), wherever the error
// then goes: a screen that shows it in a box of its own never hands it to
// the handler. Queues the handler's reconnection for that error once, on the
// main thread, after the boxes that are up have closed; it is dropped when
// the connection was closed or reopened meanwhile (the handler got the error
// after all). Any thread.
void agendaReconexao(const fbx::Error& e);

} // namespace orvo
