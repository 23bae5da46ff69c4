#pragma once
// The entity register: the suite's CADCLI table for one connection, the
// multi-database filter, the register columns older databases lack, and the
// suite's parameters of CONFIG_ORVO.
#include "data/Connection.h"

#include <QString>
#include <optional>

namespace orvo {

class TCadCli {
public:
    TCadCli(Connection* conexao, int db);
    ~TCadCli();
    TCadCli(const TCadCli&) = delete;
    TCadCli& operator=(const TCadCli&) = delete;

    void refreshConnection(int db);
    // The multi-database condition to append to a query on a shared table,
    // e.g. "  AND A.DB = 3 "; empty without the multi-database structure.
    QString FiltraDB(const QString& alias, const QString& tpFiltro);
    void setContextoDB(Connection& conexao);
    QString RETORNA_PARAMETRO(const QString& modulo, const QString& parametro);
    void FECHA_CDS_PARAMETRO();
    QString GetCampo(const QString& campo);
    void SetCampo(const QString& campo, const QString& valor);

    int DB();
    bool EstruturaDB();
    int NROSCRIPT() const { return nroScript_; }
    bool carregado() const { return carregado_; }

    // Loaded together by the register load.
    QString Exercicio() { carrega(); return exercicio_; }
    QString Estado() { carrega(); return estado_; }
    QString CNPJ() { carrega(); return cnpj_; }
    bool SEMXML() { carrega(); return semXml_; }
    bool CARREGAXML() { carrega(); return carregaXml_; }
    QString CLNT1() { carrega(); return clnt1_; }
    int CICLO_PPA() { carrega(); return cicloPpa_; }
    bool CONTROLE_RESERVA() { carrega(); return controleReserva_; }
    QString CIDADE() { carrega(); return cidade_; }
    QString ENDERECO() { carrega(); return endereco_; }
    bool PCASP() { carrega(); return pcasp_; }
    QString Cidade_IBGE() { carrega(); return cidadeIbge_; }
    bool GeraOrdemCreditoAutomatico() { carrega(); return ordCre_; }

    // Read on each use.
    QString Empresa();
    QString EmpresaTipo();
    QString CHAVE();
    bool Implantado();
    QString LeiPPAInicial() { return lei(QStringLiteral("LEI"), QStringLiteral("PPA")); }
    QString LeiLDOInicial() { return lei(QStringLiteral("LEI"), QStringLiteral("LDO")); }
    QString LeiLOAInicial() { return lei(QStringLiteral("LEI"), QStringLiteral("LOA")); }
    QString PKLeiPPAInicial() { return lei(QStringLiteral("PK_AUTORCAM"), QStringLiteral("PPA")); }
    QString PKLeiLDOInicial() { return lei(QStringLiteral("PK_AUTORCAM"), QStringLiteral("LDO")); }

    // Read when the kept value is blank; a write updates the column only.
    QString TRAVA();
    void setTRAVA(const QString& v) { SetCampo(QStringLiteral("TRAVA"), v); }
    QString TRAVADIARIO();
    void setTRAVADIARIO(const QString& v) { SetCampo(QStringLiteral("TRAVADIARIO"), v); }

private:
    void carrega() { CarregaCadCli(); }
    void CarregaCadCli();
    void limpaRegistro();
    void adicionaColunasFaltantes();
    QString primeiroValor(const QString& sql);
    QString lei(const QString& coluna, const QString& tipo);
    void abreParametros();

    Connection* conexao_;
    int db_;
    bool carregado_ = false;
    int nroScript_ = -1;
    bool estruturaDB_ = false;

    QString exercicio_, estado_, cnpj_, clnt1_, cidade_, endereco_, cidadeIbge_;
    bool semXml_ = false, carregaXml_ = false, controleReserva_ = false, pcasp_ = false, ordCre_ = false;
    int cicloPpa_ = 0;
    QString trava_, travaDiario_;

    std::optional<ResultSet> parametros_;
    std::optional<ResultSet> parametrosEmpresa_;
};

} // namespace orvo
