#pragma once
// The session context of a database that logs by its own triggers: who and
// what works on a connection (the stored procedure SET_CONTEXTO keeps one
// value per connection) and free log texts (the stored procedure ADDLOG).
// Every value travels as a bound parameter.
#include "data/Connection.h"

#include <QString>
#include <memory>
#include <stdexcept>

namespace orvo {

// Action kinds of the database's log; the database receives the name.
enum class TAcaoLogDB { INCLUIU, ALTEROU, EXCLUIU, EXECUTOU, ENTROU, SAIU, SQL, ERRO, MSG, BACKUP, IMPLANTA,
                        REIMPL, ACESSO, TERMO, AUTORIZA, LAYOUT, INCORPDE, DESINCDE, DESINCLE, TABDEF };
QString nomeAcaoLogDB(TAcaoLogDB acao); // "INCLUIU", ...

// The running program as the audit names it.
QString caminhoExecutavel(); // full path
QString nomeExecutavel();    // file name
QString versaoExecutavel();  // four numbers joined by "."

// The eight values that iniciaLog sets, in that order.
struct ContextoSessao {
    QString web;          // SESSION_WEB: "S" or "N"
    QString processoCam;  // SESSION_PROCESSO_CAM
    QString processoNome; // SESSION_PROCESSO_NOME
    QString processoVrs;  // SESSION_PROCESSO_VRS
    QString computador;   // SESSION_COMPUTADOR: "name (address)", or either alone
    QString tipoCnx;      // SESSION_TIPOCNX: key Tipo of ORVO.INI, "TERMINAL" by default
    QString userSo;       // SESSION_USER_SO: the system user, or "Unknown"
    QString conectadoFb;  // SESSION_CONECTADO_FB: the server's version text
};

// "name (address)"; only the one that is not empty when the other is.
QString textoComputador(const QString& nome, const QString& endereco);
// The system user as the suite records it: a name of 20 characters or more
// (the suite's buffer) or none at all is "Unknown".
QString textoUsuarioSistema(const QString& nome);

class TLogDB;
using ILogDB = std::shared_ptr<TLogDB>;

class TLogDB {
public:
    // A new object for the connection (never shared). Connects a closed
    // connection and then runs iniciaLog; an open one is left as it is.
    // A null connection raises "Obrigado informar a conexão!!!".
    static ILogDB GetInstance(Connection* conexao);

    TLogDB(const TLogDB&) = delete;
    TLogDB& operator=(const TLogDB&) = delete;

    // Every operation returns the object, so calls chain.
    TLogDB& iniciaLog();
    TLogDB& logLigado();
    TLogDB& logDesligado();
    TLogDB& logNomeUsuarioOrvo(const QString& ANomeUsuarioOrvo);
    TLogDB& logCpfUsuarioOrvo(const QString& ACpfUsuarioOrvo);
    TLogDB& addTabelaIgnoraLog(const QString& ATabelaIgnoraLog);
    // A blank text writes nothing.
    TLogDB& addTextoLog(const QString& ATexto, int ADB);
    TLogDB& addTextoLog(const QString& ATexto, TAcaoLogDB AAcao, int ADB);
    TLogDB& addTextoLog(const QString& ATexto, TAcaoLogDB AAcao, const QString& ATabela, int ADB);

    const QString& tabelasIgnoradas() const { return F_SESSION_EXCEPT_TABLES; }
    // What iniciaLog sets on this connection.
    ContextoSessao contextoAtual();

private:
    explicit TLogDB(Connection& conexao) : conexao_(conexao) {}
    void defineContexto(const QString& variavel, const QString& valor);
    void executa(const QString& sql, const QStringList& nomes, const std::vector<fbx::Value>& valores);
    void adicionaLog(const QString& texto, const QString& acao, const QString& tabela, int db);

    Connection& conexao_;
    QString F_SESSION_EXCEPT_TABLES;
};

} // namespace orvo
