#pragma once
// The file server's records as the file manager exchanges them: files,
// folders and registrations. toJson writes the service's names in the
// order they are documented, leaving out empty texts and unset dates;
// fromJson reads the same names (a value of the wrong type or out of range
// raises net::JsonError). Identifiers are 64-bit and never negative.
#include "net/Json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace orvo {

using net::Json;

// An identifier of the file server's answers (cod_arq, cod_pas...): 0 or
// more; anything else raises net::JsonError naming the member.
qint64 idDoServico(const Json& v, std::string_view membro);

class TGrArquivo {
public:
    TGrArquivo() = default;
    // Both stored as given (the name is not formatted).
    TGrArquivo(qint64 id, const QString& nome);

    qint64 Id = 0;
    qint64 IdPasta = 0;
    QString ContentType;
    QString Descricao;
    qint64 Tamanho = 0; // bytes
    QString Download = QStringLiteral("S");
    QString Alterar = QStringLiteral("S");
    QString Excluir = QStringLiteral("S");
    QDateTime DataInclusao;
    qint32 Status = 0;
    QString Ocerizar = QStringLiteral("N");
    QString Ocerizado = QStringLiteral("N");
    QString Assinar = QStringLiteral("N");
    bool ValidarDuplicado = true;
    QString Oculto = QStringLiteral("N");
    qint64 Processo = 0;
    qint32 Ordem = 0;
    QString Temporario;
    QDateTime DataExpiracao;
    QString Path;      // the local file; never sent
    QString Extension; // never sent
    QByteArray Content; // never sent
    QString AssinarVertical = QStringLiteral("S");
    QString EhPades = QStringLiteral("N");

    QString Nome() const { return FNome; }
    // Stores the formatted name and keeps the extension: the given value's
    // extension (from its last dot) replaces Extension when that is blank or
    // differs; a formatted name that does not end with Extension (letter
    // case counts) gets it appended.
    void SetNome(const QString& value);

    // Lower case, accents dropped (other characters outside US-ASCII become
    // "?"), blanks, "\", "/", ":" and "," each replaced by "_".
    static QString FormatFileName(const QString& value);

    Json toJson() const;
    static TGrArquivo fromJson(const Json& j);

private:
    QString FNome;
};

struct TGrPasta {
    qint64 Id = 0;
    QString Descricao;
    qint64 IdCadastro = 0;
    QString Raiz = QStringLiteral("N");
    QString Alterar = QStringLiteral("S");
    QString Excluir = QStringLiteral("S");
    QString Abrir = QStringLiteral("S");
    QString Criar = QStringLiteral("S");
    QString Upload = QStringLiteral("S");
    qint32 MaxFileSize = 0; // megabytes
    QDateTime DataInclusao;
    QString Oculto = QStringLiteral("N");

    Json toJson() const;
    static TGrPasta fromJson(const Json& j);
};

struct TGrCadastro {
    qint64 Id = 0;
    QString Tabela;
    QString Sistema;
    QString Origem;
    QString DescricaoPasta;
    TGrPasta MainFolder;         // never sent
    QStringList FatherRegisters; // identifiers of parent registrations; never sent

    TGrCadastro& AddFatherId(const QString& id);

    Json toJson() const;
    static TGrCadastro fromJson(const Json& j);
};

// Lists of records from an array answer (elements that are no object are
// skipped).
std::vector<TGrArquivo> arquivosDoJson(const Json& array);
std::vector<TGrCadastro> cadastrosDoJson(const Json& array);
Json cadastrosParaJson(const std::vector<TGrCadastro>& cadastros);

} // namespace orvo
