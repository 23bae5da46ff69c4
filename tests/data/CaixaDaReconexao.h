#pragma once
// What the reconnection's box says after a lost link.
#include "support/utf8.h"

#include <QString>
#include <gtest/gtest.h>

// The box after a screen's box with the engine's text of a lost link: the
// table's words for a read error (the link cut under a read); a write
// error, which the table has no text for, as it came.
inline QString caixaDaReconexao(const QString& erro)
{
    const QString prefixo = u8("FALHA DE CONEXÃO. TENTE NOVAMENTE!!");
    if (erro == "Error reading data from the connection.")
        return prefixo + u8("Erro Lendo dados da Conexão. Contate o Adminstrador da Rede");
    EXPECT_EQ(erro, "Error writing data to the connection.");
    return prefixo + erro;
}
