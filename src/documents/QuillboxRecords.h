#pragma once
// The records that travel to and from the document-flow service. toJson
// writes the JSON members in the order the service documents them; the
// identifiers are 64-bit.
#include "net/Json.h"

#include <QDateTime>
#include <QString>

namespace orvo {

using net::Json;

// A file on the service.
struct TQuillboxFilesArquivo {
    QString Download = QStringLiteral("S");
    QString Alterar = QStringLiteral("S");
    QString Excluir = QStringLiteral("S");
    qint16 Status = 0;
    QString ContentType = QStringLiteral("application/pdf");
    qint64 Pasta = 0;
    QString Descricao;
    QString Ocerizar = QStringLiteral("S");
    QString Assinar = QStringLiteral("N");
    qint64 Id = 0;
    QString Arquivo; // local file to upload; never sent

    Json toJson() const;
};

// A folder of a registration.
struct TQuillboxFilesPasta {
    // The name defaults to the date and time of creation, in the short
    // formats of the locale ("dd/MM/yyyy - HH:mm" in pt_BR).
    explicit TQuillboxFilesPasta(const QDateTime& criadaEm = QDateTime::currentDateTime());

    QString Descricao;
    qint64 Cadastro = 0;
    QString Raiz = QStringLiteral("N");
    QString Alterar = QStringLiteral("S");
    QString Excluir = QStringLiteral("S");
    QString Abrir = QStringLiteral("S");
    QString Criar = QStringLiteral("S");
    QString Upload = QStringLiteral("S");

    Json toJson() const;
};

// A registration: the client system's record that owns folders and files.
struct TQuillboxFilesCadastro {
    QString Tabela;
    QString Sistema = QStringLiteral("BQV");
    QString Origem;
    qint64 Id = 0; // filled by the program; never sent

    Json toJson() const;
};

// A person of the service. Reading from JSON raises net::JsonError for a
// member of the wrong type or out of range (a kind past 16 bits).
struct TQuillboxPessoa {
    qint64 Id = 0;
    qint16 Tipo = 0;
    QString Documento;
    QString Nome;
    qint16 Status = 0;
    qint64 IdUsuario = 0; // the internal user bound to the person; not in the JSON
    QString Login;        // that user's login; not in the JSON

    static TQuillboxPessoa fromJson(const Json& j);
    Json toJson() const;
};

// The token pair of a sign-in. Read from JSON the raw tokens are kept
// (a token that is no text raises net::JsonError); the setters store
// "Bearer " and the value.
class TQuillboxToken {
public:
    QString Access() const { return FAccess; }
    QString Refresh() const { return FRefresh; }
    void SetAccess(const QString& token) { FAccess = QStringLiteral("Bearer ") + token; }
    void SetRefresh(const QString& token) { FRefresh = QStringLiteral("Bearer ") + token; }

    static TQuillboxToken fromJson(const Json& j);
    Json toJson() const;

private:
    QString FAccess;
    QString FRefresh;
};

// A flow and a flow step as the suite defines them: the body is the
// caller's; the step names the flow that its path needs.
struct TQuillboxFluxo {
    Json Dados = Json::object();
    Json toJson() const { return Dados; }
};

struct TQuillboxTramite {
    qint64 IdFluxo = 0;
    Json Dados = Json::object();
    Json toJson() const { return Dados; }
};

} // namespace orvo
