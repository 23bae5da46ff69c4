#pragma once
// Portuguese explanations of a row the database refused while a provider of
// the data module applied it. The rules are a pure function of the error
// text and of two look-ups in the year's database (caixasErroBanco), so they
// can be checked against the texts Firebird really gives; TrataErroBanco runs
// them against the database and shows the boxes.
#include "data/Avisos.h"

#include <QString>
#include <functional>
#include <vector>

namespace orvo {

// One box, with the number of the rule that gave it (1 to 9, in the order
// the rules are tried).
struct CaixaErroBanco {
    int regra = 0;
    Aviso aviso;
};

// The suite's parameters of the payment-discount rule (CONFIG_ORVO, module
// CONTAS), trimmed; empty when there is no such row.
struct ParametrosDesconto {
    QString receitaDetalhe; // RECEITA_DETALHE
    QString ctaPagDesco;    // CTA_PAG_DESCO
};

// The register's maintenance block (first CADCLI row); empty when none.
struct BloqueioBanco {
    QString bloqBanco, bloqNome, bloqMsg;
};

// The two look-ups the rules need. Each raises when the database cannot be
// read; each is called only when its rule's condition holds.
struct ConsultasErroBanco {
    std::function<ParametrosDesconto()> parametrosDesconto;
    std::function<BloqueioBanco()> bloqueio;
};

// The boxes for an error text, in the order they are shown. Never raises.
std::vector<CaixaErroBanco> caixasErroBanco(const QString& erro, const ConsultasErroBanco& consultas);

// The look-ups on a connection of their own to the year's database (the
// settings file's year and server, the program's database account), closed
// after each look-up.
ConsultasErroBanco consultasDaBaseDoAno();

// The register's multi-database condition (TCadCli::FiltraDB) of the data
// module's register, or empty when there is no data module or register.
QString FiltroDB(const QString& alias, const QString& filtro);

// A line feed and the characters of erro from posicao (counted from 1) up
// to and including the next double quote, or to the end when there is none.
QString TrechoAteAspas(int posicao, const QString& erro);

// Upper case of the letters a to z only (accented letters stay as they are).
QString maiusculasAscii(const QString& texto);

// Shows the explanation of a refused row; always true (the caller aborts the
// update). Pending events run before each box, user input excluded, so no
// action starts again in the middle of an apply.
bool TrataErroBanco(const QString& erro);

} // namespace orvo
